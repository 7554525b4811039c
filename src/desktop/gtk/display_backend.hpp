#pragma once

#include <functional>

namespace desktop::gtk {

enum class DisplayBackend {
    Default,  // GDK's own choice: Wayland where there is one, else X11
    X11,
    Wayland,
};

// Which display GTK is given. A Wayland compositor that offers layer-shell
// (sway, KDE Plasma, Hyprland, labwc...) gets a native client: the popover is
// a layer surface there, placed against the panel's edge. Where it does not
// (GNOME) and XWayland runs beside it (DISPLAY set next to WAYLAND_DISPLAY)
// the app runs on XWayland, the only place it can ask for global
// coordinates, keep-above and skip-taskbar. A backend the user chose
// (GDK_BACKEND) stands. Each argument is the environment variable's value,
// null when unset; `layer_shell` asks the compositor, only when needed.
DisplayBackend choose_backend(const char* display, const char* wayland_display, const char* gdk_backend,
                              const std::function<bool()>& layer_shell);

// The choice for this process's environment, told to GDK. Before GTK starts.
void apply_display_backend();

}  // namespace desktop::gtk
