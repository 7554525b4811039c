#pragma once

#include "desktop/popover_placement.hpp"

#include <gtk/gtk.h>

namespace desktop::gtk {

// The popover on a Wayland compositor that offers layer-shell: a surface of
// the top layer, above windows, in no task bar or window switcher, with the
// keyboard when it is clicked or given the focus (all the while it is shown
// where the compositor offers no on-demand keyboard), and kept clear of the
// panels' exclusive zones by the compositor. Call before the window is
// realized; false (the window untouched) anywhere else.
bool make_layer_popover(GtkWindow* window, const char* name_space);

// Anchors a layer popover at an edge of `monitor` (null: the compositor's
// choice), `placement.offset` logical pixels along it and `placement.margin`
// off it.
void place_layer_popover(GtkWindow* window, const EdgePlacement& placement, GdkMonitor* monitor);

}  // namespace desktop::gtk
