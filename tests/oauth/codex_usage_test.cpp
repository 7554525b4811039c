/*
 * Checks how Codex usage JSON becomes quota readings, in two layers. The add_window tests go
 * through primary_of, which feeds in one rate-limit value and hands back the window made from it,
 * if there is one, so that label, used percentage and reset time can be pinned separately. The
 * parse_usage table then compares whole readings, with credits, plan and error texts, against
 * values built by window, credits and the reading lambda. Both layers share one fixed now, so
 * relative reset times come out the same on each run.
 */
#include "oauth/codex/usage.hpp"
#include "provider_test_support.hpp"

#include <gtest/gtest.h>

namespace {

using model::QuotaWindow;

// The half second matters in the reset tests. A wait of "3600.9" must end at 01:00:00.500, which
// shows that the fraction of now is kept while the fraction of the wait is dropped; adding both
// would give 01:00:01.400.
const support::Timestamp now = *support::parse_rfc3339("2025-01-01T00:00:00.5Z");

using provider_test::window;

// The percentage and the balance are independent. credits(0, 12.5) is a balance that can be spent,
// while credits(100, 5) is a balance of 5 shown as used up because a limit was reached. The
// balance goes into total, and the used amount stays empty.
QuotaWindow credits(double used, double total) {
    QuotaWindow out = window("credits", "Credits", used);
    out.paid = true;
    out.amount = model::QuotaAmount{.used = std::nullopt, .total = total, .unit = "USD", .overage = std::nullopt};
    return out;
}

// Turns the output vector of add_window into an optional: an empty vector means that the input
// gave no usable window, which several tables expect as nullopt.
std::optional<QuotaWindow> primary_of(const char* rate_limit) {
    std::vector<QuotaWindow> windows;
    // The two member names are tried in this order; after them come the key of the window and the
    // label to fall back on. That fallback is why 45 minutes, -600 or "nan" are labelled "Session
    // (5h)" below.
    oauth::codex::add_window(json::Value::parse(rate_limit), "primary_window", "primary", "primary", "Session (5h)",
                             windows, now);
    // A non-fatal check is needed here, because the ASSERT macros return without a value and so
    // don't compile in a function that returns one.
    EXPECT_LE(windows.size(), 1u) << rate_limit;
    if (windows.empty()) return std::nullopt;
    return windows.front();
}

}  // namespace

// The length is read from limit_window_seconds first and from window_minutes when the first is
// null or not numeric; numeric text counts as a number. So 5400 seconds beside 10080 minutes gives
// "Session (2h)", while "5h" beside 120 minutes falls through to the minutes and also gives 2h.
TEST(CodexAddWindow, LabelsTheWindowByItsLength) {
    struct Case { const char* rate_limit; const char* label; };
    // Hours are rounded to the nearest, halves upward: 89 minutes is 1.48 and gives 1h, 90 is 1.5
    // and gives 2h, 150 is 2.5 and gives 3h. The weekly label starts at 10000 minutes, a little
    // under the 10080 of a full week, so 9999 is still a session of 166.65, rounded to 167 hours.
    // Anything below 60 minutes takes the fallback label, even 59.9, which would round to one
    // hour.
    for (const auto& c : std::vector<Case>{
             {R"({"primary_window":{"used_percent":1,"limit_window_seconds":18000}})", "Session (5h)"},
             {R"({"primary_window":{"used_percent":1,"limit_window_seconds":"18000"}})", "Session (5h)"},
             {R"({"primary_window":{"used_percent":1,"window_minutes":10080}})", "Weekly"},
             {R"({"primary_window":{"used_percent":1,"window_minutes":20160}})", "Weekly"},
             {R"({"primary_window":{"used_percent":1,"window_minutes":10000}})", "Weekly"},
             {R"({"primary_window":{"used_percent":1,"window_minutes":9999}})", "Session (167h)"},
             {R"({"primary_window":{"used_percent":1,"window_minutes":45}})", "Session (5h)"},
             {R"({"primary_window":{"used_percent":1,"window_minutes":59.9}})", "Session (5h)"},
             {R"({"primary_window":{"used_percent":1,"window_minutes":60}})", "Session (1h)"},
             {R"({"primary_window":{"used_percent":1,"window_minutes":90}})", "Session (2h)"},
             {R"({"primary_window":{"used_percent":1,"window_minutes":150}})", "Session (3h)"},
             {R"({"primary_window":{"used_percent":1,"window_minutes":89}})", "Session (1h)"},
             {R"({"primary_window":{"used_percent":1,"limit_window_seconds":5400,"window_minutes":10080}})",
              "Session (2h)"},
             {R"({"primary_window":{"used_percent":1,"limit_window_seconds":"5h","window_minutes":120}})",
              "Session (2h)"},
             {R"({"primary_window":{"used_percent":1,"limit_window_seconds":null,"window_minutes":"600"}})",
              "Session (10h)"},
             {R"({"primary_window":{"used_percent":1,"window_minutes":-600}})", "Session (5h)"},
             {R"({"primary_window":{"used_percent":1,"window_minutes":"nan"}})", "Session (5h)"},
             {R"({"primary_window":{"used_percent":1}})", "Session (5h)"},
         }) {
        const auto made = primary_of(c.rate_limit);
        ASSERT_TRUE(made) << c.rate_limit;
        EXPECT_EQ(made->label, c.label) << c.rate_limit;
    }
}

