/*
 * Checks how an error message is reduced to one short kind for telemetry. The classifier looks for
 * known words and HTTP codes without regard to case, and a message may match several groups, so
 * the order of the groups is part of the behaviour. The second test repeats the matching under a
 * locale with different case rules.
 */
#include "telemetry/error_kind.hpp"

#include "common/process_locale.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace {

TEST(TelemetryErrorKind, FirstMatchingGroupInTableOrderWins) {
    struct Case {
        std::string_view text;
        std::string_view kind;
    };
    // Several rows match two groups and fix their order. An expired login with HTTP 429 is "auth",
    // not "rate_limited"; "Connection timed out" is "timeout", not "network"; HTTP 500 with an
    // unexpected body is "server", not "parse". Moving a group can change these answers.
    for (const auto& c : std::vector<Case>{
             {"Claude returned HTTP 429: slow down", "rate_limited"},
             {"Rate limit reached", "rate_limited"},
             {"The login has expired (HTTP 429).", "auth"},
             {"Please SIGN IN again", "auth"},
             {"Token expired. Sign in again to renew the login.", "auth"},
             {"Login required", "auth"},
             {"Operation timed out after 20000 milliseconds", "timeout"},
             {"TIMEOUT was reached", "timeout"},
             {"Couldn't connect to server", "network"},
             {"Failed to connect: connection refused", "network"},
             {"Could not resolve host (DNS)", "network"},
             {"Network is unreachable", "network"},
             {"Connection timed out", "timeout"},
             {"Codex returned HTTP 500.", "server"},
             {"Gemini returned HTTP 502: bad gateway", "server"},
             {"HTTP 503", "server"},
             {"Codex returned invalid JSON", "parse"},
             {"Could not parse the answer", "parse"},
             {"Unexpected end of input", "parse"},
             {"HTTP 500 with unexpected body", "server"},
             {"Something else went wrong", "other"},
             {"", "other"},
         }) {
        EXPECT_EQ(telemetry::telemetry_error_kind(c.text), c.kind) << c.text;
    }
}

TEST(TelemetryErrorKind, WordsWithAnIAreFoundUnderATurkishLocale) {
    // There "I" lower-cases to a dotless "ı"; the words are English and fold as ASCII.
    testing_support::ScopedProcessLocale turkish(testing_support::turkish_locale);
    // The locale may not be installed on the machine; without it the rows would run under ordinary
    // case rules and prove nothing.
    if (!turkish.active()) GTEST_SKIP() << testing_support::turkish_locale_missing;
    struct Case {
        std::string_view text;
        std::string_view kind;
    };
    for (const auto& c : std::vector<Case>{
             {"LOGIN REQUIRED", "auth"},
             {"TOKEN EXPIRED", "auth"},
             {"SIGN IN AGAIN", "auth"},
             {"CONNECTION TIMED OUT", "timeout"},
             {"RATE LIMIT REACHED", "rate_limited"},
             {"INVALID JSON", "parse"},
             {"NOTHING KNOWN", "other"},
         }) {
        EXPECT_EQ(telemetry::telemetry_error_kind(c.text), c.kind) << c.text;
    }
}

}  // namespace
