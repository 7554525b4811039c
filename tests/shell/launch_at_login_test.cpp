/*
 * Checks that switching launch at login answers with the state read back from the login item,
 * hands the item's own error text on, and sends one telemetry event for each change the item
 * accepted. A scripted login item plays the desktop, while the telemetry fixture supplies the
 * sender and the capture server. Sending is not immediate, so the tests wait for the events or
 * drain the queue before they look at them.
 */
#include "shell/launch_at_login.hpp"

#include "telemetry/telemetry_fixture.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// A login item whose answers the test sets.
class ScriptedLoginItem final : public desktop::LoginItem {
public:
    bool enabled = false;
    std::optional<std::string> set_failure;
    std::optional<std::string> read_failure;
    bool keeps_off = false;  // accepts the change but stays off, as a desktop may

    Result<bool> is_enabled() override {
        if (read_failure) return fail(*read_failure);
        return enabled;
    }
    Result<void> set_enabled(bool value) override {
        if (set_failure) return fail(*set_failure);
        // With keeps_off set, a request for true stores false and still returns success, so only
        // reading back shows the difference.
        enabled = value && !keeps_off;
        return {};
    }
};

class LaunchAtLogin : public telemetry_testing::TelemetryTest {
protected:
    ScriptedLoginItem item;
};

TEST_F(LaunchAtLogin, AnswersWhatTheItemReportsAfterTheChangeAndReportsIt) {
    auto on = shell::set_launch_at_login(item, sender(), true);
    ASSERT_TRUE(on) << on.error();
    EXPECT_TRUE(*on);
    EXPECT_TRUE(*shell::launch_at_login_enabled(item));

    item.keeps_off = true;
    auto still_off = shell::set_launch_at_login(item, sender(), true);
    ASSERT_TRUE(still_off);
    EXPECT_FALSE(*still_off) << "the state read back, not the one asked for";

    ASSERT_TRUE(received(2));
    drain();
    for (const auto& event : events()) {
        EXPECT_EQ(event.at("event"), "setting_changed");
        EXPECT_EQ(event.at("properties").at("setting"), "launch_at_login");
        // Both events carry true although the second change left the item off: the event holds the
        // value asked for, the answer holds the value read.
        EXPECT_EQ(event.at("properties").at("value"), true);
    }
}

TEST_F(LaunchAtLogin, ReportsNothingWhenTheItemRefusesAndPassesItsTextOn) {
    item.set_failure = "The autostart folder could not be made: Permission denied";
    EXPECT_EQ(shell::set_launch_at_login(item, sender(), true).error(), *item.set_failure);
    item.set_failure.reset();
    item.read_failure = "The autostart entry could not be read: Is a directory";
    EXPECT_EQ(shell::launch_at_login_enabled(item).error(), *item.read_failure);
    // The change stays made when only the read-back fails; it is reported.
    EXPECT_EQ(shell::set_launch_at_login(item, sender(), true).error(), *item.read_failure);
    EXPECT_TRUE(item.enabled);
    drain();
    // The refused change and the plain read sent nothing, so the one event comes from the last
    // call.
    EXPECT_EQ(server.count(telemetry_testing::events_path), 1u);
}

}  // namespace
