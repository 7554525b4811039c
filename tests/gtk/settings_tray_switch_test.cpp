// The settings page's menu-bar switch against the desktop's tray host: off
// takes the item off the session bus, on brings it back.
#include "gtk/app_windows.hpp"
#include "gtk/loopback_session.hpp"
#include "gtk/page_pointer.hpp"
#include "sni/main_loop.hpp"

#include <gtest/gtest.h>

#include <string>

namespace gtk_test {
namespace {

// An expression meant to be extended: the tests append a property or call to it. The first look
// appends `?.`, since querySelector gives null until the settings page has drawn the switch.
const std::string tray_switch = "document.querySelector('[role=switch][aria-label=\"Show menu bar item\"]')";

// Runs the app with a tray host and keeps a second bus connection beside the app's own, so whether
// a name is on the bus is asked from outside. The peer is declared after the session and is
// therefore destroyed before it.
class SettingsTraySwitch : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(session_.failure(), "");
        const auto started = session_.start({{"loops", false}});
        ASSERT_TRUE(started) << started.error();
        auto windows = app_windows(session_);
        ASSERT_TRUE(windows) << windows.error();
        windows_ = *windows;
        peer_ = session_.bus().connect();
        ASSERT_TRUE(peer_);
    }

    // Asks the bus daemon rather than the watcher, whose list is a separate record of the items. A
    // call without a reply counts as not owned.
    bool has_owner(const std::string& name) {
        const auto reply = sni_test::call(peer_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                          "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name.c_str()));
        gboolean owned = FALSE;
        if (reply.value) g_variant_get(reply.value.get(), "(b)", &owned);
        return owned != FALSE;
    }

    LoopbackSession session_;
    AppWindows windows_;
    sni_test::Connection peer_;
};

TEST_F(SettingsTraySwitch, OffTakesTheItemOffTheBusAndOnBringsItBack) {
    auto& watcher = session_.watcher();
    ASSERT_EQ(watcher.items().size(), 1u);
    // A copy, because the name is still asked about after the watcher has emptied its list.
    const std::string service = watcher.items().front();
    ASSERT_TRUE(has_owner(service));

    const PagePointer page(session_, main_page, windows_.main);
    ASSERT_TRUE(page.press("Settings"));
    ASSERT_TRUE(page.shows(tray_switch + "?.getAttribute('aria-checked') === 'true'")) << page.run(text_of_page);

    ASSERT_TRUE(page.click(tray_switch));
    EXPECT_TRUE(wait_until([&] { return watcher.items().empty(); }, patient_wait)) << session_.app_log();
    EXPECT_TRUE(wait_until([&] { return !has_owner(service); }, patient_wait));
    // The lack of `data-disabled` matters as much as the state: the next click needs a switch that
    // takes input again.
    EXPECT_TRUE(page.shows(tray_switch + ".getAttribute('aria-checked') === 'false' && !" + tray_switch +
                           ".hasAttribute('data-disabled')"));
    EXPECT_TRUE(session_.app().running());

    ASSERT_TRUE(page.click(tray_switch));
    EXPECT_TRUE(wait_until([&] { return watcher.items().size() == 1; }, patient_wait)) << session_.app_log();
    EXPECT_TRUE(page.shows(tray_switch + ".getAttribute('aria-checked') === 'true'"));
    // Back as a working item: it opens the popover again.
    ASSERT_FALSE(watcher.items().empty());
    // The name is read anew instead of reusing `service`, so the item may return under a different
    // one.
    EXPECT_TRUE(has_owner(watcher.items().front()));
    ASSERT_TRUE(activate_item(session_, windows_.item));
    EXPECT_TRUE(wait_until([&] { return session_.x().viewable(windows_.popover); }, patient_wait))
        << session_.app_log();
}

}  // namespace
}  // namespace gtk_test
