/*
 * Builds the tray item and routes its events. Menu choices arrive as entry ids and go to on_menu,
 * clicks go to on_tray_event, and both can toggle the popover.
 */
#include "shell/tray.hpp"

#include "messages/messages.hpp"
#include "shell/windows.hpp"

namespace shell {

namespace {

void on_menu(desktop::App& app, const std::function<void()>& refresh_all, std::string_view entry) {
    if (entry == "popover") {
        toggle_popover(app);
    } else if (entry == "open") {
        (void)show_main_window(app);
    } else if (entry == "refresh") {
        // An empty callback makes the entry do nothing; calling it unchecked would throw.
        if (refresh_all) refresh_all();
    } else if (entry == "quit") {
        app.exit(0);
    }
}

void on_tray_event(desktop::App& app, const desktop::TrayEvent& event) {
    using Kind = desktop::TrayEvent::Kind;
    // Recorded before the toggle below, because toggle_popover places the window by the tray's
    // position.
    if (event.kind != Kind::DoubleClick) app.positioner().record_tray_rect(event.rect);
    // Acts on the button's release only, so a click reported as both press and release toggles
    // once instead of showing and hiding the popover.
    if (event.kind == Kind::Click && event.button == desktop::MouseButton::Left && event.button_up)
        toggle_popover(app);
}

}  // namespace

std::vector<desktop::MenuEntry> tray_menu(std::string_view language) {
    // First: GNOME's AppIndicator extension opens this menu on a plain click
    // and asks for the popover only on a double click.
    return {{"popover", messages::t(language, "Tray.ShowQuotas")},
            {"open", messages::t(language, "Tray.Open")},
            {"refresh", messages::t(language, "Tray.RefreshAll")},
            {"quit", messages::t(language, "Tray.Quit")}};
}

Result<void> build_tray(desktop::App& app, std::string_view language, std::function<void()> refresh_all) {
    desktop::TraySettings settings;
    settings.id = tray_id;
    settings.menu = tray_menu(language);
    settings.tooltip = messages::t(language, "Tray.Tooltip");
    settings.title = "\u2014";
    settings.icon = app.default_window_icon();
    // The callbacks hold a reference to the app, so it must outlive the tray item; refresh_all is
    // moved in and lives as long as the callback.
    settings.on_menu = [&app, refresh_all = std::move(refresh_all)](std::string_view entry) {
        on_menu(app, refresh_all, entry);
    };
    settings.on_event = [&app](const desktop::TrayEvent& event) { on_tray_event(app, event); };
    return app.build_tray(settings);
}

void apply_tray_visibility(desktop::App& app, bool visible) {
    if (auto tray = app.tray(tray_id)) (void)tray->set_visible(visible);
}

}  // namespace shell
