// The popover and the dashboard on sway where a person's desktop differs
// from the plain one: an output at scale 2, a bar on the left, more accounts
// than the output has room for, a small output, and a dashboard behind
// another window that the popover's button brings to the front.
#include "common/fake_server.hpp"
#include "common/temp_dir.hpp"
#include "gtk/app_process.hpp"
#include "gtk/loopback_endpoints.hpp"
#include "gtk/seeded_accounts.hpp"
#include "wayland/sway_desktop.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace wayland_test {
namespace {

using desktop::Edge;
using gtk_test::wait_until;

// The popover in logical pixels.
constexpr int popover_width = 440;
constexpr int popover_max_height = 760;

std::string shot_path(const std::string& name) { return std::string(PELSO_SCREENSHOT_DIR) + "/wayland-" + name + ".png"; }

struct Desk {
    Edge edge = Edge::Top;
    SwayOptions options;
    int accounts = 2;
    bool hide_main = true;  // the dashboard closed (hidden) before the case begins
};

// sway, waybar and the app with its accounts; the dashboard closed unless the case keeps it.
class SwayPlacement : public ::testing::Test {
protected:
    void start(const Desk& desk) {
        desk_ = desk;
        desktop_ = std::make_unique<SwayDesktop>(desk.edge, desk.options);
        ASSERT_EQ(desktop_->failure(), "");
        environment_ = desktop_->client_environment(home_);
        // A keyboard on the seat, as a person has: without one no surface has the focus to lose.
        keyboard_ = std::make_unique<gtk_test::AppProcess>("/usr/bin/wtype", environment_, home_ / "wtype.log",
                                                           std::vector<std::string>{"-s", "3600000"});
        ASSERT_TRUE(keyboard_->started()) << keyboard_->failure();
        std::vector<gtk_test::SeededAccount> accounts;
        for (int i = 0; i < desk.accounts; ++i)
            accounts.push_back(gtk_test::claude_account("claude-" + std::to_string(i),
                                                        "person" + std::to_string(i) + "@example.com"));
        const auto seeded = gtk_test::seed_accounts(home_ / "data" / app_id, accounts);
        ASSERT_TRUE(seeded) << seeded.error();
        json::Value config{{"loops", false}, {"endpoints", gtk_test::loopback_endpoints(providers_.base_url())}};
        std::ofstream(home_ / "loopback.json") << config.dump();
        auto app_environment = environment_;
        app_environment["PELSO_LOOPBACK_CONFIG"] = (home_ / "loopback.json").string();
        app_ = std::make_unique<gtk_test::AppProcess>(PELSO_QUOTA_LOOPBACK_EXE, app_environment, home_ / "app.stderr");
        ASSERT_TRUE(app_->started()) << app_->failure();
        ASSERT_TRUE(wait_until([&] { return !app_->running() || view(main_title); }, patient)) << log();
        ASSERT_TRUE(app_->running()) << log();
        if (desk.hide_main) {
            ASSERT_TRUE(desktop_->command(std::string("[app_id=\"") + app_id + "\"] kill"));
            ASSERT_TRUE(wait_until([&] { return !view() && !popover(); }, patient)) << log();
        }
        ASSERT_TRUE(wait_until([&] { return (item_ = item()).has_value(); }, patient)) << "no item in the bar\n"
                                                                                         << log();
    }

    // The app's view in sway's tree, with this title where one is given.
    std::optional<json::Value> view(const std::string& title = {}) const { return desktop_->view(app_id, title); }

    std::optional<Box> item() const {
        const auto shot = desktop_->screenshot();
        return shot ? box_unlike(*shot, desktop_->bar(), bar_rgb, tolerance) : std::nullopt;
    }

    // The output less the bar, in the output's pixels.
    Box work_area() const {
        const Box bar = desktop_->bar();
        switch (desk_.edge) {
            case Edge::Top: return {0, bar.bottom, output_width, output_height};
            case Edge::Bottom: return {0, 0, output_width, bar.top};
            case Edge::Left: return {bar.right, 0, output_width, output_height};
            case Edge::Right: return {0, 0, bar.left, output_height};
        }
        return {};
    }

