/*
 * Covers the Cursor browser sign-in from the login parameters to the stored credentials.
 * deep_login adds a random id to existing PKCE values, wait_for_login polls the server with that
 * id and the verifier, and interpret turns the final answer into an account, credentials and an
 * identity. The poll tests run against a fake server with a pacer that records its sleeps, so the
 * five-minute limit can be checked without waiting. The interpret tests need no server and build
 * their answers from text.
 */
#include "common/instant_pacer.hpp"
#include "oauth/cursor/deep_login.hpp"
#include "oauth/cursor/login_poll.hpp"
#include "support/time.hpp"

#include "codex_test_support.hpp"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using codex_test::jwt;
using provider_test::api_for;
using provider_test::ok;
using testing_support::FakeResponse;
using testing_support::FakeServer;
using testing_support::InstantPacer;
using testing_support::SeenRequest;

namespace {

// The rest is placed directly behind the token's closing quote, so a non-empty one must begin with
// a comma. The token is not escaped and may not contain quotes or backslashes.
json::Value poll_answer(const std::string& access_token, const char* rest = "") {
    return json::Value::parse(R"({"accessToken":")" + access_token + "\"" + rest + "}");
}

}  // namespace

// Two logins made from the same PKCE values must keep those values and still differ in their uuid.
TEST(CursorDeepLogin, KeepsThePkceAndAddsARandomUuid) {
    const oauth::Pkce pkce = oauth::pkce();
    const auto a = oauth::cursor::deep_login(pkce);
    const auto b = oauth::cursor::deep_login(pkce);
    EXPECT_EQ(a.verifier, pkce.verifier);
    EXPECT_EQ(a.challenge, pkce.challenge);
    EXPECT_EQ(a.state, pkce.state);
    // A uuid in text form has 32 hex digits and 4 hyphens. Index 14 follows 8 digits, a hyphen, 4
    // digits and a hyphen, and holds the version, 4 for a random uuid. The size is checked fatally
    // because of that index.
    ASSERT_EQ(a.uuid.size(), 36u);
    EXPECT_EQ(a.uuid[14], '4');
    EXPECT_NE(a.uuid, b.uuid);
}

// The id in the token's claims comes first, and the answer's userId is used only when the claims
// give none. The fallback id has to pass the character check too: "u; admin=1" would end the
// cookie value early and is refused.
TEST(CursorInterpret, TakesTheUserIdFromTheTokenElseTheAnswer) {
    struct Case {
        const char* name;
        json::Value answer;
        Result<std::string> user_id;
    };
    for (const auto& c : std::vector<Case>{
             {"provider prefix", poll_answer(jwt(R"({"sub":"auth0|user_01ABC"})")), "user_01ABC"},
             {"prefix only falls back", poll_answer(jwt(R"({"sub":"auth0|"})"), R"(,"userId":"user_02")"), "user_02"},
             {"no claims", poll_answer("opaque", R"(,"userId":"user_03")"), "user_03"},
             {"answer id that could split a cookie", poll_answer("opaque", R"(,"userId":"u; admin=1")"),
              fail("Cursor returned a token without a user id.")},
             {"nothing", poll_answer("opaque"), fail("Cursor returned a token without a user id.")},
             {"no token", json::Value::parse(R"({"userId":"u"})"), fail("Cursor returned no access token.")},
         }) {
        auto outcome = oauth::cursor::interpret(c.answer);
        SCOPED_TRACE(c.name);
        // Success or failure must match first, as the lines below read either the value or the
        // error of both results.
        ASSERT_EQ(outcome.has_value(), c.user_id.has_value());
        if (!outcome) {
            EXPECT_EQ(outcome.error(), c.user_id.error());
            continue;
        }
        // The same id has to reach three places: the account name, the stored credentials and the
        // identity.
        EXPECT_EQ(outcome->account, *c.user_id);
        EXPECT_EQ(outcome->credentials.account_id, *c.user_id);
        EXPECT_EQ(outcome->identity.provider_user_id, *c.user_id);
    }
}

