// The app on a seat that lacks its pointer or its keyboard when the app
// starts, as with a mouse that connects after login, a keyboard-only machine
// or a remote session that adds its pointer when someone connects: the app
// comes up all the same and answers the device once it comes. And sway
// going away while the app runs ends the app.
#include "app/setup.hpp"
#include "common/fake_server.hpp"
#include "common/temp_dir.hpp"
#include "credentials/files.hpp"
#include "db/database.hpp"
#include "gtk/app_process.hpp"
#include "gtk/loopback_endpoints.hpp"
#include "gtk/seeded_accounts.hpp"
#include "sni/menu_entries.hpp"
#include "sni/private_bus.hpp"
#include "wayland/sway_desktop.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <ostream>
#include <string>
#include <vector>

namespace wayland_test {
namespace {

using desktop::Edge;
using gtk_test::wait_until;

constexpr const char* quit_label = "Quit Pelso AI Quota Tracker";
// What the app is given to end once sway has gone: its tasks' grace and a
// margin for a loaded machine, no expectation of speed.
constexpr std::chrono::seconds ends_within{20};

std::string shot_path(const std::string& name) { return std::string(PELSO_SCREENSHOT_DIR) + "/wayland-" + name + ".png"; }

// sway with its bar at the top, and the app on it.
class SwaySeat : public ::testing::Test {
protected:
    void start(const SwayOptions& options, bool keyboard) {
        desktop_ = std::make_unique<SwayDesktop>(Edge::Top, options);
        ASSERT_EQ(desktop_->failure(), "");
        if (keyboard) {
            ASSERT_TRUE(desktop_->add_keyboard()) << desktop_->failure();
        }
        const auto seeded = gtk_test::seed_accounts(data_dir(), {gtk_test::claude_account("claude-a", "ada@example.com")});
        ASSERT_TRUE(seeded) << seeded.error();
        credentials::Credentials signed_in;
        signed_in.access_token = support::SecretText("claude-access");
        const auto saved = credentials::save(data_dir(), "claude-a", signed_in);
        ASSERT_TRUE(saved) << saved.error();
        json::Value config{{"loops", false}, {"endpoints", gtk_test::loopback_endpoints(providers_.base_url())}};
        std::ofstream(home_ / "loopback.json") << config.dump();
        auto environment = desktop_->client_environment(home_);
        environment["PELSO_LOOPBACK_CONFIG"] = (home_ / "loopback.json").string();
        app_ = std::make_unique<gtk_test::AppProcess>(PELSO_QUOTA_LOOPBACK_EXE, environment, home_ / "app.stderr");
        ASSERT_TRUE(app_->started()) << app_->failure();
        // The dashboard shows at start.
        ASSERT_TRUE(wait_until([&] { return !app_->running() || desktop_->view(app_id, main_title); }, patient))
            << "the dashboard never showed"
            << (desktop_->save_screenshot(shot_path("seat-no-dashboard")) ? " (wayland-seat-no-dashboard.png)" : "")
            << "\n"
            << log();
        ASSERT_TRUE(app_->running()) << log();
    }

    std::filesystem::path data_dir() const { return home_ / "data" / app_id; }