    std::optional<Box> popover(desktop::Image* shown = nullptr) const {
        auto shot = desktop_->screenshot();
        if (!shot) return std::nullopt;
        auto box = box_unlike(*shot, work_area(), desktop_rgb, tolerance);
        if (shown != nullptr) *shown = std::move(*shot);
        return box;
    }

    // Shown and done resizing to its rows: the same box twice running.
    std::optional<Box> settled_popover() {
        return settled_box([&] { return popover(); }, 120 * desktop_->scale());
    }

    // Then off to the far corner of the desktop, or waybar's tooltip for the
    // item would show over the popover and count as part of it.
    bool click_item() {
        const int x = item_->left + item_->width() / 2;
        const int y = item_->top + item_->height() / 2;
        return desktop_->pointer().click(x, y) && park_pointer();
    }
    // The corner of the desktop farthest from the item, where nothing shows.
    bool park_pointer() {
        const int x = item_->left + item_->width() / 2;
        const int y = item_->top + item_->height() / 2;
        return desktop_->park_pointer(x < output_width / 2 ? output_width - 10 : 10,
                                      y < output_height / 2 ? output_height - 10 : 10);
    }

    std::string log() const { return "app:\n" + (app_ ? app_->stderr_text() : "") + "\n" + desktop_->logs(); }

