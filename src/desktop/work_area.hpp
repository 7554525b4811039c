#pragma once

#include "desktop/positioner.hpp"

#include <cstdint>
#include <span>

namespace desktop {

// Space a panel reserves along an edge of the screen, as its
// _NET_WM_STRUT_PARTIAL says: a thickness per edge, each over a range of the
// edge (first and last pixel, inclusive). Physical pixels.
struct Strut {
    std::int32_t left = 0, right = 0, top = 0, bottom = 0;
    std::int32_t left_start_y = 0, left_end_y = 0, right_start_y = 0, right_end_y = 0;
    std::int32_t top_start_x = 0, top_end_x = 0, bottom_start_x = 0, bottom_end_x = 0;
};

// The monitor less what the panels reserve on it, for a screen of this size:
// what a window manager publishes as the work area, for sessions without one.
// A strut counts on a monitor only where its band overlaps the monitor.
Rect work_area(const Rect& monitor, std::int32_t screen_width, std::int32_t screen_height,
               std::span<const Strut> struts);

}  // namespace desktop
