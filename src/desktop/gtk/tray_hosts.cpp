/*
 * Recognises tray hosts by their command lines and decides from the hosts found whether the title
 * must be drawn into the icon, and in which colours. host_of sorts one process at a time;
 * title_look then works on the collected survey and leaves the choice of outline to title_colours.
 */
#include "desktop/gtk/tray_hosts.hpp"

#include <algorithm>
#include <string_view>

namespace desktop::gtk {

namespace {

// A path without a slash is its own name.
std::string_view base_name(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool shows_label(TrayHost host) { return host == TrayHost::GnomeShell || host == TrayHost::AyatanaIndicators; }

}  // namespace

TrayHost host_of(const std::vector<std::string>& command_line) {
    if (command_line.empty()) return TrayHost::Other;
    const std::string_view program = command_line.front();
    const std::string_view name = base_name(program);
    if (name == "gnome-shell") return TrayHost::GnomeShell;
    // Prefixes, so a name with a suffix matches too.
    if (name.starts_with("ayatana-indicator-application") || name.starts_with("indicator-application-service"))
        return TrayHost::AyatanaIndicators;
    if (name == "xfce4-panel") return TrayHost::XfcePanel;
    if (name == "waybar") return TrayHost::Waybar;
    if (name == "plasmashell") return TrayHost::Plasma;
    // External panel plugins run in the panel's wrapper, named by their module.
    if (program.find("/xfce4/panel/") != std::string_view::npos && name.starts_with("wrapper") &&
        std::any_of(command_line.begin() + 1, command_line.end(),
                    [](const std::string& argument) { return base_name(argument) == "libsystray.so"; }))
        return TrayHost::XfcePanel;
    // An unknown program counts as showing no label, so title_look draws the title for it.
    return TrayHost::Other;
}

bool HostSurvey::waybar() const { return std::find(hosts.begin(), hosts.end(), TrayHost::Waybar) != hosts.end(); }
bool HostSurvey::plasma() const { return std::find(hosts.begin(), hosts.end(), TrayHost::Plasma) != hosts.end(); }

TitleLook title_look(const HostSurvey& survey, const std::function<std::optional<Rgb>(bool dark)>& theme_text) {
    const auto& hosts = survey.hosts;
    TitleLook look;
    // all_of is true for an empty list, so no hosts at all needs its own test to keep the title in
    // the pixmap.
    look.in_pixmap = hosts.empty() || !std::all_of(hosts.begin(), hosts.end(), shows_label);
    const bool xfce = std::find(hosts.begin(), hosts.end(), TrayHost::XfcePanel) != hosts.end();
    // An empty function, or no Xfce panel, gives the white and dark default.
    look.colours = title_colours(xfce && theme_text ? theme_text(survey.dark_panel) : std::nullopt);
    return look;
}

}  // namespace desktop::gtk
