/*
 * Checks what happens to the stored switch, the identifier and the reported event when telemetry
 * is turned off and on again. The order matters in both directions: the farewell event has to
 * carry the old identifier before that is deleted, and the event for switching on may follow only
 * a successful store.
 */
#include "telemetry/set_telemetry_enabled.hpp"

#include "telemetry_fixture.hpp"

#include <algorithm>

namespace {

using telemetry_testing::TelemetryTest;

TEST_F(TelemetryTest, SwitchingOffReportsUnderTheOldIdThenForgetsItAndSwitchingOnUsesANewOne) {
    const auto telemetry = sender();
    // Asking for the identifier first makes sure one exists, so there is something to forget and
    // to compare with.
    const auto old_id = database.telemetry_id();
    ASSERT_TRUE(old_id) << old_id.error();

    auto off = telemetry::set_telemetry_enabled(telemetry, database, false);
    ASSERT_TRUE(off) << off.error();
    EXPECT_EQ(stored("telemetry_enabled"), "0");
    EXPECT_EQ(stored("telemetry_id"), std::nullopt);
    // The event arrives although the switch is already stored as "0".
    ASSERT_TRUE(received(1));

    auto on = telemetry::set_telemetry_enabled(telemetry, database, true);
    ASSERT_TRUE(on) << on.error();
    EXPECT_EQ(stored("telemetry_enabled"), "1");
    const auto new_id = stored("telemetry_id");
    ASSERT_TRUE(new_id);
    EXPECT_NE(*new_id, *old_id);

    // Nothing can be sent after this, so it comes after both calls.
    drain();
    auto sent = events();
    ASSERT_EQ(sent.size(), 2u);
    // Events may arrive in any order.
    std::ranges::sort(sent, {}, [](const json::Value& e) { return e.at("properties").at("value").get<bool>(); });
    for (const auto& event : sent) {
        EXPECT_EQ(event.at("event"), "setting_changed");
        EXPECT_EQ(event.at("properties").at("setting"), "telemetry_enabled");
    }
    // false sorts before true, so the first entry is the event for switching off.
    EXPECT_EQ(sent[0].at("properties").at("value"), false);
    EXPECT_EQ(sent[0].at("distinct_id"), *old_id);
    EXPECT_EQ(sent[1].at("properties").at("value"), true);
    EXPECT_EQ(sent[1].at("distinct_id"), *new_id);
}

TEST_F(TelemetryTest, SwitchingOnReportsNothingWhenTheStoreFails) {
    put("telemetry_enabled", "0");
    const auto telemetry = sender();
    // A file without tables: the store fails.
    std::filesystem::remove(database.path());

    auto on = telemetry::set_telemetry_enabled(telemetry, database, true);
    ASSERT_FALSE(on);
    // This is SQLite's own message, handed on unchanged.
    EXPECT_EQ(on.error(), "no such table: settings");
    drain();
    EXPECT_EQ(server.count(telemetry_testing::events_path), 0u);
}

}  // namespace
