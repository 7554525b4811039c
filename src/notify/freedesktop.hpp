#pragma once

#include "desktop/image.hpp"
#include "desktop/notifier.hpp"

#include <gio/gio.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

// The one place that talks to the desktop's notification service: the
// freedesktop Notifications interface on the session bus. There is no
// permission model there, so reachability stands in for it: a service that
// answers is "granted", none on the bus is "unavailable", one that refuses
// the call is "denied", and one that stays silent past the limit is
// "prompt", as an unanswered question would be.
namespace notify::freedesktop {

// Who the notifications come from.
struct Sender {
    std::string app_name;
    std::string app_icon;                          // an icon name or a file:// URI; may be empty
    std::shared_ptr<const desktop::Image> image;   // sent as the "image-data" hint when set
};

inline constexpr const char* service_name = "org.freedesktop.Notifications";
inline constexpr const char* object_path = "/org/freedesktop/Notifications";

inline constexpr const char* no_service = "No notification service is running on this desktop.";

// Each operation blocks its (task) thread for at most `limit`; a late answer
// is dropped by the bus connection and cannot reach a later call.
class Notifications final : public desktop::Notifier {
public:
    // Without a bus, the session bus is looked up on each call, on the
    // calling thread.
    explicit Notifications(Sender sender, GDBusConnection* bus = nullptr,
                           std::chrono::milliseconds limit = desktop::notification_answer_limit);
    ~Notifications() override;
    Notifications(const Notifications&) = delete;
    Notifications& operator=(const Notifications&) = delete;

    // GetServerInformation answered: "granted"; no service: "unavailable";
    // refused: "denied"; silence: "prompt".
    std::string permission_state() override;
    // GetCapabilities answered: true; no service: false; silence: the fixed text.
    Result<bool> request_permission() override;
    // Notify with the sender's name and icon; the body is escaped for a
    // service that reads markup in it, so it shows as written.
    Result<void> show(std::string_view title, std::string_view body) override;

private:
    const Sender sender_;
    GDBusConnection* const bus_;  // a reference of our own, or null
    const std::chrono::milliseconds limit_;
};

}  // namespace notify::freedesktop
