/*
 * Checks the path from a usage answer to quota windows: the label and key helpers first, then the
 * parser on literal JSON, then the request against a fake server. The parser is lenient about
 * single members, skipping what it cannot use, and fails only when the answer is no object or no
 * window is left. The request adds a failure kind to the message, so that a caller can tell a
 * rejected login and a rate limit from other failures.
 */
#include "oauth/claude/labels.hpp"
#include "oauth/claude/usage.hpp"

#include "claude_test_support.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using claude_test::api_for;
using model::QuotaAmount;
using model::QuotaWindow;
using testing_support::FakeResponse;
using testing_support::FakeServer;

using provider_test::window;

// Takes the amounts after scaling, in whole currency units: raw values of 1250 and 5000 cents are
// expected as 12.5 and 50.
QuotaWindow extra(double used_percent, double used, double total, std::string unit) {
    QuotaWindow w = window("extra_usage", "Extra usage", used_percent);
    w.paid = true;
    w.amount = QuotaAmount{used, total, std::move(unit), std::nullopt};
    return w;
}

// ASSERT macros need a void function, so a parse error is recorded with EXPECT and an empty list
// returned, which then also fails a comparison with expected windows.
std::vector<QuotaWindow> windows_of(const char* answer) {
    auto reading = oauth::claude::parse_usage(json::Value::parse(answer));
    EXPECT_TRUE(reading) << answer << ": " << reading.error();
    return reading ? reading->windows : std::vector<QuotaWindow>{};
}

}  // namespace

TEST(ClaudeLabels, TitleCaseAndWeeklyModelLabel) {
    struct Case { const char* text; const char* want; };
    // Underscores, hyphens and spaces separate words, and a run of them counts as one. Only the
    // first letter of a word is raised and the rest kept, so "mIXed" becomes "MIXed". That letter
    // may take more than one byte, as in "éclair".
    for (const auto& c : std::vector<Case>{{"max_20x", "Max 20x"}, {"opus", "Opus"}, {"__a--b  c_", "A B C"},
                                           {"éclair-x", "Éclair X"}, {"", ""}, {"mIXed", "MIXed"}})
        EXPECT_EQ(oauth::claude::title_case(c.text), c.want) << c.text;
    // The special name has to match as a whole, ignoring case: "FABLE" gives "Fable", but "fables"
    // and " fable" get the ordinary suffix. An empty name gives a bare suffix, and the parser
    // cases below expect blank display names to be skipped.
    for (const auto& c : std::vector<Case>{{"fable", "Fable"}, {"FABLE", "Fable"}, {"FaBlE", "Fable"},
                                           {"fables", "fables (weekly)"}, {" fable", " fable (weekly)"},
                                           {"Opus", "Opus (weekly)"}, {"", " (weekly)"}})
        EXPECT_EQ(oauth::claude::weekly_model_label(c.text), c.want) << c.text;
}

TEST(ClaudeScopedLimitKey, LowerCasesAndJoinsRunsOfOtherCharacters) {
    struct Case { const char* name; const char* want; };
    // Only ASCII letters and digits survive; a run of anything else becomes one underscore, and
    // none is left at either end. "Ünïcode Módel" thus loses its first letter and gives
    // "n_code_m_del". Different names can share a key, and a name without usable characters gives
    // an empty one.
    for (const auto& c : std::vector<Case>{{"Claude Opus 4.1", "claude_opus_4_1"},
                                           {"  Sonnet -- 4  ", "sonnet_4"},
                                           {"Opus", "opus"},
                                           {"Ünïcode Módel", "n_code_m_del"},
                                           {"snake_case_name", "snake_case_name"},
                                           {"!!!", ""}})
        EXPECT_EQ(oauth::claude::scoped_limit_key(c.name), c.want) << c.name;
}

