/*
 * Drives the app's refresh commands against a fake local server and checks what reaches the
 * database, the credentials files, the page's state and telemetry. A typical test routes canned
 * answers by method and path, adds connections through the fixture, calls a command, then reads
 * back the stored row and the requests the server saw. Routes go in before the command that needs
 * them. Handlers run apart from the test's own thread, so what they share with a test is an
 * atomic, a shared future or a captured value. The classification tests need no server and call
 * the classifier directly.
 */
#include "app/refresh.hpp"

#include "app_fixture.hpp"
#include "common/process_locale.hpp"
#include "model/bounds.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

using app_test::AppFixture;
using model::ConnectionStatus;
using model::Provider;
using testing_support::FakeResponse;
using testing_support::SeenRequest;

namespace {

// The Claude usage cache lives as long as the process: every test uses tokens of its own.
std::string unique_token(const std::string& tag) {
    // The running test's name keeps equal tags of two tests apart, but within one test the tags
    // themselves must differ. There is no current test info outside a running test, so this must
    // not be called from a static initializer.
    return tag + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

// A token long enough to be hidden by its first 16 characters.
std::string unique_secret(const std::string& tag) { return unique_token(tag) + "-0123456789abcdef"; }

FakeResponse ok(const std::string& body) { return FakeResponse{.status = 200, .body = body}; }

// Both fields are overwritten, so leaving out the project clears one that was set before. The
// credentials come in by value and the caller's own stay as they were.
credentials::Credentials with(credentials::Credentials creds, std::optional<std::string> account,
                              std::optional<std::string> project = std::nullopt) {
    creds.account_id = std::move(account);
    creds.project_id = std::move(project);
    return creds;
}

// A server (or anything between) that repeats the request in its error; of
// a renewal's body the part from its token on, since a quote is cut after
// 120 characters.
FakeResponse echo(const SeenRequest& seen) {
    // The search runs from the end because the same word can also stand earlier in the body as the
    // grant type. When it is missing the whole body is quoted; passing npos to substr would throw.
    const auto token_at = seen.body.rfind("refresh_token");
    const std::string quoted = seen.body.substr(token_at == std::string::npos ? 0 : token_at);
    json::Value error = json::Value::object();
    // Both headers are quoted so that one handler serves every route, whichever of the two carries
    // the token.
    error["message"] = "invalid header Authorization: " + seen.header("Authorization") +
                       "; Cookie: " + seen.header("Cookie") + "; body: " + quoted;
    json::Value body = json::Value::object();
    body["error"] = error;
    return FakeResponse{.status = 400, .body = body.dump()};
}

// An expiry one minute in the past makes the refresh try a renewal before it reads any usage. The
// cast gives the nanosecond time point assigned here, whatever tick the platform's system clock
// has.
credentials::Credentials due_for_renewal(credentials::Credentials creds) {
    creds.expires_at = std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now()) -
                       std::chrono::minutes(1);
    return creds;
}

app::SetupOptions reporting_options() {
    app::SetupOptions options = AppFixture::quiet_options();
    options.telemetry_key = "phc_test";
    return options;
}

// The bodies of the telemetry events sent so far, once the failure's event came.
std::vector<std::string> failure_reports(const AppFixture& fixture) {
    // Telemetry may arrive after the command has answered, so the server is polled. After 20
    // seconds the bodies that have come are returned, possibly none, so that a missing event
    // cannot hang the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        // The list starts empty in every round because the server hands back all requests so far;
        // keeping it would store the same event again every 20 ms.
        std::vector<std::string> bodies;
        bool reported = false;
        for (const auto& seen : fixture.server.requests("/i/v0/e/")) {
            bodies.push_back(seen.body);
            reported = reported || json::Value::parse(seen.body)["event"] == "quota_refresh_failed";
        }
        if (reported || std::chrono::steady_clock::now() > deadline) return bodies;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// A provider's account and the request of it that a test answers.
struct Account {
    Provider provider;
    credentials::Credentials creds;
};
struct Route {
    const char* method;
    const char* path;
};

}  // namespace

// The words of the text are weighed before the stored windows: "Token Expired" with windows is
// NeedsLogin, not Stale. Windows matter just for texts without such words, where the same HTTP 500
// is Stale with them and Error without.
TEST(RefreshClassification, SignInWordsMeanLoginElseStaleWithWindowsElseError) {
    model::ProviderConnection bare, with_windows;
    with_windows.windows = {model::QuotaWindow{"w", "W", 10}};
    struct Case { const char* error; bool windows; ConnectionStatus want; };
    for (const auto& c : std::vector<Case>{
             {"The Claude login expired. Sign in again.", false, ConnectionStatus::NeedsLogin},
             {"Token Expired", true, ConnectionStatus::NeedsLogin},
             {"Please SIGN IN", false, ConnectionStatus::NeedsLogin},
             {"Login required", true, ConnectionStatus::NeedsLogin},
             {"Claude returned HTTP 500.", true, ConnectionStatus::Stale},
             {"Claude returned HTTP 500.", false, ConnectionStatus::Error},
         }) {
        EXPECT_EQ(app::classify_failure(c.error, c.windows ? with_windows : bare), c.want) << c.error;
    }
}

TEST(RefreshClassification, SignInWordsAreFoundUnderATurkishLocale) {
    // There "I" lower-cases to a dotless "ı", so a locale's own folding misses
    // "login" in "LOGIN"; the words are English and fold as ASCII.
    testing_support::ScopedProcessLocale turkish(testing_support::turkish_locale);
    // Without the locale on the machine the cases would run under ordinary case folding and pass
    // without proving anything, so the test is skipped instead.
    if (!turkish.active()) GTEST_SKIP() << testing_support::turkish_locale_missing;
    model::ProviderConnection with_windows;
    // With a window present, a missed word shows up as Stale. "INVALID DATA" is the counter-check:
    // it has capital I's but no sign-in word, and has to stay Stale.
    with_windows.windows = {model::QuotaWindow{"w", "W", 10}};
    struct Case { const char* error; ConnectionStatus want; };
    for (const auto& c : std::vector<Case>{
             {"LOGIN REQUIRED", ConnectionStatus::NeedsLogin},
             {"Token EXPIRED", ConnectionStatus::NeedsLogin},
             {"SIGN IN AGAIN", ConnectionStatus::NeedsLogin},
             {"Please Sign In", ConnectionStatus::NeedsLogin},
             {"LogIn failed", ConnectionStatus::NeedsLogin},
             {"The Claude login expired. Sign in again.", ConnectionStatus::NeedsLogin},
             {"INVALID DATA", ConnectionStatus::Stale},
         }) {
        EXPECT_EQ(app::classify_failure(c.error, with_windows), c.want) << c.error;
    }
}

TEST(Refresh, EachProviderIsReadAndStored) {
    AppFixture fixture;
    auto& server = fixture.server;
    // Every provider answers in a shape of its own, and all of them must end up as the same stored
    // fields. Claude, Codex and Cursor have a second route too, which supplies the identity or the
    // reset credits.
    server.on("GET", "/api/oauth/usage", ok(R"({"five_hour":{"utilization":42,"resets_at":"2025-01-01T05:00:00Z"}})"));
    server.on("GET", "/api/oauth/profile",
              ok(R"({"account":{"uuid":"u-1","email":"ann@example.com"},"organization":{"rate_limit_tier":"default_claude_max_20x"}})"));
    server.on("GET", "/backend-api/wham/usage",
              ok(R"({"rate_limit":{"primary_window":{"used_percent":30,"limit_window_seconds":18000,"reset_at":1700000000}},"plan_type":"plus"})"));
    server.on("GET", "/backend-api/wham/rate-limit-reset-credits", ok(R"({"credits":[{"id":"c1","title":"Reset"}]})"));
    // Gemini reports what is left, the stored window what is used: a remaining fraction of 0.25
    // becomes 75 percent used.
    server.on("POST", "/v1internal:retrieveUserQuota",
              ok(R"({"buckets":[{"modelId":"gemini-2.5-pro","remainingFraction":0.25,"resetTime":"2025-01-02T00:00:00Z"}]})"));
    // An unlimited quota has no numbers to divide, and is stored as a window with 0 percent used.
    server.on("GET", "/copilot_internal/user", ok(R"({"quota_snapshots":{"chat":{"unlimited":true}},"copilot_plan":"pro"})"));
    server.on("GET", "/api/usage-summary", ok(R"({"individualUsage":{"plan":{"autoPercentUsed":40}},"membershipType":"pro"})"));
    server.on("GET", "/api/auth/me", ok(R"({"email":"cy@example.com"})"));

    // The Claude token alone is made unique here, because of the usage cache that outlives a test;
    // the others can be plain words.
    const auto token = AppFixture::token(unique_token("claude"));
    const std::vector<std::pair<Provider, credentials::Credentials>> accounts{
        {Provider::Claude, token},
        {Provider::Codex, with(AppFixture::token("codex-token"), "acct-9")},
        {Provider::GeminiCli, with(AppFixture::token("gemini-token"), std::nullopt, "proj-1")},
        {Provider::Copilot, AppFixture::token("gh-token")},
        {Provider::Cursor, with(AppFixture::token("cursor-token"), "user_1")},
    };
    // The ids are collected in the order of the accounts, and the wants below are matched to them
    // by position. A new provider has to be added at the same place in both lists.
    std::vector<std::string> ids;
    for (const auto& [provider, creds] : accounts) ids.push_back(fixture.add_connection(provider, "a", creds));

    auto state = fixture.call("refresh_all");
    ASSERT_TRUE(state) << state.error();
    EXPECT_EQ(fixture.events(), 1u);  // one publish for the whole pass

    struct Want { const char* source; const char* first_window; double used; std::optional<model::RemoteIdentity> identity; };
    // The plan names are tidied from the raw answers: "default_claude_max_20x" becomes "Max 20x"
    // and "plus" becomes "Plus". Gemini's answer names nobody, so its identity stays empty, while
    // Copilot's carries the fixed name "github".
    const std::vector<Want> wants{
        {"Claude subscription API", "five_hour", 42, model::RemoteIdentity{"u-1", "ann@example.com", "Max 20x"}},
        {"ChatGPT subscription API", "primary", 30, model::RemoteIdentity{std::nullopt, std::nullopt, "Plus"}},
        {"Gemini Code Assist API", "gemini-2.5-pro", 75, std::nullopt},
        {"GitHub Copilot API", "chat", 0, model::RemoteIdentity{"github", "github", "Pro"}},
        {"Cursor dashboard API", "cursor_models", 40, model::RemoteIdentity{"user_1", "cy@example.com", "Pro"}},
    };
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const auto stored = fixture.stored(ids[i]);
        SCOPED_TRACE(wants[i].source);
        EXPECT_EQ(stored.status, ConnectionStatus::Ready);
        EXPECT_EQ(stored.source, wants[i].source);
        EXPECT_FALSE(stored.last_error);
        EXPECT_TRUE(stored.last_updated_at);
        // This has to stop the test, since the next lines index the first window and that is
        // undefined on an empty list.
        ASSERT_FALSE(stored.windows.empty());
        EXPECT_EQ(stored.windows[0].key, wants[i].first_window);
        EXPECT_DOUBLE_EQ(stored.windows[0].used_percent, wants[i].used);
        EXPECT_EQ(stored.identity, wants[i].identity);
    }
    EXPECT_EQ(fixture.stored(ids[1]).reset_credits, (std::vector<model::ResetCredit>{{"c1", "Reset"}}));
    // The Copilot request carried the stored token; the Codex one the account id.
    EXPECT_EQ(server.requests("/copilot_internal/user").at(0).header("Authorization"), "token gh-token");
    EXPECT_EQ(server.requests("/backend-api/wham/usage").at(0).header("ChatGPT-Account-ID"), "acct-9");
}

