/*
 * Works out where a tray popover goes, how much height it has, and how large a first window may
 * be. Coordinates are handled as 64-bit Boxes, with the work area clipped to the output, and
 * results are clamped back to 32 bits. The panel's edge comes from the work area when the point
 * lies outside it, and otherwise from the nearest side. popover_position() gives an absolute
 * point, while edge_placement() gives an edge with offsets from the output.
 */
#include "desktop/popover_placement.hpp"

#include <algorithm>
#include <array>
#include <limits>

namespace desktop {

namespace {

// Sums of two coordinates near the 32-bit limits do not fit in 32 bits.
using Wide = std::int64_t;

// A point this close to two edges at once counts for the top or bottom one.
constexpr Wide corner = 64;

std::int32_t narrow(Wide value) {
    return static_cast<std::int32_t>(std::clamp<Wide>(value, std::numeric_limits<std::int32_t>::min(),
                                                      std::numeric_limits<std::int32_t>::max()));
}

struct Box {
    Wide left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive

    explicit Box(const Rect& r)
        : left(r.x), top(r.y), right(Wide{r.x} + std::max(0, r.width)), bottom(Wide{r.y} + std::max(0, r.height)) {}
    Wide width() const { return right - left; }
    Wide height() const { return bottom - top; }
    Rect rect() const { return {narrow(left), narrow(top), narrow(width()), narrow(height())}; }
};

// The start is floored last, so a length larger than the area begins at the area's start and runs
// over the far end. In an area of 1000 from 0, a length of 300 at 900 moves to 700, and one of
// 1200 moves to 0.
Wide clamp_start(Wide start, Wide length, Wide area_start, Wide area_length) {
    return std::max(area_start, std::min(start, area_start + area_length - length));
}

// The part of the work area on this output; none when it has none there.
std::optional<Box> area_on(const Box& output, const std::optional<Rect>& work_area) {
    if (!work_area) return std::nullopt;
    Box area(*work_area);
    area.left = std::max(area.left, output.left);
    area.top = std::max(area.top, output.top);
    area.right = std::min(area.right, output.right);
    area.bottom = std::min(area.bottom, output.bottom);
    if (area.right <= area.left || area.bottom <= area.top) return std::nullopt;
    return area;
}

// gaps() and beyond() list their values in this order, and largest() and index_of() rely on it. On
// a tie top comes before the sides.
constexpr std::array<Edge, 4> edges{Edge::Top, Edge::Bottom, Edge::Left, Edge::Right};

// The edge with the largest value above zero (the first of equals); none when no value is.
std::optional<Edge> largest(const std::array<Wide, 4>& values) {
    std::optional<Edge> found;
    Wide best = 0;
    for (std::size_t i = 0; i < edges.size(); ++i)
        if (values[i] > best) {
            best = values[i];
            found = edges[i];
        }
    return found;
}

// How far the work area keeps off each edge of the output: top, bottom, left, right.
std::array<Wide, 4> gaps(const Box& output, const Box& area) {
    return {area.top - output.top, output.bottom - area.bottom, area.left - output.left, output.right - area.right};
}

// How far a point lies beyond each side of the work area.
std::array<Wide, 4> beyond(Point p, const Box& area) {
    // Right and bottom are exclusive, hence the minus one: with a bottom of 1040, y 1039 gives 0
    // and y 1040 gives 1.
    return {area.top - p.y, p.y - (area.bottom - 1), area.left - p.x, p.x - (area.right - 1)};
}

Wide from_edge(Point p, const Box& output, Edge edge) {
    switch (edge) {
        case Edge::Top: return p.y - output.top;
        case Edge::Bottom: return output.bottom - p.y;
        case Edge::Left: return p.x - output.left;
        case Edge::Right: return output.right - p.x;
    }
    return 0;
}

std::size_t index_of(Edge edge) { return static_cast<std::size_t>(std::find(edges.begin(), edges.end(), edge) - edges.begin()); }

bool across(Edge edge) { return edge == Edge::Top || edge == Edge::Bottom; }

Edge edge_of(Point p, const Box& output, const std::optional<Box>& area) {
    if (area)
        if (const auto outside = largest(beyond(p, *area))) return *outside;
    const Wide horizontal = std::min(from_edge(p, output, Edge::Top), from_edge(p, output, Edge::Bottom));
    const Wide vertical = std::min(from_edge(p, output, Edge::Left), from_edge(p, output, Edge::Right));
    // A side wins only when it is nearer and the point is more than 64 from top and bottom. On
    // 1920x1080, (1900, 500) counts as right, but (1900, 50) as top although the right edge is 20
    // away.
    if (vertical < horizontal && horizontal > corner)
        return p.x < output.left + output.width() / 2 ? Edge::Left : Edge::Right;
    return p.y < output.top + output.height() / 2 ? Edge::Top : Edge::Bottom;
}

}  // namespace

Point clamp_into(Point point, const Rect& bounds) {
    const Box box(bounds);
    // The inner max keeps the upper bound from falling below the lower one on an empty rectangle,
    // which std::clamp does not allow.
    return {narrow(std::clamp<Wide>(point.x, box.left, std::max(box.left, box.right - 1))),
            narrow(std::clamp<Wide>(point.y, box.top, std::max(box.top, box.bottom - 1)))};
}

Edge panel_edge(Point point, const Rect& output, const std::optional<Rect>& work_area) {
    const Box box(output);
    return edge_of(clamp_into(point, output), box, area_on(box, work_area));
}

Point tray_end_of_panel(const Rect& output, const std::optional<Rect>& work_area) {
    const Box box(output);
    const auto area = area_on(box, work_area);
    const auto gap = area ? gaps(box, *area) : std::array<Wide, 4>{};
    const auto panel = largest(gap);
    if (!area || !panel) return {narrow(box.right - 1), narrow(box.top)};
    // The widest gap is taken as the panel, and the point sits halfway into it, at the right or
    // bottom end of the work area. A 1920x1080 output with 32 kept free at the top gives (1919,
    // 16).
    const Wide thickness = gap[index_of(*panel)];
    switch (*panel) {
        case Edge::Top: return {narrow(area->right - 1), narrow(box.top + thickness / 2)};
        case Edge::Bottom: return {narrow(area->right - 1), narrow(area->bottom + thickness / 2)};
        case Edge::Left: return {narrow(box.left + thickness / 2), narrow(area->bottom - 1)};
        case Edge::Right: return {narrow(area->right + thickness / 2), narrow(area->bottom - 1)};
    }
    return {narrow(box.right - 1), narrow(box.top)};
}

Point popover_position(const Rect& item, Size window, const Rect& monitor, const std::optional<Rect>& work_area) {
    const Box screen(monitor);
    const Point middle = clamp_into({narrow(Wide{item.x} + std::max(0, item.width) / 2),
                                     narrow(Wide{item.y} + std::max(0, item.height) / 2)},
                                    monitor);
    const auto on_monitor = area_on(screen, work_area);
    const Box area = on_monitor.value_or(screen);
    const Wide width = std::max(0, window.width);
    const Wide height = std::max(0, window.height);
    Wide x = middle.x - width / 2;
    Wide y = middle.y - height / 2;
    // Only the axis across the panel moves to the work area's edge; the other stays centred on the
    // item. With a middle of (1812, 16), a 360x500 window and a work area from y 32 on 1920x1080,
    // y becomes 32, and x is later clamped from 1632 to 1560.
    switch (edge_of(middle, screen, on_monitor)) {
        case Edge::Top: y = area.top; break;
        case Edge::Bottom: y = area.bottom - height; break;
        case Edge::Left: x = area.left; break;
        case Edge::Right: x = area.right - width; break;
    }
    return {narrow(clamp_start(x, width, area.left, area.width())),
            narrow(clamp_start(y, height, area.top, area.height()))};
}

EdgePlacement edge_placement(const ItemPoint& item, Size window, const Rect& output,
                             const std::optional<Rect>& work_area) {
    const Box box(output);
    const Wide width = std::max(0, window.width);
    const Wide height = std::max(0, window.height);
    if (item.in_bar) {
        const TrayPlace tray = item.tray.value_or(TrayPlace{});
        // The point is not used for a bar, only its edge and side. A width of 1920 less 360 leaves
        // 1560 spare, so the middle starts at 780 and the end at 1560.
        const Wide spare = std::max<Wide>(0, across(tray.edge) ? box.width() - width : box.height() - height);
        const Wide offset = tray.side == BarSide::Start ? 0 : tray.side == BarSide::Middle ? spare / 2 : spare;
        return {tray.edge, narrow(offset)};
    }
    const Point p = clamp_into(item.point, output);
    const auto area = area_on(box, work_area);
    const Edge edge = edge_of(p, box, area);
    // The point is taken as the panel's middle, so twice its distance is the thickness: 16 from
    // the top means 32. When the point lies outside the work area on this edge, the measured gap
    // replaces that estimate.
    Wide margin = 2 * from_edge(p, box, edge);
    if (area && beyond(p, *area)[index_of(edge)] > 0) margin = gaps(box, *area)[index_of(edge)];
    const bool horizontal = across(edge);
    const Wide room = horizontal ? box.height() - height : box.width() - width;
    // Keeps the window on the output: a height of 1080 with a 500 high window allows a margin of
    // at most 580.
    margin = std::clamp<Wide>(margin, 0, std::max<Wide>(0, room));
    // Along the panel: centred on the point, within the work area's span.
    const Box span = area.value_or(box);
    // The offset counts from the output's own corner, so its left or top is taken off after
    // clamping.
    const Wide offset = horizontal ? clamp_start(p.x - width / 2, width, span.left, span.width()) - box.left
                                   : clamp_start(p.y - height / 2, height, span.top, span.height()) - box.top;
    return {edge, narrow(offset), narrow(margin)};
}

std::int32_t popover_room(const ItemPoint& item, const Rect& output, const std::optional<Rect>& work_area) {
    const Box box(output);
    if (const auto area = area_on(box, work_area)) return narrow(area->height());
    if (item.in_bar) {
        const TrayPlace tray = item.tray.value_or(TrayPlace{});
        // A bar at the side takes no height; one at the top or bottom takes its thickness, up to
        // half the output.
        return narrow(box.height() - (across(tray.edge) ? std::clamp<Wide>(tray.thickness, 0, box.height() / 2) : 0));
    }
    // With no work area, the panel is estimated from the point. On a height of 1080, a point 14
    // from the top leaves 1052, and one 400 from it leaves 540 rather than 280.
    const Point p = clamp_into(item.point, output);
    const Edge edge = edge_of(p, box, std::nullopt);
    if (!across(edge)) return narrow(box.height());
    // A point far from its edge tells of no panel that thick: at least half the output stays.
    return narrow(box.height() - std::min(2 * from_edge(p, box, edge), box.height() / 2));
}

Size first_window_size(Size wanted, Size minimum, Size frame, const Rect& work_area) {
    const Box area(work_area);
    // A minimum larger than the room would put the title bar off the screen.
    const auto fit = [](Wide want, Wide least, Wide room) {
        // Room beats the minimum, and the minimum beats the wanted size: 800 wanted with a minimum
        // of 900 gives 900 in a room of 1000, but 700 in a room of 700. A frame larger than the
        // work area still leaves 1.
        return narrow(std::min(std::max<Wide>(1, room), std::max(least, want)));
    };
    return {fit(wanted.width, minimum.width, area.width() - std::max(0, frame.width)),
            fit(wanted.height, minimum.height, area.height() - std::max(0, frame.height))};
}

}  // namespace desktop