// Comparing whole lists checks the order too: session, weekly, the other seven_day_ members sorted
// by name, then scoped limits in array order. The order of members in the answer does not matter.
// A member's key stays its full name, while its label drops the prefix as often as it is repeated:
// seven_day_seven_day_claude-code_max is labelled "Claude Code Max (weekly)". The prefix is
// case-sensitive, so "Seven_day_opus" gives no window.
TEST(ClaudeParseUsage, MakesTheWindowsOfEachMember) {
    // Percentages may be numbers or number texts and are clamped to 0..100, so 130 gives 100 and
    // -5 gives 0. "high", null and " 1" with its leading space skip the window, but "nan" is read
    // as a number and gives 0. A numeric reset time is taken as seconds since 1970 and written out
    // in UTC, 1700000000 becoming 2023-11-14T22:13:20+00:00; a text is passed on unchanged, even
    // "soon".
    struct Case { const char* name; const char* answer; std::vector<QuotaWindow> want; };
    // The first window with a key wins: "Son net" and "son-net" both give seven_day_son_net, so
    // the second is dropped, and a limit named "Opus" yields to the seven_day_opus member. Extra
    // usage is divided by ten to the power of decimal_places, 2 by default: 1250 of 5000 gives
    // 12.5 of 50, or 25 %. With 3 places it gives 1.25 of 5, and the answer's own utilization of
    // 80 replaces the computed share. Only the share is clamped: 300 of 100 gives 100 %, but the
    // amount stays 3 of 1.
    const std::vector<Case> cases{
        {"only the weekly window", R"({"seven_day":{"utilization":10,"resets_at":"2025-06-01T00:00:00Z"}})",
         {window("seven_day", "Weekly", 10, "2025-06-01T00:00:00Z")}},
        {"session first, then weekly; reset as seconds",
         R"({"seven_day":{"utilization":1},"five_hour":{"utilization":2,"resets_at":1700000000}})",
         {window("five_hour", "Session (5h)", 2, "2023-11-14T22:13:20+00:00"), window("seven_day", "Weekly", 1)}},
        {"utilization as a text", R"({"five_hour":{"utilization":"42.5"}})", {window("five_hour", "Session (5h)", 42.5)}},
        {"utilization clamped", R"({"five_hour":{"utilization":130},"seven_day":{"utilization":-5}})",
         {window("five_hour", "Session (5h)", 100), window("seven_day", "Weekly", 0)}},
        {"a not-a-number utilization text reads as 0", R"({"five_hour":{"utilization":"nan"}})",
         {window("five_hour", "Session (5h)", 0)}},
        {"members without a numeric utilization are skipped",
         R"({"five_hour":{"utilization":"high"},"seven_day":{"resets_at":1},"seven_day_x":{"utilization":null},)"
         R"("seven_day_y":5,"seven_day_z":{"utilization":" 1"},"seven_day_opus":{"utilization":3}})",
         {window("seven_day_opus", "Opus (weekly)", 3)}},
        {"model members sorted by name after the fixed windows",
         R"({"seven_day_sonnet":{"utilization":2},"seven_day_opus":{"utilization":1},)"
         R"("seven_day":{"utilization":4},"five_hour":{"utilization":5}})",
         {window("five_hour", "Session (5h)", 5), window("seven_day", "Weekly", 4),
          window("seven_day_opus", "Opus (weekly)", 1), window("seven_day_sonnet", "Sonnet (weekly)", 2)}},
        {"model member names title-cased, prefix repetitions stripped",
         R"({"seven_day_seven_day_claude-code_max":{"utilization":1},"seven_day_fable":{"utilization":2},)"
         R"("Seven_day_opus":{"utilization":3}})",
         {window("seven_day_fable", "Fable", 2), window("seven_day_seven_day_claude-code_max", "Claude Code Max (weekly)", 1)}},
        {"scoped limits in array order, the display name unchanged",
         R"({"limits":[{"kind":"weekly_scoped","scope":{"model":{"display_name":"Claude Opus 4.1"}},"percent":"30",)"
         R"("resets_at":"soon"},{"kind":"weekly_scoped","scope":{"model":{"display_name":"FABLE"}},"percent":140}]})",
         {window("seven_day_claude_opus_4_1", "Claude Opus 4.1 (weekly)", 30, "soon"),
          window("seven_day_fable", "Fable", 100)}},
        {"a scoped limit after its member window is skipped, and so is a repeated key",
         R"({"seven_day_opus":{"utilization":7},"limits":[)"
         R"({"kind":"weekly_scoped","scope":{"model":{"display_name":"Opus"}},"percent":50},)"
         R"({"kind":"weekly_scoped","scope":{"model":{"display_name":"Son net"}},"percent":1},)"
         R"({"kind":"weekly_scoped","scope":{"model":{"display_name":"son-net"}},"percent":2}]})",
         {window("seven_day_opus", "Opus (weekly)", 7), window("seven_day_son_net", "Son net (weekly)", 1)}},
        {"unusable scoped limits are skipped",
         R"({"seven_day":{"utilization":1},"limits":[7,null,{"kind":"weekly","scope":{"model":{"display_name":"A"}},"percent":1},)"
         R"({"kind":"weekly_scoped","scope":{"model":{"display_name":"  "}},"percent":1},)"
         R"({"kind":"weekly_scoped","scope":{"model":{"display_name":5}},"percent":1},)"
         R"({"kind":"weekly_scoped","scope":{"model":"B"},"percent":1},)"
         R"({"kind":"weekly_scoped","scope":{"model":{"display_name":"C"}}},)"
         R"({"kind":"weekly_scoped","scope":{"model":{"display_name":"D"}},"percent":"many"}]})",
         {window("seven_day", "Weekly", 1)}},
        {"limits that are no array are ignored", R"({"seven_day":{"utilization":1},"limits":{"kind":"weekly_scoped"}})",
         {window("seven_day", "Weekly", 1)}},
        {"extra usage in cents by default",
         R"({"extra_usage":{"is_enabled":true,"monthly_limit":5000,"used_credits":1250}})", {extra(25, 12.5, 50, "USD")}},
        {"extra usage with its own scale, share and currency",
         R"({"extra_usage":{"is_enabled":true,"monthly_limit":"5000","used_credits":1250,"decimal_places":3,)"
         R"("utilization":"80","currency":"EUR"}})",
         {extra(80, 1.25, 5, "EUR")}},
        {"extra usage with nothing used", R"({"extra_usage":{"is_enabled":true,"monthly_limit":100,"currency":7}})",
         {extra(0, 0, 1, "USD")}},
        {"extra usage share clamped", R"({"extra_usage":{"is_enabled":true,"monthly_limit":100,"used_credits":300}})",
         {extra(100, 3, 1, "USD")}},
        {"a negative scale exponent keeps the default scale",
         R"({"extra_usage":{"is_enabled":true,"monthly_limit":100,"used_credits":50,"decimal_places":-1}})",
         {extra(50, 0.5, 1, "USD")}},
        {"an overflowing scale exponent keeps the default scale",
         R"({"extra_usage":{"is_enabled":true,"monthly_limit":100,"decimal_places":400}})", {extra(0, 0, 1, "USD")}},
        {"disabled or unusable extra usage is skipped",
         R"({"seven_day":{"utilization":1},"extra_usage":{"is_enabled":"true","monthly_limit":100}})",
         {window("seven_day", "Weekly", 1)}},
    };
    // An answer without a usable window is an error that windows_of reports, so cases about
    // skipped members also carry one good window. In the last case that is the weekly one, because
    // is_enabled has to be the boolean true and the text "true" does not count.
    for (const auto& c : cases) EXPECT_EQ(windows_of(c.answer), c.want) << c.name;
}

