#pragma once

#include "desktop/popover_placement.hpp"

#include <gtk/gtk.h>

#include <optional>

namespace desktop::gtk {

// The size of the part of `monitor` a compositor with layer-shell leaves to
// windows, its bars' exclusive zones taken off, as it sizes a transparent
// surface of the background layer anchored to all four edges, which shows
// for that moment only. Waits for the answer on the main loop, up to half a
// second; none where there is no layer-shell or no answer came.
std::optional<Size> layer_shell_usable_size(GdkMonitor* monitor);

// Where a decorated window's first size must fit, its frame included: the
// work area of the main monitor, as the window manager (X11) or the
// compositor and its XWayland tell it (Wayland), in logical pixels.
std::optional<Rect> first_size_area(GdkDisplay* display);

}  // namespace desktop::gtk