// One row goes through four refreshes, and each result depends on what the earlier ones stored, so
// the steps cannot be reordered. The command itself succeeds every time; the provider's failure is
// found in the row.
TEST(Refresh, FailuresAreClassifiedAndTheLastWindowsStay) {
    AppFixture fixture;
    // The server's handler reads this while the test changes it between calls, hence the atomic.
    std::atomic<int> status{500};
    fixture.server.on("GET", "/copilot_internal/user", [&](const SeenRequest&) {
        if (status == 200) return ok(R"({"quota_snapshots":{"chat":{"entitlement":100,"remaining":40}}})");
        return FakeResponse{.status = status, .body = R"({"message":"boom"})"};
    });
    const auto id = fixture.add_connection(Provider::Copilot, "a");

    ASSERT_TRUE(fixture.call("refresh_connection", {{"connectionId", id}}));
    // Nothing has been read yet, so there are no windows to fall back on and the 500 counts as
    // Error.
    EXPECT_EQ(fixture.stored(id).status, ConnectionStatus::Error);
    EXPECT_EQ(fixture.stored(id).last_error, "GitHub Copilot returned HTTP 500: boom");

    status = 200;
    ASSERT_TRUE(fixture.call("refresh_connection", {{"connectionId", id}}));
    EXPECT_EQ(fixture.stored(id).status, ConnectionStatus::Ready);
    // A good reading also clears the error text of the failure before it.
    EXPECT_FALSE(fixture.stored(id).last_error);

    status = 500;
    ASSERT_TRUE(fixture.call("refresh_connection", {{"connectionId", id}}));
    auto stale = fixture.stored(id);
    // The same 500 as in the first step is Stale now, because the reading in between left a
    // window. That window must survive the failure: 40 of 100 remaining gives the 60 percent used
    // checked below.
    EXPECT_EQ(stale.status, ConnectionStatus::Stale);
    ASSERT_EQ(stale.windows.size(), 1u);
    EXPECT_DOUBLE_EQ(stale.windows[0].used_percent, 60);

    // A 401 is turned into the app's own text about an expired login, and those words outweigh the
    // stored windows.
    status = 401;
    ASSERT_TRUE(fixture.call("refresh_connection", {{"connectionId", id}}));
    EXPECT_EQ(fixture.stored(id).status, ConnectionStatus::NeedsLogin);
    EXPECT_EQ(fixture.stored(id).last_error, "The GitHub login expired. Sign in again.");
}

