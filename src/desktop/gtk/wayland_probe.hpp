#pragma once

namespace desktop::gtk {

// Whether the Wayland compositor at `display` (a WAYLAND_DISPLAY value: a
// socket name or an absolute path; null for the default) offers
// zwlr_layer_shell_v1. One round trip on a connection of its own, before GTK
// picks its backend; false when the compositor cannot be reached.
bool offers_layer_shell(const char* display);

}  // namespace desktop::gtk
