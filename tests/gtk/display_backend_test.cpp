/*
 * Runs choose_backend over a table of environments and checks two things for each row: the backend
 * it returns and whether it called the layer-shell probe. The probe is passed in as a callback, so
 * the test can tell a choice made from the environment alone from one that needed the compositor's
 * answer.
 */
#include "desktop/gtk/display_backend.hpp"

#include <gtest/gtest.h>

#include <vector>

using desktop::gtk::choose_backend;
using desktop::gtk::DisplayBackend;

TEST(ChooseBackend, LayerShellGetsWaylandXWaylandTheRestAndTheUsersChoiceStands) {
    // DISPLAY, WAYLAND_DISPLAY, GDK_BACKEND (null: unset); whether the compositor offers layer-shell.
    struct Case {
        const char* name;
        const char* environment[3];
        bool layer_shell;
        DisplayBackend want;
        bool asks;  // whether the compositor had to be asked
    };
    for (const auto& c : std::vector<Case>{
             {"layer-shell with XWayland", {":0", "wayland-0", nullptr}, true, DisplayBackend::Wayland, true},
             {"layer-shell without XWayland", {nullptr, "wayland-0", nullptr}, true, DisplayBackend::Wayland, true},
             {"no layer-shell, XWayland", {":0", "wayland-0", nullptr}, false, DisplayBackend::X11, true},
             {"no layer-shell, no XWayland", {nullptr, "wayland-0", nullptr}, false, DisplayBackend::Default, true},
             {"no layer-shell, empty DISPLAY", {"", "wayland-0", nullptr}, false, DisplayBackend::Default, true},
             {"X11 session", {":0", nullptr, nullptr}, true, DisplayBackend::Default, false},
             {"empty WAYLAND_DISPLAY", {":0", "", nullptr}, true, DisplayBackend::Default, false},
             {"the user's own backend", {":0", "wayland-0", "x11"}, true, DisplayBackend::Default, false},
         }) {
        // Starts false for each row and is set through the reference capture when choose_backend
        // calls the probe. A row with asks false, such as GDK_BACKEND=x11, therefore fails if the
        // probe runs, even when the returned backend is right.
        bool asked = false;
        const auto layer_shell = [&] {
            asked = true;
            return c.layer_shell;
        };
        EXPECT_EQ(choose_backend(c.environment[0], c.environment[1], c.environment[2], layer_shell), c.want)
            << c.name;
        EXPECT_EQ(asked, c.asks) << c.name;
    }
}
