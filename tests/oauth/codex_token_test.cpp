/*
 * Covers the path from a token answer to stored credentials: naming the plan, interpreting the
 * answer with the claims inside its tokens, and renewing a login over HTTP. The interpret tests
 * work on JSON values built here and need no server. The renewal tests use a fake server to check
 * the form body sent and how the answer is merged with the credentials already held. Tokens are
 * unsigned, with a dummy signature part, so these tests rely on claims being read without a
 * signature check.
 */
#include "oauth/codex/plan_label.hpp"
#include "oauth/codex/token.hpp"

#include "build_settings.hpp"
#include "codex_test_support.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using codex_test::api_for;
using codex_test::Headers;
using codex_test::jwt;
using testing_support::FakeResponse;
using testing_support::FakeServer;

// The name of the claim that holds the account id and plan. It is built from the configured host,
// so the test tokens follow the build settings.
const std::string auth_claim = std::string(build_settings::host_openai_api) + "/auth";

// Wall clock in milliseconds, the same clock and unit as the account key it is compared with.
long long now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// An empty `id_token` leaves the member out instead of storing an empty text. The default access
// token is not a JWT, so it adds no claims of its own.
json::Value answer_with(std::string id_token, std::string access_token = "opaque-access") {
    json::Value answer = {{"access_token", access_token}};
    if (!id_token.empty()) answer["id_token"] = id_token;
    return answer;
}

}  // namespace

// Known codes match in any letter case: "Edu_Plus" gives "Edu", where plain title casing would
// give "Edu Plus". Other codes are split at underscores, hyphens and blanks, empty pieces are
// dropped, and each word is capitalised with the rest in lower case, so "__odd--code  " becomes
// "Odd Code". A known prefix is not enough, as "enterprise_trial" keeps its second word.
TEST(CodexPlanLabel, MapsKnownCodesAndTitleCasesTheRest) {
    struct Case { const char* code; const char* want; };
    for (const auto& c : std::vector<Case>{
             {"go", "Go"}, {"pro", "Pro"}, {"edu", "Edu"}, {"free", "Free"}, {"plus", "Plus"}, {"team", "Team"},
             {"ent26", "Enterprise"}, {"prolite", "Pro Lite"}, {"edu_pro", "Edu Pro"}, {"business", "Business"},
             {"edu_plus", "Edu"}, {"enterprise", "Enterprise"}, {"enterprise_cbp_automation", "Enterprise"},
             {"enterprise_cbp_usage_based", "Enterprise"}, {"self_serve_business_prolite", "Business Premium"},
             {"self_serve_business_usage_based", "Business"},
             {"PLUS", "Plus"},
             {"Edu_Plus", "Edu"},
             {"enterprise_trial", "Enterprise Trial"},
             {"NEW-plan type", "New Plan Type"},
             {"__odd--code  ", "Odd Code"},
             {"", ""},
             {" plus", "Plus"},  // a blank makes it unknown; the title case drops it
         }) {
        // The quotes make leading and trailing blanks in a code visible when a case fails.
        EXPECT_EQ(oauth::codex::plan_label(c.code), c.want) << '"' << c.code << '"';
    }
}

