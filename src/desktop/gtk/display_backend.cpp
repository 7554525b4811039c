/*
 * Chooses the windowing backend from environment values and passes the choice to GDK. The decision
 * takes its inputs and the compositor probe as arguments, so it changes nothing in the process;
 * apply_display_backend() supplies the real ones.
 */
#include "desktop/gtk/display_backend.hpp"

#include "desktop/gtk/wayland_probe.hpp"

#include <gdk/gdk.h>

#include <cstdlib>

namespace desktop::gtk {

namespace {

bool set(const char* value) { return value != nullptr && *value != '\0'; }

}  // namespace

DisplayBackend choose_backend(const char* display, const char* wayland_display, const char* gdk_backend,
                              const std::function<bool()>& layer_shell) {
    if (set(gdk_backend) || !set(wayland_display)) return DisplayBackend::Default;
    if (layer_shell && layer_shell()) return DisplayBackend::Wayland;
    // With WAYLAND_DISPLAY set and no layer-shell, DISPLAY=:0 gives X11; without DISPLAY there is
    // no X server to name, so GDK decides.
    return set(display) ? DisplayBackend::X11 : DisplayBackend::Default;
}

void apply_display_backend() {
    const char* wayland_display = std::getenv("WAYLAND_DISPLAY");
    const auto chosen = choose_backend(std::getenv("DISPLAY"), wayland_display, std::getenv("GDK_BACKEND"),
                                       [wayland_display] { return offers_layer_shell(wayland_display); });
    // Default makes neither call, which leaves GDK_BACKEND in force.
    if (chosen == DisplayBackend::X11) gdk_set_allowed_backends("x11");
    // XWayland stays the fallback should the Wayland display refuse GTK.
    if (chosen == DisplayBackend::Wayland) gdk_set_allowed_backends("wayland,x11");
}

}  // namespace desktop::gtk
