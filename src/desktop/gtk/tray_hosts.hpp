#pragma once

#include "desktop/gtk/titled_icon.hpp"
#include "desktop/popover_placement.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Which desktop programs show the tray item, and how its title should look there.
namespace desktop::gtk {

enum class TrayHost {
    Other,              // LXQt... : the icon alone
    Plasma,             // the icon alone; on Wayland it passes the click's point in the output's device pixels
    Waybar,             // the icon alone; it passes the click's point inside its bar
    XfcePanel,          // its systray plugin: the icon alone, panel colours from the GTK theme
    GnomeShell,         // the AppIndicator extension: the label beside the icon
    AyatanaIndicators,  // the indicator-application service behind MATE, Unity, Budgie: the label too
};

// The host a process is, from its command line (the program first).
TrayHost host_of(const std::vector<std::string>& command_line);

// What the item learnt about the hosts on the bus.
struct HostSurvey {
    std::vector<TrayHost> hosts;  // of the watcher's process and of each registered host
    bool dark_panel = false;      // xfce4-panel takes its theme's dark variant
    // A waybar is among the hosts: where its tray is, as far as its configuration says.
    std::optional<TrayPlace> bar_tray;
    bool waybar() const;
    bool plasma() const;
};

struct TitleLook {
    bool in_pixmap = true;
    TitleColours colours;
};

// The title goes into the pixmap unless every host found shows the label
// itself: text shown twice somewhere beats text shown nowhere. Its colour is
// the panel's where the theme tells it, which `theme_text` answers for a
// dark or a light panel (empty when it cannot).
TitleLook title_look(const HostSurvey& survey, const std::function<std::optional<Rgb>(bool dark)>& theme_text);

}  // namespace desktop::gtk
