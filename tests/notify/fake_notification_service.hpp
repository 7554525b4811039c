#pragma once

#include <gio/gio.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace notify_test {

// One Notify call as the service received it.
struct Posted {
    std::string app_name;
    std::uint32_t replaces_id = 0;
    std::string app_icon;
    std::string summary;
    std::string body;
    std::vector<std::string> actions;
    std::vector<std::string> hints;  // names, sorted
    std::string image_header;        // "(width, height, stride, alpha, bits, channels)" of "image-data"
    std::size_t image_bytes = 0;
    std::int32_t expire_timeout = 0;
};

// A notification service of our own on a private bus, served from a thread
// of its own so that the blocking calls under test can reach it.
class FakeNotificationService {
public:
    FakeNotificationService(const std::string& bus_address, std::vector<std::string> capabilities);
    ~FakeNotificationService();
    FakeNotificationService(const FakeNotificationService&) = delete;
    FakeNotificationService& operator=(const FakeNotificationService&) = delete;

    // Whether it owns org.freedesktop.Notifications.
    bool ready() const;

    // While silent, every call is held unanswered.
    void set_silent(bool silent);
    // Answers the held calls now, long after their callers gave up.
    void answer_held();
    // Notify fails with org.freedesktop.DBus.Error.Failed and this message.
    void fail_notify_with(std::string message);
    // Every call fails with org.freedesktop.DBus.Error.AccessDenied and this message.
    void refuse_calls_with(std::string message);

    std::vector<Posted> posted() const;
    std::size_t held() const;

private:
    static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);
    void answer(const std::string& method, GVariant* parameters, GDBusMethodInvocation* invocation);
    void serve(std::string address);
    void named(bool owned);

    const std::vector<std::string> capabilities_;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    std::thread thread_;
    bool name_settled_ = false;  // service thread only

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool started_ = false;
    bool ready_ = false;
    bool silent_ = false;
    std::optional<std::string> notify_failure_;
    std::optional<std::string> refusal_;
    std::vector<std::pair<std::string, GDBusMethodInvocation*>> held_;  // method name, call
    std::vector<GVariant*> held_parameters_;
    std::vector<Posted> posted_;
    std::uint32_t next_id_ = 1;
};

}  // namespace notify_test
