/*
 * Runs the app's commands and refresh passes against a fake server and a headless desktop, and
 * checks what they answer, store, publish, send and show. A command goes in through the fixture,
 * and its effects are read back from the stored connection, the event count, the recorded
 * notifications and the requests the server saw. Events, notifications and requests add up over a
 * fixture's life, so the expected numbers are running totals and depend on the order of the calls.
 */
#include "app/refresh.hpp"

#include "app_fixture.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

using app_test::AppFixture;
using desktop::headless::NotificationMode;
using model::Provider;
using testing_support::FakeResponse;
using testing_support::SeenRequest;

namespace {

// Folds a result into one string, so a table can hold successes and failures in the same column:
// "ok" or the error text.
std::string error_of(const Result<json::Ordered>& result) { return result ? "ok" : result.error(); }

constexpr const char* codex_usage = "/backend-api/wham/usage";
constexpr const char* codex_ping = "/backend-api/codex/responses";

// A Codex usage answer whose five-hour window resets at that Unix time.
FakeResponse codex_answer(double used, long long reset_at) {
    // 18000 seconds are the five hours. std::to_string writes a double with six decimals, so 85
    // goes out as 85.000000, which is still a valid JSON number.
    return FakeResponse{.status = 200,
                        .body = R"({"rate_limit":{"primary_window":{"used_percent":)" + std::to_string(used) +
                                R"(,"limit_window_seconds":18000,"reset_at":)" + std::to_string(reset_at) + "}}}"};
}

long long unix_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

TEST(AlertCommands, SwitchesAreStoredAndPublished) {
    AppFixture fixture;
    const auto id = fixture.add_connection(Provider::Claude, "a");
    auto state = fixture.call("set_connection_alerts",
                              {{"connectionId", id}, {"alerts", {{"lowQuota", true}, {"resetSoon", false}, {"resetHappened", true}}}});
    ASSERT_TRUE(state) << state.error();
    EXPECT_EQ((*state)["connections"][0]["alerts"].dump(), R"({"lowQuota":true,"resetSoon":false,"resetHappened":true})");
    // The initializer follows the order lowQuota, resetSoon, resetHappened, so it matches the
    // mixed values sent above; a swap of resetSoon with either neighbour would show.
    EXPECT_EQ(fixture.stored(id).alerts, (model::ConnectionAlerts{true, false, true}));
    EXPECT_EQ(fixture.events(), 1u);

    // The alerts are complete here, so the id is the only thing that can be refused.
    EXPECT_EQ(error_of(fixture.call("set_connection_alerts",
                                    {{"connectionId", "nope"},
                                     {"alerts", {{"lowQuota", true}, {"resetSoon", true}, {"resetHappened", true}}}})),
              "The connection does not exist.");
    // Two fields are missing and the error names the first of them, resetSoon. A partial set is
    // refused as a whole and not merged with the stored switches.
    EXPECT_EQ(error_of(fixture.call("set_connection_alerts", {{"connectionId", id}, {"alerts", {{"lowQuota", true}}}})),
              "invalid args `alerts` for command `set_connection_alerts`: missing field `resetSoon`");
    // Still the one event of the successful call: a refused command publishes nothing.
    EXPECT_EQ(fixture.events(), 1u);
}

TEST(OptimizerCommands, OnlyClaudeAndCodexCanBeSwitchedOn) {
    AppFixture fixture;
    const auto codex = fixture.add_connection(Provider::Codex, "a");
    const auto cursor = fixture.add_connection(Provider::Cursor, "b");
    struct Case { std::string id; bool enabled; std::string want; };
    // The provider matters only for switching on: a Cursor connection may be switched off, which
    // leaves it as it was. The unknown id is tried with false, so it shows that the row is looked
    // up for switching off as well.
    for (const auto& c : std::vector<Case>{
             {codex, true, "ok"},
             {cursor, true, "The Quota Optimizer supports Claude and Codex accounts only."},
             {cursor, false, "ok"},
             {"nope", false, "The connection does not exist."},
         }) {
        EXPECT_EQ(error_of(fixture.call("set_auto_ping", {{"connectionId", c.id}, {"enabled", c.enabled}})), c.want)
            << c.id << " " << c.enabled;
    }
    EXPECT_TRUE(fixture.stored(codex).auto_ping.enabled);
    EXPECT_FALSE(fixture.stored(cursor).auto_ping.enabled);
    EXPECT_EQ(fixture.events(), 2u);  // the two that succeeded
}

TEST(NotificationCommands, AnswerWhatTheDesktopSays) {
    struct Case { NotificationMode mode; const char* state; bool allowed; std::string test; };
    for (const auto& c : std::vector<Case>{
             {NotificationMode::Granted, "granted", true, "ok"},
             {NotificationMode::Denied, "denied", false, "Notifications are not allowed."},
             {NotificationMode::Prompt, "prompt", false, "Notifications are not allowed."},
         }) {
        // The permission mode is given when the fixture is built, so each case needs its own.
        AppFixture fixture(AppFixture::quiet_options(), {}, c.mode);
        const auto id = fixture.add_connection(Provider::Claude, "a");
        EXPECT_EQ(fixture.call("notification_permission_state"), json::Ordered(c.state));
        // The request answers with a plain boolean, and an undecided desktop counts as not
        // allowed.
        EXPECT_EQ(fixture.call("request_notification_permission"), json::Ordered(c.allowed));
        EXPECT_EQ(error_of(fixture.call("send_test_notification", {{"connectionId", id}})), c.test) << c.state;
        // The same text is expected in all three modes, so an unknown id is reported ahead of a
        // missing permission.
        EXPECT_EQ(error_of(fixture.call("send_test_notification", {{"connectionId", "gone"}})), "Unknown account");
    }
    AppFixture fixture;
    const auto id = fixture.add_connection(Provider::Codex, "a");
    // A sent notice answers with JSON null, which error_of would have shown only as "ok".
    EXPECT_EQ(fixture.call("send_test_notification", {{"connectionId", id}}), json::Ordered(nullptr));
    ASSERT_EQ(fixture.notifications().size(), 1u);
    EXPECT_EQ(fixture.notifications()[0].first, "Codex alerts are on");
}

TEST(ResetFeedCommand, AnswersWithThePageForm) {
    AppFixture fixture;
    // The feed gives the total as the string "2"; the page must get the number 2.
    fixture.server.on("GET", "/api/v1/status", FakeResponse{.status = 200, .body = R"({"data":{"stats":{"total":"2"}}})"});
    auto status = fixture.call("get_codex_resets_status");
    ASSERT_TRUE(status) << status.error();
    EXPECT_EQ((*status)["stats"].dump(), R"({"total":2})");
    EXPECT_EQ((*status)["siteUrl"], fixture.server.base_url() + "/");
    // The second call must be answered without another request, which the count of one below
    // confirms.
    ASSERT_TRUE(fixture.call("get_codex_resets_status"));
    EXPECT_EQ(fixture.server.count("/api/v1/status"), 1u);
}

// Three refreshes of one connection: the first sees a low window, the second a later reset, the
// third no change. Alerts and the optimizer must be switched on before the first one, as both work
// from what a reading brings.
TEST(RefreshServices, AReadingRaisesItsAlertsOnceAndFeedsTheOptimizer) {
    AppFixture fixture;
    // Three hours away, so although resetSoon is on, the first refresh is expected to raise the
    // low quota notice alone.
    const long long reset = unix_now() + 3 * 3600;
    // Atomic because the server's handler reads it while the test body changes it between
    // refreshes.
    std::atomic<long long> reset_at{reset};
    fixture.server.on("GET", codex_usage, [&](const SeenRequest&) { return codex_answer(85, reset_at); });
    fixture.server.on("POST", codex_ping, FakeResponse{.status = 200, .body = "data: {}\n\n"});
    const auto id = fixture.add_connection(Provider::Codex, "a");
    ASSERT_TRUE(fixture.call("set_connection_alerts",
                             {{"connectionId", id}, {"alerts", {{"lowQuota", true}, {"resetSoon", true}, {"resetHappened", true}}}}));
    ASSERT_TRUE(fixture.call("set_auto_ping", {{"connectionId", id}, {"enabled", true}}));

    ASSERT_TRUE(fixture.call("refresh_connection", {{"connectionId", id}}));
    ASSERT_EQ(fixture.notifications().size(), 1u);
    EXPECT_EQ(fixture.notifications()[0].first, "Codex quota is low");
    // The first reading only records when the window resets. There is no earlier time to compare
    // it with, so no ping goes out.
    const auto observed = fixture.stored(id).auto_ping.observed_reset_at;
    ASSERT_TRUE(observed);
    EXPECT_EQ(fixture.server.count(codex_ping), 0u);

    // The same period again: no second notice. A reset an hour later: one request.
    reset_at = reset + 3600;
    ASSERT_TRUE(fixture.call("refresh_connection", {{"connectionId", id}}));
    EXPECT_EQ(fixture.server.count(codex_ping), 1u);
    // The ping leaves two marks: the time it was sent, and the new reset time that later readings
    // are compared with.
    const auto after = fixture.stored(id).auto_ping;
    EXPECT_TRUE(after.last_ping_at);
    EXPECT_NE(after.observed_reset_at, observed);
    // The new period makes the low window news again.
    EXPECT_EQ(fixture.notifications().size(), 2u);

    // The reset time is the one already recorded, so this refresh adds neither a notice nor a ping
    // and both totals stay.
    ASSERT_TRUE(fixture.call("refresh_connection", {{"connectionId", id}}));
    EXPECT_EQ(fixture.notifications().size(), 2u);
    EXPECT_EQ(fixture.server.count(codex_ping), 1u);
}

TEST(RefreshServices, TheTickRefreshesOnlyWhatIsDueAndPublishesOnlyThen) {
    AppFixture fixture;
    fixture.server.on("GET", codex_usage, codex_answer(10, unix_now() + 3600));
    const auto id = fixture.add_connection(Provider::Codex, "a");
    (void)fixture.add_connection(Provider::Cursor, "b");

    // Neither connection has the optimizer on, so nothing is due: the tick returns false, asks the
    // server nothing and publishes nothing.
    EXPECT_FALSE(app::auto_ping_tick(fixture.desktop(), *fixture.core, support::now()));
    EXPECT_EQ(fixture.events(), 0u);
    EXPECT_EQ(fixture.server.count(codex_usage), 0u);

    // Written straight to the database and not through set_auto_ping, which publishes an event of
    // its own. The single event counted below is therefore the tick's.
    ASSERT_TRUE(fixture.core->database.set_auto_ping_enabled(id, true));
    EXPECT_TRUE(app::auto_ping_tick(fixture.desktop(), *fixture.core, support::now()));
    EXPECT_EQ(fixture.server.count(codex_usage), 1u);
    EXPECT_EQ(fixture.events(), 1u);
}
