/*
 * Opens a short-lived connection to a compositor and listens to its list of globals for the
 * layer-shell interface.
 */
#include "desktop/gtk/wayland_probe.hpp"

#include <wayland-client.h>

#include <cstring>

namespace desktop::gtk {

namespace {

void on_global(void* found, wl_registry*, uint32_t, const char* interface, uint32_t) {
    if (std::strcmp(interface, "zwlr_layer_shell_v1") == 0) *static_cast<bool*>(found) = true;
}

// Nothing to do, but libwayland needs a function for the event.
void on_global_remove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener registry_listener{on_global, on_global_remove};

}  // namespace

bool offers_layer_shell(const char* display) {
    wl_display* connection = wl_display_connect(display);
    if (connection == nullptr) return false;
    bool found = false;
    wl_registry* registry = wl_display_get_registry(connection);
    if (registry != nullptr) {
        wl_registry_add_listener(registry, &registry_listener, &found);
        // The globals arrive during this wait, which writes to found; a failed trip discards even
        // a match already seen.
        if (wl_display_roundtrip(connection) < 0) found = false;
        wl_registry_destroy(registry);
    }
    wl_display_disconnect(connection);
    return found;
}

}  // namespace desktop::gtk
