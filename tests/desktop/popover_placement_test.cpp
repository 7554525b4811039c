#include "desktop/popover_placement.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

using desktop::Point;
using desktop::Rect;

namespace {
const Rect screen{0, 0, 1280, 800};
const desktop::Size popover{440, 480};
}  // namespace

TEST(PopoverPosition, MeetsThePanelsEdgeCentredOnTheItemAndStaysInTheWorkArea) {
    struct Case {
        const char* name;
        Rect item;
        Rect monitor;
        std::optional<Rect> work_area;
        Point want;
    };
    for (const auto& c : std::vector<Case>{
             // A 28 px top panel: the popover starts below it, not at the click.
             {"top panel", {700, 14, 0, 0}, screen, Rect{0, 28, 1280, 772}, {480, 28}},
             // A bottom panel: the popover ends where the panel begins.
             {"bottom panel", {700, 786, 0, 0}, screen, Rect{0, 0, 1280, 772}, {480, 292}},
             {"right edge", {1275, 14, 0, 0}, screen, Rect{0, 28, 1280, 772}, {840, 28}},
             {"left edge", {24, 14, 0, 0}, screen, Rect{0, 28, 1280, 772}, {0, 28}},
             // Some hosts give no position at all: the top left of the work area.
             {"host sends 0,0", {0, 0, 0, 0}, screen, Rect{0, 28, 1280, 772}, {0, 28}},
             // No work area known: the monitor's edges.
             {"no work area", {1275, 790, 0, 0}, screen, std::nullopt, {840, 320}},
             // An item rectangle is centred on as a whole, and its middle picks the half.
             {"item rectangle", {600, 380, 100, 30}, screen, std::nullopt, {430, 0}},
             {"item rectangle in the lower half", {600, 390, 100, 30}, screen, std::nullopt, {430, 320}},
             // A second monitor right of the first: its own edges count.
             {"second monitor", {1290, 10, 0, 0}, {1280, 0, 1920, 1080}, Rect{1280, 32, 1920, 1048}, {1280, 32}},
             // A work area too small for the popover: its top left stays visible.
             {"small work area", {100, 10, 0, 0}, {0, 0, 400, 300}, Rect{0, 20, 400, 280}, {0, 20}},
         }) {
        EXPECT_EQ(desktop::popover_position(c.item, popover, c.monitor, c.work_area), c.want) << c.name;
    }
}

