// Copilot (GitHub device code) and Cursor (polled browser login): no callback,
// the sign-in polls the provider until the user has approved it.
#include "sign_in_support.hpp"

#include "oauth/codex_test_support.hpp"

using namespace sign_in_test;
using testing_support::FakeResponse;
using testing_support::SeenRequest;

namespace {

// Both sign-ins in the first test must yield this id, so it has to come out the same for the same
// GitHub account each time. A change in how connection ids are made breaks the literal comparison
// here.
const std::string copilot_id = "2e59fba5-b5c3-5313-a906-a70077989b21";

// The interval of 5 seconds is not waited out: options() installs a pacer that does not sleep, so
// repeated polls cost the tests next to nothing.
const std::string device_answer =
    R"({"device_code":"dc-secret","user_code":"WDJB-MJHT","verification_uri":"https://github.com/login/device","interval":5,"expires_in":900})";

// Answers polls with "not yet" `pending` times, then with `last`.
testing_support::FakeServer::Handler pending_then(int pending, FakeResponse last) {
    // The count lives behind a shared pointer so that copies of the handler advance the same
    // number, and so that the lambda, whose captures are const, can still change it.
    auto polls = std::make_shared<int>(0);
    return [polls, pending, last](const SeenRequest&) {
        // The count goes up before it is compared. With pending = 2, polls 1 and 2 get the 404 and
        // poll 3 and later ones get `last`. The same "not yet" answer serves the Copilot and the
        // Cursor test.
        return ++*polls <= pending ? FakeResponse{.status = 404, .body = R"({"error":"authorization_pending"})"} : last;
    };
}

}  // namespace

// Walks one account through start_login, two unanswered polls, the approval and the first usage
// refresh, then signs in to the same account again. The second half depends on the connection
// stored by the first.
TEST(CopilotSignIn, FromTheDeviceCodeToThePublishedState) {
    Fixture fixture;
    auto& server = fixture.server;
    server.on("POST", "/login/device/code", ok(device_answer));
    server.on("POST", "/login/oauth/access_token",
              pending_then(2, ok(R"({"access_token":"gho_first","token_type":"bearer","scope":"read:user"})")));
    server.on("GET", "/user", ok(R"({"login":"octo","id":583231,"email":"octo@example.com"})"));
    // With 40 of 50 chat requests remaining, 10 are used, and 10 / 50 gives the 20.0 percent
    // expected in the first window below.
    server.on("GET", "/copilot_internal/user", ok(R"({"quota_snapshots":{"chat":{"entitlement":50,"remaining":40}}})"));

    auto started = fixture.start("copilot");
    ASSERT_TRUE(started) << started.error();
    // The session id differs from run to run, so it is copied from the answer itself. Comparing
    // the dumped text of the whole object also catches an extra or missing field.
    EXPECT_EQ(started->dump(), json::Ordered({{"sessionId", (*started)["sessionId"]},
                                              {"provider", "copilot"},
                                              {"url", "https://github.com/login/device"},
                                              {"userCode", "WDJB-MJHT"},
                                              {"acceptsManualCode", false}})
                                   .dump());
    EXPECT_EQ(fixture.opened(), std::vector<std::string>{"https://github.com/login/device"});
    EXPECT_EQ(server.requests("/login/device/code")[0].body, "client_id=Iv1.b507a08c87ecfe98&scope=read%3Auser");

    // The code is null because this provider takes no pasted code, as acceptsManualCode said
    // above. The approval reaches the sign-in through the polls alone.
    auto finished = fixture.call("finish_login", {{"sessionId", (*started)["sessionId"]}, {"code", nullptr}});
    ASSERT_TRUE(finished) << finished.error();
    // The command's answer and the payload of the last quota:updated event have to agree, or the
    // page would show a different state depending on which one it read.
    EXPECT_EQ(*finished, fixture.published());
    const auto& connection = (*finished)["connections"][0];
    EXPECT_EQ(connection["id"], copilot_id);
    EXPECT_EQ(connection["label"], "Copilot \u00B7 octo@example.com");
    EXPECT_EQ(connection["sourceLocator"], "oauth/copilot/octo");
    // The account is known by its login, not by the numeric id 583231 that the same answer
    // carries. The source locator above is built on the login too.
    EXPECT_EQ(connection["identity"]["providerUserId"], "octo");
    EXPECT_EQ(connection["status"], "ready");
    EXPECT_EQ(connection["windows"][0]["usedPercent"], 20.0);

    const auto polls = server.requests("/login/oauth/access_token");
    // Two pending answers and the approval make three polls. A fourth would mean that polling went
    // on after the token had arrived.
    ASSERT_EQ(polls.size(), 3u);
    // query_pairs decodes the form body, so the grant type is compared with plain colons however
    // they were escaped on the wire. The pairs keep their order, which is therefore part of the
    // check.
    EXPECT_EQ(query_pairs(polls[0].body), (Pairs{{"client_id", "Iv1.b507a08c87ecfe98"},
                                                 {"device_code", "dc-secret"},
                                                 {"grant_type", "urn:ietf:params:oauth:grant-type:device_code"}}));
    const auto credentials = stored_credentials(fixture, copilot_id);
    EXPECT_EQ(credentials.access_token.reveal(), "gho_first");
    // The token answer held neither a refresh token nor a lifetime, and both must stay unset in
    // the store instead of getting made-up values.
    EXPECT_FALSE(credentials.refresh_token);
    EXPECT_FALSE(credentials.expires_at);
    // The sign-in reads the quota once, with the token it has just received. The scheme in the
    // header is "token", not "Bearer".
    EXPECT_EQ(server.requests("/copilot_internal/user").size(), 1u);
    EXPECT_EQ(server.requests("/copilot_internal/user")[0].header("Authorization"), "token gho_first");

    // Signing in again to the same account updates that connection.
    ASSERT_TRUE(fixture.call("set_connection_enabled", {{"connectionId", copilot_id}, {"enabled", false}}));
    // From here on each poll is approved at once with another token, which lets the last check
    // tell the renewed credentials from the old ones.
    server.on("POST", "/login/oauth/access_token", ok(R"({"access_token":"gho_second"})"));
    auto again = fixture.start("copilot");
    auto renewed = fixture.call("finish_login", {{"sessionId", (*again)["sessionId"]}, {"code", nullptr}});
    ASSERT_TRUE(renewed) << renewed.error();
    ASSERT_EQ((*renewed)["connections"].size(), 1u);
    EXPECT_EQ((*renewed)["connections"][0]["id"], copilot_id);
    // The connection was switched off just before, so this shows that signing in again also
    // switches it back on.
    EXPECT_EQ((*renewed)["connections"][0]["enabled"], true);
    EXPECT_EQ(stored_credentials(fixture, copilot_id).access_token.reveal(), "gho_second");
}

