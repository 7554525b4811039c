/*
 * Checks how a quota reading turns into one of three outcomes: nothing, an `Observe` that stores a
 * reset time, or a `Ping` that sends a request. The table tests call `decide` with a made-up
 * connection, reading and clock, so that each limit can be hit to the second. The tests on
 * `OptimizerOutcome` pass readings to `after_reading` instead, with a real store and a loopback
 * server. There each call loads the connection again, so the state saved by one reading steers the
 * decision for the next.
 */
#include "auto_ping/decision.hpp"

#include "common/fake_server.hpp"
#include "credentials/files.hpp"
#include "db/store_fixture.hpp"
#include "oauth/provider_test_support.hpp"
#include "optimizer_test_support.hpp"

#include <gtest/gtest.h>

#include <ostream>

using auto_ping::Observe;
using auto_ping::Ping;
using auto_ping::Step;
using model::Provider;
using optimizer_test::at;
using optimizer_test::connection;
using optimizer_test::reading;
using optimizer_test::window;
using testing_support::FakeResponse;

namespace auto_ping {
// GoogleTest finds a `PrintTo` by the namespace of its argument, so these two must be in
// `auto_ping`. A failed comparison then shows the times and keys instead of raw bytes.
void PrintTo(const Observe& o, std::ostream* out) { *out << "Observe{" << o.reset_at << "}"; }
void PrintTo(const Ping& p, std::ostream* out) { *out << "Ping{" << p.reset_key << ", " << p.observed_reset_at << "}"; }
}  // namespace auto_ping

namespace {

// The empty alternative of `Step`: no request is sent and nothing is stored.
const Step nothing = std::monostate{};

// `state` is what the connection remembers from before, `windows` is what the new reading shows,
// and `want` is the outcome the two must give together.
struct Case {
    const char* name;
    Provider provider;
    model::AutoPingState state;
    std::vector<model::QuotaWindow> windows;
    Step want;
};

// One fixed `now` serves a whole table, so the ages in the case names follow from the times in the
// rows. A failed row is reported by its name and the rest still run.
void expect_decisions(const std::vector<Case>& cases, const char* now) {
    for (const auto& c : cases) {
        EXPECT_EQ(auto_ping::decide(connection(c.provider, c.state), reading(c.windows), at(now)), c.want) << c.name;
    }
}

}  // namespace

// For Claude a reset time means that a session is running. It is passed on as text without being
// parsed, as the value `later` shows. A session window without one has not started and is worth a
// ping, unless a used-up limit or a recent attempt stands against it.
TEST(OptimizerDecision, ClaudeObservesARunningSessionAndPingsOneThatHasNotStarted) {
    // With no reset time to build a key from, the current time cut to the minute is used: 12:00:42
    // becomes 12:00:00. It serves as both the key and the observed time.
    const std::string minute = "2025-03-01T12:00:00+00:00";  // of now, 12:00:42
    const model::AutoPingState on{.enabled = true};
    // The waits are measured from `now`. A failure at 11:45:43 is 899 s old and still blocks,
    // while one at 11:45:42 is 900 s old and does not. After a successful ping, 60 s is too soon
    // and 600 s is enough. A full `seven_day` window blocks as well, but a full window marked as
    // paid does not.
    expect_decisions(
        {
            {"session with a reset time", Provider::Claude, on, {window("five_hour", 30, "2025-03-01T15:00:00Z")},
             Observe{"2025-03-01T15:00:00Z"}},
            {"a reset time is observed even while blocked", Provider::Claude,
             {.enabled = true, .last_ping_at = "2025-03-01T12:00:00Z"}, {window("five_hour", 100, "later")},
             Observe{"later"}},
            {"no reset time, nothing before", Provider::Claude, on, {window("five_hour", 0)}, Ping{minute, minute}},
            {"no reset time, pinged 60 s ago", Provider::Claude,
             {.enabled = true, .last_ping_at = "2025-03-01T11:59:42Z"}, {window("five_hour", 0)}, nothing},
            {"no reset time, pinged 600 s ago", Provider::Claude,
             {.enabled = true, .last_ping_at = "2025-03-01T11:50:42Z"}, {window("five_hour", 0)}, Ping{minute, minute}},
            {"no reset time, failed 899 s ago", Provider::Claude,
             {.enabled = true, .last_error = "x", .last_attempt_at = "2025-03-01T11:45:43Z"}, {window("five_hour", 0)},
             nothing},
            {"no reset time, failed 900 s ago", Provider::Claude,
             {.enabled = true, .last_error = "x", .last_attempt_at = "2025-03-01T11:45:42Z"}, {window("five_hour", 0)},
             Ping{minute, minute}},
            {"session used up", Provider::Claude, on, {window("five_hour", 100)}, nothing},
            {"weekly used up", Provider::Claude, on, {window("five_hour", 0), window("seven_day", 100)}, nothing},
            {"paid extra used up", Provider::Claude, on,
             {window("five_hour", 0), window("extra", 100, {}, "Extra usage", true)}, Ping{minute, minute}},
            {"no session window", Provider::Claude, on, {window("seven_day", 0)}, nothing},
            {"optimizer off", Provider::Claude, {}, {window("five_hour", 0)}, nothing},
        },
        "2025-03-01T12:00:42Z");
}