// Presence decides between the two spellings, not usability: a used_percent of null or "lots"
// makes no window although percent_used holds 30. Usable values are clamped to 0 through 100, so
// 150 becomes 100 and -3 becomes 0. The text "nan" still makes a window, at 0, whereas a bool or
// text with a leading space makes none.
TEST(CodexAddWindow, TakesAUsableUsedPercentOrMakesNoWindow) {
    struct Case { const char* rate_limit; std::optional<double> used; };
    for (const auto& c : std::vector<Case>{
             {R"({"primary_window":{"used_percent":42}})", 42},
             {R"({"primary_window":{"used_percent":"12.5"}})", 12.5},
             {R"({"primary_window":{"used_percent":150}})", 100},
             {R"({"primary_window":{"used_percent":-3}})", 0},
             {R"({"primary_window":{"used_percent":"nan"}})", 0},
             {R"({"primary_window":{"percent_used":30}})", 30},
             {R"({"primary_window":{"used_percent":null,"percent_used":30}})", std::nullopt},
             {R"({"primary_window":{"used_percent":"lots","percent_used":30}})", std::nullopt},
             {R"({"primary_window":{"used_percent":true}})", std::nullopt},
             {R"({"primary_window":{"used_percent":" 12"}})", std::nullopt},
             {R"({"primary_window":{}})", std::nullopt},
             // The first name wins whenever it holds an object, usable or not.
             {R"({"primary_window":{"used":1},"primary":{"used_percent":5}})", std::nullopt},
             {R"({"primary_window":5,"primary":{"used_percent":5}})", 5},
             {R"({"primary":{"used_percent":7}})", 7},
             {R"({"primary_window":[{"used_percent":5}]})", std::nullopt},
             {R"({"secondary_window":{"used_percent":5}})", std::nullopt},
             {R"([{"primary_window":{"used_percent":5}}])", std::nullopt},
         }) {
        const auto made = primary_of(c.rate_limit);
        // Must be fatal: if a window came back where none was expected, the comparison below would
        // dereference an empty c.used.
        ASSERT_EQ(made.has_value(), c.used.has_value()) << c.rate_limit;
        if (made) {
            // An exact comparison also guards the "nan" row, since a NaN that slipped through
            // would not equal 0 or even itself.
            EXPECT_EQ(made->used_percent, *c.used) << c.rate_limit;
            EXPECT_EQ(made->key, "primary");
            // Payment and amount belong to the credits window, so a plain rate-limit window has to
            // leave them unset.
            EXPECT_FALSE(made->paid || made->unlimited || made->amount) << c.rate_limit;
        }
    }
}