// E-mail and expiry come from the token's claims, the refresh token from the answer around it. The
// exp of 1700000000.9 loses its fraction and gives 22:13:20.
TEST(CursorInterpret, ReadsTokensEmailAndExpiry) {
    const std::string token = jwt(R"({"sub":"auth0|user_9","email":"cy@example.com","exp":1700000000.9})");
    auto outcome = oauth::cursor::interpret(poll_answer(token, R"(,"refreshToken":"r-1")"));
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(outcome->credentials.access_token.reveal(), token);
    EXPECT_EQ(outcome->credentials.refresh_token->reveal(), "r-1");
    EXPECT_EQ(support::format_rfc3339(*outcome->credentials.expires_at), "2023-11-14T22:13:20+00:00");
    EXPECT_FALSE(outcome->credentials.project_id);
    EXPECT_EQ(outcome->identity, (model::RemoteIdentity{"user_9", "cy@example.com", std::nullopt}));

    struct Case { const char* exp; std::optional<std::string> want; };
    // An exp given as numeric text is accepted. One that is too large, not numeric or null leaves
    // the expiry absent, and the login still succeeds.
    for (const auto& c : std::vector<Case>{{R"("1700000000")", "2023-11-14T22:13:20+00:00"},
                                           {"1e300", std::nullopt},
                                           {R"("soon")", std::nullopt},
                                           {"null", std::nullopt}}) {
        auto read = oauth::cursor::interpret(poll_answer(jwt(std::string(R"({"sub":"u","exp":)") + c.exp + "}")));
        ASSERT_TRUE(read) << c.exp;
        const auto& at = read->credentials.expires_at;
        // The expiry is compared as text, with absence kept as std::nullopt so that it can't be
        // mistaken for a formatted date.
        EXPECT_EQ(at ? std::optional(support::format_rfc3339(*at)) : std::nullopt, c.want) << c.exp;
    }
}

class CursorPoll : public ::testing::Test {
protected:
    // Each call is one complete wait with the fixture's login and pacer, ending in an outcome or
    // an error.
    Result<oauth::LoginOutcome> poll() { return oauth::cursor::wait_for_login(api, login, pacer); }

    FakeServer server;
    oauth::ProviderApi api = api_for(server.base_url());
    InstantPacer pacer;
    // Fixed values instead of random ones let the test below compare the whole query string.
    oauth::cursor::DeepLogin login{"verifier-1", "challenge-1", "state-1", "5f0c6c2e-6c43-4f53-9d0b-3c8f8d1b2a11"};
};

// Both a 404 and a 200 without a token mean that the user hasn't finished yet. The polls see 404,
// 404, pending and then the token.
TEST_F(CursorPoll, PollsEveryTwoSecondsUntilTheLoginIsDone) {
    int polls = 0;
    const std::string token = jwt(R"({"sub":"auth0|user_5"})");
    // The handler captures polls and token by reference, so both have to outlive every request
    // made by poll().
    server.on("GET", "/auth/poll", [&](const SeenRequest&) {
        ++polls;
        if (polls < 3) return FakeResponse{.status = 404};
        if (polls == 3) return ok(R"({"status":"pending"})");
        return ok(R"({"accessToken":")" + token + R"(","refreshToken":"r"})");
    });
    auto outcome = poll();
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(outcome->account, "user_5");
    // Four polls go with four sleeps, so the wait also comes before the first poll and none
    // follows the final answer.
    EXPECT_EQ(pacer.sleeps(), std::vector<InstantPacer::duration>(4, 2s));
    const auto seen = server.requests("/auth/poll");
    EXPECT_EQ(seen[0].query, "uuid=5f0c6c2e-6c43-4f53-9d0b-3c8f8d1b2a11&verifier=verifier-1");
    EXPECT_EQ(seen[0].headers, (provider_test::Headers{{"Host", seen[0].header("Host")},
                                                       {"Accept", "application/json"},
                                                       {"User-Agent", "pelso-quota/0.2"},
                                                       {"Origin", "vscode-file://vscode-app"}}));
}

// With nothing but 404 the wait runs out: 300 seconds at one poll per 2 seconds make exactly 150
// requests.
TEST_F(CursorPoll, EndsAfter300SecondsOrOnAFailure) {
    server.on("GET", "/auth/poll", FakeResponse{.status = 404});
    EXPECT_EQ(poll().error(), "The Cursor sign-in timed out. Start again.");
    EXPECT_EQ(server.count("/auth/poll"), 150u);

    struct Case { FakeResponse response; std::string want; };
    // Unlike a 404, these answers end the wait with their own message instead of the timeout text.
    // A 401 gets no sign-in hint here, and without a body the message stops after the code.
    for (const auto& c : std::vector<Case>{
             {{.status = 500, .body = R"({"error":"internal"})"}, "Cursor returned HTTP 500: internal"},
             {{.status = 401}, "Cursor returned HTTP 401."},
             {ok("<html>"), "Cursor returned an invalid sign-in response."},
             {ok(R"({"accessToken":"opaque"})"), "Cursor returned a token without a user id."},
         }) {
        server.on("GET", "/auth/poll", c.response);
        EXPECT_EQ(poll().error(), c.want);
    }
    // A connection that can't be made is reported as such and not retried until the timeout.
    EXPECT_EQ(oauth::cursor::wait_for_login(provider_test::closed_api(), login, pacer).error(),
              "Cursor could not be reached.");
}
