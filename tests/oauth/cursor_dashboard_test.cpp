/*
 * Checks the way from stored Cursor credentials to a quota reading: a user id is found, joined
 * with the token into a session cookie, and sent to a local fake server. The first two tests call
 * the id and cookie functions alone; the fixture tests then cover one dashboard request and the
 * whole read_usage sequence. That sequence asks for the usage summary first and the account
 * second. A failing cookie or summary ends it, while a failing account request only leaves the
 * identity less complete.
 */
#include "oauth/cursor/cookie.hpp"
#include "oauth/cursor/dashboard.hpp"
#include "oauth/cursor/user_id.hpp"

#include "provider_test_support.hpp"
#include "support/base64url.hpp"

#include <gtest/gtest.h>

#include <span>

namespace {

using provider_test::api_for;
using provider_test::Headers;
using testing_support::FakeResponse;
using testing_support::FakeServer;

// The encoder takes bytes, hence the cast. The span only points into the caller's text, which
// lives until the call returns.
std::string b64(std::string_view text) {
    return support::base64url_encode(std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
}

// An unsigned token whose payload is `claims_json`.
std::string jwt(std::string_view claims_json) { return b64(R"({"alg":"none"})") + "." + b64(claims_json) + ".sig"; }

// Passing std::nullopt as account id forces the cookie code to look for the user id in the token's
// claims.
credentials::Credentials stored(std::string access_token, std::optional<std::string> account_id) {
    credentials::Credentials out;
    out.access_token = support::SecretText(std::move(access_token));
    out.account_id = std::move(account_id);
    return out;
}

constexpr const char* summary_path = "/api/usage-summary";
constexpr const char* account_path = "/api/auth/me";
// This makes one plan window but has no membershipType, so any identity seen in a test that uses
// it must come from the account answer.
constexpr const char* usable_summary = R"({"individualUsage":{"plan":{"totalPercentUsed":5}}})";

}  // namespace

// The id is whatever follows the last bar, or the whole text without one: "a|b|c.d-e" gives
// "c.d-e". Trimming happens before the check for allowed characters, so outer blanks are accepted,
// while an inner blank, a semicolon or a non-ASCII letter rejects the id.
TEST(CursorUserIdFromClaims, TakesTheTrimmedPartAfterTheLastBar) {
    struct Case { const char* claims; std::optional<std::string> want; };
    // The rows with a numeric sub, no sub and an array as root make sure that odd claims give no
    // id rather than an error.
    for (const auto& c : std::vector<Case>{
             {R"({"sub":"auth0|user_01ABC"})", "user_01ABC"},
             {R"({"sub":"user_01ABC"})", "user_01ABC"},
             {R"({"sub":"a|b|c.d-e"})", "c.d-e"},
             {R"({"sub":"google-oauth2| user_1 "})", "user_1"},
             {"{\"sub\":\"auth0|\\u00a0user_2\\u3000\"}", "user_2"},  // Unicode blanks are trimmed too
             {R"({"sub":"auth0|"})", std::nullopt},
             {R"({"sub":"auth0| "})", std::nullopt},
             {R"({"sub":"auth0|user 1"})", std::nullopt},
             {R"({"sub":"auth0|user;1"})", std::nullopt},
             {R"({"sub":"auth0|üser"})", std::nullopt},
             {R"({"sub":12})", std::nullopt},
             {R"({"user":"u"})", std::nullopt},
             {R"(["sub"])", std::nullopt},
         }) {
        EXPECT_EQ(oauth::cursor::user_id_from_claims(json::Value::parse(c.claims)), c.want) << c.claims;
    }
}

// The cookie value is the user id, the separator "::" in its percent-encoded form %3A%3A, and the
// unchanged token. A stored account id takes precedence; the claims are consulted only without
// one.
TEST(CursorCookieHeader, JoinsTheUserIdAndTheToken) {
    const std::string with_sub = jwt(R"({"sub":"auth0|user_01ABC","exp":1})");
    struct Case { const char* name; credentials::Credentials credentials; Result<std::string> want; };
    // A success row holds the cookie text, a failing row the error. In the last row exp occurs
    // twice, and the sub between the two must still be found, so a repeated member may not make
    // the claims unreadable.
    const std::vector<Case> cases{
        {"the stored account id", stored("tok", "user_stored"), "WorkosCursorSessionToken=user_stored%3A%3Atok"},
        {"the stored account id wins over the claims", stored(with_sub, "user_stored"),
         "WorkosCursorSessionToken=user_stored%3A%3A" + with_sub},
        {"the user id from the claims", stored(with_sub, std::nullopt),
         "WorkosCursorSessionToken=user_01ABC%3A%3A" + with_sub},
        {"no account id and a token without claims", stored("opaque", std::nullopt),
         fail("The Cursor login is incomplete. Sign in again.")},
        {"claims without a usable user id", stored(jwt(R"({"sub":"auth0|"})"), std::nullopt),
         fail("The Cursor login is incomplete. Sign in again.")},
        {"claims with a member given twice", stored(jwt(R"({"exp":1,"sub":"auth0|user_02","exp":2})"), std::nullopt),
         "WorkosCursorSessionToken=user_02%3A%3A" + jwt(R"({"exp":1,"sub":"auth0|user_02","exp":2})")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto cookie = oauth::cursor::cookie_header(c.credentials);
        // Both sides have to agree on success before either is dereferenced; otherwise *c.want or
        // cookie.error() would be read from a Result in the other state.
        ASSERT_EQ(cookie.has_value(), c.want.has_value());
        if (cookie) {
            // The cookie carries the access token and is returned wrapped, so its text has to be
            // asked for explicitly.
            EXPECT_EQ(cookie->reveal(), *c.want);
        } else {
            EXPECT_EQ(cookie.error(), c.want.error());
        }
    }
}

class CursorDashboard : public ::testing::Test {
protected:
    // The server must be declared before api: members are initialised in declaration order, and
    // api needs the server's base URL.
    FakeServer server;
    oauth::ProviderApi api = api_for(server.base_url());
};

// The path and cookie given to dashboard_json must arrive as they are, with the cookie's percent
// signs not encoded a second time.
TEST_F(CursorDashboard, GetsThePathWithTheSessionCookie) {
    server.on("GET", summary_path, FakeResponse{.status = 200, .body = R"({"a":1})"});
    auto answer = oauth::cursor::dashboard_json(api, summary_path, "WorkosCursorSessionToken=u%3A%3At", "bad");
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, json::Value({{"a", 1}}));
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].target, summary_path);
    // The full header list is compared, so an added header fails the test too. Host depends on
    // where the fake server listens and is therefore copied from the request itself.
    EXPECT_EQ(seen[0].headers, (Headers{{"Host", seen[0].header("Host")},
                                        {"Accept", "application/json"},
                                        {"User-Agent", "pelso-quota/0.2"},
                                        {"Cookie", "WorkosCursorSessionToken=u%3A%3At"}}));
}