TEST(ClaudeParseUsage, GivesTheFixedSourceAndNoIdentity) {
    auto reading = oauth::claude::parse_usage(json::Value::parse(R"({"five_hour":{"utilization":1}})"));
    ASSERT_TRUE(reading) << reading.error();
    EXPECT_EQ(reading->source, "Claude subscription API");
    // Unset, not merely empty: the usage answer says nothing about the account. The cache tests
    // expect an identity only after a separate profile request.
    EXPECT_EQ(reading->identity, std::nullopt);
    EXPECT_EQ(reading->reset_credits, std::nullopt);
}

TEST(ClaudeParseUsage, FailsForNoObjectOrNoWindow) {
    struct Case { const char* answer; const char* want; };
    // Two messages are told apart: an answer that is no object is invalid, while an object without
    // a usable window has no active windows. A boolean utilization is not taken as the number 1.
    // Extra usage alone is enough for a reading only if it is enabled and its limit is a finite
    // number above zero, so 0, "inf" and a missing limit fail.
    for (const auto& c : std::vector<Case>{
             {"[]", "Claude returned invalid quota data."},
             {"null", "Claude returned invalid quota data."},
             {R"("five_hour")", "Claude returned invalid quota data."},
             {R"({"five_hour":null})", "Claude returned no active quota windows."},
             {"{}", "Claude returned no active quota windows."},
             {R"({"seven_day":{"utilization":true}})", "Claude returned no active quota windows."},
             {R"({"extra_usage":{"is_enabled":true,"monthly_limit":0,"used_credits":5}})",
              "Claude returned no active quota windows."},
             {R"({"extra_usage":{"is_enabled":true,"monthly_limit":"inf"}})", "Claude returned no active quota windows."},
             {R"({"extra_usage":{"is_enabled":true,"used_credits":5}})", "Claude returned no active quota windows."},
             {R"({"extra_usage":{"is_enabled":false,"monthly_limit":100}})", "Claude returned no active quota windows."},
         }) {
        auto reading = oauth::claude::parse_usage(json::Value::parse(c.answer));
        ASSERT_FALSE(reading) << c.answer;
        EXPECT_EQ(reading.error(), c.want) << c.answer;
    }
}

