// The popover as the tray item opens it: one row per enabled account, and a
// native window as tall as the page asks for its rows, within its limits.
#include "app/setup.hpp"
#include "db/database.hpp"
#include "gtk/app_windows.hpp"
#include "gtk/loopback_session.hpp"
#include "gtk/seeded_accounts.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gtk_test {
namespace {

constexpr int accounts = 12;

std::string account_id(int n) { return "claude-" + std::to_string(n); }
std::string email(int n) { return "dev" + std::to_string(n) + "@example.com"; }

const std::string rows = "document.querySelectorAll('section[aria-label]')";
const std::string rows_box = "document.querySelector('section[aria-label]').parentElement";

class PopoverFromTray : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(session_.failure(), "");
        // Twelve accounts with a reading each, only the first enabled.
        std::vector<SeededAccount> seeded;
        for (int n = 0; n < accounts; ++n) seeded.push_back(claude_account(account_id(n), email(n)));
        const auto stored = seed_accounts(session_.data_dir(), seeded);
        ASSERT_TRUE(stored) << stored.error();
        auto database = db::Database::open(session_.data_dir() / app::database_file_name);
        ASSERT_TRUE(database) << database.error();
        for (int n = 1; n < accounts; ++n) ASSERT_TRUE(database->set_enabled(account_id(n), false));
        const auto started = session_.start({{"loops", false}});
        ASSERT_TRUE(started) << started.error();
        auto windows = app_windows(session_);
        ASSERT_TRUE(windows) << windows.error();
        windows_ = *windows;
    }

    // Switches accounts on or off from the main page, as its switches do.
    void set_enabled(int from, int to, bool enabled) {
        std::string calls = "window.switched = false; Promise.all([";
        for (int n = from; n < to; ++n)
            calls += "window.__PELSO_INTERNALS__.invoke('set_connection_enabled', {connectionId: '" + account_id(n) +
                     "', enabled: " + (enabled ? "true" : "false") + "}),";
        calls += "]).then(() => { window.switched = true; }), 'asked'";
        ASSERT_EQ(session_.run(main_page, calls), "asked");
        ASSERT_TRUE(session_.page_shows(main_page, "window.switched")) << session_.app_log();
    }

    int height() {
        const auto at = session_.x().geometry(windows_.popover);
        return at ? at->height : -1;
    }

    // The height the page asks for: header and rows, 2 px of border, in the window's limits.
    std::string asked_height() {
        return session_.run(popover_page, "String(Math.min(760, Math.max(120, Math.round("
                                          "document.querySelector('header').getBoundingClientRect().height + " +
                                              rows_box + ".getBoundingClientRect().height + 2))))");
    }

    bool shows(const std::string& expression) { return session_.page_shows(popover_page, expression); }

    LoopbackSession session_;
    AppWindows windows_;
};

TEST_F(PopoverFromTray, ShowsARowPerEnabledAccountAndGrowsWithThem) {
    ASSERT_FALSE(session_.x().viewable(windows_.popover));
    ASSERT_TRUE(activate_item(session_, windows_.item));
    ASSERT_TRUE(wait_until([&] { return session_.x().viewable(windows_.popover); }, patient_wait))
        << session_.app_log();
    ASSERT_TRUE(shows(rows + ".length === 1")) << session_.run(popover_page, text_of_page);
    EXPECT_EQ(session_.run(popover_page, rows + "[0].getAttribute('aria-label')"), "Claude Code " + email(0));
    EXPECT_TRUE(shows(rows + "[0].querySelectorAll('[role=meter]').length === 2"));
    ASSERT_TRUE(wait_until([&] { return std::to_string(height()) == asked_height(); }, patient_wait))
        << height() << " against " << asked_height();
    const auto settled = session_.x().settled_geometry(windows_.popover);
    ASSERT_TRUE(settled);
    const int one_row = settled->height;
    EXPECT_GE(one_row, 120);
    EXPECT_EQ(settled->width, 440);

    // Two more accounts: three rows, and the window grows to hold them.
    set_enabled(1, 3, true);
    ASSERT_TRUE(shows(rows + ".length === 3"));
    ASSERT_TRUE(wait_until([&] { return height() > one_row && std::to_string(height()) == asked_height(); },
                           patient_wait))
        << height() << " against " << asked_height();
    EXPECT_LT(height(), 760);

    // All twelve: the window stops at its limit and the list scrolls.
    set_enabled(3, accounts, true);
    ASSERT_TRUE(shows(rows + ".length === " + std::to_string(accounts)));
    EXPECT_TRUE(wait_until([&] { return height() == 760; }, patient_wait)) << height();
    EXPECT_TRUE(shows(rows_box + ".getBoundingClientRect().height > 760"));

    // None: the empty list's text, and the window shrinks, never below its limit.
    set_enabled(0, accounts, false);
    ASSERT_TRUE(shows(rows + ".length === 0 && " + std::string(text_of_page) + ".includes('No accounts to show.')"))
        << session_.run(popover_page, text_of_page);
    EXPECT_TRUE(wait_until([&] { return height() < one_row; }, patient_wait)) << height();
    EXPECT_GE(height(), 120);
    EXPECT_TRUE(session_.x().viewable(windows_.popover));
}

}  // namespace
}  // namespace gtk_test
