/*
 * Checks how a Claude profile answer becomes an identity made of an id, a name or e-mail and a
 * plan. The parser is first tested alone on literal JSON, then the whole request runs against a
 * fake server. The request also yields an account key, taken from the identity where it has one
 * and from the current time where it is empty. A failed request is not reported as an error: it
 * shows only as an empty identity with such a time key.
 */
#include "oauth/claude/profile.hpp"

#include "claude_test_support.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using claude_test::api_for;
using model::RemoteIdentity;
using testing_support::FakeResponse;
using testing_support::FakeServer;

// The argument is raw JSON, so "pro" in quotes tests an organization that is a text and not an
// object. Nothing else is in the answer that a plan could come from.
std::optional<std::string> plan_of(const std::string& organization) {
    return oauth::claude::parse_profile(json::Value::parse(R"({"organization":)" + organization + "}")).plan;
}

long long now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

TEST(ClaudeParseProfile, ReadsTheAccount) {
    struct Case { const char* name; const char* answer; RemoteIdentity want; };
    // The id prefers uuid over id, and the name prefers email, then display_name, then full_name.
    // A value that is no text is passed over, not converted: uuid 5 gives "i-1", and a null email
    // gives "Ann". Account and organization are read independently, so an unusable account still
    // leaves the plan "X". An answer that is no object gives an empty identity.
    for (const auto& c : std::vector<Case>{
             {"uuid and e-mail", R"({"account":{"uuid":"u-1","id":"i-1","email":"a@b.c","display_name":"A"}})",
              {"u-1", "a@b.c", std::nullopt}},
             {"id and display name when the others are no texts",
              R"({"account":{"uuid":5,"id":"i-1","email":null,"display_name":"Ann","full_name":"Ann B"}})",
              {"i-1", "Ann", std::nullopt}},
             {"full name last", R"({"account":{"full_name":"Ann B"}})", {std::nullopt, "Ann B", std::nullopt}},
             {"account that is no object", R"({"account":"u-1","organization":{"billing_type":"x"}})",
              {std::nullopt, std::nullopt, "X"}},
             {"null", "null", {}},
             {"an array", R"([{"account":{"uuid":"u"}}])", {}},
         }) {
        EXPECT_EQ(oauth::claude::parse_profile(json::Value::parse(c.answer)), c.want) << c.name;
    }
}

TEST(ClaudeParseProfile, NamesThePlanByTheFirstMatchingTierRule) {
    // A tier that is no text falls through to billing_type and then organization_type. Those are
    // only title-cased and skip the tier rules, so "claude_ENTERPRISE" gives "Claude ENTERPRISE"
    // and not "Enterprise".
    struct Case { const char* organization; std::optional<std::string> want; };
    // Rule order decides where several could match: "claude_team_free" is Team, not Free, and the
    // 20x and 5x tiers come before plain Max. Matching ignores case. Free needs more than the
    // leading letters, so "freedom" becomes "Freedom". Without a match, each leading
    // "default_claude_" is stripped and the rest title-cased, which turns
    // "default_claude_business_plus" into "Business Plus".
    for (const auto& c : std::vector<Case>{
             {R"({"rate_limit_tier":"default_claude_max_20x"})", "Max 20x"},
             {R"({"rate_limit_tier":"DEFAULT_CLAUDE_MAX_5X"})", "Max 5x"},
             {R"({"rate_limit_tier":"claude_max"})", "Max"},
             {R"({"rate_limit_tier":"claude_pro"})", "Pro"},
             {R"({"rate_limit_tier":"claude_team_free"})", "Team"},
             {R"({"rate_limit_tier":"enterprise_x"})", "Enterprise"},
             {R"({"rate_limit_tier":"default_claude_ai"})", "Free"},
             {R"({"rate_limit_tier":"something_free"})", "Free"},
             {R"({"rate_limit_tier":"default_claude_business_plus"})", "Business Plus"},
             {R"({"rate_limit_tier":"default_claude_default_claude_x"})", "X"},
             {R"({"rate_limit_tier":"Custom-Tier"})", "Custom Tier"},
             {R"({"rate_limit_tier":"freedom"})", "Freedom"},
             {R"({"rate_limit_tier":5,"billing_type":"stripe_subscription","organization_type":"x"})", "Stripe Subscription"},
             {R"({"billing_type":null,"organization_type":"claude_ENTERPRISE"})", "Claude ENTERPRISE"},
             {R"({"rate_limit_tier":null})", std::nullopt},
             {R"({})", std::nullopt},
             {R"("pro")", std::nullopt},
         }) {
        EXPECT_EQ(plan_of(c.organization), c.want) << c.organization;
    }
    // Covers an answer with no organization member at all, which plan_of cannot build.
    EXPECT_EQ(oauth::claude::parse_profile(json::Value::parse(R"({"account":{"uuid":"u"}})")).plan, std::nullopt);
}