// A 401 or 403 gives the sign-in message whatever its body says, while other error codes quote the
// body: plain text as it is, or the message inside a JSON error. A body cut short under status 200
// counts as invalid data, not as a lost connection.
TEST_F(CursorDashboard, NamesEachFailure) {
    struct Case { const char* name; FakeResponse response; const char* want; };
    const std::vector<Case> cases{
        {"dropped connection", {.drop = true}, "Cursor could not be reached."},
        {"401", {.status = 401, .body = ""}, "The Cursor login expired. Sign in again."},
        {"403", {.status = 403, .body = R"({"error":"forbidden"})"}, "The Cursor login expired. Sign in again."},
        {"404", {.status = 404, .body = "Not Found"}, "Cursor returned HTTP 404: Not Found"},
        {"500 with a JSON error", {.status = 500, .body = R"({"error":{"message":"Internal"}})"},
         "Cursor returned HTTP 500: Internal"},
        {"not JSON", {.status = 200, .body = "<html>"}, "Cursor returned invalid quota data."},
        {"cut short", {.status = 200, .body = usable_summary, .truncate = true}, "Cursor returned invalid quota data."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each pass registers the same path again and relies on the new answer taking the place of
        // the previous one.
        server.on("GET", summary_path, c.response);
        // The last argument is the text returned when the body can't be read as JSON, so the
        // caller chooses that message.
        EXPECT_EQ(oauth::cursor::dashboard_json(api, summary_path, "c", "Cursor returned invalid quota data."),
                  Result<json::Value>(fail(c.want)));
    }
    // Nothing answers at this api, and the caller's text "x" must not appear, because it is meant
    // for unreadable bodies only.
    EXPECT_EQ(oauth::cursor::dashboard_json(provider_test::closed_api(), summary_path, "c", "x"),
              Result<json::Value>(fail("Cursor could not be reached.")));
}

// Error texts quote the server's body, and the server may echo the cookie. The token must be
// hidden in each of three forms: inside the encoded cookie, after a decoded "::", and as only its
// first 20 characters.
TEST_F(CursorDashboard, AnAnswerQuotingTheCookieOrItsTokenShowsNeither) {
    const std::string token = "eyJhbGciOiJub25lIn0.session-token-0123456789";
    const std::string cookie = "WorkosCursorSessionToken=user_1%3A%3A" + token;
    for (const std::string& quoted : {cookie, "user_1::" + token, token.substr(0, 20)}) {
        SCOPED_TRACE(quoted);
        server.on("GET", summary_path, FakeResponse{.status = 400, .body = "Bad cookie " + quoted});
        const auto answer = oauth::cursor::dashboard_json(api, summary_path, cookie, "bad");
        ASSERT_FALSE(answer);
        // Searching for the first 16 characters also catches the shortest quote of 20. The check
        // for the marker below proves that the body was quoted and replaced, not merely dropped.
        EXPECT_EQ(answer.error().text.find(token.substr(0, 16)), std::string::npos) << answer.error();
        EXPECT_NE(answer.error().text.find("[redacted]"), std::string::npos) << answer.error();
    }
}

// The two answers are merged: the user id comes from the stored account, the e-mail from the
// account answer and the plan from the summary. The "sub" in the account answer differs on purpose
// and must not replace the stored id.
TEST_F(CursorDashboard, ReadUsageAsksTheSummaryThenTheAccount) {
    server.on("GET", summary_path,
              FakeResponse{.status = 200, .body = R"({"membershipType":"pro","individualUsage":{"plan":{"totalPercentUsed":5}}})"});
    server.on("GET", account_path, FakeResponse{.status = 200, .body = R"({"email":"a@b.c","sub":"other"})"});
    auto reading = oauth::cursor::read_usage(api, stored("tok", "user_1"));
    ASSERT_TRUE(reading) << reading.error();
    EXPECT_EQ(reading->identity, (model::RemoteIdentity{"user_1", "a@b.c", "Pro"}));
    ASSERT_EQ(reading->windows.size(), 1u);

    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].path, summary_path);
    EXPECT_EQ(seen[1].path, account_path);
    // Both requests have to carry the same cookie, built from the stored account id and token.
    for (const auto& request : seen)
        EXPECT_EQ(request.header("Cookie"), "WorkosCursorSessionToken=user_1%3A%3Atok") << request.path;
}

