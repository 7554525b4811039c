#pragma once

#include "desktop/positioner.hpp"

#include <cstdint>
#include <optional>

// Where the popover goes. Every point, output and work area handed in here is
// in one space, the desktop's logical pixels (GDK's), whatever the host
// passed; the callers convert first. Points may come from any program on the
// session bus, so each is clamped onto its output before any arithmetic.
namespace desktop {

struct Size {
    std::int32_t width = 0, height = 0;
    bool operator==(const Size&) const = default;
};

enum class Edge { Top, Bottom, Left, Right };
// Where along its bar a tray sits: the bar's start (left or top), middle or end.
enum class BarSide { Start, Middle, End };

// Where a bar's tray is, as far as its host's configuration says.
struct TrayPlace {
    Edge edge = Edge::Top;
    BarSide side = BarSide::End;
    std::int32_t thickness = 0;  // the bar's height (width for a side bar) where it is given; else 0
    bool operator==(const TrayPlace&) const = default;
};

// The point a host passes when its item is clicked: on the screen (GNOME,
// Plasma), or inside its own bar (waybar: within the icon, so it tells
// nothing of where the icon is), whose tray's place may be known.
struct ItemPoint {
    Point point;
    bool in_bar = false;
    std::optional<TrayPlace> tray;
    // A point on the screen in the output's device pixels (Plasma on
    // Wayland), not yet in the desktop's logical ones.
    bool physical = false;
};

// The point nearest to `point` inside `bounds` (its last pixel included).
Point clamp_into(Point point, const Rect& bounds);

// The edge of the output whose panel holds a point of the screen: the side
// of the work area the point lies beyond, else the nearest edge, where a
// point near a corner counts for the top or bottom edge (horizontal panels
// hold their items across their middle).
Edge panel_edge(Point point, const Rect& output, const std::optional<Rect>& work_area);

// Where the tray is when no host has said so just now (the menu's entry, a
// panel moved since the last click): in the middle of the panel the work
// area leaves room for, at its tray's end (the right of a horizontal panel,
// the bottom of a vertical one); the top right corner where the work area
// tells of no panel.
Point tray_end_of_panel(const Rect& output, const std::optional<Rect>& work_area);

// Where the popover goes for a tray item on a monitor, for a window the app
// may place itself (X11): against the panel holding the item's middle,
// beside the item (centred on it along the panel) and clamped inside the work
// area (the monitor where none is known). A window larger than the area
// keeps its top left corner inside.
Point popover_position(const Rect& item, Size window, const Rect& monitor, const std::optional<Rect>& work_area);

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
// screen: at the edge of the panel holding it (panel_edge), centred on the
// point along that edge and kept inside the work area's span, clear of the
// panel, which need not be a layer surface with a zone: as far from the edge
// as the work area when the point lies beyond it, else twice the point's
// distance from the edge (an item sits across the middle of its panel).
// Always kept on the output.
EdgePlacement edge_placement(const ItemPoint& item, Size window, const Rect& output,
                             const std::optional<Rect>& work_area = std::nullopt);

// The tallest the popover may be there without covering a panel: the work
// area's height; with none known, the output's less the bar's thickness or
// what the placement keeps off its edge.
std::int32_t popover_room(const ItemPoint& item, const Rect& output, const std::optional<Rect>& work_area);

// The first size of a window that wants `wanted`: made smaller where it and
// its frame (title bar and borders) would not fit in the work area, but
// not below `minimum` unless the work area itself is smaller: then as large
// as it holds, and that is the window's minimum there.
Size first_window_size(Size wanted, Size minimum, Size frame, const Rect& work_area);

}  // namespace desktop
