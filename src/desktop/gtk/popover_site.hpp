#pragma once

#include "desktop/gtk/xwayland_work_area.hpp"
#include "desktop/popover_placement.hpp"

#include <gtk/gtk.h>

#include <optional>

namespace desktop::gtk {

// Where the popover is placed from: the host's point, the output and the
// work area, all in GDK's logical pixels.
struct PopoverSite {
    ItemPoint item;
    GdkMonitor* monitor = nullptr;  // null: the compositor's choice (a bar's point names no output)
    Rect output;
    std::optional<Rect> work_area;
};

// On an X display, where the host's point is in the X screen's pixels, GDK's
// logical ones times `scale`. `point`: the host's point from the click that
// asked for the popover; none (the menu's entry) places it at the tray's
// end of the panel the work area leaves room for.
std::optional<PopoverSite> x11_popover_site(GdkDisplay* display, const std::optional<ItemPoint>& point, int scale);

// For a layer surface on Wayland. A host's point in device pixels (Plasma's)
// and the XWayland work area (`xwayland`, where there is one) are divided by
// the XWayland root's size over the outputs' logical size where the root is
// the larger (so fractional scales too), else by the scale of the output
// the point falls on.
std::optional<PopoverSite> layer_popover_site(GdkDisplay* display, const std::optional<ItemPoint>& point,
                                              const std::optional<XwaylandWorkArea>& xwayland);

}  // namespace desktop::gtk
