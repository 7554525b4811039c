/*
 * Checks how the database stores reminder claims and a connection's auto ping state. Tests add a
 * connection through the shared fixture, make the database calls, then read the row back as a
 * model object or with raw SQL. A claim is held by its event key until released, and the ping
 * tests pin down which call sets, keeps or clears the error, the observation and the times.
 */
#include "db/store_fixture.hpp"
#include "model/json_forms.hpp"
#include "support/time.hpp"

#include <vector>

using namespace db_testing;
using model::AutoPingState;

namespace {

class OptimizerAndClaims : public StoreTest {};

}  // namespace

TEST_F(OptimizerAndClaims, AClaimIsGrantedOnceUntilReleased) {
    add("c1");
    // The fallback given to value_or is the opposite of the expected value, so a call that fails
    // with an error also fails the expectation.
    EXPECT_EQ(database.claim_notification("low:c1:session", "c1", "low_quota").value_or(false), true);
    EXPECT_EQ(database.claim_notification("low:c1:session", "c1", "low_quota").value_or(true), false);
    EXPECT_EQ(database.claim_notification("soon:c1:session", "c1", "reset_soon").value_or(false), true);
    database.release_notification_claim("low:c1:session");
    database.release_notification_claim("never claimed");
    EXPECT_EQ(database.claim_notification("low:c1:session", "c1", "low_quota").value_or(false), true);
    EXPECT_TRUE(support::parse_rfc3339(text("SELECT created_at FROM notification_events LIMIT 1").value_or("")));

    // A claim row refers to its connection, so an unknown id gives an error, not a plain false as
    // for a key already claimed.
    auto orphan = database.claim_notification("low:nobody", "nobody", "low_quota");
    ASSERT_FALSE(orphan);
    EXPECT_EQ(orphan.error(), "FOREIGN KEY constraint failed");
}

TEST_F(OptimizerAndClaims, SwitchingComparesWithTheStoredFlag) {
    struct Case {
        const char* name;
        bool stored_enabled;
        bool switch_to;
        bool keeps_observed;
        bool keeps_error;
    };
    for (const auto& c : std::vector<Case>{
             {"off to on clears the observation", false, true, false, true},
             {"on to on keeps everything", true, true, true, true},
             {"on to off clears the error", true, false, true, false},
             {"off to off clears the error", false, false, true, false},
         }) {
        SCOPED_TRACE(c.name);
        add("c1");
        // Success comes before failure because success clears the last error; in this order both
        // an observation and an error are stored.
        ASSERT_TRUE(database.save_auto_ping_success("c1", "key-1", "2025-06-01T10:00:00+00:00"));
        ASSERT_TRUE(database.save_auto_ping_failure("c1", "Quota Optimizer request failed."));
        // Raw SQL sets the starting flag so that the setup does not go through the switching call
        // under test.
        exec(std::string("UPDATE provider_connections SET auto_ping_enabled = ") + (c.stored_enabled ? "1" : "0"));
        const auto before = connection("c1").auto_ping;

        ASSERT_TRUE(database.set_auto_ping_enabled("c1", c.switch_to));
        const auto after = connection("c1").auto_ping;
        EXPECT_EQ(after.enabled, c.switch_to);
        EXPECT_EQ(after.observed_reset_at, c.keeps_observed ? before.observed_reset_at : std::nullopt);
        EXPECT_EQ(after.last_error, c.keeps_error ? before.last_error : std::nullopt);
        // The ping history is never cleared by switching.
        EXPECT_EQ(after.last_reset_key, "key-1");
        EXPECT_EQ(after.last_ping_at, before.last_ping_at);
        EXPECT_EQ(after.last_attempt_at, before.last_attempt_at);
        // Removing the row lets the next case add c1 again with nothing left over.
        ASSERT_TRUE(database.delete_connection("c1"));
    }
}

TEST_F(OptimizerAndClaims, PingOutcomesAndObservations) {
    add("c1");
    ASSERT_TRUE(database.set_auto_ping_enabled("c1", true));
    ASSERT_TRUE(database.set_auto_ping_observation("c1", "2025-06-01T10:00:00+00:00"));
    auto state_now = connection("c1").auto_ping;
    EXPECT_EQ(state_now, (AutoPingState{true, std::nullopt, std::nullopt, std::nullopt, "2025-06-01T10:00:00+00:00"}));

    ASSERT_TRUE(database.save_auto_ping_failure("c1", "HTTP 500"));
    state_now = connection("c1").auto_ping;
    EXPECT_EQ(state_now.last_error, "HTTP 500");
    EXPECT_FALSE(state_now.last_ping_at);
    ASSERT_TRUE(state_now.last_attempt_at);
    // The attempt time and the row's updated_at must be one and the same time.
    EXPECT_EQ(text("SELECT updated_at FROM provider_connections"), state_now.last_attempt_at);
    EXPECT_EQ(state_now.observed_reset_at, "2025-06-01T10:00:00+00:00");

    ASSERT_TRUE(database.save_auto_ping_success("c1", "2025-06-01T10:00", "2025-06-01T15:00:00+00:00"));
    state_now = connection("c1").auto_ping;
    EXPECT_FALSE(state_now.last_error);
    EXPECT_EQ(state_now.last_reset_key, "2025-06-01T10:00");
    EXPECT_EQ(state_now.observed_reset_at, "2025-06-01T15:00:00+00:00");
    ASSERT_TRUE(state_now.last_ping_at);
    EXPECT_EQ(state_now.last_attempt_at, state_now.last_ping_at);
    EXPECT_EQ(text("SELECT updated_at FROM provider_connections"), state_now.last_ping_at);
    // Only the flag and the last ping time are written, although a reset key, an attempt and an
    // observation are also stored here.
    EXPECT_EQ(model::write(state_now), R"({"enabled":true,"lastPingAt":")" + *state_now.last_ping_at + R"("})");
}