// The path under test is a read with the old token, a 401, one renewal with "r-1", and a second
// read with the new token. The two counts below pin it down: two usage requests around a single
// token request.
TEST(Refresh, AnExpiredLoginIsRenewedOnceAndReadAgain) {
    AppFixture fixture;
    const std::string old_token = unique_token("old"), new_token = unique_token("new");
    fixture.server.on("GET", "/api/oauth/usage", [&](const SeenRequest& seen) {
        // Just the renewed token is accepted, so the refresh can end as Ready only if the second
        // read really uses it.
        if (seen.header("Authorization") == "Bearer " + new_token) return ok(R"({"seven_day":{"utilization":10}})");
        return FakeResponse{.status = 401};
    });
    fixture.server.on("GET", "/api/oauth/profile", ok(R"({"account":{"uuid":"u-2"}})"));
    fixture.server.on("POST", "/v1/oauth/token",
                      ok(R"({"access_token":")" + new_token + R"(","refresh_token":"r-2","expires_in":86400})"));
    const auto id = fixture.add_connection(Provider::Claude, "a", AppFixture::token(old_token, "r-1"));

    ASSERT_TRUE(fixture.call("refresh_connection", {{"connectionId", id}}));
    const auto stored = fixture.stored(id);
    EXPECT_EQ(stored.status, ConnectionStatus::Ready);
    EXPECT_EQ(stored.windows.at(0).key, "seven_day");
    EXPECT_EQ(fixture.server.count("/v1/oauth/token"), 1u);
    EXPECT_EQ(fixture.server.count("/api/oauth/usage"), 2u);
    const auto body = json::Value::parse(fixture.server.requests("/v1/oauth/token").at(0).body);
    EXPECT_EQ(body["refresh_token"], "r-1");
    // Both new tokens have to reach the file. If the old renewal token stayed there, the next
    // renewal would send "r-1" again instead of "r-2".
    auto saved = credentials::load(fixture.core->data_dir, id);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->access_token.reveal(), new_token);
    EXPECT_EQ(saved->refresh_token->reveal(), "r-2");
}

