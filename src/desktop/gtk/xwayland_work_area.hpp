#pragma once

#include "desktop/positioner.hpp"

#include <optional>

namespace desktop::gtk {

// The work area a Wayland compositor's X window manager publishes on its
// XWayland root (_NET_WORKAREA of the current desktop), read over a short
// connection of its own. None where DISPLAY names no such server or its
// root has no such record (no X window manager, or one that keeps none).
std::optional<Rect> xwayland_work_area();

}  // namespace desktop::gtk
