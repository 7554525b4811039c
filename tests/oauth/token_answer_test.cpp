/*
 * Checks how a provider's token answer becomes stored credentials. token_expiry turns expires_in
 * into a point in time, or into nothing when the value is unusable. token_credentials takes the
 * access token, which is required, and the renewal token, for which the caller may give a
 * fallback. Both get the current time as an argument, so results are exact.
 */
#include "oauth/token_answer.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;

// The half second shows that the fraction of now survives: 3600 more seconds end at 13:00:00.5.
const support::Timestamp now = *support::parse_rfc3339("2025-03-01T12:00:00.5Z");

}  // namespace

TEST(TokenExpiry, AddsWholeSecondsOfANumberOrADecimalText) {
    struct Case { const char* name; const char* answer; std::optional<support::Timestamp> want; };
    // Fractions are cut toward zero, so 59.9 adds 59 seconds and -0.9 adds none. 9100000000
    // seconds are about 288 years, which from 2025 runs past 2262 and gives no expiry, not a
    // wrapped time.
    for (const auto& c : std::vector<Case>{
             {"integer", R"({"expires_in":3600})", now + 3600s},
             {"decimal text", R"({"expires_in":"3600"})", now + 3600s},
             {"fraction truncated", R"({"expires_in":59.9})", now + 59s},
             {"negative fraction truncated toward zero", R"({"expires_in":-0.9})", now},
             {"negative count lies in the past", R"({"expires_in":-60})", now - 60s},
             {"exponent text", R"({"expires_in":"1e3"})", now + 1000s},
             {"text with a blank", R"({"expires_in":" 60"})", std::nullopt},
             {"text that is no number", R"({"expires_in":"soon"})", std::nullopt},
             {"not-a-number text", R"({"expires_in":"nan"})", std::nullopt},
             {"infinite text", R"({"expires_in":"inf"})", std::nullopt},
             {"beyond the representable times", R"({"expires_in":1e300})", std::nullopt},
             {"just beyond the year 2262", R"({"expires_in":9100000000})", std::nullopt},
             {"object", R"({"expires_in":{"s":60}})", std::nullopt},
             {"boolean", R"({"expires_in":true})", std::nullopt},
             {"null", R"({"expires_in":null})", std::nullopt},
             {"missing", R"({})", std::nullopt},
             {"answer is no object", R"([3600])", std::nullopt},
         }) {
        EXPECT_EQ(oauth::token_expiry(json::Value::parse(c.answer), now), c.want) << c.name;
    }
}

TEST(TokenCredentials, TakesTheAccessTokenAndFallsBackForTheRenewalToken) {
    const support::SecretText fallback("old-refresh");
    // The fallback is the renewal token used so far; it stays in force when the answer brings no
    // text for a new one.
    struct Case { const char* name; const char* answer; std::optional<support::SecretText> fallback; std::optional<std::string> refresh; };
    for (const auto& c : std::vector<Case>{
             {"answer's own renewal token", R"({"access_token":"a","refresh_token":"new"})", fallback, "new"},
             {"fallback when missing", R"({"access_token":"a"})", fallback, "old-refresh"},
             {"fallback when not a text", R"({"access_token":"a","refresh_token":5})", fallback, "old-refresh"},
             {"none without a fallback", R"({"access_token":"a","refresh_token":null})", std::nullopt, std::nullopt},
         }) {
        SCOPED_TRACE(c.name);
        auto out = oauth::token_credentials(json::Value::parse(c.answer), c.fallback, "No token.", now);
        ASSERT_TRUE(out) << out.error();
        EXPECT_EQ(out->access_token.reveal(), "a");
        // Stops here when just one side has a token, so the dereference below is valid.
        ASSERT_EQ(out->refresh_token.has_value(), c.refresh.has_value());
        if (c.refresh) {
            EXPECT_EQ(out->refresh_token->reveal(), *c.refresh);
        }
        // The answer's ids are not filled in at this step.
        EXPECT_EQ(out->account_id, std::nullopt);
        EXPECT_EQ(out->project_id, std::nullopt);
    }
    // The fallback does not help here: without a text access token the result is the caller's own
    // failure text. The fourth answer is a bare JSON string, not an object with that key.
    for (const char* answer : {R"({"access_token":7})", R"({"access_token":null})", R"({"refresh_token":"r"})",
                               R"("access_token")", "null"}) {
        auto out = oauth::token_credentials(json::Value::parse(answer), fallback, "No token.", now);
        ASSERT_FALSE(out) << answer;
        EXPECT_EQ(out.error(), "No token.") << answer;
    }
}