TEST(CodexInterpret, ReadsAccountPlanAndEmailFromTheClaims) {
    // `account` is the key a login is filed under: the account id if there is one, otherwise the
    // email. The test after this one covers the case with neither.
    struct Case {
        const char* name;
        json::Value answer;
        std::optional<std::string> account_id;
        std::optional<std::string> plan;
        std::optional<std::string> email;
        std::string account;
    };
    // The raw strings are joined around the claim name, giving an object of the form
    // {"<claim>":{...},"email":...}.
    const std::string full = jwt(R"({")" + auth_claim +
                                 R"(":{"chatgpt_account_id":"acc-1","chatgpt_plan_type":"plus"},"email":"a@b.c"})");
    const std::string top_level = jwt(R"({"account_id":"acc-top","plan_type":"PRO","email":"t@b.c"})");
    // Both authorization members have the wrong type, so the account id and plan must come from
    // the top-level claims. The numeric email has no second source and ends up absent.
    const std::string wrong_types = jwt(R"({")" + auth_claim +
                                        R"(":{"chatgpt_account_id":7,"chatgpt_plan_type":null},"account_id":"acc-2",)"
                                        R"("plan_type":"team","email":5})");
    // Only the claim named after the configured host counts. The id under the other name is
    // ignored, and the account key falls back to the email.
    const std::string other_host = jwt(R"({"https://example.com/auth":{"chatgpt_account_id":"no"},"email":"e@b.c"})");
    const std::string auth_not_object = jwt(R"({")" + auth_claim + R"(":"acc-x","account_id":"acc-3"})");
    const std::string repeated = jwt(R"({"email":"old@b.c",")" + auth_claim +
                                     R"(":{"chatgpt_account_id":"acc-4","chatgpt_plan_type":"pro"},"email":"r@b.c"})");
    // The id token is used whenever its claims can be read. The access token's claims step in only
    // when the id token is missing, is not text or does not decode.
    const std::vector<Case> cases{
        {"authorization claim of the id token", answer_with(full), "acc-1", "Plus", "a@b.c", "acc-1"},
        {"top-level claims when the authorization claim is missing", answer_with(top_level), "acc-top", "Pro",
         "t@b.c", "acc-top"},
        {"authorization members of the wrong type fall back", answer_with(wrong_types), "acc-2", "Team",
         std::nullopt, "acc-2"},
        {"a claim named after another host is not the authorization claim", answer_with(other_host), std::nullopt,
         std::nullopt, "e@b.c", "e@b.c"},
        {"an authorization claim that is no object", answer_with(auth_not_object), "acc-3", std::nullopt,
         std::nullopt, "acc-3"},
        {"access token claims without an id token", answer_with("", top_level), "acc-top", "Pro", "t@b.c",
         "acc-top"},
        {"access token claims when the id token does not decode", answer_with("not-a-jwt", full), "acc-1", "Plus",
         "a@b.c", "acc-1"},
        {"the id token wins over the access token", answer_with(top_level, full), "acc-top", "Pro", "t@b.c",
         "acc-top"},
        {"an id token that is no text", json::Value{{"access_token", full}, {"id_token", 5}}, "acc-1", "Plus",
         "a@b.c", "acc-1"},
        {"claims with a member given twice", answer_with(repeated), "acc-4", "Pro", "r@b.c", "acc-4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto outcome = oauth::codex::interpret(c.answer, std::nullopt);
        ASSERT_TRUE(outcome) << outcome.error();
        EXPECT_EQ(outcome->credentials.account_id, c.account_id);
        // Codex logins have no project id. The remote user id is the account id again, and it
        // stays absent when only the email is known.
        EXPECT_EQ(outcome->credentials.project_id, std::nullopt);
        EXPECT_EQ(outcome->identity.provider_user_id, c.account_id);
        EXPECT_EQ(outcome->identity.plan, c.plan);
        EXPECT_EQ(outcome->identity.display_name, c.email);
        EXPECT_EQ(outcome->account, c.account);
    }
}

TEST(CodexInterpret, WithoutClaimsTheAccountKeyIsTheCurrentTimeInMilliseconds) {
    // Three ways to end up without claims: no JWT at all, a payload that is JSON but not an
    // object, and a payload that is not JSON. None of them makes the login fail.
    for (const json::Value& answer : {answer_with(""), answer_with(jwt("[1,2]")), answer_with(jwt("not json"))}) {
        SCOPED_TRACE(answer.dump());
        // The clock is read on both sides of the call, so the key must lie between the two values,
        // however slow the run is.
        const long long before = now_ms();
        auto outcome = oauth::codex::interpret(answer, std::nullopt);
        const long long after = now_ms();
        ASSERT_TRUE(outcome) << outcome.error();
        // Milliseconds since 1970 have 13 digits from 2001 until 2286; a key in seconds would have
        // 10.
        EXPECT_EQ(outcome->account.size(), 13u) << outcome->account;
        const long long key = std::stoll(outcome->account);
        EXPECT_GE(key, before);
        EXPECT_LE(key, after);
        EXPECT_EQ(outcome->identity, model::RemoteIdentity{});
        EXPECT_EQ(outcome->credentials.account_id, std::nullopt);
    }
}

TEST(CodexInterpret, AppliesTheTokenAnswerRules) {
    const support::SecretText fallback("old-refresh");
    {
        // The lifetime arrives as text and is still accepted, and the refresh token in the answer
        // takes precedence over the fallback.
        auto outcome = oauth::codex::interpret(
            json::Value{{"access_token", "a"}, {"refresh_token", "r-new"}, {"expires_in", "3600"}}, fallback);
        ASSERT_TRUE(outcome) << outcome.error();
        EXPECT_EQ(outcome->credentials.access_token.reveal(), "a");
        ASSERT_TRUE(outcome->credentials.refresh_token);
        EXPECT_EQ(outcome->credentials.refresh_token->reveal(), "r-new");
        ASSERT_TRUE(outcome->credentials.expires_at);
        // The expiry was counted from a slightly earlier moment, so the time left cannot exceed
        // 3600 seconds. The ten seconds below that leave room for a slow run.
        const auto ahead = *outcome->credentials.expires_at - std::chrono::system_clock::now();
        EXPECT_GT(ahead, std::chrono::seconds(3590));
        EXPECT_LE(ahead, std::chrono::seconds(3600));
    }
    {
        // A refresh token that is not text counts as missing, so the old one is kept. Without
        // `expires_in` the expiry stays absent.
        auto outcome = oauth::codex::interpret(json::Value{{"access_token", "a"}, {"refresh_token", 3}}, fallback);
        ASSERT_TRUE(outcome) << outcome.error();
        ASSERT_TRUE(outcome->credentials.refresh_token);
        EXPECT_EQ(outcome->credentials.refresh_token->reveal(), "old-refresh");
        EXPECT_EQ(outcome->credentials.expires_at, std::nullopt);
    }
    // Anything but an object with a text `access_token` gives the same error, including the bare
    // text "access_token" and an answer holding only an id token.
    for (const char* text : {R"({"access_token":5})", R"({"id_token":"x"})", "[]", "null", R"("access_token")"}) {
        auto outcome = oauth::codex::interpret(json::Value::parse(text), std::nullopt);
        ASSERT_FALSE(outcome) << text;
        EXPECT_EQ(outcome.error(), "Codex returned no access token.") << text;
    }
}

