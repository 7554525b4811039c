#include "desktop/positioner.hpp"

#include <gtest/gtest.h>

#include <vector>

TEST(TrayCenter, CentresUnderTheItemAndKeepsTheTopOnScreen) {
    struct Case { const char* name; desktop::Rect item; int width, height; desktop::Point want; };
    for (const auto& c : std::vector<Case>{
             // An item in a top bar: above it would be off screen, so the top meets the item's top.
             {"top bar", {1000, 0, 24, 24}, 440, 480, {792, 0}},
             // An item in a bottom panel: the popover sits right above it.
             {"bottom panel", {1000, 1056, 24, 24}, 440, 480, {792, 576}},
             // Halves are dropped by integer division on both sides.
             {"odd sizes", {101, 500, 25, 10}, 441, 100, {-107, 400}},
             {"exactly fits above", {0, 480, 0, 0}, 440, 480, {-220, 0}},
         }) {
        EXPECT_EQ(desktop::tray_center(c.item, c.width, c.height), c.want) << c.name;
    }
}
