// The popover from waybar's tray on sway, a real Wayland compositor with
// layer-shell: opened against the bar on the tray's side, opaque, in no task
// bar or window list, and hidden by a click on the desktop, by Escape and by
// a second click on the item. Once with the bar at the top, once at the bottom.
#include "common/fake_server.hpp"
#include "common/temp_dir.hpp"
#include "gtk/app_process.hpp"
#include "gtk/loopback_endpoints.hpp"
#include "gtk/seeded_accounts.hpp"
#include "wayland/sway_desktop.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iostream>
#include <ostream>
#include <string>
#include <vector>

namespace desktop {
// For the tests' names.
void PrintTo(Edge edge, std::ostream* out) { *out << (edge == Edge::Top ? "bar at the top" : "bar at the bottom"); }
}  // namespace desktop

namespace wayland_test {
namespace {

using desktop::Edge;
using gtk_test::wait_until;

// The rounded corners may stay clear: the rows are looked at inside them.
constexpr int corner = 14;

class SwayPopover : public ::testing::TestWithParam<Edge> {
protected:
    void SetUp() override {
        desktop_ = std::make_unique<SwayDesktop>(GetParam());
        ASSERT_EQ(desktop_->failure(), "");
        auto environment = desktop_->client_environment(home_);
        // A keyboard on the seat, as a person has: without one no surface has the focus to lose.
        keyboard_ = std::make_unique<gtk_test::AppProcess>(
            "/usr/bin/wtype", environment, home_ / "wtype.log", std::vector<std::string>{"-s", "3600000"});
        ASSERT_TRUE(keyboard_->started()) << keyboard_->failure();

        const auto data_dir = home_ / "data" / app_id;
        const auto seeded = gtk_test::seed_accounts(data_dir, {gtk_test::claude_account("claude-a", "ada@example.com"),
                                                               gtk_test::claude_account("claude-b", "bo@example.com")});
        ASSERT_TRUE(seeded) << seeded.error();
        json::Value config{{"loops", false}, {"endpoints", gtk_test::loopback_endpoints(providers_.base_url())}};
        std::ofstream(home_ / "loopback.json") << config.dump();
        environment["PELSO_LOOPBACK_CONFIG"] = (home_ / "loopback.json").string();
        app_ = std::make_unique<gtk_test::AppProcess>(PELSO_QUOTA_LOOPBACK_EXE, environment, home_ / "app.stderr");
        ASSERT_TRUE(app_->started()) << app_->failure();

        // The main window comes first, a window of the app's own id.
        ASSERT_TRUE(wait_until([&] { return !app_->running() || has_view(app_id, main_title); }, patient))
            << log();
        ASSERT_TRUE(app_->running()) << log();
        // Closed, it only hides: the desktop is bare but for the bar.
        ASSERT_TRUE(desktop_->command(std::string("[app_id=\"") + app_id + "\"] kill"));
        ASSERT_TRUE(wait_until([&] { return !has_view(app_id) && !popover(); }, patient))
            << (has_view(app_id) ? "the main window stayed" : "something shows on the desktop")
            << (desktop_->save_screenshot(std::string(PELSO_SCREENSHOT_DIR) + "/wayland-bare-desktop.png")
                    ? " (wayland-bare-desktop.png)"
                    : "")
            << "\n"
            << log();
        ASSERT_TRUE(wait_until([&] { return (item_ = item()).has_value(); }, patient))
            << "no item in the bar" << (desktop_->screenshot() ? "" : " (no screenshot either)") << "\n" << log();
    }

    bool has_view(const std::string& id, const std::string& title = {}) const {
        return desktop_->view(id, title).has_value();
    }

    // The tray's icons are what differs from the bar's colour inside it.
    std::optional<Box> item() const {
        const auto shot = desktop_->screenshot();
        return shot ? box_unlike(*shot, desktop_->bar(), bar_rgb, tolerance) : std::nullopt;
    }

    Box outside_bar() const {
        const Box bar = desktop_->bar();
        return GetParam() == Edge::Top ? Box{0, bar.bottom, output_width, output_height}
                                       : Box{0, 0, output_width, bar.top};
    }

    // What differs from the desktop's colour outside the bar.
    std::optional<Box> popover(desktop::Image* shown = nullptr) const {
        auto shot = desktop_->screenshot();
        if (!shot) return std::nullopt;
        auto box = box_unlike(*shot, outside_bar(), desktop_rgb, tolerance);
        if (shown != nullptr) *shown = std::move(*shot);
        return box;
    }

    // Shown, and done growing or shrinking to its rows: the same box twice running.
    std::optional<Box> settled_popover(desktop::Image& shown) {
        return settled_box([&] { return popover(&shown); }, 120);
    }

