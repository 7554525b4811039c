/*
 * Checks how a token answer becomes stored credentials, first by calling the conversion directly
 * and then through renewal requests to a fake server. Renewal posts the stored renewal token and
 * converts the answer, falling back to the old renewal token when the answer brings none. Failures
 * come back as complete messages, compared here word for word.
 */
#include "oauth/claude/token.hpp"

#include "build_settings.hpp"
#include "claude_test_support.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using claude_test::api_for;
using claude_test::Headers;
using testing_support::FakeResponse;
using testing_support::FakeServer;

class ClaudeTokenRequest : public ::testing::Test {
protected:
    FakeServer server;
    oauth::ProviderApi api = api_for(server.base_url());
};

// Passing nullopt builds a login that cannot be renewed. "access-old" differs from the access
// tokens in the scripted answers, so returning the old one would be noticed.
credentials::Credentials stored(std::optional<std::string> refresh) {
    credentials::Credentials out;
    out.access_token = support::SecretText("access-old");
    if (refresh) out.refresh_token = support::SecretText(*refresh);
    return out;
}

}  // namespace

TEST(ClaudeCredentialsFrom, AppliesTheTokenAnswerRules) {
    const auto now = std::chrono::system_clock::now();
    // The lifetime arrives as a text and is still accepted, while the account_id in the answer is
    // ignored.
    auto out = oauth::claude::credentials_from(
        json::Value{{"access_token", "a"}, {"refresh_token", "r"}, {"expires_in", "3600"}, {"account_id", "x"}},
        std::nullopt);
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ(out->access_token.reveal(), "a");
    EXPECT_EQ(out->refresh_token, support::SecretText("r"));
    ASSERT_TRUE(out->expires_at);
    // now was taken before the call, so the remaining time cannot be below 3600 s. The upper bound
    // leaves a minute for a slow run.
    EXPECT_GE(*out->expires_at - now, std::chrono::seconds(3600));
    EXPECT_LT(*out->expires_at - now, std::chrono::seconds(3660));
    EXPECT_EQ(out->account_id, std::nullopt);

    // An unusable lifetime leaves the expiry unset and does not fail the answer. The second
    // argument fills in for the missing renewal token.
    out = oauth::claude::credentials_from(json::Value{{"access_token", "a"}, {"expires_in", {{"seconds", 60}}}},
                                          support::SecretText("kept"));
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ(out->refresh_token, support::SecretText("kept"));
    EXPECT_EQ(out->expires_at, std::nullopt);

    EXPECT_EQ(oauth::claude::credentials_from(json::Value{{"token", "a"}}, std::nullopt).error(),
              "Claude returned no access token.");
}

TEST_F(ClaudeTokenRequest, RenewalSendsTheStoredTokenAndKeepsItWhenTheAnswerHasNone) {
    server.on("POST", "/v1/oauth/token", FakeResponse{.status = 200, .body = R"({"access_token":"a-new","expires_in":60})"});
    auto current = stored("r-old");
    // These two are set only to show that renewal does not carry them over into the new
    // credentials.
    current.account_id = "not-claude";
    current.project_id = "not-claude";
    auto renewed = oauth::claude::renew_tokens(api, current);
    ASSERT_TRUE(renewed) << renewed.error();
    EXPECT_EQ(renewed->access_token.reveal(), "a-new");
    EXPECT_EQ(renewed->refresh_token, support::SecretText("r-old"));
    EXPECT_TRUE(renewed->expires_at);
    EXPECT_EQ(renewed->account_id, std::nullopt);
    EXPECT_EQ(renewed->project_id, std::nullopt);
    const auto seen = server.requests("/v1/oauth/token");
    ASSERT_EQ(seen.size(), 1u);
    // The body is compared as text, so the order of its members and the absence of spaces count as
    // well.
    EXPECT_EQ(seen[0].body, std::string(R"({"client_id":")") + build_settings::claude_client_id +
                                R"(","grant_type":"refresh_token","refresh_token":"r-old"})");
}

TEST_F(ClaudeTokenRequest, RenewalTakesANewRenewalToken) {
    server.on("POST", "/v1/oauth/token", FakeResponse{.status = 200, .body = R"({"access_token":"a","refresh_token":"r-new"})"});
    auto renewed = oauth::claude::renew_tokens(api, stored("r-old"));
    ASSERT_TRUE(renewed) << renewed.error();
    EXPECT_EQ(renewed->refresh_token, support::SecretText("r-new"));
    EXPECT_EQ(renewed->expires_at, std::nullopt);
}

TEST_F(ClaudeTokenRequest, RenewalFailuresCarryNoAdviceSuffix) {
    // Without a renewal token the call fails before anything is sent, as the request count of 0
    // confirms.
    EXPECT_EQ(oauth::claude::renew_tokens(api, stored(std::nullopt)).error(),
              "This Claude login cannot be renewed. Sign in again.");
    EXPECT_EQ(server.requests().size(), 0u);

    // A 200 answer is still a failure without an access token, even when it brings a renewal
    // token.
    server.on("POST", "/v1/oauth/token", FakeResponse{.status = 200, .body = R"({"refresh_token":"r"})"});
    EXPECT_EQ(oauth::claude::renew_tokens(api, stored("r")).error(), "Claude returned no access token.");
    // Here the error is a plain text, not an object with a message, and it is appended to the
    // status as it stands.
    server.on("POST", "/v1/oauth/token", FakeResponse{.status = 400, .body = R"({"error":"invalid_grant"})"});
    EXPECT_EQ(oauth::claude::renew_tokens(api, stored("r")).error(), "Claude returned HTTP 400: invalid_grant");
}
