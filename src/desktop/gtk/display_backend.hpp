#pragma once

namespace desktop::gtk {

// Whether GTK is kept to X11. Under a Wayland session with XWayland beside
// it (DISPLAY set next to WAYLAND_DISPLAY) the app runs on XWayland: the
// popover needs global coordinates, keep-above and skip-taskbar, which a
// Wayland client cannot ask for. A backend the user chose (GDK_BACKEND) stands.
// Each argument is the environment variable's value, null when unset.
bool prefer_x11(const char* display, const char* wayland_display, const char* gdk_backend);

}  // namespace desktop::gtk
