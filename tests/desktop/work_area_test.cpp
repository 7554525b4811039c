/*
 * Feeds monitor rectangles and panel reservations to desktop::work_area and compares the rectangle
 * that remains. The table covers panels on the monitor itself, panels on its neighbour, a
 * combination of two, and reservations too large to honour.
 */
#include "desktop/work_area.hpp"

#include <gtest/gtest.h>

#include <vector>

using desktop::Rect;
using desktop::Strut;

TEST(WorkArea, TakesAwayWhatPanelsReserveOnTheMonitor) {
    // Two monitors side by side on a 3200 x 1080 screen.
    const Rect left_monitor{0, 0, 1280, 800};
    const Rect right_monitor{1280, 0, 1920, 1080};
    // Start and end are both inclusive: 0 to 1279 spans the 1280 columns of the left monitor and
    // stops just short of the right one, which begins at 1280.
    const Strut top_panel{.top = 29, .top_start_x = 0, .top_end_x = 1279};
    const Strut bottom_panel{.bottom = 40, .bottom_start_x = 1280, .bottom_end_x = 3199};
    const Strut left_dock{.left = 48, .left_start_y = 0, .left_end_y = 799};
    const Strut nothing{};
    struct Case {
        const char* name;
        Rect monitor;
        std::vector<Strut> struts;
        Rect want;
    };
    // With the top panel and the dock, x and y become 48 and 29, and the size 1280 - 48 = 1232 by
    // 800 - 29 = 771. A strut of 900 exceeds the monitor's 800 rows, so the whole monitor is
    // expected back, not an empty or negative area.
    for (const auto& c : std::vector<Case>{
             {"no panels", left_monitor, {}, left_monitor},
             {"an empty strut", left_monitor, {nothing}, left_monitor},
             {"top panel", left_monitor, {top_panel}, {0, 29, 1280, 771}},
             {"panel on the other monitor", right_monitor, {top_panel}, right_monitor},
             // The bottom strut counts from the screen's bottom edge, below the shorter monitor.
             {"bottom panel", right_monitor, {bottom_panel}, {1280, 0, 1920, 1040}},
             {"bottom panel of the other monitor", left_monitor, {bottom_panel}, left_monitor},
             {"panel and dock", left_monitor, {top_panel, left_dock}, {48, 29, 1232, 771}},
             {"struts that leave nothing", left_monitor, {Strut{.top = 900, .top_start_x = 0, .top_end_x = 1279}},
              left_monitor},
         }) {
        EXPECT_EQ(desktop::work_area(c.monitor, 3200, 1080, c.struts), c.want) << c.name;
    }
}
