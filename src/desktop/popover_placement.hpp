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

enum class Edge { Top, Bottom, Left, Right };
// Where along its bar a tray sits: the bar's start (left or top), middle or end.
enum class BarSide { Start, Middle, End };

// Where a bar's tray is, as far as its host's configuration says.
struct TrayPlace {
    Edge edge = Edge::Top;
    BarSide side = BarSide::End;
    bool operator==(const TrayPlace&) const = default;
};

// The point a host passes when its item is clicked: on the screen (GNOME,
// Plasma), or inside its own bar (waybar: within the icon, so it tells
// nothing of where the icon is), whose tray's place may be known.
struct ItemPoint {
    Point point;
    bool in_bar = false;
    std::optional<TrayPlace> tray;
};

// A popover anchored at an edge of the output: which edge, how far along it
// from the output's left (top for a side edge) its own start is, and how far
// from the edge it keeps.
struct EdgePlacement {
    Edge edge = Edge::Top;
    std::int32_t offset = 0;
    std::int32_t margin = 0;
    bool operator==(const EdgePlacement&) const = default;
};

// For a layer surface. Inside a bar: at the bar's edge, on the tray's side of
// it (the end of a top bar where the tray's place is unknown), where the
// compositor keeps it clear of the bar's exclusive zone. A point on the
// screen: at the top or bottom edge of the output half holding it, centred on
// the point, clear of the panel holding the point, which need not be a layer
// surface with a zone: as far from the edge as the work area when the point
// lies outside it, else twice the point's distance from the edge (an item
// sits across the middle of its panel). Always kept on the output. The point,
// the window, the output and the work area in the same pixels.
EdgePlacement edge_placement(const ItemPoint& item, Size window, const Rect& output,
                             const std::optional<Rect>& work_area = std::nullopt);

}  // namespace desktop