TEST(CopilotSignIn, ReportsTheConnectionToTelemetry) {
    // The sign-in Fixture builds its own options and takes only a browser wait, so this test
    // passes its changed options to the underlying AppFixture. It then has to call start_login by
    // name.
    app::SetupOptions with_telemetry = options();
    with_telemetry.telemetry_key = "phc_test";
    app_test::AppFixture fixture(with_telemetry);
    auto& server = fixture.server;
    server.on("POST", "/i/v0/e/", FakeResponse{.status = 200});
    server.on("POST", "/login/device/code", ok(device_answer));
    server.on("POST", "/login/oauth/access_token", ok(R"({"access_token":"gho_t"})"));
    server.on("GET", "/user", ok(R"({"login":"octo"})"));
    auto started = fixture.call("start_login", {{"provider", "copilot"}});
    ASSERT_TRUE(fixture.call("finish_login", {{"sessionId", (*started)["sessionId"]}, {"code", nullptr}}));

    // The event may reach the server after finish_login has returned, so the test looks for it
    // every 20 ms and gives up after 20 s.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    std::optional<json::Value> event;
    while (!event && std::chrono::steady_clock::now() < deadline) {
        // All requests are searched by event name, since other events may be sent to the same path
        // before or after this one.
        for (const auto& seen : server.requests("/i/v0/e/"))
            if (auto body = json::Value::parse(seen.body); body["event"] == "provider_connected") event = body;
        if (!event) std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(event);
    EXPECT_EQ((*event)["properties"]["provider"], "copilot");
    // The access token must not appear anywhere in the event, whatever property it might have
    // slipped into.
    EXPECT_EQ(event->dump().find("gho_t"), std::string::npos);
}

TEST(CopilotSignIn, GitHubsRefusalsEndTheSignInWithoutStoringAnything) {
    Fixture fixture;
    auto& server = fixture.server;
    server.on("POST", "/login/device/code", ok(device_answer));
    server.on("GET", "/user", ok(R"({"login":"octo"})"));
    struct Case { FakeResponse poll; std::string want; };
    // GitHub reports these errors in the body of a successful response, so the status alone says
    // nothing. The first two end the sign-in with their own message; the last two repeat on every
    // poll until the sign-in gives up as timed out.
    for (const auto& c : std::vector<Case>{
             {ok(R"({"error":"expired_token"})"), "The GitHub code expired. Start again."},
             {ok(R"({"error":"access_denied"})"), "GitHub access was denied."},
             {ok(R"({"error":"authorization_pending"})"), "The GitHub sign-in timed out. Start again."},
             {ok(R"({"error":"slow_down"})"), "The GitHub sign-in timed out. Start again."},
         }) {
        server.on("POST", "/login/oauth/access_token", c.poll);
        auto started = fixture.start("copilot");
        EXPECT_EQ(fixture.call("finish_login", {{"sessionId", (*started)["sessionId"]}, {"code", nullptr}}),
                  Result<json::Ordered>(fail(c.want)));
    }
    // The /user handler is there to answer a mistaken lookup. A count of zero shows that no
    // refused sign-in went on to ask for the account.
    EXPECT_EQ(server.count("/user"), 0u);
    EXPECT_TRUE(fixture.core->database.dashboard_state()->connections.empty());

    server.on("POST", "/login/device/code", FakeResponse{.status = 404, .body = R"({"error":"Not Found"})"});
    EXPECT_EQ(fixture.start("copilot"), Result<json::Ordered>(fail("GitHub returned HTTP 404: Not Found")));
    // Four cases opened four pages. The start that failed with 404 had no address to show and must
    // not add a fifth.
    EXPECT_EQ(fixture.opened().size(), 4u);
}

TEST(CursorSignIn, FromTheLoginPageToThePublishedState) {
    Fixture fixture;
    auto& server = fixture.server;
    // The part of `sub` after the bar becomes the account id user_01ABC, and `exp` is 2100-01-01
    // in UTC, the expiry expected in the stored credentials.
    const std::string token = codex_test::jwt(R"({"sub":"auth0|user_01ABC","email":"cy@example.com","exp":4102444800})");
    server.on("GET", "/auth/poll", pending_then(1, ok(R"({"accessToken":")" + token + R"(","refreshToken":"cursor-refresh"})")));
    server.on("GET", "/api/usage-summary", ok(R"({"individualUsage":{"plan":{"autoPercentUsed":40}},"membershipType":"pro"})"));
    server.on("GET", "/api/auth/me", ok(R"({"email":"cy@example.com"})"));

    auto started = fixture.start("cursor");
    ASSERT_TRUE(started) << started.error();
    EXPECT_FALSE(started->contains("userCode"));
    const std::string url = (*started)["url"];
    EXPECT_EQ(fixture.opened(), std::vector<std::string>{url});
    const Pairs pairs = address_pairs(url, server.base_url() + "/loginDeepControl");
    const std::string challenge = value_of(pairs, "challenge");
    const std::string uuid = value_of(pairs, "uuid");
    // The challenge and the uuid change with every sign-in, so their own values are put back into
    // the expected list. What is checked is that both are present, in this order, with mode=login
    // and nothing else.
    EXPECT_EQ(pairs, (Pairs{{"challenge", challenge}, {"uuid", uuid}, {"mode", "login"}}));
    // A uuid in text form has 32 hex digits and 4 hyphens.
    EXPECT_EQ(uuid.size(), 36u);

    auto finished = fixture.call("finish_login", {{"sessionId", (*started)["sessionId"]}, {"code", nullptr}});
    ASSERT_TRUE(finished) << finished.error();
    EXPECT_EQ(*finished, fixture.published());
    const std::string id = "e401cb7f-48da-5eae-860d-cc5c5ffdea1a";
    const auto& connection = (*finished)["connections"][0];
    EXPECT_EQ(connection["id"], id);
    EXPECT_EQ(connection["label"], "Cursor \u00B7 cy@example.com");
    EXPECT_EQ(connection["sourceLocator"], "oauth/cursor/user_01ABC");
    EXPECT_EQ(connection["status"], "ready");
    EXPECT_EQ(connection["windows"][0]["usedPercent"], 40.0);

    const auto polls = server.requests("/auth/poll");
    ASSERT_EQ(polls.size(), 2u);
    const Pairs poll = query_pairs(polls[0].query);
    EXPECT_EQ(poll, (Pairs{{"uuid", uuid}, {"verifier", value_of(poll, "verifier")}}));
    // The login page's address carries only the challenge, while the poll carries the verifier.
    // Hashing the verifier must give the challenge, which ties the poll to the page that was
    // opened.
    EXPECT_EQ(challenge_of(value_of(poll, "verifier")), challenge);

    const auto credentials = stored_credentials(fixture, id);
    EXPECT_EQ(credentials.access_token.reveal(), token);
    EXPECT_EQ(credentials.refresh_token, support::SecretText("cursor-refresh"));
    EXPECT_EQ(credentials.account_id, "user_01ABC");
    EXPECT_EQ(support::format_rfc3339(*credentials.expires_at), "2100-01-01T00:00:00+00:00");
    EXPECT_EQ(server.count("/api/usage-summary"), 1u);
}

TEST(CursorSignIn, AFailedFirstRefreshStillConnects) {
    Fixture fixture;
    auto& server = fixture.server;
    // This token is no JWT, so the account comes from userId. With no email known either, the
    // label falls back to "Account".
    server.on("GET", "/auth/poll", ok(R"({"accessToken":"opaque","userId":"user_7"})"));
    server.on("GET", "/api/usage-summary", FakeResponse{.status = 500, .body = "down"});
    auto started = fixture.start("cursor");
    auto finished = fixture.call("finish_login", {{"sessionId", (*started)["sessionId"]}, {"code", nullptr}});
    ASSERT_TRUE(finished) << finished.error();
    const auto& connection = (*finished)["connections"][0];
    EXPECT_EQ(connection["label"], "Cursor \u00B7 Account");
    // The usage request's failure is recorded on the connection, while finish_login itself
    // succeeds and the account stays connected.
    EXPECT_EQ(connection["status"], "error");
    EXPECT_EQ(connection["lastError"], "Cursor returned HTTP 500: down");
}

// The one address a view may open again for its page: the running sign-in's, exactly, until it ends.
TEST(SignInPage, FollowsTheRunningSignIn) {
    Fixture fixture;
    auto& server = fixture.server;
    server.on("POST", "/login/device/code", ok(device_answer));
    server.on("POST", "/login/oauth/access_token", ok(R"({"error":"access_denied"})"));
    // The reference is taken once and asked again after each step, so the answers below follow the
    // sign-ins as they start and end.
    const auto& page = fixture.desktop().sign_in_page();

    auto cursor = fixture.start("cursor");
    ASSERT_TRUE(cursor) << cursor.error();
    const std::string cursor_url = (*cursor)["url"];
    EXPECT_TRUE(page.is(cursor_url));
    // Only the exact address counts: one with a parameter added, one cut short by a character and
    // the empty string are all turned down.
    for (const std::string& other : {cursor_url + "&mode=signup", cursor_url.substr(0, cursor_url.size() - 1),
                                     std::string()})
        EXPECT_FALSE(page.is(other)) << other;

    // A new sign-in ends the other: only its page is left.
    auto copilot = fixture.start("copilot");
    ASSERT_TRUE(copilot) << copilot.error();
    EXPECT_FALSE(page.is(cursor_url));
    EXPECT_TRUE(page.is("https://github.com/login/device"));
    // The ended one's late finish leaves the running one's page.
    EXPECT_FALSE(fixture.call("finish_login", {{"sessionId", (*cursor)["sessionId"]}, {"code", nullptr}}));
    EXPECT_TRUE(page.is("https://github.com/login/device"));

    ASSERT_TRUE(fixture.call("cancel_login", {{"sessionId", (*copilot)["sessionId"]}}));
    EXPECT_FALSE(page.is("https://github.com/login/device"));

    // A sign-in that the provider refuses must clear the page just as a cancelled one does.
    auto refused = fixture.start("copilot");
    ASSERT_TRUE(refused) << refused.error();
    EXPECT_TRUE(page.is("https://github.com/login/device"));
    EXPECT_EQ(fixture.call("finish_login", {{"sessionId", (*refused)["sessionId"]}, {"code", nullptr}}),
              Result<json::Ordered>(fail("GitHub access was denied.")));
    EXPECT_FALSE(page.is("https://github.com/login/device"));
}