TEST(ClaudeParseUsage, NoNumberShapeGivesANotANumberWindow) {
    // Most of these inputs are finite but break simple arithmetic: 1e308 * 100 exceeds the largest
    // double, about 1.8e308, and so does 1e308 divided by 1e-320. The others pass "nan" or "-inf"
    // as text, which is read as a number.
    for (const char* answer : {R"({"extra_usage":{"is_enabled":true,"monthly_limit":1e308,"used_credits":1e308}})",
                               R"({"extra_usage":{"is_enabled":true,"monthly_limit":5,"used_credits":"nan","utilization":"nan"}})",
                               R"({"extra_usage":{"is_enabled":true,"monthly_limit":1e-320,"used_credits":1e308}})",
                               R"({"five_hour":{"utilization":"-inf"}})"}) {
        // windows_of also fails on a parse error, so these answers have to be accepted with finite
        // values, not rejected. The exact values are left open.
        for (const QuotaWindow& w : windows_of(answer)) {
            EXPECT_TRUE(std::isfinite(w.used_percent)) << answer;
            if (w.amount) {
                EXPECT_TRUE(std::isfinite(*w.amount->used)) << answer;
                EXPECT_TRUE(std::isfinite(w.amount->total)) << answer;
            }
        }
    }
}

class ClaudeUsageRequest : public ::testing::Test {
protected:
    FakeServer server;
    oauth::ProviderApi api = api_for(server.base_url());
    support::SecretText token{"tok-1"};
};

TEST_F(ClaudeUsageRequest, SendsTheOAuthHeadersInOrder) {
    server.on("GET", "/api/oauth/usage", FakeResponse{.status = 200, .body = R"({"seven_day":{"utilization":3}})"});
    auto reading = oauth::claude::request_usage(api, token);
    // The error here is a structure with a kind and a message, unlike the plain text that
    // parse_usage returns.
    ASSERT_TRUE(reading) << reading.error().message;
    EXPECT_EQ(reading->windows, std::vector<QuotaWindow>{window("seven_day", "Weekly", 3)});
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].target, "/api/oauth/usage");
    // An ordered comparison, so the position of a header counts as much as its value.
    EXPECT_EQ(seen[0].headers, claude_test::api_headers(seen[0].header("Host"), "tok-1"));
}

TEST_F(ClaudeUsageRequest, NamesEachFailureWithItsKind) {
    using Kind = oauth::claude::UsageFailureKind;
    // The kind matters because callers react differently: in the cache tests a 401 empties the
    // slot, a 429 starts a back-off, and other failures fall back to the stored reading.
    struct Case { const char* name; FakeResponse response; Kind kind; const char* message; };
    // A rejected login and a rate limit get fixed texts, and the message in the answer is ignored.
    // Other error statuses append that message if there is one, as in "HTTP 500: Internal error",
    // and otherwise end with a full stop after the number. A 200 answer with an unusable body gets
    // the parser's text; one cut short is refused, although its scripted body would give a window
    // if complete.
    const std::vector<Case> cases{
        {"dropped connection", {.drop = true}, Kind::Other, "Anthropic could not be reached."},
        {"401", {.status = 401, .body = R"({"error":{"message":"bad token"}})"}, Kind::LoginRejected,
         "The Claude login expired. Sign in again."},
        {"403", {.status = 403, .body = ""}, Kind::LoginRejected, "The Claude login expired. Sign in again."},
        {"429", {.status = 429, .body = R"({"error":{"message":"slow down"}})"}, Kind::RateLimited,
         "Anthropic rate-limited the quota request. Try again in a few minutes."},
        {"500 with a JSON error", {.status = 500, .body = R"({"error":{"type":"api_error","message":"Internal error"}})"},
         Kind::Other, "Claude returned HTTP 500: Internal error"},
        {"502 without a body", {.status = 502, .body = ""}, Kind::Other, "Claude returned HTTP 502."},
        {"not JSON", {.status = 200, .body = "<html>"}, Kind::Other, "Claude returned invalid quota data."},
        {"cut short", {.status = 200, .body = R"({"seven_day":{"utilization":3}})", .truncate = true}, Kind::Other,
         "Claude returned invalid quota data."},
        {"no window", {.status = 200, .body = R"({"five_hour":null})"}, Kind::Other,
         "Claude returned no active quota windows."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.on("GET", "/api/oauth/usage", c.response);
        auto reading = oauth::claude::request_usage(api, token);
        // Ends the whole table at the first unexpected success, because there would be no error to
        // examine; the trace above names the case.
        ASSERT_FALSE(reading);
        EXPECT_EQ(reading.error().kind, c.kind);
        EXPECT_EQ(reading.error().message, c.message);
    }
}