// Codex reports a reset time either way, so the sign of a new session is that this time has moved
// forward by at least 30 s from the stored one. Smaller moves, and moves back, just update the
// stored time.
TEST(OptimizerDecision, CodexPingsOncePerObservedResetThatMovedThirtySeconds) {
    const std::string ten = "2025-03-01T10:00:00Z";
    // Fills in what most rows share: the optimizer switched on and 10:00:00 as the stored reset. A
    // row that brings its own observation keeps it, which is how the unreadable `?` reaches the
    // decision.
    const auto with = [&](model::AutoPingState state) {
        state.enabled = true;
        if (!state.observed_reset_at) state.observed_reset_at = ten;
        return state;
    };
    // The session window under its usual key. Rows about other keys or a missing reset time call
    // `window` directly.
    const auto session = [](double used, std::string reset) { return window("primary", used, std::move(reset)); };
    // In "moved 30 s" the new time 10:00:30 gives the key 10:00:00, cut to the minute, while the
    // observation keeps the full text. In the same way 15:00:10 gives the key 15:00:00, which that
    // row has already pinged. The two waits differ: after a failure nothing is stored, so the old
    // time stays and the move is seen again later, but after a recent ping the new time is stored
    // and that reset is passed over. In the row with three windows, `SESSION` is picked by its
    // label whatever its case, and its time has not moved.
    expect_decisions(
        {
            {"first reset time seen", Provider::Codex, {.enabled = true}, {session(10, ten)}, Observe{ten}},
            {"stored observation unreadable", Provider::Codex, with({.observed_reset_at = "?"}),
             {session(10, "2025-03-01T15:00:00Z")}, Observe{"2025-03-01T15:00:00Z"}},
            {"moved 29 s", Provider::Codex, with({}), {session(10, "2025-03-01T10:00:29Z")},
             Observe{"2025-03-01T10:00:29Z"}},
            {"moved 30 s", Provider::Codex, with({}), {session(10, "2025-03-01T10:00:30Z")},
             Ping{"2025-03-01T10:00:00+00:00", "2025-03-01T10:00:30Z"}},
            {"moved back", Provider::Codex, with({}), {session(10, "2025-03-01T09:00:00Z")},
             Observe{"2025-03-01T09:00:00Z"}},
            {"key already pinged", Provider::Codex, with({.last_reset_key = "2025-03-01T15:00:00+00:00"}),
             {session(10, "2025-03-01T15:00:10Z")}, Observe{"2025-03-01T15:00:10Z"}},
            {"cooling down after a failure stores nothing", Provider::Codex,
             with({.last_error = "x", .last_attempt_at = "2025-03-01T11:59:00Z"}),
             {session(10, "2025-03-01T15:00:00Z")}, nothing},
            {"pinged too recently consumes the reset", Provider::Codex,
             with({.last_ping_at = "2025-03-01T11:55:00Z"}), {session(10, "2025-03-01T15:00:00Z")},
             Observe{"2025-03-01T15:00:00Z"}},
            {"session used up", Provider::Codex, with({}), {session(100, "2025-03-01T15:00:00Z")},
             Observe{"2025-03-01T15:00:00Z"}},
            {"weekly used up", Provider::Codex, with({}),
             {session(10, "2025-03-01T15:00:00Z"), window("secondary", 100, "2025-03-05T00:00:00Z")},
             Observe{"2025-03-01T15:00:00Z"}},
            {"session without reset time", Provider::Codex, with({}), {window("primary", 10)}, nothing},
            {"the labelled session wins over a later primary", Provider::Codex, with({}),
             {window("weekly", 10, "2025-03-08T00:00:00Z", "Weekly"), window("s", 10, ten, "SESSION"),
              session(10, "2025-03-01T15:00:00Z")},
             Observe{ten}},
            {"gemini is never pinged", Provider::GeminiCli, with({}), {session(10, "2025-03-01T15:00:00Z")}, nothing},
        },
        "2025-03-01T12:00:00Z");
}

// This is the connection's own switch, apart from the optimizer's, which `connection` turns on by
// default. With both on, the same reading would lead to a ping.
TEST(OptimizerDecision, ADisabledConnectionIsLeftAlone) {
    auto c1 = connection(Provider::Claude);
    c1.enabled = false;
    EXPECT_EQ(auto_ping::decide(c1, reading({window("five_hour", 0)}), at("2025-03-01T12:00:00Z")), nothing);
}

