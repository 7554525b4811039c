#include "desktop/popover_placement.hpp"

#include <gtest/gtest.h>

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
