/*
 * Sends commands through the fixture and compares the answer or the exact error text with what the
 * database, the credentials folder and the event count show afterwards. The refusal tests expect
 * no event, while the successful changes expect one event per command. The last test takes the
 * core's refresh lock itself and sends a command from a second thread, to pin down the order of
 * renewal, redemption and refresh.
 */
#include "app_fixture.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using app_test::AppFixture;
using model::Provider;

namespace {

// Folds both outcomes into one string, so a command that unexpectedly succeeds shows up as "ok" in
// the failed comparison.
std::string error_of(const Result<json::Ordered>& result) { return result ? "ok" : result.error(); }

}  // namespace

TEST(Dispatch, NamesMatchExactlyAndArgumentsDecodeBeforeTheBodyRuns) {
    AppFixture fixture;
    const auto id = fixture.add_connection(Provider::Claude, "a");
    struct Case { const char* name; json::Value args; const char* want; };
    // The first three fail on the name, which is repeated exactly as given: the trailing space in
    // the second is why its message has two spaces before "not found". The others have a known
    // name but a missing key or a wrong type. A bad array element is reported under the array's
    // key, as the 1 in `windowKeys` is.
    for (const auto& c : std::vector<Case>{
             {"Get_dashboard_state", json::Value::object(), "Command Get_dashboard_state not found"},
             {"get_dashboard_state ", json::Value::object(), "Command get_dashboard_state  not found"},
             {"start_updates", json::Value::object(), "Command start_updates not found"},
             {"set_connection_enabled", {{"connectionId", id}}, "command set_connection_enabled missing required key enabled"},
             {"set_connection_enabled", {{"connectionId", id}, {"enabled", "yes"}},
              "invalid args `enabled` for command `set_connection_enabled`: invalid type: string \"yes\", expected a boolean"},
             {"rename_connection", {{"connectionId", 7}, {"label", "x"}},
              "invalid args `connectionId` for command `rename_connection`: invalid type: integer `7`, expected a string"},
             {"set_hidden_windows", {{"connectionId", id}, {"windowKeys", json::Value::array({"a", 1})}},
              "invalid args `windowKeys` for command `set_hidden_windows`: invalid type: integer `1`, expected a string"},
             {"refresh_connection", json::Value::object(), "command refresh_connection missing required key connectionId"},
             // With more than one wrong, the first in the command's order is named.
             {"set_auto_ping", {{"enabled", "yes"}}, "command set_auto_ping missing required key connectionId"},
         }) {
        EXPECT_EQ(error_of(fixture.call(c.name, c.args)), c.want) << c.name;
    }
    // No body ran: the connection is untouched and nothing was published.
    EXPECT_TRUE(fixture.stored(id).enabled);
    EXPECT_FALSE(fixture.stored(id).custom_label);
    // Zero holds despite the added connection, because the fixture seeds the database directly and
    // publishes nothing.
    EXPECT_EQ(fixture.events(), 0u);
}

TEST(ConnectionCommands, UnknownIdsAreRefusedWithoutPublishing) {
    AppFixture fixture;
    // The arguments are complete and of the right types, so decoding passes and the refusal comes
    // from the id itself.
    for (const auto& [name, args] : std::vector<std::pair<const char*, json::Value>>{
             {"remove_connection", {{"connectionId", "nope"}}},
             {"rename_connection", {{"connectionId", "nope"}, {"label", "x"}}},
             {"set_connection_enabled", {{"connectionId", "nope"}, {"enabled", false}}},
             {"set_hidden_windows", {{"connectionId", "nope"}, {"windowKeys", json::Value::array()}}},
             {"refresh_connection", {{"connectionId", "nope"}}},
             {"use_reset_credit", {{"connectionId", "nope"}, {"creditId", "c"}}},
         }) {
        EXPECT_EQ(error_of(fixture.call(name, args)), "The connection does not exist.") << name;
    }
    EXPECT_EQ(fixture.events(), 0u);
}

TEST(ConnectionCommands, ChangesAreStoredAndPublished) {
    AppFixture fixture;
    const auto id = fixture.add_connection(Provider::Copilot, "me");

    // Outer spaces are trimmed before the label is stored.
    auto renamed = fixture.call("rename_connection", {{"connectionId", id}, {"label", "  Work  "}});
    ASSERT_TRUE(renamed) << renamed.error();
    EXPECT_EQ((*renamed)["connections"][0]["customLabel"], "Work");
    // A null label removes the custom one, and the key is then left out of the state rather than
    // sent as null.
    auto cleared = fixture.call("rename_connection", {{"connectionId", id}, {"label", nullptr}});
    ASSERT_TRUE(cleared);
    EXPECT_FALSE((*cleared)["connections"][0].contains("customLabel"));

    auto hidden = fixture.call("set_hidden_windows", {{"connectionId", id}, {"windowKeys", json::Value::array({"chat", "completions"})}});
    ASSERT_TRUE(hidden);
    EXPECT_EQ((*hidden)["connections"][0]["hiddenWindows"], json::Ordered({"chat", "completions"}));
    // An empty list shows all windows again, and here too the key disappears instead of holding an
    // empty array.
    auto shown = fixture.call("set_hidden_windows", {{"connectionId", id}, {"windowKeys", json::Value::array()}});
    ASSERT_TRUE(shown);
    EXPECT_FALSE((*shown)["connections"][0].contains("hiddenWindows"));

    auto disabled = fixture.call("set_connection_enabled", {{"connectionId", id}, {"enabled", false}});
    ASSERT_TRUE(disabled);
    EXPECT_EQ((*disabled)["connections"][0]["enabled"], false);
    // One event per command: two renames, two changes of hidden windows and one disabling.
    EXPECT_EQ(fixture.events(), 5u);
}