    Desk desk_;
    testing_support::TempDir home_;
    testing_support::FakeServer providers_;
    std::unique_ptr<SwayDesktop> desktop_;
    std::map<std::string, std::string> environment_;
    std::unique_ptr<gtk_test::AppProcess> keyboard_;
    std::unique_ptr<gtk_test::AppProcess> app_;
    std::optional<Box> item_;
};

struct PopoverCase {
    const char* name;
    Desk desk;
};

void PrintTo(const PopoverCase& c, std::ostream* out) { *out << c.name; }

class SwayPopoverPlacement : public SwayPlacement, public ::testing::WithParamInterface<PopoverCase> {};

// Against the bar, beside the item and not over it, within the work area,
// whatever the scale, the bar's edge and the number of rows.
TEST_P(SwayPopoverPlacement, AgainstTheBarBesideTheItemWithinTheWorkArea) {
    const PopoverCase& c = GetParam();
    start(c.desk);
    if (HasFatalFailure()) return;
    const int scale = desktop_->scale();
    const Box bar = desktop_->bar();
    const Box area = work_area();
    ASSERT_TRUE(click_item());
    const auto box = settled_popover();
    ASSERT_TRUE(box) << log();
    EXPECT_TRUE(desktop_->save_screenshot(shot_path(std::string("placement-") + c.name)));

    EXPECT_EQ(box->width(), popover_width * scale);
    const int item_x = item_->left + item_->width() / 2;
    const int item_y = item_->top + item_->height() / 2;
    if (c.desk.edge == Edge::Bottom) {
        EXPECT_EQ(box->bottom, bar.top) << "not against the bar";
        EXPECT_LE(box->left, item_x);
        EXPECT_GE(box->right, item_x);
    } else if (c.desk.edge == Edge::Left) {
        EXPECT_EQ(box->left, bar.right) << "not against the bar";
        EXPECT_LE(box->top, item_y);
        EXPECT_GE(box->bottom, item_y);
    }
    // The whole popover inside the work area: not over the bar, not off the output.
    EXPECT_GE(box->left, area.left);
    EXPECT_GE(box->top, area.top);
    EXPECT_LE(box->right, area.right);
    EXPECT_LE(box->bottom, area.bottom);
    // More rows than fit: as tall as the room there, the rows scrolling inside.
    if (c.desk.accounts > 4) {
        EXPECT_EQ(box->height(), std::min(area.height(), popover_max_height * scale));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Desks, SwayPopoverPlacement,
    ::testing::Values(PopoverCase{"ScaleTwoBarAtTheBottom", {Edge::Bottom, {2, ""}, 2}},
                      PopoverCase{"BarOnTheLeft", {Edge::Left, {1, ""}, 2}},
                      PopoverCase{"NineAccountsAtScaleTwo", {Edge::Bottom, {2, ""}, 9}}),
    [](const ::testing::TestParamInfo<PopoverCase>& desk) { return desk.param.name; });

// The output's scale changed while the app runs: the next showing is drawn
// whole and sharp at the new scale, as the one after it is, not begun at the
// old scale and left unpainted or blurred.
TEST_F(SwayPlacement, AfterALiveScaleChangeTheNextShowingIsDrawnWholeAtTheNewScale) {
    start({Edge::Bottom, {1, ""}, 2});
    if (HasFatalFailure()) return;
    ASSERT_TRUE(click_item());
    ASSERT_TRUE(settled_popover()) << log();
    const auto hide = [&] {
        return desktop_->press_key("Escape") && wait_until([&] { return !popover(); }, patient);
    };
    ASSERT_TRUE(hide()) << "Escape left it up\n" << log();

    ASSERT_TRUE(desktop_->change_scale(2)) << desktop_->logs();
    // The bar is drawn again at twice its height, the item with it.
    ASSERT_TRUE(wait_until([&] { return (item_ = item()) && item_->top >= desktop_->bar().top; }, patient));
    const auto show = [&](desktop::Image& shot) -> std::optional<Box> {
        if (!click_item()) return std::nullopt;
        const auto box = settled_popover();
        return box && popover(&shot) ? box : std::nullopt;
    };
    desktop::Image first;
    const auto box = show(first);
    ASSERT_TRUE(box) << log();
    EXPECT_TRUE(desktop_->save_screenshot(shot_path("after-scale-change")));
    EXPECT_EQ(box->width(), popover_width * 2);
    const auto near = [](const std::uint8_t* a, const std::uint8_t* b) {
        for (int i = 0; i < 3; ++i)
            if (std::abs(a[i] - b[i]) > tolerance) return false;
        return true;
    };
    // Inside its rounded corners nothing of the desktop shows through.
    const int corner = 14 * 2;
    const Box inside{box->left + corner, box->top + corner, box->right - corner, box->bottom - corner};
    int bare = 0;
    for_each_pixel(first, inside, [&](int, int, const std::uint8_t* rgb) { bare += near(rgb, desktop_rgb) ? 1 : 0; });
    EXPECT_EQ(bare, 0) << "pixels of the desktop inside the popover";

    // The next showing draws the same: the names and icons on the left half
    // (the countdowns on the right may have moved on) are the same pixels.
    ASSERT_TRUE(hide()) << log();
    desktop::Image second;
    ASSERT_TRUE(show(second)) << log();
    const Box names{inside.left, inside.top, box->left + box->width() / 2, inside.bottom};
    int unlike = 0;
    for_each_pixel(first, names, [&](int x, int y, const std::uint8_t* rgb) {
        const std::size_t at = static_cast<std::size_t>(y) * second.width + static_cast<std::size_t>(x);
        const std::uint8_t* again = &second.rgba[at * 4];
        unlike += near(rgb, again) ? 0 : 1;
    });
    EXPECT_EQ(unlike, 0) << "the first showing after the change is drawn unlike the next (blurred)";
}

// A floating dashboard with sway's title bar on a 1280x800 output with a bar:
// its first size leaves the frame inside the work area, the title bar below
// the bar (at its wanted 760 px the frame would be taller than the 770 px
// the bar leaves, and sway would centre it up under the bar). At scale 2 the
// work area (640x370) is smaller than the dashboard's minimum: it takes what
// fits there rather than put its title bar off the screen.
class SwayDashboardSize : public SwayPlacement, public ::testing::WithParamInterface<int> {};

TEST_P(SwayDashboardSize, TheFirstSizeKeepsTheFrameInTheWorkArea) {
    const int scale = GetParam();
    // A title bar of a common height (sway's is a line of its font), which
    // sway leaves out when it centres the window.
    start({Edge::Top,
           {scale, std::string("font pango:DejaVu Sans 12\nfor_window [app_id=\"") + app_id +
                   "\"] floating enable, border normal 2"},
           2, false});
    if (HasFatalFailure()) return;
    std::optional<json::Value> main;
    ASSERT_TRUE(wait_until([&] { return (main = view(main_title)) && (*main)["rect"]["height"].get<int>() > 0; },
                           patient));
    const auto workspaces = desktop_->ask("get_workspaces");
    ASSERT_TRUE(workspaces && !workspaces->empty());
    const json::Value& usable = (*workspaces)[0]["rect"];
    const json::Value& frame = (*main)["rect"];  // the borders included, the title bar above it not
    const int title_bar = (*main)["deco_rect"]["height"].get<int>();
    EXPECT_TRUE(desktop_->save_screenshot(shot_path("dashboard-first-size-scale-" + std::to_string(scale))));
    EXPECT_EQ((*main)["type"], "floating_con");
    EXPECT_GT(title_bar, 0) << "no title bar";
    EXPECT_GE(frame["y"].get<int>() - title_bar, usable["y"].get<int>())
        << "the title bar under the bar: " << frame.dump() << " in " << usable.dump();
    EXPECT_LE(frame["y"].get<int>() + frame["height"].get<int>(), usable["y"].get<int>() + usable["height"].get<int>())
        << frame.dump() << " in " << usable.dump();
    EXPECT_GE(frame["x"].get<int>(), usable["x"].get<int>());
    EXPECT_LE(frame["x"].get<int>() + frame["width"].get<int>(), usable["x"].get<int>() + usable["width"].get<int>());
    // Not below its minimum where the minimum fits.
    if (scale == 1) {
        EXPECT_GE((*main)["window_rect"]["height"].get<int>(), 560);
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, SwayDashboardSize, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& scale) {
                             return "Scale" + std::to_string(scale.param);
                         });

// The dashboard open behind another window: the popover's button brings it
// to the front with the focus (sway acts on activation with
// focus_on_window_activation focus, as a person who wants that sets it).
TEST_F(SwayPlacement, ThePopoversButtonRaisesAnOpenDashboard) {
    start({Edge::Top,
           {1, std::string("focus_on_window_activation focus\nfor_window [app_id=\"") + app_id + "\"] floating enable"},
           2, false});
    if (HasFatalFailure()) return;
    gtk_test::AppProcess other("/usr/bin/zenity", environment_, home_ / "zenity.log",
                               {"--info", "--text=Another window"});
    ASSERT_TRUE(other.started()) << other.failure();
    const auto focused = [&](const std::string& id) {
        const auto found = desktop_->view(id);
        return found && (*found)["focused"] == true;
    };
    ASSERT_TRUE(wait_until([&] { return focused("zenity"); }, patient)) << "the other window never had the focus";
    EXPECT_TRUE(desktop_->save_screenshot(shot_path("dashboard-behind")));

    // The popover opens at the bar's right end, where the floating dashboard
    // leaves the desktop showing: its strip there tells whether it shows.
    const Box strip{output_width - 40, bar_height, output_width, output_height};
    const auto shown = [&]() -> std::optional<Box> {
        const auto shot = desktop_->screenshot();
        return shot ? box_unlike(*shot, strip, desktop_rgb, tolerance) : std::nullopt;
    };
    ASSERT_FALSE(shown()) << "the dashboard covers the strip";
    ASSERT_TRUE(click_item());
    std::optional<Box> box;
    ASSERT_TRUE(wait_until([&] { return (box = shown()) && box->height() >= 120; }, patient)) << "no popover\n" << log();
    box->left = output_width - popover_width;
    // The header's last button: 26 px square, 8 px in from the right, the
    // header 6 px down. A press that comes while the page is still laying
    // out its rows may miss it: clicked again while the popover shows.
    gint64 clicked_us = 0;
    bool parked = true;
    ASSERT_TRUE(wait_until([&] {
        if (focused(app_id)) return true;
        if (g_get_monotonic_time() - clicked_us > 3'000'000 && shown()) {
            clicked_us = g_get_monotonic_time();
            // Off the strip again before it is looked at.
            parked = desktop_->pointer().click(box->right - 22, box->top + 20) && park_pointer();
        }
        return !parked;
    }, patient) && parked) << "the dashboard stayed behind" << (parked ? "" : " (the pointer stayed on it)")
                 << (desktop_->save_screenshot(shot_path("dashboard-not-raised")) ? "" : "") << "\n"
                 << log();
    EXPECT_TRUE(desktop_->save_screenshot(shot_path("dashboard-raised")));
}

}  // namespace
}  // namespace wayland_test