TEST(EdgePlacement, AtThePanelsEdgeOnTheItemsSideWhateverPointTheHostGives) {
    using desktop::BarSide;
    using desktop::Edge;
    using desktop::EdgePlacement;
    using desktop::ItemPoint;
    using desktop::TrayPlace;
    const Rect& output = screen;
    struct Case {
        const char* name;
        ItemPoint item;
        Rect output;
        std::optional<Rect> work_area;
        EdgePlacement want;
    };
    for (const auto& c : std::vector<Case>{
             // waybar passes a point inside its icon: the tray's place in the bar decides.
             {"tray at the end of a top bar", {{10, 15}, true, TrayPlace{Edge::Top, BarSide::End}}, output, std::nullopt,
              {Edge::Top, 840}},
             {"tray at the end of a bottom bar", {{10, 15}, true, TrayPlace{Edge::Bottom, BarSide::End}}, output, std::nullopt,
              {Edge::Bottom, 840}},
             {"tray at the start", {{10, 15}, true, TrayPlace{Edge::Bottom, BarSide::Start}}, output, std::nullopt,
              {Edge::Bottom, 0}},
             {"tray in the middle", {{10, 15}, true, TrayPlace{Edge::Top, BarSide::Middle}}, output, std::nullopt,
              {Edge::Top, 420}},
             {"tray of a side bar", {{10, 15}, true, TrayPlace{Edge::Right, BarSide::End}}, output, std::nullopt,
              {Edge::Right, 320}},
             {"tray's place unknown", {{10, 15}, true, std::nullopt}, output, std::nullopt, {Edge::Top, 840}},
             // Plasma and GNOME pass a point on the screen: its half picks the edge, it is centred on,
             // and the panel holding it is kept clear: twice the point's distance from the edge.
             {"screen point above", {{700, 14}, false, std::nullopt}, output, std::nullopt, {Edge::Top, 480, 28}},
             {"screen point below", {{700, 786}, false, std::nullopt}, output, std::nullopt,
              {Edge::Bottom, 480, 28}},
             {"screen point at the right end", {{1275, 786}, false, std::nullopt}, output, std::nullopt,
              {Edge::Bottom, 840, 28}},
             {"screen point on a second output", {{1990, 1060}, false, std::nullopt}, {1280, 0, 1920, 1080},
              std::nullopt, {Edge::Bottom, 490, 40}},
             {"screen point on the edge", {{700, 799}, false, std::nullopt}, output, std::nullopt,
              {Edge::Bottom, 480, 2}},
             // A work area the point lies outside of says how thick the panel is.
             {"panel below, work area known", {{1063, 777}, false, std::nullopt}, output, Rect{0, 0, 1280, 756},
              {Edge::Bottom, 840, 44}},
             {"panel above, work area known", {{700, 14}, false, std::nullopt}, output, Rect{0, 36, 1280, 764},
              {Edge::Top, 480, 36}},
             {"work area of a second output", {{1990, 1060}, false, std::nullopt}, {1280, 0, 1920, 1080},
              Rect{1280, 0, 1920, 1032}, {Edge::Bottom, 490, 48}},
             // One the point lies inside of (a Wayland output's whole geometry) tells nothing of the panel.
             {"work area holding the point", {{1063, 777}, false, std::nullopt}, output, output,
              {Edge::Bottom, 840, 46}},
             // Far from the edge: the popover still ends on the output.
             {"screen point near the middle", {{700, 390}, false, std::nullopt}, output, std::nullopt,
              {Edge::Top, 480, 320}},
             // Wider than the output: its start stays on it.
             {"narrow output", {{200, 10}, false, std::nullopt}, {0, 0, 400, 300}, std::nullopt, {Edge::Top, 0}},
             {"narrow output, bar", {{200, 10}, true, TrayPlace{Edge::Top, BarSide::End}}, {0, 0, 400, 300},
              std::nullopt, {Edge::Top, 0}},
         }) {
        EXPECT_EQ(desktop::edge_placement(c.item, popover, c.output, c.work_area), c.want) << c.name;
    }
}

TEST(EdgePlacement, BesideTheItemOfAVerticalPanelAndInsideTheWorkAreasSpan) {
    using desktop::Edge;
    using desktop::EdgePlacement;
    struct Case {
        const char* name;
        Point point;
        std::optional<Rect> work_area;
        EdgePlacement want;
    };
    for (const auto& c : std::vector<Case>{
             // A 44 px panel on the left, its tray low on it: against the panel, centred on the item.
             {"left panel, work area known", {22, 600}, Rect{44, 0, 1236, 800}, {Edge::Left, 320, 44}},
             {"left panel, no work area", {22, 600}, std::nullopt, {Edge::Left, 320, 44}},
             {"right panel", {1258, 300}, Rect{0, 0, 1236, 800}, {Edge::Right, 60, 44}},
             // Near the bottom of a left panel: the popover ends where the output does.
             {"left panel, item at its end", {22, 760}, Rect{44, 0, 1236, 800}, {Edge::Left, 320, 44}},
             // A bottom panel with a left one: the popover stays right of the left one.
             {"bottom panel beside a left panel", {60, 778}, Rect{44, 0, 1236, 756}, {Edge::Bottom, 44, 44}},
             // A left panel beside a top one: the popover starts below the top one.
             {"left panel below a top panel", {22, 40}, Rect{44, 30, 1236, 770}, {Edge::Left, 30, 44}},
         }) {
        EXPECT_EQ(desktop::edge_placement({c.point, false, std::nullopt}, popover, screen, c.work_area), c.want)
            << c.name;
    }
}

