/*
 * Describes, builds and steers the main window and the quota popover. Both are built once by
 * build_windows and afterwards looked up by label, so the labels in the settings must match those
 * used in the lookups. Functions that return a Result report a missing window; toggle_popover and
 * bring_to_front ignore it.
 */
#include "shell/windows.hpp"

#include "build_settings.hpp"

namespace shell {

desktop::WindowSettings main_window_settings() {
    desktop::WindowSettings s;
    s.label = main_window;
    s.url = "index.html";
    s.title = build_settings::product_name;
    s.width = 1120;
    s.height = 760;
    s.min_width = 780;
    s.min_height = 560;
    s.centered = true;
    return s;
}

desktop::WindowSettings popover_window_settings() {
    desktop::WindowSettings s;
    s.label = popover_window;
    s.url = "?surface=popover";
    s.title = std::string(build_settings::product_name) + " \u2014 Quotas";
    s.width = 440;
    s.height = 480;
    s.min_width = 440;
    s.min_height = 120;
    // Equal to the minimum width, so the width is fixed while the height may range from 120 to
    // 760.
    s.max_width = 440;
    s.max_height = 760;
    s.resizable = false;
    // Starts hidden, so the first toggle_popover takes the showing branch.
    s.visible = false;
    s.decorated = false;
    s.transparent = true;
    s.always_on_top = true;
    s.skip_taskbar = true;
    s.popover = true;
    return s;
}

Result<void> build_windows(desktop::App& app) {
    // When the main window fails, the popover is not attempted.
    if (auto built = app.build_window(main_window_settings()); !built) return built;
    return app.build_window(popover_window_settings());
}

void bring_to_front(desktop::App& app) {
    if (auto main = app.window(main_window)) (void)main->set_focus();
}

void toggle_popover(desktop::App& app) {
    auto popover = app.window(popover_window);
    if (!popover) return;
    // Visibility is asked of the window each time rather than remembered, so a popover hidden
    // through hide_popover is shown again by the next toggle.
    if (popover->is_visible()) {
        (void)popover->hide();
        return;
    }
    // With no tray position known the backend guesses one, or it shows where it last was.
    (void)app.positioner().move_to_tray_center(*popover);
    (void)popover->show();
    (void)popover->set_focus();
}

Result<void> hide_popover(desktop::App& app) {
    auto popover = app.window(popover_window);
    if (!popover) return fail("The quota popover does not exist.");
    return popover->hide();
}

Result<void> show_main_window(desktop::App& app) {
    auto main = app.window(main_window);
    if (!main) return fail("The main window does not exist.");
    // Each step runs only if the one before succeeded, so a failed show or unminimize leaves the
    // focus unrequested.
    if (auto shown = main->show(); !shown) return shown;
    if (auto restored = main->unminimize(); !restored) return restored;
    return main->set_focus();
}

}  // namespace shell