    // The app's item, as the bar's tray lists it on the session bus.
    std::optional<std::string> registered_item() {
        const auto value = sni_test::property(bus_.get(), "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                              "org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems");
        if (!value) return std::nullopt;
        const std::string name = "org.kde.StatusNotifierItem-" + std::to_string(app_->pid()) + "-";
        gsize count = 0;
        const gchar** items = g_variant_get_strv(value.get(), &count);
        std::optional<std::string> found;
        for (gsize at = 0; at < count && !found; ++at)
            if (std::string item = items[at]; item.starts_with(name)) found = item.substr(0, item.find('/'));
        g_free(items);
        return found;
    }

    // What differs from the bar's colour inside it: the tray's icon.
    std::optional<Box> item_in_bar() const {
        const auto shot = desktop_->screenshot();
        return shot ? box_unlike(*shot, desktop_->bar(), bar_rgb, tolerance) : std::nullopt;
    }

    // What differs from the desktop's colour below the bar.
    std::optional<Box> popover() const {
        const auto shot = desktop_->screenshot();
        const Box below{0, desktop_->bar().bottom, output_width, output_height};
        return shot ? box_unlike(*shot, below, desktop_rgb, tolerance) : std::nullopt;
    }

    std::optional<Box> settled_popover() {
        return settled_box([&] { return popover(); }, 120);
    }

    // Then parked in the far corner, or the bar's tooltip for the item or
    // the cursor would count as part of the popover.
    bool click_item(const Box& item) {
        return desktop_->pointer().click(item.left + item.width() / 2, item.top + item.height() / 2) &&
               desktop_->park_pointer(10, output_height - 10);
    }

    std::string log() const { return "app:\n" + (app_ ? app_->stderr_text() : "") + "\n" + desktop_->logs(); }

    testing_support::TempDir home_{testing_support::TempDir::Kept::WhenTheTestFailed};
    testing_support::FakeServer providers_;
    std::unique_ptr<SwayDesktop> desktop_;
    sni_test::Connection bus_;
    std::unique_ptr<gtk_test::AppProcess> app_;
};

struct SeatCase {
    const char* name;
    bool pointer_first;  // else the keyboard is there at the start and the pointer comes later
};

void PrintTo(const SeatCase& c, std::ostream* out) { *out << c.name; }

class SwayLateDevice : public SwaySeat, public ::testing::WithParamInterface<SeatCase> {};

TEST_P(SwayLateDevice, TheAppComesUpAndAnswersTheDeviceThatCameLater) {
    const SeatCase& c = GetParam();
    SwayOptions options;
    options.pointer = c.pointer_first;
    start(options, !c.pointer_first);
    if (HasFatalFailure()) return;
    bus_ = desktop_->connect_bus();
    ASSERT_TRUE(bus_);
    std::optional<std::string> item;
    ASSERT_TRUE(wait_until([&] { return (item = registered_item()).has_value(); }, patient))
        << "the item never registered\n" << log();
    // Closed, the dashboard only hides: the desktop is bare but for the bar.
    ASSERT_TRUE(desktop_->command(std::string("[app_id=\"") + app_id + "\"] kill"));
    ASSERT_TRUE(wait_until([&] { return !desktop_->view(app_id) && !popover(); }, patient)) << log();
    std::optional<Box> icon;
    ASSERT_TRUE(wait_until([&] { return (icon = item_in_bar()).has_value(); }, patient)) << "no item in the bar\n"
                                                                                         << log();

    ASSERT_TRUE(c.pointer_first ? desktop_->add_keyboard() : desktop_->add_pointer()) << desktop_->failure();

    const std::vector<std::pair<const char*, std::function<bool(const Box&)>>> ways_out{
        {"Escape", [&](const Box&) { return desktop_->press_key("Escape"); }},
        {"a click elsewhere",
         [&](const Box& shown) {
             const int away_x = shown.left > output_width / 2 ? shown.left / 2 : (shown.right + output_width) / 2;
             return desktop_->pointer().click(away_x, output_height / 2);
         }},
    };
    for (const auto& [way, take] : ways_out) {
        ASSERT_TRUE(click_item(*icon));
        const auto box = settled_popover();
        ASSERT_TRUE(box) << "no popover before " << way << "\n" << log();
        EXPECT_EQ(box->top, desktop_->bar().bottom) << "not against the bar";
        ASSERT_TRUE(take(*box)) << way;
        EXPECT_TRUE(wait_until([&] { return !popover(); }, patient)) << way << " left it up\n" << log();
    }

    // The popover's header's last button, 26 px square, 8 px in from the
    // right, opens the dashboard. A press while the page still lays out its
    // rows may miss it: clicked again while the popover shows.
    ASSERT_TRUE(click_item(*icon));
    const auto box = settled_popover();
    ASSERT_TRUE(box) << log();
    const auto focused = [&] {
        const auto main = desktop_->view(app_id, main_title);
        return main && (*main)["focused"] == true;
    };
    gint64 clicked_us = 0;
    EXPECT_TRUE(wait_until([&] {
        if (focused()) return true;
        if (g_get_monotonic_time() - clicked_us > 3'000'000 && popover()) {
            clicked_us = g_get_monotonic_time();
            desktop_->pointer().click(box->right - 22, box->top + 20);
        }
        return false;
    }, patient)) << "the dashboard did not come up with the focus\n"
                 << log();
    EXPECT_TRUE(desktop_->save_screenshot(shot_path(std::string("seat-") + c.name)));

    const auto quit = sni_test::menu_entry_id(bus_.get(), *item, quit_label);
    ASSERT_TRUE(quit) << log();
    EXPECT_EQ(sni_test::choose_menu_entry(bus_.get(), *item, *quit).error, "");
    EXPECT_EQ(app_->wait_exit(), 0) << log();
}

INSTANTIATE_TEST_SUITE_P(Seats, SwayLateDevice,
                         ::testing::Values(SeatCase{"NoPointerAtTheStart", false},
                                           SeatCase{"NoKeyboardAtTheStart", true}),
                         [](const ::testing::TestParamInfo<SeatCase>& seat) { return seat.param.name; });

// sway gone, as when it crashes, while a refresh waits for its answer: the
// app says why and ends with a failure, as GTK ends a program whose display
// is gone, rather than run on or spin; but first its tasks have the grace
// they have at Quit, so the answer that comes meanwhile is stored.
TEST_F(SwaySeat, AnAppWhoseCompositorWentAwayEndsOnceItsTasksHadTheirGrace) {
    std::promise<void> answer;
    const auto answered = answer.get_future().share();
    providers_.on("GET", "/api/oauth/profile",
                  {.status = 200,
                   .body = R"({"account":{"uuid":"user-1","email":"ada@example.com"},)"
                           R"("organization":{"rate_limit_tier":"default_claude_max_5x"}})"});
    providers_.on("GET", "/api/oauth/usage", [answered](const testing_support::SeenRequest&) {
        answered.wait_for(patient);
        return testing_support::FakeResponse{.status = 200, .body = R"({"five_hour":{"utilization":91}})"};
    });
    start({}, true);
    if (HasFatalFailure()) return;
    bus_ = desktop_->connect_bus();
    ASSERT_TRUE(bus_);
    std::optional<std::string> item;
    ASSERT_TRUE(wait_until([&] { return (item = registered_item()).has_value(); }, patient)) << log();
    const auto refresh = sni_test::menu_entry_id(bus_.get(), *item, "Refresh All");
    ASSERT_TRUE(refresh) << log();
    ASSERT_EQ(sni_test::choose_menu_entry(bus_.get(), *item, *refresh).error, "");
    ASSERT_TRUE(wait_until([&] { return providers_.count("/api/oauth/usage") > 0; }, patient)) << log();

    desktop_->end_sway();
    const auto said_why = [&] { return app_->stderr_text().find("lost its display") != std::string::npos; };
    EXPECT_TRUE(wait_until([&] { return said_why() || !app_->running(); }, ends_within)) << "still running\n"
                                                                                        << log();
    answer.set_value();
    const auto status = app_->wait_exit(ends_within);
    ASSERT_TRUE(status) << "still running\n" << log();
    EXPECT_NE(*status, 0);
    EXPECT_TRUE(said_why()) << log();

    const auto database = db::Database::open(data_dir() / app::database_file_name);
    ASSERT_TRUE(database) << database.error();
    const auto state = database->dashboard_state();
    ASSERT_TRUE(state) << state.error();
    ASSERT_EQ(state->connections.size(), 1u);
    const auto& windows = state->connections[0].windows;
    const auto session = std::find_if(windows.begin(), windows.end(),
                                      [](const model::QuotaWindow& window) { return window.key == "five_hour"; });
    ASSERT_NE(session, windows.end());
    EXPECT_EQ(session->used_percent, 91) << "the answer that came in the grace was not stored";
}

}  // namespace
}  // namespace wayland_test