TEST(PopoverPosition, BesideTheItemOfAVerticalPanel) {
    struct Case {
        const char* name;
        Rect item;
        std::optional<Rect> work_area;
        Point want;
    };
    for (const auto& c : std::vector<Case>{
             {"left panel", {22, 600, 0, 0}, Rect{44, 0, 1236, 800}, {44, 320}},
             {"right panel", {1258, 300, 0, 0}, Rect{0, 0, 1236, 800}, {796, 60}},
             {"left panel, no work area", {22, 300, 0, 0}, std::nullopt, {0, 60}},
         }) {
        EXPECT_EQ(desktop::popover_position(c.item, popover, screen, c.work_area), c.want) << c.name;
    }
}

TEST(TrayEndOfPanel, TheTraysEndOfThePanelTheWorkAreaLeavesRoomFor) {
    using desktop::Edge;
    struct Case {
        const char* name;
        Rect output;
        std::optional<Rect> work_area;
        Point want;
        Edge edge;
    };
    for (const auto& c : std::vector<Case>{
             {"bottom panel", screen, Rect{0, 0, 1280, 756}, {1279, 778}, Edge::Bottom},
             {"top panel", screen, Rect{0, 28, 1280, 772}, {1279, 14}, Edge::Top},
             {"left panel", screen, Rect{44, 0, 1236, 800}, {22, 799}, Edge::Left},
             {"right panel", screen, Rect{0, 0, 1236, 800}, {1258, 799}, Edge::Right},
             // Two panels: the thicker one holds the tray.
             {"top and bottom panels", screen, Rect{0, 28, 1280, 728}, {1279, 778}, Edge::Bottom},
             // No panel known: the top right corner.
             {"no work area", screen, std::nullopt, {1279, 0}, Edge::Top},
             {"work area of the whole output", screen, screen, {1279, 0}, Edge::Top},
             // A work area over two outputs counts on each only where it lies on it.
             {"second output", {1280, 0, 1920, 1080}, Rect{0, 0, 3200, 1032}, {3199, 1056}, Edge::Bottom},
         }) {
        const Point point = desktop::tray_end_of_panel(c.output, c.work_area);
        EXPECT_EQ(point, c.want) << c.name;
        EXPECT_EQ(desktop::panel_edge(point, c.output, c.work_area), c.edge) << c.name;
    }
}

TEST(PopoverRoom, TheWorkAreasHeightElseTheOutputLessThePanel) {
    using desktop::ItemPoint;
    struct Case {
        const char* name;
        ItemPoint item;
        Rect output;
        std::optional<Rect> work_area;
        std::int32_t want;
    };
    for (const auto& c : std::vector<Case>{
             // 9 accounts want 760 px: a 44 px panel leaves 756.
             {"bottom panel", {{1063, 778}, false, std::nullopt}, screen, Rect{0, 0, 1280, 756}, 756},
             {"left panel", {{22, 600}, false, std::nullopt}, screen, Rect{44, 0, 1236, 800}, 800},
             {"no work area", {{1063, 778}, false, std::nullopt}, screen, std::nullopt, 756},
             {"bar, its area known", {{5, 5}, true, std::nullopt}, {0, 0, 640, 400}, Rect{0, 0, 640, 370}, 370},
             {"bar, nothing known", {{5, 5}, true, std::nullopt}, {0, 0, 640, 400}, std::nullopt, 400},
             {"bar of a known height", {{5, 5}, true, desktop::TrayPlace{desktop::Edge::Bottom, desktop::BarSide::End, 30}},
              {0, 0, 640, 400}, std::nullopt, 370},
             {"side bar of a known width", {{5, 5}, true, desktop::TrayPlace{desktop::Edge::Left, desktop::BarSide::End, 30}},
              {0, 0, 640, 400}, std::nullopt, 400},
             // A point in the middle tells of no panel: half the output stays.
             {"point in the middle", {{640, 390}, false, std::nullopt}, screen, std::nullopt, 400},
         }) {
        EXPECT_EQ(desktop::popover_room(c.item, c.output, c.work_area), c.want) << c.name;
    }
}

