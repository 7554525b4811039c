#pragma once

#include "desktop/positioner.hpp"

#include <cstdint>
#include <optional>

namespace desktop {

struct Size {
    std::int32_t width = 0, height = 0;
};

// Where the popover goes for a tray item on a monitor, all in physical
// pixels: against the work area's top edge when the item is in the monitor's
// top half, against its bottom edge otherwise, centred on the item as
// tray_center says, then clamped inside the work area (the monitor where none
// is known). A window larger than the area keeps its top left corner inside.
Point popover_position(const Rect& item, Size window, const Rect& monitor, const std::optional<Rect>& work_area);

}  // namespace desktop