class ClaudeProfileRequest : public ::testing::Test {
protected:
    FakeServer server;
    oauth::ProviderApi api = api_for(server.base_url());
    support::SecretText token{"tok-p"};
};

TEST_F(ClaudeProfileRequest, SendsTheOAuthHeadersAndKeysTheAccount) {
    struct Case { const char* answer; RemoteIdentity identity; const char* account; };
    // The account key is the uuid if there is one; the second answer has none, so the e-mail takes
    // its place.
    for (const auto& c : std::vector<Case>{
             {R"({"account":{"uuid":"u-1","email":"a@b.c"},"organization":{"rate_limit_tier":"claude_pro"}})",
              {"u-1", "a@b.c", "Pro"}, "u-1"},
             {R"({"account":{"email":"a@b.c"}})", {std::nullopt, "a@b.c", std::nullopt}, "a@b.c"},
         }) {
        server.on("GET", "/api/oauth/profile", FakeResponse{.status = 200, .body = c.answer});
        const auto got = oauth::claude::profile(api, token);
        EXPECT_EQ(got.identity, c.identity) << c.answer;
        EXPECT_EQ(got.account, c.account) << c.answer;
    }
    const auto seen = server.requests();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].target, "/api/oauth/profile");
    // The lists are compared in order, so a reordered or additional header fails too. The host is
    // taken from the request itself because it depends on the fake server's address.
    EXPECT_EQ(seen[0].headers, claude_test::api_headers(seen[0].header("Host"), "tok-p"));
}

TEST_F(ClaudeProfileRequest, AnyFailureGivesAnEmptyIdentityKeyedByTheTime) {
    struct Case { const char* name; FakeResponse response; };
    // The 500 answer carries a usable uuid, which shows that the status is checked before the body
    // is believed. The last case is a successful answer without an account and is treated like a
    // failure.
    for (const auto& c : std::vector<Case>{
             {"server error", {.status = 500, .body = R"({"account":{"uuid":"u"}})"}},
             {"expired login", {.status = 401, .body = ""}},
             {"dropped connection", {.drop = true}},
             {"not JSON", {.status = 200, .body = "<html>"}},
             {"cut short", {.status = 200, .body = R"({"account":{"uuid":"u-123456"}})", .truncate = true}},
             {"no account", {.status = 200, .body = "{}"}},
         }) {
        SCOPED_TRACE(c.name);
        server.on("GET", "/api/oauth/profile", c.response);
        // The two clock readings bracket the call, so the key can be checked against a range
        // without a replaceable clock.
        const long long before = now_ms();
        const auto got = oauth::claude::profile(api, token);
        const long long after = now_ms();
        EXPECT_EQ(got.identity, RemoteIdentity{});
        // Milliseconds since 1970 have 13 digits in the present era, where seconds would have 10.
        // Stopping here also keeps an empty key from reaching stoll, which would throw.
        ASSERT_EQ(got.account.size(), 13u) << got.account;
        EXPECT_GE(std::stoll(got.account), before);
        EXPECT_LE(std::stoll(got.account), after);
    }
}