    // Then off the bar: resting on the item, the pointer brings up the bar's
    // tooltip for it, which shows beside the bar much as the popover does.
    // Parked at the desktop's left edge, away from the popover on the item's side.
    bool click_item() {
        return desktop_->pointer().click(item_->left + item_->width() / 2, item_->top + item_->height() / 2) &&
               park_pointer();
    }
    bool park_pointer() { return desktop_->park_pointer(corner, output_height / 2); }

    std::string log() const { return "app:\n" + (app_ ? app_->stderr_text() : "") + "\n" + desktop_->logs(); }

    testing_support::TempDir home_{testing_support::TempDir::Kept::WhenTheTestFailed};
    testing_support::FakeServer providers_;
    std::unique_ptr<SwayDesktop> desktop_;
    std::unique_ptr<gtk_test::AppProcess> keyboard_;
    std::unique_ptr<gtk_test::AppProcess> app_;
    std::optional<Box> item_;
};

TEST_P(SwayPopover, OpensAgainstTheBarOnTheItemsSideOpaqueAndHidesOnEveryWayOut) {
    const Edge edge = GetParam();
    const Box bar = desktop_->bar();
    ASSERT_TRUE(click_item());
    desktop::Image shown;
    const auto box = settled_popover(shown);
    ASSERT_TRUE(box) << log();

    // Against the bar, not over it, and inside the output.
    if (edge == Edge::Top) {
        EXPECT_EQ(box->top, bar.bottom);
    } else {
        EXPECT_EQ(box->bottom, bar.top);
    }
    EXPECT_GE(box->left, 0);
    EXPECT_LE(box->right, output_width);
    EXPECT_EQ(box->width(), 440);
    // On the item's side: the item lies within the popover's span along the bar.
    const int item_x = item_->left + item_->width() / 2;
    EXPECT_LE(box->left, item_x);
    EXPECT_GE(box->right, item_x);
    // No window of the app in sway's tree, which task bars and window lists are made from.
    EXPECT_FALSE(has_view(app_id));

    // The rows hide the desktop: no pixel inside the corners is tinted with its colour.
    const Box rows{box->left + corner, box->top + corner, box->right - corner, box->bottom - corner};
    int tinted = 0;
    for_each_pixel(shown, rows, [&](int, int, const std::uint8_t* pixel) {
        if (pixel[0] - pixel[1] > 40 && pixel[2] - pixel[1] > 40) ++tinted;
    });
    EXPECT_EQ(tinted, 0) << "of " << rows.width() * rows.height() << " pixels";
    const std::string name = std::string(PELSO_SCREENSHOT_DIR) + "/wayland-popover-" +
                             (edge == Edge::Top ? "top" : "bottom");
    // On a failure, the screenshot the box was read from, before the one a person sees now.
    if (HasFailure()) {
        EXPECT_TRUE(desktop_->keep_last_screenshot(name + "-as-read.png"));
        std::cout << "[ screenshot ] " << name << "-as-read.png: the box read " << box->left << "," << box->top
                  << " to " << box->right << "," << box->bottom << "\n";
    }
    EXPECT_TRUE(desktop_->save_screenshot(name + ".png"));

    const auto hidden = [&] { return wait_until([&] { return !popover(); }, patient); };
    // A click on the desktop, away from the popover.
    const int away_x = box->left > output_width / 2 ? box->left / 2 : (box->right + output_width) / 2;
    ASSERT_TRUE(desktop_->pointer().click(away_x, output_height / 2) && park_pointer());
    EXPECT_TRUE(hidden()) << "a click on the desktop left it up";

    const std::vector<std::pair<const char*, std::function<bool()>>> ways_out{
        {"Escape", [&] { return desktop_->press_key("Escape"); }},
        {"a second click on the item", [&] { return click_item(); }},
    };
    for (const auto& [way, take] : ways_out) {
        ASSERT_TRUE(click_item());
        ASSERT_TRUE(settled_popover(shown))
            << "not shown again before " << way
            << (desktop_->save_screenshot(std::string(PELSO_SCREENSHOT_DIR) + "/wayland-not-shown.png")
                    ? " (wayland-not-shown.png)"
                    : "")
            << "\n"
            << log();
        ASSERT_TRUE(take()) << way;
        EXPECT_TRUE(hidden()) << way << " left it up"
                              << (desktop_->save_screenshot((home_ / "left-up.png").string()) ? " (left-up.png)" : "")
                              << "\n" << log();
    }
}

INSTANTIATE_TEST_SUITE_P(BarEdges, SwayPopover, ::testing::Values(Edge::Top, Edge::Bottom),
                         [](const ::testing::TestParamInfo<Edge>& edge) {
                             return edge.param == Edge::Top ? "Top" : "Bottom";
                         });

}  // namespace
}  // namespace wayland_test
