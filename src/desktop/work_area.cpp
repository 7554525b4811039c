/*
 * Shrinks a monitor's rectangle by each strut whose band overlaps it, keeping the innermost limit
 * on each side. Struts count from the edges of the whole screen, so right and bottom bands are
 * turned into screen coordinates first.
 */
#include "desktop/work_area.hpp"

#include <algorithm>

namespace desktop {

namespace {

// Rectangles that merely touch do not overlap, nor does a band of zero thickness, so an edge
// without a reservation drops out here.
bool overlaps(const Rect& a, const Rect& b) {
    return a.width > 0 && a.height > 0 && a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
           b.y < a.y + a.height;
}

}  // namespace

Rect work_area(const Rect& monitor, std::int32_t screen_width, std::int32_t screen_height,
               std::span<const Strut> struts) {
    std::int32_t left = monitor.x;
    std::int32_t top = monitor.y;
    std::int32_t right = monitor.x + monitor.width;
    std::int32_t bottom = monitor.y + monitor.height;
    for (const auto& s : struts) {
        if (overlaps({0, s.left_start_y, s.left, s.left_end_y - s.left_start_y + 1}, monitor))
            left = std::max(left, s.left);
        // On a screen 3840 wide, a right strut of 40 begins at 3800, so a monitor spanning 0 to
        // 1920 keeps its full width.
        if (overlaps({screen_width - s.right, s.right_start_y, s.right, s.right_end_y - s.right_start_y + 1}, monitor))
            right = std::min(right, screen_width - s.right);
        if (overlaps({s.top_start_x, 0, s.top_end_x - s.top_start_x + 1, s.top}, monitor)) top = std::max(top, s.top);
        if (overlaps({s.bottom_start_x, screen_height - s.bottom, s.bottom_end_x - s.bottom_start_x + 1, s.bottom},
                     monitor))
            bottom = std::min(bottom, screen_height - s.bottom);
    }
    // Struts that leave nothing of the monitor are ignored as a whole.
    if (right <= left || bottom <= top) return monitor;
    return {left, top, right - left, bottom - top};
}

}  // namespace desktop
