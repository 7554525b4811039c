#pragma once

#include "desktop/popover_placement.hpp"

#include <optional>

namespace desktop::gtk {

// The work area a Wayland compositor's X window manager publishes on its
// XWayland root (_NET_WORKAREA of the current desktop), and the root's size,
// both in the root's pixels (KWin's are the outputs' device pixels), read
// over a short connection of its own. None where DISPLAY names no such
// server or its root has no such record (no X window manager, or one that
// keeps none).
struct XwaylandWorkArea {
    Rect area;
    Size root;
};
std::optional<XwaylandWorkArea> xwayland_work_area();

}  // namespace desktop::gtk