TEST(ConnectionCommands, RemovingDeletesTheRowAndItsCredentialsAndReportsTheProviderAsStored) {
    struct Case {
        const char* name;
        const char* stored;  // the row's provider text, where a newer version wrote another
        const char* reported;
    };
    for (const auto& c : std::vector<Case>{{"a provider this version knows", nullptr, "codex"},
                                           {"one it does not know", "windsurf", "windsurf"}}) {
        SCOPED_TRACE(c.name);
        app::SetupOptions options = AppFixture::quiet_options();
        // The quiet options leave telemetry without a key, and this test waits for an event to
        // reach the server.
        options.telemetry_key = "phc_test";
        AppFixture fixture(options);
        fixture.server.on("POST", "/i/v0/e/", testing_support::FakeResponse{.status = 200});
        const auto id = fixture.add_connection(Provider::Codex, "acct");
        const auto file = *credentials::path_for(fixture.core->data_dir, id);
        // Makes sure the file was there to begin with; otherwise its absence after the removal
        // would prove nothing.
        ASSERT_TRUE(std::filesystem::exists(file));
        if (c.stored != nullptr) {
            auto connection = fixture.core->database.connection();
            ASSERT_TRUE(connection);
            // Written in SQL because the model has no value for this provider. No WHERE is needed,
            // as the new database holds this one row.
            ASSERT_TRUE(connection->execute(std::string("UPDATE provider_connections SET provider = '") + c.stored +
                                            "'"));
        }

        auto removed = fixture.call("remove_connection", {{"connectionId", id}});
        ASSERT_TRUE(removed) << removed.error();
        EXPECT_TRUE((*removed)["connections"].empty());
        EXPECT_FALSE(std::filesystem::exists(file));

        const auto event = fixture.sent_event("provider_removed");
        ASSERT_TRUE(event);
        // The event has to carry the row's own text, so "windsurf" must come through even though
        // it matches no known provider.
        EXPECT_EQ((*event)["properties"]["provider"], c.reported);
        // The row is gone, so a repeated removal is refused like any unknown id.
        EXPECT_EQ(error_of(fixture.call("remove_connection", {{"connectionId", id}})),
                  "The connection does not exist.");
    }
}

TEST(ConnectionCommands, UsingAResetCreditWaitsForARefreshBeforeRenewing) {
    AppFixture fixture;
    auto& server = fixture.server;
    // The new token lasts a day, far beyond the 30-minute lead, so the refresh after the
    // redemption does not renew again and the count stays at one.
    server.on("POST", "/oauth/token", testing_support::FakeResponse{.status = 200, .body = R"({"access_token":"fresh","refresh_token":"r-2","expires_in":86400})"});
    server.on("POST", "/backend-api/wham/rate-limit-reset-credits/consume",
              testing_support::FakeResponse{.status = 200, .body = R"({"credit":{"status":"redeemed"}})"});
    // Zero percent and an empty credit list differ from the seeded 90 percent and "c1", so the
    // final checks can tell a new reading from the old one.
    server.on("GET", "/backend-api/wham/usage",
              testing_support::FakeResponse{.status = 200, .body = R"({"rate_limit":{"primary_window":{"used_percent":0}}})"});
    server.on("GET", "/backend-api/wham/rate-limit-reset-credits",
              testing_support::FakeResponse{.status = 200, .body = R"({"credits":[]})"});
    // Due for renewal with a single-use renewal token.
    const auto id = fixture.add_codex_with_reset_credit();

    // A refresh holds the lock: it may be renewing with the same token right now.
    std::optional<runtime::Mutex::Guard> refreshing(fixture.core->refresh_lock->lock());
    // `call` blocks until the answer, which cannot come while this thread holds the lock, so it
    // needs a thread of its own. `launch::async` forces one; the default policy could put the call
    // off until `answer.get()`, and the wait below would then test nothing.
    auto answer = std::async(std::launch::async, [&] {
        return fixture.call("use_reset_credit", {{"connectionId", id}, {"creditId", "c1"}});
    });
    // Give a command that ignores the lock every chance to renew meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // These checks must not return early: `answer` would be destroyed before the guard, and its
    // destructor waits for a command that is itself waiting for the lock.
    EXPECT_EQ(server.count("/oauth/token"), 0u) << "renewed while a refresh held the lock";
    EXPECT_EQ(server.count("/backend-api/wham/rate-limit-reset-credits/consume"), 0u);

    // Destroys the guard and so frees the lock. It has to come before `answer.get()`, or the
    // command would wait until the fixture's time limit.
    refreshing.reset();
    const auto state = answer.get();
    ASSERT_TRUE(state) << state.error();
    EXPECT_EQ(server.count("/oauth/token"), 1u);
    const auto consumed = server.requests("/backend-api/wham/rate-limit-reset-credits/consume");
    ASSERT_EQ(consumed.size(), 1u);
    // The redemption went out with the renewed token and not with "stale", so the renewal came
    // first.
    EXPECT_EQ(consumed[0].header("Authorization"), "Bearer fresh");
    // Then the refresh after the redemption ran and stored the new reading.
    EXPECT_TRUE(fixture.stored(id).reset_credits.empty());
    EXPECT_DOUBLE_EQ(fixture.stored(id).windows.at(0).used_percent, 0);
}
