/*
 * Checks how a Gemini token answer becomes stored credentials and how a login is renewed over
 * HTTP. The conversion is tested first on its own with a fixed time, so that expiry times can be
 * compared exactly. The renewal tests then send real requests to a fake server and look at the
 * form that was posted as well as the result. Renewal builds on the old login: it sends the old
 * renewal token and carries over what the answer leaves out.
 */
#include "oauth/gemini/token.hpp"

#include "build_settings.hpp"
#include "provider_test_support.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;
using provider_test::api_for;
using provider_test::Headers;
using testing_support::FakeResponse;
using testing_support::FakeServer;

// A fixed moment handed to the conversion, so that an expiry is this value plus the seconds in the
// answer.
const support::Timestamp now = support::Timestamp{1'700'000'000s};

// Without a renewal token the field stays unset, which is how the tests make a login that cannot
// be renewed. The "-old" endings show whether a value was carried over or replaced.
credentials::Credentials stored(std::optional<std::string> refresh) {
    credentials::Credentials out;
    out.access_token = support::SecretText("access-old");
    if (refresh) out.refresh_token = support::SecretText(*refresh);
    out.account_id = "acc-old";
    out.project_id = "proj-old";
    return out;
}

}  // namespace

TEST(GeminiCredentialsFrom, AppliesTheTokenAnswerRulesAndStoresTheGivenProject) {
    struct Case {
        const char* name;
        const char* answer;
        std::optional<std::string> refresh;
        std::optional<support::Timestamp> expires_at;
    };
    const std::vector<Case> cases{
        {"everything given", R"({"access_token":"a","refresh_token":"r-new","expires_in":3600})", "r-new", now + 3600s},
        {"expires_in as a text", R"({"access_token":"a","expires_in":"3600"})", "r-old", now + 3600s},
        {"a fraction is cut toward zero", R"({"access_token":"a","expires_in":59.9})", "r-old", now + 59s},
        {"a negative fraction too", R"({"access_token":"a","expires_in":"-1.5"})", "r-old", now - 1s},
        {"expires_in as an object", R"({"access_token":"a","expires_in":{"s":1}})", "r-old", std::nullopt},
        {"a renewal token that is no text keeps the old one", R"({"access_token":"a","refresh_token":null})", "r-old",
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto out = oauth::gemini::credentials_from(json::Value::parse(c.answer), support::SecretText("r-old"),
                                                   "proj-1", now);
        ASSERT_TRUE(out) << out.error();
        EXPECT_EQ(out->access_token.reveal(), "a");
        ASSERT_EQ(out->refresh_token.has_value(), c.refresh.has_value());
        if (c.refresh) {
            EXPECT_EQ(out->refresh_token->reveal(), *c.refresh);
        }
        EXPECT_EQ(out->expires_at, c.expires_at);
        EXPECT_EQ(out->project_id, "proj-1");
        // The conversion never fills in the account in these cases. Renewal has to put it back, as
        // the test of the kept project and account shows.
        EXPECT_EQ(out->account_id, std::nullopt);
    }

    // At sign-in there is no older renewal token to fall back on and no project yet, so both stay
    // unset. The time is left to its default here.
    auto at_sign_in = oauth::gemini::credentials_from(json::Value{{"access_token", "a"}}, std::nullopt, std::nullopt);
    ASSERT_TRUE(at_sign_in) << at_sign_in.error();
    EXPECT_EQ(at_sign_in->refresh_token, std::nullopt);
    EXPECT_EQ(at_sign_in->project_id, std::nullopt);

    // Answers that are no object at all get the same error as an object without a usable access
    // token, so a caller has one failure to handle.
    for (const char* answer : {R"({"access_token":5})", R"({"refresh_token":"r"})", "[]", "null", R"("a")"}) {
        EXPECT_EQ(oauth::gemini::credentials_from(json::Value::parse(answer), std::nullopt, "p", now),
                  Result<credentials::Credentials>(fail("Gemini returned no access token.")))
            << answer;
    }
}

class GeminiTokenRequest : public ::testing::Test {
protected:
    FakeServer server;
    oauth::ProviderApi api = api_for(server.base_url());
};

TEST_F(GeminiTokenRequest, RenewalSendsClientAndTokenAndKeepsProjectAndAccount) {
    server.on("POST", "/token", FakeResponse{.status = 200, .body = R"({"access_token":"a-new","expires_in":3600})"});
    // Renewal takes the time itself, so the expiry cannot be known exactly. It must lie between
    // the two clock readings, each moved on by the 3600 seconds of the answer.
    const auto before = std::chrono::system_clock::now();
    auto renewed = oauth::gemini::renew_tokens(api, stored("1//r old"));
    const auto after = std::chrono::system_clock::now();
    ASSERT_TRUE(renewed) << renewed.error();
    EXPECT_EQ(renewed->access_token.reveal(), "a-new");
    ASSERT_TRUE(renewed->refresh_token);
    EXPECT_EQ(renewed->refresh_token->reveal(), "1//r old");  // the answer had none
    EXPECT_EQ(renewed->project_id, "proj-old");
    EXPECT_EQ(renewed->account_id, "acc-old");
    ASSERT_TRUE(renewed->expires_at);
    EXPECT_GE(*renewed->expires_at, before + 3600s);
    EXPECT_LE(*renewed->expires_at, after + 3600s);

    ASSERT_EQ(server.count("/token"), 1u);
    // The form is compared as exact text, which fixes both the order of the fields and the
    // encoding: in "1//r old" each slash becomes %2F and the space becomes %20, not a plus sign.
    EXPECT_EQ(server.requests()[0].body,
              std::string("grant_type=refresh_token&client_id=") + build_settings::gemini_client_id +
                  "&client_secret=" + build_settings::gemini_client_secret + "&refresh_token=1%2F%2Fr%20old");

    // A renewal token in the answer replaces the stored one, and an answer without a lifetime
    // leaves the expiry unset.
    server.on("POST", "/token", FakeResponse{.status = 200, .body = R"({"access_token":"a2","refresh_token":"r2"})"});
    renewed = oauth::gemini::renew_tokens(api, stored("r1"));
    ASSERT_TRUE(renewed) << renewed.error();
    EXPECT_EQ(renewed->refresh_token->reveal(), "r2");
    EXPECT_EQ(renewed->expires_at, std::nullopt);
}

TEST_F(GeminiTokenRequest, RenewalFailuresCarryNoAdviceOfTheirOwn) {
    // Without a renewal token the call fails before anything is sent, which the request count of
    // zero confirms.
    EXPECT_EQ(oauth::gemini::renew_tokens(api, stored(std::nullopt)),
              Result<credentials::Credentials>(fail("This Gemini login cannot be renewed. Sign in again.")));
    EXPECT_EQ(server.requests().size(), 0u);

    // A 200 is not enough: a new renewal token without an access token still fails.
    server.on("POST", "/token", FakeResponse{.status = 200, .body = R"({"refresh_token":"r"})"});
    EXPECT_EQ(oauth::gemini::renew_tokens(api, stored("r")),
              Result<credentials::Credentials>(fail("Gemini returned no access token.")));
    // The error member is a plain text here, not an object with a message, and it is still added
    // after the status.
    server.on("POST", "/token", FakeResponse{.status = 400, .body = R"({"error":"invalid_grant"})"});
    EXPECT_EQ(oauth::gemini::renew_tokens(api, stored("r")),
              Result<credentials::Credentials>(fail("Gemini returned HTTP 400: invalid_grant")));
}
