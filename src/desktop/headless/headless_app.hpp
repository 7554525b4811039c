#pragma once

#include "desktop/backend.hpp"

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

namespace desktop::headless {

enum class NotificationMode { Granted, Denied, Prompt, Timeout };

struct Options {
    std::filesystem::path data_dir;
    bool browser_opens = true;
    NotificationMode notifications = NotificationMode::Granted;
    bool login_item_enabled = false;
};

// Receives each platform action ({"platform": ...}) and each emitted event
// ({"event": ..., "payload": ...}) as one JSON object, in the order they happen.
using Sink = std::function<void(const json::Ordered&)>;

// The desktop in memory: windows and a tray item that only record what is done
// to them, and a main thread that is whoever calls run().
class HeadlessApp final : public Backend {
public:
    HeadlessApp(Options options, Sink sink);
    ~HeadlessApp() override;

    void add_window(std::string label, bool visible);
    void add_tray(std::string id);

    // What a user or the desktop would do, for tests.
    void request_close(std::string_view label);
    void reopen();
    void choose_menu_entry(std::string_view entry_id);
    void tray_event(const TrayEvent& event);
    // A call of one of the app's own commands, as the page makes it: queued
    // for the main thread, answered through `respond`.
    void call(std::string name, json::Value args, std::function<void(Result<json::Ordered>)> respond);

    // Runs queued main-thread work until exit(); returns the exit status.
    int run();
    int run(std::function<void()> ready) override;
    void set_commands(CommandRunner commands) override;
    // Recorded as {"platform": "failure", "heading": ..., "details": ...}.
    void show_failure(std::string_view heading, std::string_view details) override;
    std::optional<int> exit_status() const;

    void emit(std::string_view event, const json::Ordered& payload) override;
    std::shared_ptr<Window> window(std::string_view label) override;
    std::shared_ptr<Tray> tray(std::string_view id) override;
    void run_on_main(std::function<void()> work) override;
    Opener& opener() override;
    Notifier& notifier() override;
    LoginItem& login_item() override;
    Positioner& positioner() override;
    Result<void> build_window(const WindowSettings& settings) override;
    Result<void> build_tray(const TraySettings& settings) override;
    void on_close_requested(CloseHandler handler) override;
    void on_reopen(ReopenHandler handler) override;
    Result<std::filesystem::path> app_data_dir() override;
    std::optional<TrayIcon> default_window_icon() override;
    void exit(int status) override;
    void relaunch() override;

    void record(const json::Ordered& action);
    // Blocks the calling thread until exit(); stands in for a service that never answers.
    void wait_for_exit();

private:
    class RecordingWindow;
    class RecordingTray;
    class RecordingOpener;
    class RecordingNotifier;
    class RecordingLoginItem;
    class RecordingPositioner;

    Options options_;
    Sink sink_;
    std::mutex sink_mutex_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    std::optional<int> exit_status_;
    std::map<std::string, std::shared_ptr<Window>, std::less<>> windows_;
    std::map<std::string, std::shared_ptr<Tray>, std::less<>> trays_;

    CloseHandler close_handler_;
    ReopenHandler reopen_handler_;
    CommandRunner commands_;
    TraySettings tray_settings_;

    std::unique_ptr<RecordingOpener> opener_;
    std::unique_ptr<RecordingNotifier> notifier_;
    std::unique_ptr<RecordingLoginItem> login_item_;
    std::unique_ptr<RecordingPositioner> positioner_;
};

}  // namespace desktop::headless