TEST(Refresh, AFailedRenewalStoresTheRenewalsText) {
    AppFixture fixture;
    fixture.server.on("GET", "/api/oauth/usage", FakeResponse{.status = 401});
    fixture.server.on("POST", "/v1/oauth/token", FakeResponse{.status = 400, .body = R"({"error":"invalid_grant"})"});
    // Both logins get the same 401 on the read; what differs is that the first one has a renewal
    // token to try and the second has not.
    const auto id = fixture.add_connection(Provider::Claude, "a", AppFixture::token(unique_token("t"), "r-1"));
    const auto without_refresh = fixture.add_connection(Provider::Claude, "b", AppFixture::token(unique_token("u")));

    ASSERT_TRUE(fixture.call("refresh_all"));
    // The text is the renewal's own failure with a sentence added after it. That sentence is what
    // leads to NeedsLogin below, as "invalid_grant" holds none of the sign-in words.
    EXPECT_EQ(fixture.stored(id).last_error,
              "Claude returned HTTP 400: invalid_grant Sign in again to renew the login.");
    EXPECT_EQ(fixture.stored(id).status, ConnectionStatus::NeedsLogin);
    // Without a renewal token nothing is renewed: the read's own text is stored.
    EXPECT_EQ(fixture.stored(without_refresh).last_error, "The Claude login expired. Sign in again.");
    EXPECT_EQ(fixture.server.count("/v1/oauth/token"), 1u);
}

// The two expiries stand at 29 and 31 minutes, on either side of the margin, so exactly one
// renewal is expected. A change of the margin beyond that range must move these numbers too.
TEST(Refresh, TokensAreRenewedBeforeTheReadWhenTheyExpireWithinTheMargin) {
    AppFixture fixture;
    fixture.server.on("GET", "/backend-api/wham/usage", ok(R"({"rate_limit":{"primary_window":{"used_percent":5}}})"));
    // The answer carries neither an account id nor a new renewal token, so whatever the connection
    // still needs has to come from the old credentials.
    fixture.server.on("POST", "/oauth/token", ok(R"({"access_token":"fresh","expires_in":3600})"));
    auto due = AppFixture::token("stale", "r");
    due.expires_at = std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now()) +
                     std::chrono::minutes(29);
    auto later = AppFixture::token("fine", "r");
    later.expires_at = std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now()) +
                       std::chrono::minutes(31);
    const auto renewed = fixture.add_connection(Provider::Codex, "a", with(due, "acct"));
    fixture.add_connection(Provider::Codex, "b", with(later, "acct-b"));

    ASSERT_TRUE(fixture.call("refresh_all"));
    EXPECT_EQ(fixture.server.count("/oauth/token"), 1u);
    auto tokens = std::vector<std::string>{};
    for (const auto& seen : fixture.server.requests("/backend-api/wham/usage")) tokens.push_back(seen.header("Authorization"));
    // No request with "Bearer stale" may appear, which shows that the renewal came before the read
    // and not after a 401. The comparison also fixes the order: the connections are read in the
    // order they were added.
    EXPECT_EQ(tokens, (std::vector<std::string>{"Bearer fresh", "Bearer fine"}));
    EXPECT_EQ(credentials::load(fixture.core->data_dir, renewed)->account_id, "acct");  // kept across renewal
}

TEST(Refresh, RefreshAllSkipsDisabledConnectionsAndPublishesOnce) {
    AppFixture fixture;
    fixture.server.on("GET", "/copilot_internal/user", ok(R"({"quota_snapshots":{"chat":{"unlimited":true}}})"));
    const auto a = fixture.add_connection(Provider::Copilot, "a", AppFixture::token("ta"));
    const auto b = fixture.add_connection(Provider::Copilot, "b", AppFixture::token("tb"));
    const auto c = fixture.add_connection(Provider::Copilot, "c", AppFixture::token("tc"));
    // The connection in the middle is disabled, so the pass has to go on to the one after it and
    // not stop there.
    ASSERT_TRUE(fixture.core->database.set_enabled(b, false));

    ASSERT_TRUE(fixture.call("refresh_all"));
    EXPECT_EQ(fixture.server.count("/copilot_internal/user"), 2u);
    // Stale is the status a row has from the start, before any refresh has touched it.
    EXPECT_EQ(fixture.stored(b).status, ConnectionStatus::Stale);  // never refreshed
    EXPECT_EQ(fixture.stored(a).status, ConnectionStatus::Ready);
    EXPECT_EQ(fixture.stored(c).status, ConnectionStatus::Ready);
    EXPECT_EQ(fixture.events(), 1u);

    // A disabled connection is still refreshed when asked for by name.
    ASSERT_TRUE(fixture.call("refresh_connection", {{"connectionId", b}}));
    EXPECT_EQ(fixture.stored(b).status, ConnectionStatus::Ready);
}

