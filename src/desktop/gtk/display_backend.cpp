#include "desktop/gtk/display_backend.hpp"

namespace desktop::gtk {

namespace {

bool set(const char* value) { return value != nullptr && *value != '\0'; }

}  // namespace

bool prefer_x11(const char* display, const char* wayland_display, const char* gdk_backend) {
    return set(display) && set(wayland_display) && !set(gdk_backend);
}

}  // namespace desktop::gtk
