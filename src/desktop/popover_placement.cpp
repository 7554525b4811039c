#include "desktop/popover_placement.hpp"

#include <algorithm>

namespace desktop {

namespace {

std::int32_t clamp_start(std::int32_t start, std::int32_t length, std::int32_t area_start, std::int32_t area_length) {
    return std::max(area_start, std::min(start, area_start + area_length - length));
}

}  // namespace

Point popover_position(const Rect& item, Size window, const Rect& monitor, const std::optional<Rect>& work_area) {
    const Rect area = work_area.value_or(monitor);
    const bool top_half = item.y + item.height / 2 < monitor.y + monitor.height / 2;
    const std::int32_t y = top_half ? area.y : area.y + area.height - window.height;
    const std::int32_t x = tray_center(item, window.width, window.height).x;
    return {clamp_start(x, window.width, area.x, area.width), clamp_start(y, window.height, area.y, area.height)};
}

EdgePlacement edge_placement(const ItemPoint& item, Size window, const Rect& output,
                             const std::optional<Rect>& work_area) {
    if (item.in_bar) {
        const TrayPlace tray = item.tray.value_or(TrayPlace{});
        const bool across = tray.edge == Edge::Top || tray.edge == Edge::Bottom;
        const std::int32_t spare = std::max(0, (across ? output.width - window.width : output.height - window.height));
        const std::int32_t offset = tray.side == BarSide::Start ? 0 : tray.side == BarSide::Middle ? spare / 2 : spare;
        return {tray.edge, offset};
    }
    const bool top = item.point.y < output.y + output.height / 2;
    const std::int32_t output_end = output.y + output.height;
    const std::int32_t from_edge = std::max(0, top ? item.point.y - output.y : output_end - item.point.y);
    std::int32_t margin = 2 * from_edge;
    if (work_area) {
        const std::int32_t area_end = work_area->y + work_area->height;
        if (top && item.point.y < work_area->y) margin = work_area->y - output.y;
        if (!top && item.point.y >= area_end) margin = output_end - area_end;
    }
    margin = std::clamp(margin, 0, std::max(0, output.height - window.height));
    return {top ? Edge::Top : Edge::Bottom,
            clamp_start(item.point.x - output.x - window.width / 2, window.width, 0, output.width), margin};
}

}  // namespace desktop