// Two requests must reach the server, so the second refresh is not merged into the first, yet they
// may not overlap there.
TEST(Refresh, TwoRefreshesOfOneConnectionRunOneAfterTheOther) {
    AppFixture fixture;
    std::atomic<int> in_flight{0}, most{0};
    fixture.server.on("GET", "/copilot_internal/user", [&](const SeenRequest&) {
        // The counter goes up on entry and down on leaving, and the highest value seen is kept.
        // Were both refreshes inside at once, the later one would see 2. The sleep holds the first
        // request open long enough for a second to meet it.
        const int now = ++in_flight;
        most = std::max(most.load(), now);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        --in_flight;
        return ok(R"({"quota_snapshots":{"chat":{"unlimited":true}}})");
    });
    const auto id = fixture.add_connection(Provider::Copilot, "a");
    // The launch policy matters: with the default one both calls could be deferred until get,
    // which would run them in turn and hide a missing lock.
    auto first = std::async(std::launch::async, [&] { return fixture.call("refresh_connection", {{"connectionId", id}}); });
    auto second = std::async(std::launch::async, [&] { return fixture.call("refresh_connection", {{"connectionId", id}}); });
    EXPECT_TRUE(first.get());
    EXPECT_TRUE(second.get());
    EXPECT_EQ(fixture.server.count("/copilot_internal/user"), 2u);
    EXPECT_EQ(most.load(), 1);
}

TEST(Refresh, TheMainThreadIsNeverHeldByASlowProvider) {
    AppFixture fixture;
    // Declared after the fixture, so it is destroyed before it. A promise dropped without a value
    // still makes its future ready, so when an assertion ends the test early the handler is freed
    // before the fixture shuts down.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    fixture.server.on("GET", "/copilot_internal/user", [released](const SeenRequest&) {
        released.wait();
        return ok(R"({"quota_snapshots":{"chat":{"unlimited":true}}})");
    });
    const auto id = fixture.add_connection(Provider::Copilot, "a");

    // A promise can be moved but not copied, so the callback shares it through a pointer, which
    // also keeps it alive until the answer comes.
    auto refreshed = std::make_shared<std::promise<Result<json::Ordered>>>();
    auto refresh_answer = refreshed->get_future();
    // dispatch returns at once for a task command; the answer comes later.
    app::dispatch(fixture.desktop(), "refresh_connection", {{"connectionId", id}},
                  [refreshed](Result<json::Ordered> result) { refreshed->set_value(std::move(result)); });
    while (fixture.server.count("/copilot_internal/user") == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));

    // The provider's request is held open at this point, so an answer here shows that other
    // commands go on being served. The row still has its initial status.
    auto state = fixture.call("get_dashboard_state");
    ASSERT_TRUE(state);
    EXPECT_EQ((*state)["connections"][0]["status"], "stale");
    // Waiting zero seconds just asks whether the answer is there. A timeout proves that the
    // refresh was still pending when the state above came back.
    EXPECT_EQ(refresh_answer.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

    // The release has to come before the get below, which would otherwise wait for a handler that
    // nobody frees.
    release.set_value();
    auto refreshed_state = refresh_answer.get();
    ASSERT_TRUE(refreshed_state);
    EXPECT_EQ((*refreshed_state)["connections"][0]["status"], "ready");
}

TEST(Refresh, AProviderThatNeverAnswersCostsTheClientsTimeLimit) {
    app::SetupOptions options = AppFixture::quiet_options();
    // The limit is cut to half a second so that the test ends soon; the server accepts the request
    // and then stays silent.
    options.provider_timeout = std::chrono::milliseconds(500);
    AppFixture fixture(options);
    fixture.server.on("GET", "/copilot_internal/user", FakeResponse{.hang = true});
    const auto id = fixture.add_connection(Provider::Copilot, "a");

    auto state = fixture.call("refresh_connection", {{"connectionId", id}});
    // The timeout is not a failure of the command. It is recorded in the row, with a text that has
    // no HTTP status since no answer came, and as Error since there are no windows.
    ASSERT_TRUE(state) << state.error();
    EXPECT_EQ(fixture.stored(id).last_error, "GitHub Copilot could not be reached.");
    EXPECT_EQ(fixture.stored(id).status, ConnectionStatus::Error);
}