// The members are looked up as reset_at, resets_at, then reset_after_seconds, and the first one
// present settles the result even if it is null or a bool. Numbers may be seconds or milliseconds:
// 1700000000 and 1700000000000 name the same instant. Text is passed on unchanged, so "next week"
// survives. A relative wait too large to use, such as 9000000000 seconds (about 285 years), gives
// no reset time but still leaves the window in place.
TEST(CodexAddWindow, TheFirstResetMemberPresentDecides) {
    struct Case { const char* window; std::optional<std::string> resets_at; };
    for (const auto& c : std::vector<Case>{
             {R"({"reset_at":1700000000})", "2023-11-14T22:13:20+00:00"},
             {R"({"reset_at":1700000000000})", "2023-11-14T22:13:20+00:00"},
             {R"({"resets_at":"2025-02-01T00:00:00Z"})", "2025-02-01T00:00:00Z"},
             {R"({"reset_at":"next week","resets_at":1700000000})", "next week"},
             {R"({"reset_at":null,"resets_at":"2025-02-01T00:00:00Z"})", std::nullopt},
             {R"({"reset_at":true,"resets_at":"2025-02-01T00:00:00Z"})", std::nullopt},
             {R"({"resets_at":null,"reset_after_seconds":60})", std::nullopt},
             {R"({"reset_after_seconds":3600})", "2025-01-01T01:00:00.500+00:00"},
             {R"({"reset_after_seconds":"3600.9"})", "2025-01-01T01:00:00.500+00:00"},
             {R"({"reset_after_seconds":-0.5})", "2025-01-01T00:00:00.500+00:00"},
             {R"({"reset_after_seconds":"soon"})", std::nullopt},
             {R"({"reset_after_seconds":1e300})", std::nullopt},
             {R"({"reset_after_seconds":9000000000})", std::nullopt},
             {R"({"reset_after_seconds":[60]})", std::nullopt},
             {R"({"reset_after_seconds":null,"reset_at":1700000000})", "2023-11-14T22:13:20+00:00"},
             {R"({})", std::nullopt},
         }) {
        json::Value rate_limit = {{"primary_window", json::Value::parse(c.window)}};
        // Without a usable percentage add_window would make no window at all, and the reset time
        // could not be looked at. Adding it here keeps the rows down to the members under test.
        rate_limit["primary_window"]["used_percent"] = 1;
        // The temporary string from dump lives until the end of this full expression, so the
        // pointer stays valid for the whole call.
        const auto made = primary_of(rate_limit.dump().c_str());
        ASSERT_TRUE(made) << c.window;
        EXPECT_EQ(made->resets_at, c.resets_at) << c.window;
    }
}

