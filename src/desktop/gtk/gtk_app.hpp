#pragma once

#include "context/context.hpp"
#include "desktop/backend.hpp"
#include "json/json.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace desktop::gtk {

// What the views show and what the page may call.
struct PageSource {
    std::function<std::optional<context::Served>(std::string_view path_and_query)> serve = context::serve;
    std::function<bool(std::string_view command, std::string_view window_label)> allowed = context::allowed;
};

struct GtkAppOptions {
    std::string application_id = std::string(context::identity().identifier);
    std::vector<std::string> arguments;  // the process's own, for the relaunch
    PageSource page;
    CommandRunner commands;
};

// The desktop on GTK 3 and WebKitGTK: one instance per session (a second
// launch wakes the first), windows holding web views of the embedded page,
// and the tray item on the session bus. Make it on the main thread after
// GTK is initialised.
class GtkApp final : public Backend {
public:
    explicit GtkApp(GtkAppOptions options);
    ~GtkApp() override;
    GtkApp(const GtkApp&) = delete;
    GtkApp& operator=(const GtkApp&) = delete;

    // Runs the main loop. In the first instance `ready` runs once on the main
    // thread when the loop is up; a later instance only wakes the first one
    // and returns 0. Returns the status given to exit().
    int run(std::function<void()> ready) override;
    void set_commands(CommandRunner commands) override;
    // On a Wayland display whose connection is lost: a line on standard
    // error naming why, `ending`, then status 1.
    void set_ending(std::function<void()> ending) override;
    void show_failure(std::string_view heading, std::string_view details) override;

    void emit(std::string_view event, const json::Ordered& payload) override;
    std::shared_ptr<Window> window(std::string_view label) override;
    std::shared_ptr<Tray> tray(std::string_view id) override;
    Result<void> build_window(const WindowSettings& settings) override;
    Result<void> build_tray(const TraySettings& settings) override;
    void on_close_requested(CloseHandler handler) override;
    void on_reopen(ReopenHandler handler) override;
    void run_on_main(std::function<void()> work) override;
    Opener& opener() override;
    Notifier& notifier() override;
    LoginItem& login_item() override;
    Positioner& positioner() override;
    Result<std::filesystem::path> app_data_dir() override;
    std::optional<TrayIcon> default_window_icon() override;
    void exit(int status) override;
    void relaunch() override;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace desktop::gtk