// Every provider's read, and the renewal of the three that renew, is answered with an error
// quoting the request. Each text that leaves the refresh is then searched for the secrets.
TEST(ProviderAnswers, AnEchoedTokenIsHiddenFromTheStoredErrorThePageAndTelemetry) {
    struct Case {
        const char* name;
        Account account;
        Route route;        // the request whose answer repeats it
        const char* label;  // the failure text's start
    };
    // The read cases have no renewal token and so go straight to the usage request. The renewal
    // cases have two different secrets and an expiry in the past, so the token endpoint is asked
    // first and its echo is the failure that gets stored.
    const auto access = [](const char* tag) { return AppFixture::token(unique_secret(tag)); };
    const auto renewing = [](const std::string& tag) {
        return due_for_renewal(AppFixture::token(unique_secret(tag + "-access"), unique_secret(tag + "-renewal")));
    };
    // The labels have to match the step that failed: Gemini's read names itself "Gemini Code
    // Assist", its renewal just "Gemini".
    const std::vector<Case> cases{
        {"Claude read", {Provider::Claude, access("claude")}, {"GET", "/api/oauth/usage"}, "Claude returned HTTP 400: "},
        {"Codex read", {Provider::Codex, with(access("codex"), "acct-1")}, {"GET", "/backend-api/wham/usage"},
         "Codex returned HTTP 400: "},
        {"Gemini read", {Provider::GeminiCli, with(access("gemini"), std::nullopt, "proj-1")},
         {"POST", "/v1internal:retrieveUserQuota"}, "Gemini Code Assist returned HTTP 400: "},
        {"Copilot read", {Provider::Copilot, access("copilot")}, {"GET", "/copilot_internal/user"},
         "GitHub Copilot returned HTTP 400: "},
        {"Cursor read", {Provider::Cursor, with(access("cursor"), "user_1")}, {"GET", "/api/usage-summary"},
         "Cursor returned HTTP 400: "},
        {"Claude renewal", {Provider::Claude, renewing("claude")}, {"POST", "/v1/oauth/token"},
         "Claude returned HTTP 400: "},
        {"Codex renewal", {Provider::Codex, with(renewing("codex"), "acct-1")}, {"POST", "/oauth/token"},
         "Codex returned HTTP 400: "},
        {"Gemini renewal", {Provider::GeminiCli, with(renewing("gemini"), std::nullopt, "proj-1")}, {"POST", "/token"},
         "Gemini returned HTTP 400: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppFixture fixture(reporting_options());
        // The telemetry endpoint needs a route of its own, and the fixture is new for every case,
        // so requests and reports of an earlier case cannot be counted here.
        fixture.server.on("POST", "/i/v0/e/", FakeResponse{.status = 200});
        fixture.server.on(c.route.method, c.route.path, echo);
        const auto id = fixture.add_connection(c.account.provider, "a", c.account.creds);

        auto state = fixture.call("refresh_connection", {{"connectionId", id}});
        ASSERT_TRUE(state) << state.error();
        // One request shows that the echo was really reached and that a 400 is not tried again.
        ASSERT_EQ(fixture.server.count(c.route.path), 1u);
        const auto stored = fixture.stored(id);
        ASSERT_TRUE(stored.last_error);
        // The failure still says who answered what, with the secrets marked.
        EXPECT_THAT(*stored.last_error, ::testing::StartsWith(c.label));
        // Without this mark the search below could pass simply because the quote was dropped or
        // cut before the token.
        EXPECT_THAT(*stored.last_error, ::testing::HasSubstr("[redacted]"));

        std::vector<std::string> shown{*stored.last_error, state->dump()};
        for (const auto& line : fixture.recorded()) shown.push_back(line.dump());
        const auto reports = failure_reports(fixture);
        // An empty list would make the telemetry part of the search pass without having looked at
        // anything.
        ASSERT_FALSE(reports.empty());
        shown.insert(shown.end(), reports.begin(), reports.end());
        std::vector<std::string> secrets{c.account.creds.access_token.reveal()};
        if (c.account.creds.refresh_token) secrets.push_back(c.account.creds.refresh_token->reveal());
        // The first 16 characters are searched for, not the whole secret, because a quote cut
        // short may hold just the start of a token. For the tag "claude-access" that start is
        // "claude-access-An".
        for (const auto& text : shown)
            for (const auto& secret : secrets) EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr(secret.substr(0, 16))));
    }
}