// The decision's outcome as stored, against a real store and a loopback provider.
class OptimizerOutcome : public db_testing::StoreTest {
protected:
    // A ping needs all three: the row in the store, the optimizer switched on for it, and a saved
    // login under the same id.
    void SetUp() override {
        add("c1", Provider::Codex);
        ASSERT_TRUE(database.set_auto_ping_enabled("c1", true));
        credentials::Credentials creds;
        creds.access_token = support::SecretText("access-1");
        ASSERT_TRUE(credentials::save(dir.path(), "c1", creds));
    }

    // Inside this class `connection` is the inherited lookup by id, which hides the builder of
    // that name. Loading it anew for each call carries the stored state over. The clock is the
    // real one, so the waits count from the moment the test runs.
    void decide_on(const model::QuotaReading& r) {
        auto_ping::after_reading(database, api, dir.path(), connection("c1"), r, support::now());
    }

    // Declared before `api`, whose initializer needs the server's address.
    testing_support::FakeServer server;
    oauth::ProviderApi api = provider_test::api_for(server.base_url());
};

TEST_F(OptimizerOutcome, CodexObservesThenPingsAndStoresTheKey) {
    server.on("POST", "/backend-api/codex/responses", FakeResponse{.status = 200, .body = "data: {}\n\n"});
    // No time is stored yet, so there is nothing to compare with: the reading is observed, no
    // request goes out and no attempt is recorded.
    decide_on(reading({window("primary", 10, "2025-03-01T10:00:00Z")}));
    auto state = connection("c1").auto_ping;
    EXPECT_EQ(state.observed_reset_at, "2025-03-01T10:00:00Z");
    EXPECT_FALSE(state.last_attempt_at);
    EXPECT_EQ(server.count("/backend-api/codex/responses"), 0u);

    // Five hours later than the stored time, far beyond the 30 s, so this reading leads to the one
    // ping of the test.
    decide_on(reading({window("primary", 10, "2025-03-01T15:00:00Z")}));
    state = connection("c1").auto_ping;
    EXPECT_EQ(server.count("/backend-api/codex/responses"), 1u);
    EXPECT_EQ(state.last_reset_key, "2025-03-01T15:00:00+00:00");
    EXPECT_EQ(state.observed_reset_at, "2025-03-01T15:00:00Z");
    EXPECT_FALSE(state.last_error);
    ASSERT_TRUE(state.last_ping_at);
    // A successful ping records a single moment as both the attempt and the ping.
    EXPECT_EQ(state.last_attempt_at, state.last_ping_at);

    // The same reset seen again sends nothing more.
    decide_on(reading({window("primary", 10, "2025-03-01T15:00:20Z")}));
    // 15:00:20 is 20 s past the stored 15:00:00, too small a move to count as a new reset, but the
    // newer time is still stored.
    EXPECT_EQ(server.count("/backend-api/codex/responses"), 1u);
    EXPECT_EQ(connection("c1").auto_ping.observed_reset_at, "2025-03-01T15:00:20Z");
}

TEST_F(OptimizerOutcome, AFailureKeepsTheOldObservationAndCoolsDown) {
    server.on("POST", "/backend-api/codex/responses", FakeResponse{.status = 500, .body = ""});
    // Stored directly, so that the first reading is already a move of five hours and goes straight
    // to a ping.
    ASSERT_TRUE(database.set_auto_ping_observation("c1", "2025-03-01T10:00:00Z"));
    decide_on(reading({window("primary", 10, "2025-03-01T15:00:00Z")}));
    auto state = connection("c1").auto_ping;
    EXPECT_EQ(state.last_error, "Codex returned HTTP 500.");
    EXPECT_TRUE(state.last_attempt_at);
    EXPECT_FALSE(state.last_ping_at);
    // The old time has to survive the failure. Had 15:00:00 been stored, the next reading would
    // show no real move and this reset would never be pinged.
    EXPECT_EQ(state.observed_reset_at, "2025-03-01T10:00:00Z");

    // Within the cooldown nothing at all is stored, so the same key comes up again later.
    const auto updated = text("SELECT updated_at FROM provider_connections");
    // Measured against the stored 10:00:00 this is again a large move, so the wait after the
    // failure is what holds the ping back.
    decide_on(reading({window("primary", 10, "2025-03-01T15:00:30Z")}));
    EXPECT_EQ(server.count("/backend-api/codex/responses"), 1u);
    EXPECT_EQ(connection("c1").auto_ping, state);
    // A write of the same values would leave `state` equal, so the row's update time is compared
    // as well.
    EXPECT_EQ(text("SELECT updated_at FROM provider_connections"), updated);
}