// The summary alone decides whether the reading succeeds; the account can add an e-mail and, with
// it, the stored account id. Without a usable e-mail the id is left out as well, so the identity
// holds the plan alone or is absent altogether.
TEST_F(CursorDashboard, TheAccountOnlyCompletesTheIdentity) {
    // The claims do contain a user id, which serves the cookie when no account id is stored. The
    // second row shows that this id is not copied into the identity.
    const std::string with_sub = jwt(R"({"sub":"auth0|user_claims"})");
    struct Case {
        const char* name;
        const char* summary;
        FakeResponse account;
        std::optional<std::string> account_id;
        std::optional<model::RemoteIdentity> want;
    };
    const char* with_plan = R"({"membershipType":"pro","individualUsage":{"plan":{"totalPercentUsed":5}}})";
    // Every row must end in a successful reading, even with an HTTP error, a non-JSON body or a
    // dropped connection on the account request.
    const std::vector<Case> cases{
        {"an e-mail creates the identity", usable_summary, {.status = 200, .body = R"({"email":"a@b.c"})"}, "user_1",
         model::RemoteIdentity{"user_1", "a@b.c", std::nullopt}},
        {"without a stored account id the user id stays absent", usable_summary,
         {.status = 200, .body = R"({"email":"a@b.c"})"}, std::nullopt,
         model::RemoteIdentity{std::nullopt, "a@b.c", std::nullopt}},
        {"a failed account request is dropped", with_plan, {.status = 500, .body = ""}, "user_1",
         model::RemoteIdentity{std::nullopt, std::nullopt, "Pro"}},
        {"an expired login there too", usable_summary, {.status = 401, .body = ""}, "user_1", std::nullopt},
        {"an e-mail that is no text", with_plan, {.status = 200, .body = R"({"email":5})"}, "user_1",
         model::RemoteIdentity{std::nullopt, std::nullopt, "Pro"}},
        {"an answer that is not JSON", usable_summary, {.status = 200, .body = "<html>"}, "user_1", std::nullopt},
        {"a dropped connection", usable_summary, {.drop = true}, "user_1", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.on("GET", summary_path, FakeResponse{.status = 200, .body = c.summary});
        server.on("GET", account_path, c.account);
        auto reading = oauth::cursor::read_usage(api, stored(with_sub, c.account_id));
        ASSERT_TRUE(reading) << reading.error();
        EXPECT_EQ(reading->identity, c.want);
        EXPECT_EQ(reading->source, "Cursor dashboard API");
    }
}

// Credentials without a user id fail before anything is sent, which the request count of 0
// confirms.
TEST_F(CursorDashboard, ReadUsageStopsAtTheCookieOrTheSummary) {
    EXPECT_EQ(oauth::cursor::read_usage(api, stored("opaque", std::nullopt)),
              Result<model::QuotaReading>(fail("The Cursor login is incomplete. Sign in again.")));
    EXPECT_EQ(server.requests().size(), 0u);

    // The account would answer properly here, so an error in the loop can only stem from the
    // summary. The third summary is valid JSON but makes no window, and that too has to stop the
    // sequence.
    server.on("GET", account_path, FakeResponse{.status = 200, .body = R"({"email":"a@b.c"})"});
    struct Case { FakeResponse summary; const char* want; };
    for (const auto& c : std::vector<Case>{
             {{.status = 403, .body = ""}, "The Cursor login expired. Sign in again."},
             {{.status = 200, .body = "nope"}, "Cursor returned invalid quota data."},
             {{.status = 200, .body = R"({"membershipType":"pro"})"}, "Cursor returned no active quota windows."},
         }) {
        server.on("GET", summary_path, c.summary);
        EXPECT_EQ(oauth::cursor::read_usage(api, stored("tok", "user_1")), Result<model::QuotaReading>(fail(c.want)));
    }
    // The count covers all three passes: not one failed summary was followed by an account
    // request.
    EXPECT_EQ(server.count(account_path), 0u);
}