// A status comes from the app's own reading of the HTTP code, not from words in the provider's
// body. A 503 page with a login link stays Stale, while a 401 with an empty body means NeedsLogin.
TEST(ProviderAnswers, OnlyOurOwnWordsChangeTheStatusOrRenewTheTokens) {
    struct Case {
        const char* name;
        Account account;
        Route route;
        FakeResponse answer;
        ConnectionStatus want;
        std::size_t renewals;  // requests to the provider's token endpoint
    };
    const auto token = [](const char* tag, std::optional<std::string> refresh = std::nullopt) {
        return AppFixture::token(unique_token(tag), std::move(refresh));
    };
    const FakeResponse unauthorized{.status = 401};
    // The second and the last case both have a renewal token. The 500 that says "expired" must
    // lead to 0 renewals and the 401 to 1, so the code and not the word starts a renewal.
    const std::vector<Case> cases{
        {"a 503 page that mentions login", {Provider::Codex, with(token("codex"), "acct-1")},
         {"GET", "/backend-api/wham/usage"},
         {.status = 503, .body = "<html><body>Down for maintenance. <a href=\"/login\">login</a></body></html>"},
         ConnectionStatus::Stale, 0},
        {"a 500 that says expired", {Provider::Claude, token("claude-500", "r-1")}, {"GET", "/api/oauth/usage"},
         {.status = 500, .body = R"({"error":"token expired upstream"})"}, ConnectionStatus::Stale, 0},
        {"Claude's 401", {Provider::Claude, token("claude-401")}, {"GET", "/api/oauth/usage"}, unauthorized,
         ConnectionStatus::NeedsLogin, 0},
        {"Codex's 401", {Provider::Codex, with(token("codex-401"), "acct-1")}, {"GET", "/backend-api/wham/usage"},
         unauthorized, ConnectionStatus::NeedsLogin, 0},
        {"Gemini's 401", {Provider::GeminiCli, with(token("gemini-401"), std::nullopt, "proj-1")},
         {"POST", "/v1internal:retrieveUserQuota"}, unauthorized, ConnectionStatus::NeedsLogin, 0},
        {"Copilot's 401", {Provider::Copilot, token("copilot-401")}, {"GET", "/copilot_internal/user"}, unauthorized,
         ConnectionStatus::NeedsLogin, 0},
        {"Cursor's 401", {Provider::Cursor, with(token("cursor-401"), "user_1")}, {"GET", "/api/usage-summary"},
         unauthorized, ConnectionStatus::NeedsLogin, 0},
        // The token endpoint is not routed: the renewal fails, and its text decides.
        {"Claude's expired token with a renewal token", {Provider::Claude, token("claude-renew", "r-1")},
         {"GET", "/api/oauth/usage"}, unauthorized, ConnectionStatus::NeedsLogin, 1},
    };
    // Copilot and Cursor have no entry because their tokens are not renewed; the check at the end
    // counts them as 0.
    const std::map<Provider, std::string> token_paths{
        {Provider::Claude, "/v1/oauth/token"}, {Provider::Codex, "/oauth/token"}, {Provider::GeminiCli, "/token"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppFixture fixture;
        fixture.server.on(c.route.method, c.route.path, c.answer);
        const auto id = fixture.add_connection(c.account.provider, "a", c.account.creds);
        // An earlier reading: a failure that is not about the login leaves the connection stale.
        ASSERT_TRUE(fixture.core->database.save_reading(
            id, model::QuotaReading{"earlier", {model::QuotaWindow{"w", "W", 10}}, std::nullopt, std::nullopt}));

        ASSERT_TRUE(fixture.call("refresh_connection", {{"connectionId", id}}));
        EXPECT_EQ(fixture.stored(id).status, c.want) << fixture.stored(id).last_error.value_or("");
        const auto renewal = token_paths.find(c.account.provider);
        EXPECT_EQ(renewal == token_paths.end() ? 0u : fixture.server.count(renewal->second), c.renewals);
    }
}

// Both logins look ready for renewal, with an expiry in the past and a renewal token, so the
// refusal comes from the provider's kind alone.
TEST(Refresh, GitHubAndCursorTokensAreNeverRenewedAndSaySo) {
    struct Case { Provider provider; const char* want; };
    for (const auto& c : std::vector<Case>{
             {Provider::Copilot, "GitHub tokens do not renew. Sign in again. Sign in again to renew the login."},
             {Provider::Cursor, "Cursor tokens do not renew. Sign in again. Sign in again to renew the login."},
         }) {
        SCOPED_TRACE(c.want);
        AppFixture fixture;
        const auto id = fixture.add_connection(c.provider, "a", due_for_renewal(AppFixture::token("t", "r")));

        ASSERT_TRUE(fixture.call("refresh_connection", {{"connectionId", id}}));
        EXPECT_EQ(fixture.stored(id).last_error, c.want);
        EXPECT_EQ(fixture.stored(id).status, ConnectionStatus::NeedsLogin);
        // The refusal is made without asking anyone, and the usage read is not tried with the old
        // token either.
        EXPECT_TRUE(fixture.server.requests().empty());
    }
}

TEST(Refresh, ARowOfAnUnknownProviderIsNeverRefreshedAndShowsAsAnError) {
    AppFixture fixture;
    // The connection starts as a Claude one so that it has a credentials file, with a login that
    // is due. If the row were still treated as Claude, a renewal would go out and be seen at the
    // server.
    const auto id = fixture.add_connection(Provider::Claude, "a",
                                           due_for_renewal(AppFixture::token(unique_secret("access"), "r-1")));
    {
        // As a newer version would have stored it.
        auto connection = fixture.core->database.connection();
        ASSERT_TRUE(connection);
        // No WHERE is needed, as the table has this one row. Auto ping is switched on so that the
        // tick below has a reason to consider it. The block then ends the direct database
        // connection before the commands run.
        ASSERT_TRUE(connection->execute("UPDATE provider_connections SET provider = 'windsurf', auto_ping_enabled = 1"));
    }

    ASSERT_TRUE(fixture.call("refresh_all"));
    ASSERT_TRUE(fixture.call("refresh_connection", {{"connectionId", id}}));
    EXPECT_FALSE(app::auto_ping_tick(fixture.desktop(), *fixture.core, support::now()));
    // The message is built only when the check fails, and then the list has a first element, so
    // front is valid.
    EXPECT_TRUE(fixture.server.requests().empty()) << fixture.server.requests().front().path;

    auto state = fixture.call("get_dashboard_state");
    ASSERT_TRUE(state);
    const auto& shown = (*state)["connections"].at(0);
    EXPECT_EQ(shown["provider"], "windsurf");
    EXPECT_EQ(shown["status"], "error");
    EXPECT_EQ(shown["lastError"], "Unknown provider.");
    EXPECT_TRUE(credentials::load(fixture.core->data_dir, id));  // untouched

    // A row the app cannot refresh can still be removed, and its credentials file goes with it.
    ASSERT_TRUE(fixture.call("remove_connection", {{"connectionId", id}}));
    EXPECT_TRUE(fixture.core->database.dashboard_state()->connections.empty());
    EXPECT_FALSE(std::filesystem::exists(*credentials::path_for(fixture.core->data_dir, id)));
}

// The order is what counts: the renewal is held at the server, the connection is removed, and then
// the renewal succeeds with new tokens that no longer belong to anything.
TEST(Refresh, ARemoveDuringASlowRenewalLeavesNoCredentialsFile) {
    AppFixture fixture;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    const std::string renewed = unique_secret("renewed");
    fixture.server.on("POST", "/v1/oauth/token", [released, renewed](const SeenRequest&) {
        released.wait();
        return ok(R"({"access_token":")" + renewed + R"(","refresh_token":"r-2","expires_in":86400})");
    });
    fixture.server.on("GET", "/api/oauth/usage", ok(R"({"seven_day":{"utilization":10}})"));
    fixture.server.on("GET", "/api/oauth/profile", ok(R"({"account":{"uuid":"u-1"}})"));
    // The login is due, so the first request of the refresh is the renewal. Otherwise it would be
    // the usage read, and the handler that waits might not be reached.
    const auto id = fixture.add_connection(Provider::Claude, "a",
                                           due_for_renewal(AppFixture::token(unique_secret("old"), "r-1")));
    const auto file = *credentials::path_for(fixture.core->data_dir, id);

    auto refreshed = std::make_shared<std::promise<Result<json::Ordered>>>();
    auto refresh_answer = refreshed->get_future();
    app::dispatch(fixture.desktop(), "refresh_connection", {{"connectionId", id}},
                  [refreshed](Result<json::Ordered> result) { refreshed->set_value(std::move(result)); });
    // The removal may start only once the renewal is at the server. The deadline turns a request
    // that fails to come into a failed assertion instead of an endless loop.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (fixture.server.count("/v1/oauth/token") == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(fixture.server.count("/v1/oauth/token"), 1u);

    // The handler is still blocked, so the removal has to finish without waiting for the refresh.
    ASSERT_TRUE(fixture.call("remove_connection", {{"connectionId", id}}));
    EXPECT_FALSE(std::filesystem::exists(file));
    release.set_value();
    // The second look at the file makes sense only after the refresh has ended, since a late save
    // of the renewed tokens would otherwise come after the check.
    ASSERT_EQ(refresh_answer.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    // The refresh still answers with success although its connection is gone.
    EXPECT_TRUE(refresh_answer.get());
    EXPECT_FALSE(std::filesystem::exists(file));
}

// One answer must not make the dashboard too large to draw: the state the page
// gets stays small and comes at once, and what is stored keeps its limits.
TEST(Refresh, AnOversizedAnswerOrFailureLeavesTheDashboardSmall) {
    std::string many = "{";
    // Every entry has the form of a real window under a name of its own, up to 38 characters long,
    // which makes an answer of about 7.5 MB. The comma after the last entry is then overwritten by
    // the closing brace.
    for (int i = 0; i < 200'000; ++i) many += "\"seven_day_m" + std::to_string(i) + "\":{\"utilization\":1},";
    many.back() = '}';
    json::Value message = json::Value::object();
    message["message"] = std::string(15'000'000, 'x');
    struct Case {
        const char* name;
        FakeResponse answer;
        std::string stored_error_start;
    };
    for (const auto& c : std::vector<Case>{
             {"200,000 windows", ok(many), "Claude returned too many quota windows."},
             {"a 15 MB message in an HTTP 400", FakeResponse{.status = 400, .body = message.dump()},
              "Claude returned HTTP 400: xxx"},
         }) {
        AppFixture fixture;
        fixture.server.on("GET", "/api/oauth/usage", c.answer);
        fixture.server.on("GET", "/api/oauth/profile", ok(R"({"account":{"uuid":"u-1","email":"ann@example.com"}})"));
        // The case's name is the tag because both cases run in one test: with equal tokens the
        // second could meet the usage cache of the first.
        const auto id = fixture.add_connection(Provider::Claude, "a", AppFixture::token(unique_token(c.name)));
        // Reading megabytes takes long on a loaded machine under the sanitizers.
        ASSERT_TRUE(fixture.call("refresh_connection", {{"connectionId", id}}, std::chrono::seconds(300))) << c.name;

        // Only a hang fails on time; the page once waited seconds for megabytes here.
        auto state = fixture.call("get_dashboard_state", json::Value::object(), std::chrono::seconds(120));
        ASSERT_TRUE(state) << c.name << ": " << state.error();
        // The answers are several times larger than this limit, so passing either of them through
        // to the page would break it.
        EXPECT_LT(state->dump().size(), 1'000'000u) << c.name;
        const auto stored = fixture.stored(id);
        // An answer with too many windows is refused as a whole; no first part of it is stored.
        EXPECT_TRUE(stored.windows.empty()) << c.name;
        ASSERT_TRUE(stored.last_error) << c.name;
        EXPECT_THAT(*stored.last_error, ::testing::StartsWith(c.stored_error_start)) << c.name;
        auto connection = fixture.core->database.connection();
        ASSERT_TRUE(connection);
        // The length is taken in the database itself, so a text shortened on its way to the page
        // cannot hide a longer one in the row. SQLite counts characters for text, the unit of the
        // limit.
        auto length = connection->prepare("SELECT length(last_error) FROM provider_connections WHERE id = ?1");
        ASSERT_TRUE(length);
        length->bind(1, id);
        // A query error and a missing row both become false here, so the column is read only when
        // there is a row.
        ASSERT_TRUE(length->step().value_or(false));
        EXPECT_LE(length->integer(0), static_cast<std::int64_t>(model::max_error_characters)) << c.name;
    }
}