class CodexTokenRequest : public ::testing::Test {
protected:
    FakeServer server;
    oauth::ProviderApi api = api_for(server.base_url());
};

TEST_F(CodexTokenRequest, RenewalSendsTheStoredTokenAndKeepsWhatTheAnswerLacks) {
    server.on("POST", "/oauth/token", FakeResponse{.status = 200, .body = R"({"access_token":"a-new","expires_in":60})"});
    // The blank in the refresh token makes the form encoding visible: it must be sent as %20, not
    // as a plus sign.
    auto current = codex_test::stored("acc-old", "r old");
    // Set only to show that renewal does not carry it over, whereas the account id and refresh
    // token survive an answer that lacks them.
    current.project_id = "never-codex";
    auto renewed = oauth::codex::renew_tokens(api, current);
    ASSERT_TRUE(renewed) << renewed.error();
    EXPECT_EQ(renewed->access_token.reveal(), "a-new");
    ASSERT_TRUE(renewed->refresh_token);
    EXPECT_EQ(renewed->refresh_token->reveal(), "r old");
    EXPECT_EQ(renewed->account_id, "acc-old");
    EXPECT_EQ(renewed->project_id, std::nullopt);
    EXPECT_TRUE(renewed->expires_at);
    ASSERT_EQ(server.count("/oauth/token"), 1u);
    // The whole body is compared as text, so field order and the requested scope matter as well as
    // the values.
    EXPECT_EQ(server.requests()[0].body, std::string("grant_type=refresh_token&client_id=") +
                                             build_settings::codex_client_id +
                                             "&refresh_token=r%20old&scope=openid%20profile%20email");
}

TEST_F(CodexTokenRequest, RenewalTakesANewAccountIdFromTheAnswer) {
    // The new account id is found only in the id token's claims, so renewal has to interpret the
    // token and not just copy the top-level members.
    const json::Value answer = {{"access_token", "a-new"},
                                {"refresh_token", "r-new"},
                                {"id_token", jwt(R"({")" + auth_claim + R"(":{"chatgpt_account_id":"acc-new"}})")}};
    server.on("POST", "/oauth/token", FakeResponse{.status = 200, .body = answer.dump()});
    auto renewed = oauth::codex::renew_tokens(api, codex_test::stored("acc-old", "r-old"));
    ASSERT_TRUE(renewed) << renewed.error();
    EXPECT_EQ(renewed->account_id, "acc-new");
    EXPECT_EQ(renewed->refresh_token->reveal(), "r-new");
}

TEST_F(CodexTokenRequest, RenewalFailuresCarryNoAdviceOfTheirOwn) {
    // Without a refresh token the renewal is refused locally. The request count is checked before
    // the later calls, which do reach the server.
    EXPECT_EQ(oauth::codex::renew_tokens(api, codex_test::stored("acc")),
              Result<credentials::Credentials>(fail("This Codex login cannot be renewed. Sign in again.")));
    EXPECT_EQ(server.requests().size(), 0u);

    // A 200 answer without an access token is a failure even though it brings a new refresh token.
    server.on("POST", "/oauth/token", FakeResponse{.status = 200, .body = R"({"refresh_token":"r"})"});
    EXPECT_EQ(oauth::codex::renew_tokens(api, codex_test::stored("acc", "r")),
              Result<credentials::Credentials>(fail("Codex returned no access token.")));
    // Replaces the answer above. The token endpoint's `error_description` is shown after the
    // status, with no sign-in advice added.
    server.on("POST", "/oauth/token", FakeResponse{.status = 400, .body = R"({"error_description":"Token reused"})"});
    EXPECT_EQ(oauth::codex::renew_tokens(api, codex_test::stored("acc", "r")),
              Result<credentials::Credentials>(fail("Codex returned HTTP 400: Token reused")));
}