// A rate_limit member that is present wins over rate_limits even when it is null, and then the
// answer counts as having no data. Plan and credits can't carry a reading alone: without a primary
// or secondary window the result is an error.
TEST(CodexParseUsage, BuildsTheWindowsCreditsAndPlan) {
    struct Case { const char* name; const char* answer; Result<model::QuotaReading> want; };
    // The identity is filled in just for rows that name a plan, so a plan of 5 must leave it as a
    // default reading has it.
    const auto reading = [](std::vector<QuotaWindow> windows, std::optional<std::string> plan = std::nullopt) {
        model::QuotaReading out;
        out.source = "ChatGPT subscription API";
        out.windows = std::move(windows);
        if (plan) out.identity = model::RemoteIdentity{.plan = plan};
        return out;
    };
    const QuotaWindow five = window("primary", "Session (5h)", 20, "2023-11-14T22:13:20+00:00");
    // Serves both the row that gives 604800 seconds and the rows that give no length, because the
    // secondary window falls back to "Weekly".
    const QuotaWindow week = window("secondary", "Weekly", 70);
    // Credits come last in the list of windows and need has_credits to be the bool true; the text
    // "true" adds nothing. They count as 100 percent used when the balance is missing, zero,
    // negative or "nan", or when either limit flag is true, and as 0 percent otherwise. A negative
    // balance keeps its value as the total, so -2 is expected as credits(100, -2), while "nan"
    // becomes 0.
    const std::vector<Case> cases{
        {"both windows, credits and plan",
         R"({"rate_limit":{"primary_window":{"used_percent":20,"limit_window_seconds":18000,"reset_at":1700000000},
                           "secondary_window":{"used_percent":70,"limit_window_seconds":604800}},
             "credits":{"has_credits":true,"balance":"12.5"},"plan_type":"plus"})",
         reading({five, week, credits(0, 12.5)}, "Plus")},
        {"rate_limits when rate_limit is missing", R"({"rate_limits":{"secondary":{"used_percent":70}}})",
         reading({week})},
        {"a present rate_limit that is no object", R"({"rate_limit":null,"rate_limits":{"primary":{"used_percent":1}}})",
         fail("Codex returned no rate limit data.")},
        {"no rate limit at all", R"({"plan_type":"plus"})", fail("Codex returned no rate limit data.")},
        {"an answer that is no object", R"([{"rate_limit":{}}])", fail("Codex returned no rate limit data.")},
        {"no usable window, plan and credits ignored",
         R"({"rate_limit":{"primary_window":{"used_percent":null}},"plan_type":"plus",
             "credits":{"has_credits":true,"balance":5}})",
         fail("Codex returned no active quota windows.")},
        {"balance text zero", R"({"rate_limit":{"secondary":{"used_percent":70}},"credits":{"has_credits":true,"balance":"0"}})",
         reading({week, credits(100, 0)})},
        {"no balance", R"({"rate_limit":{"secondary":{"used_percent":70}},"credits":{"has_credits":true}})",
         reading({week, credits(100, 0)})},
        {"negative balance", R"({"rate_limit":{"secondary":{"used_percent":70}},"credits":{"has_credits":true,"balance":-2}})",
         reading({week, credits(100, -2)})},
        {"balance nan", R"({"rate_limit":{"secondary":{"used_percent":70}},"credits":{"has_credits":true,"balance":"nan"}})",
         reading({week, credits(100, 0)})},
        {"overage limit reached",
         R"({"rate_limit":{"secondary":{"used_percent":70}},
             "credits":{"has_credits":true,"balance":5,"overage_limit_reached":true},"spend_control":{"reached":false}})",
         reading({week, credits(100, 5)})},
        {"spend control reached",
         R"({"rate_limit":{"secondary":{"used_percent":70}},
             "credits":{"has_credits":true,"balance":5,"overage_limit_reached":false},"spend_control":{"reached":true}})",
         reading({week, credits(100, 5)})},
        {"spend control not a bool",
         R"({"rate_limit":{"secondary":{"used_percent":70}},
             "credits":{"has_credits":true,"balance":5},"spend_control":{"reached":"yes"}})",
         reading({week, credits(0, 5)})},
        {"has_credits false", R"({"rate_limit":{"secondary":{"used_percent":70}},"credits":{"has_credits":false,"balance":5}})",
         reading({week})},
        {"has_credits as text", R"({"rate_limit":{"secondary":{"used_percent":70}},"credits":{"has_credits":"true","balance":5}})",
         reading({week})},
        {"plan that is no text", R"({"rate_limit":{"secondary":{"used_percent":70}},"plan_type":5})", reading({week})},
        {"unknown plan", R"({"rate_limit":{"secondary":{"used_percent":70}},"plan_type":"enterprise_trial"})",
         reading({week}, "Enterprise Trial")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = oauth::codex::parse_usage(json::Value::parse(c.answer), now);
        // Both sides must agree on success before either is opened; the error is streamed only if
        // there is one to read.
        ASSERT_EQ(got.has_value(), c.want.has_value()) << (got ? "" : got.error());
        if (got) {
            // Comparing whole readings also catches a surplus window or a changed order.
            EXPECT_EQ(*got, *c.want);
        } else {
            EXPECT_EQ(got.error(), c.want.error());
        }
    }
}
