#include "desktop/gtk/display_backend.hpp"

#include <gtest/gtest.h>

#include <vector>

using desktop::gtk::prefer_x11;

TEST(PreferX11, OnlyWhereXWaylandRunsBesideAWaylandSessionAndTheUserChoseNoBackend) {
    // DISPLAY, WAYLAND_DISPLAY, GDK_BACKEND (null: unset).
    struct Case {
        const char* name;
        const char* environment[3];
        bool want;
    };
    for (const auto& c : std::vector<Case>{
             {"Wayland with XWayland", {":0", "wayland-0", nullptr}, true},
             {"Wayland without XWayland", {nullptr, "wayland-0", nullptr}, false},
             {"X11 session", {":0", nullptr, nullptr}, false},
             {"empty WAYLAND_DISPLAY", {":0", "", nullptr}, false},
             {"empty DISPLAY", {"", "wayland-0", nullptr}, false},
             {"the user's own backend", {":0", "wayland-0", "wayland"}, false},
         }) {
        EXPECT_EQ(prefer_x11(c.environment[0], c.environment[1], c.environment[2]), c.want) << c.name;
    }
}