TEST(FirstWindowSize, FitsTheWorkAreaWithItsFrameDownToItsMinimumOrTheAreaIfSmaller) {
    using desktop::Size;
    const Size wanted{1120, 760};
    const Size minimum{780, 560};
    struct Case {
        const char* name;
        Rect work_area;
        Size frame;
        Size want;
    };
    for (const auto& c : std::vector<Case>{
             {"room enough", {0, 0, 1920, 1040}, {0, 29}, wanted},
             // 1280x800 with a 44 px panel: 760 and a 29 px title bar are 789 against 756.
             {"small screen", {0, 0, 1280, 756}, {0, 29}, {1120, 727}},
             {"frame with borders", {0, 44, 1280, 756}, {8, 48}, {1120, 708}},
             {"narrow screen", {0, 0, 1024, 768}, {16, 48}, {1008, 720}},
             // 1280x800 at scale 2: the title bar stays on the screen.
             {"smaller than the minimum", {0, 0, 640, 370}, {16, 64}, {624, 306}},
             {"only the width too small", {0, 0, 700, 1000}, {16, 64}, {684, 760}},
             {"frame larger than the area", {0, 0, 10, 10}, {16, 64}, {1, 1}},
         }) {
        EXPECT_EQ(desktop::first_window_size(wanted, minimum, c.frame, c.work_area), c.want) << c.name;
    }
}

// Points come from any program on the session bus: those near the 32-bit
// limits land on the output's edge, and no sum overflows (the sanitized
// build checks).
TEST(PopoverPlacement, ExtremePointsLandOnTheOutput) {
    constexpr std::int32_t max = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t min = std::numeric_limits<std::int32_t>::min();
    const std::optional<Rect> area = Rect{0, 0, 1280, 756};
    struct Case {
        const char* name;
        Point point;
        Point clamped;
    };
    for (const auto& c : std::vector<Case>{
             {"largest", {max, max}, {1279, 799}},
             {"smallest", {min, min}, {0, 0}},
             {"mixed", {min, max}, {0, 799}},
             {"mixed the other way", {max, min}, {1279, 0}},
             {"one past", {max - 1, min + 1}, {1279, 0}},
         }) {
        EXPECT_EQ(desktop::clamp_into(c.point, screen), c.clamped) << c.name;
        const desktop::ItemPoint item{c.point, false, std::nullopt};
        const auto placed = desktop::edge_placement(item, popover, screen, area);
        EXPECT_EQ(placed, desktop::edge_placement({c.clamped, false, std::nullopt}, popover, screen, area)) << c.name;
        EXPECT_GE(placed.offset, 0) << c.name;
        EXPECT_LE(placed.offset, 1280 - popover.width) << c.name;
        EXPECT_GE(placed.margin, 0) << c.name;
        const Point at = desktop::popover_position({c.point.x, c.point.y, max, max}, popover, screen, area);
        EXPECT_GE(at.x, 0) << c.name;
        EXPECT_LE(at.x + popover.width, 1280) << c.name;
        EXPECT_GE(at.y, 0) << c.name;
        EXPECT_LE(at.y + popover.height, 756) << c.name;
        EXPECT_GT(desktop::popover_room(item, screen, area), 0) << c.name;
    }
    // Outputs and windows at the limits too.
    const Rect huge{max, max, max, max};
    EXPECT_EQ(desktop::clamp_into({min, min}, huge), (Point{max, max}));
    (void)desktop::edge_placement({{min, max}, false, std::nullopt}, {max, max}, huge, huge);
    (void)desktop::popover_position({min, min, max, max}, {max, max}, {min, min, max, max}, Rect{min, min, max, max});
    (void)desktop::tray_end_of_panel({min, min, max, max}, Rect{max, max, max, max});
    (void)desktop::first_window_size({max, max}, {max, max}, {min, min}, {min, min, max, max});
}
