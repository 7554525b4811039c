/*
 * Checks the rules that decide when a connection may be pinged and when its quota should be
 * refreshed. The rules get the stored state, the quota windows and the current time as arguments,
 * so the tests pick the time and need no waiting. Most tests walk a table of cases through one or
 * two rules and print the case's name or input on failure. Many cases come in pairs on either side
 * of a limit, such as 899 s and 900 s, and so fix which side the limit itself belongs to.
 */
#include "auto_ping/rules.hpp"

#include "common/process_locale.hpp"
#include "optimizer_test_support.hpp"

#include <gtest/gtest.h>

#include <optional>

using model::Provider;
using optimizer_test::at;
using optimizer_test::connection;
using optimizer_test::reading;
using optimizer_test::window;

// The three inputs fall in the same UTC minute and must share one key. 16:05:01+02:00 is 14:05:01
// in UTC, and 59.999 seconds are cut off, not rounded up to 14:06.
TEST(OptimizerRules, MinuteKeyCutsSecondsAndFractionInUtc) {
    EXPECT_EQ(auto_ping::minute_key(at("2025-03-01T14:05:59.999Z")), "2025-03-01T14:05:00+00:00");
    EXPECT_EQ(auto_ping::minute_key(at("2025-03-01T16:05:01+02:00")), "2025-03-01T14:05:00+00:00");
    EXPECT_EQ(auto_ping::minute_key(at("2025-03-01T14:05:00Z")), "2025-03-01T14:05:00+00:00");
}

TEST(OptimizerRules, SessionWindowIsTheFirstMatchByKeyOrLabel) {
    // The order of the list decides, not the kind of match: window "a" wins by its label although
    // a window with the key "primary" follows. Labels match in either case, as in "Current
    // SESSION", but the key "Primary" with a capital does not count.
    struct Case {
        const char* name;
        std::vector<model::QuotaWindow> windows;
        std::optional<std::string> want;
        const char* locale = nullptr;  // the process locale while the case runs; none: as the test found it
    };
    // Remembers that a case could not run, so that the loop can go on with the others.
    bool locale_missing = false;
    for (const auto& c : std::vector<Case>{
             {"a labelled window before a primary one",
              {window("weekly", 0, {}, "Weekly"), window("a", 0, {}, "Current SESSION"), window("primary", 0)}, "a"},
             {"primary", {window("weekly", 0, {}, "Weekly"), window("primary", 0)}, "primary"},
             {"five_hour", {window("five_hour", 0, {}, "5h")}, "five_hour"},
             {"nothing like a session", {window("seven_day", 0, {}, "Weekly"), window("Primary", 0)}, std::nullopt},
             {"no windows", {}, std::nullopt},
             // There "I" lower-cases to a dotless "ı"; the word is English and folds as ASCII.
             {"capitals under a Turkish locale", {window("weekly", 0, {}, "Weekly"), window("a", 0, {}, "SESSION")},
              "a", testing_support::turkish_locale},
         }) {
        // Declared inside the loop so that the changed locale ends with its case and does not
        // reach the next one.
        std::optional<testing_support::ScopedProcessLocale> locale;
        if (c.locale != nullptr && !locale.emplace(c.locale).active()) {
            locale_missing = true;
            continue;
        }
        // A null result means that no window fits; it becomes nullopt below, so that both outcomes
        // compare with want.
        const auto* found = auto_ping::session_window(c.windows);
        EXPECT_EQ(found ? std::optional<std::string>(found->key) : std::nullopt, c.want) << c.name;
    }
    // Skipping waits until after the loop, when the cases that need no special locale have been
    // checked.
    if (locale_missing) GTEST_SKIP() << testing_support::turkish_locale_missing;
}

// The failure cooldown lasts 900 s and the spacing between pings 600 s, and both are over once the
// limit is reached. From 11:45:01 to 12:00:00 are 899 s, so the cooldown holds; from 11:45:00 it
// is 900 s and has ended. A time in the future counts as recent. A time that cannot be read holds
// nothing back, and an attempt without an error starts no cooldown.
TEST(OptimizerRules, CooldownAfterAFailureAndSpacingAfterASuccess) {
    const auto now = at("2025-03-01T12:00:00Z");
    struct Case {
        const char* name;
        model::AutoPingState state;
        bool cooldown;
        bool too_recent;
    };
    for (const auto& c : std::vector<Case>{
             {"nothing stored", {.enabled = true}, false, false},
             {"failed 899 s ago", {.last_error = "boom", .last_attempt_at = "2025-03-01T11:45:01Z"}, true, false},
             {"failed 900 s ago", {.last_error = "boom", .last_attempt_at = "2025-03-01T11:45:00Z"}, false, false},
             {"failure dated in the future", {.last_error = "boom", .last_attempt_at = "2025-03-01T13:00:00Z"}, true,
              false},
             {"attempt without an error", {.last_attempt_at = "2025-03-01T11:59:00Z"}, false, false},
             {"error with an unreadable attempt time", {.last_error = "boom", .last_attempt_at = "soon"}, false, false},
             {"pinged 599 s ago", {.last_ping_at = "2025-03-01T11:50:01Z"}, false, true},
             {"pinged 600 s ago", {.last_ping_at = "2025-03-01T11:50:00+00:00"}, false, false},
             {"ping dated in the future", {.last_ping_at = "2025-03-01T12:30:00Z"}, false, true},
             {"unreadable ping time", {.last_ping_at = "yesterday"}, false, false},
         }) {
        // Both rules see the same state, so each case also shows that a failure does not count as
        // a ping, nor a ping as a failure.
        const auto c1 = connection(Provider::Claude, c.state);
        EXPECT_EQ(auto_ping::in_failure_cooldown(c1, now), c.cooldown) << c.name;
        EXPECT_EQ(auto_ping::pinged_too_recently(c1, now), c.too_recent) << c.name;
    }
}

// A window blocks from 100 percent on, and 99.9 is not rounded up. The window named by the second
// argument is left out of the check, and so are paid windows, which is why "extra" at 100 does not
// block.
TEST(OptimizerRules, AnotherUnpaidWindowUsedUpBlocks) {
    struct Case { const char* name; std::vector<model::QuotaWindow> windows; bool blocked; };
    for (const auto& c : std::vector<Case>{
             {"weekly at 100", {window("five_hour", 10), window("seven_day", 100)}, true},
             {"weekly over 100", {window("five_hour", 10), window("seven_day", 130)}, true},
             {"weekly at 99.9", {window("five_hour", 10), window("seven_day", 99.9)}, false},
             {"paid extra usage at 100", {window("five_hour", 10), window("extra", 100, {}, "Extra", true)}, false},
             {"only the session window at 100", {window("five_hour", 100)}, false},
         }) {
        EXPECT_EQ(auto_ping::has_exhausted_blocking_window(c.windows, "five_hour"), c.blocked) << c.name;
    }
}

// One reason is enough to block. Unlike the check for other windows above, this rule also blocks
// when the session window itself is used up.
TEST(OptimizerRules, ClaudeIsBlockedByCooldownSpacingOrAUsedUpWindow) {
    const auto now = at("2025-03-01T12:00:00Z");
    struct Case { const char* name; model::AutoPingState state; std::vector<model::QuotaWindow> windows; bool blocked; };
    for (const auto& c : std::vector<Case>{
             {"free to go", {}, {window("five_hour", 0), window("seven_day", 50)}, false},
             {"cooling down", {.last_error = "x", .last_attempt_at = "2025-03-01T11:59:00Z"}, {window("five_hour", 0)},
              true},
             {"pinged just now", {.last_ping_at = "2025-03-01T11:59:00Z"}, {window("five_hour", 0)}, true},
             {"session used up", {}, {window("five_hour", 100)}, true},
             {"weekly used up", {}, {window("five_hour", 0), window("seven_day", 100)}, true},
         }) {
        // Each case lists its session window first, so r.windows[0] below is the window to be
        // pinged. A new case must keep that order.
        const auto r = reading(c.windows);
        EXPECT_EQ(auto_ping::claude_ping_blocked(connection(Provider::Claude, c.state), r, r.windows[0], now), c.blocked)
            << c.name;
    }
}

// A gap of 29 s gives no key and one of 30 s does. The key is the current reset cut to its UTC
// minute: 17:03:45+02:00 becomes 15:03:00+00:00. A reset that is equal, earlier or unreadable on
// either side gives none.
TEST(OptimizerRules, ResetKeyNeedsAResetAtLeastThirtySecondsLater) {
    struct Case { const char* stored; const char* current; std::optional<std::string> want; };
    for (const auto& c : std::vector<Case>{
             {"2025-03-01T10:00:00Z", "2025-03-01T10:00:29Z", std::nullopt},
             {"2025-03-01T10:00:00Z", "2025-03-01T10:00:30Z", "2025-03-01T10:00:00+00:00"},
             {"2025-03-01T10:00:00Z", "2025-03-01T17:03:45+02:00", "2025-03-01T15:03:00+00:00"},
             {"2025-03-01T10:00:00Z", "2025-03-01T10:00:00Z", std::nullopt},
             {"2025-03-01T10:00:00Z", "2025-03-01T09:00:00Z", std::nullopt},
             {"soon", "2025-03-01T10:00:30Z", std::nullopt},
             {"2025-03-01T10:00:00Z", "later", std::nullopt},
         }) {
        EXPECT_EQ(auto_ping::ping_reset_key(c.stored, c.current), c.want) << c.stored << " " << c.current;
    }
}

TEST(OptimizerRules, TheTickRefreshesClaudeAroundItsSessionResetAndCodexAlways) {
    // Shared by the cases that need a known reset. With a reset at 12:00:00, Claude is due from
    // 11:55:00 to 12:15:00, both ends included.
    const std::vector<model::QuotaWindow> noon{window("five_hour", 40, "2025-03-01T12:00:00Z")};
    // A Claude session window without a readable reset time is due even at 08:00, hours away from
    // the other cases' reset. Without a session window there is nothing to refresh. Codex is due
    // without any windows.
    struct Case {
        const char* name;
        Provider provider;
        bool enabled;
        // The switch inside the auto-ping state, apart from the connection's own switch above.
        // With either one off, Claude is not due.
        bool optimizer;
        std::vector<model::QuotaWindow> windows;
        const char* now;
        bool due;
    };
    for (const auto& c : std::vector<Case>{
             {"claude 5 min 1 s before", Provider::Claude, true, true, noon, "2025-03-01T11:54:59Z", false},
             {"claude 5 min before", Provider::Claude, true, true, noon, "2025-03-01T11:55:00Z", true},
             {"claude 15 min after", Provider::Claude, true, true, noon, "2025-03-01T12:15:00Z", true},
             {"claude 15 min 1 s after", Provider::Claude, true, true, noon, "2025-03-01T12:15:01Z", false},
             {"claude session without reset time", Provider::Claude, true, true, {window("five_hour", 0)},
              "2025-03-01T08:00:00Z", true},
             {"claude unreadable reset time", Provider::Claude, true, true, {window("five_hour", 0, "later")},
              "2025-03-01T08:00:00Z", true},
             {"claude without a session window", Provider::Claude, true, true, {window("seven_day", 0)},
              "2025-03-01T12:00:00Z", false},
             {"claude switched off", Provider::Claude, true, false, noon, "2025-03-01T12:00:00Z", false},
             {"claude connection disabled", Provider::Claude, false, true, noon, "2025-03-01T12:00:00Z", false},
             {"codex", Provider::Codex, true, true, {}, "2025-03-01T08:00:00Z", true},
             {"codex switched off", Provider::Codex, true, false, {}, "2025-03-01T08:00:00Z", false},
             {"gemini", Provider::GeminiCli, true, true, noon, "2025-03-01T12:00:00Z", false},
             {"copilot", Provider::Copilot, true, true, noon, "2025-03-01T12:00:00Z", false},
             {"cursor", Provider::Cursor, true, true, noon, "2025-03-01T12:00:00Z", false},
         }) {
        auto c1 = connection(c.provider, {.enabled = c.optimizer}, c.windows);
        // The helper call above carries only the state's switch, so the connection's own one is
        // set here.
        c1.enabled = c.enabled;
        EXPECT_EQ(auto_ping::refresh_due(c1, at(c.now)), c.due) << c.name;
    }
}

// Stored times reach the rules from answers and may be anywhere from 1677 to
// 2262; their differences saturate instead of overflowing (run under UBSan).
TEST(OptimizerRules, TimesAtTheEndsOfTheParsedRangeSaturate) {
    // The two times lie about 585 years apart, while a signed 64-bit count of nanoseconds reaches
    // only about 292 years each way. A plain subtraction in that form would overflow.
    const std::string first = "1677-09-21T00:12:45Z", last = "2262-04-11T23:47:14.999999999Z";
    EXPECT_FALSE(auto_ping::in_failure_cooldown(
        connection(Provider::Claude, {.last_error = "boom", .last_attempt_at = first}), at(last)));
    // With the times swapped, the failure lies centuries in the future and must still count as
    // recent. A difference that wrapped round would have the wrong sign and turn this answer over.
    EXPECT_TRUE(auto_ping::in_failure_cooldown(
        connection(Provider::Claude, {.last_error = "boom", .last_attempt_at = last}), at(first)));
    EXPECT_FALSE(auto_ping::pinged_too_recently(connection(Provider::Claude, {.last_ping_at = first}), at(last)));
    EXPECT_TRUE(auto_ping::pinged_too_recently(connection(Provider::Claude, {.last_ping_at = last}), at(first)));
    // The gap counts as more than 30 s, and the key is the last time cut to its minute,
    // 23:47:14.999999999 to 23:47:00.
    EXPECT_EQ(auto_ping::ping_reset_key(first, last), "2262-04-11T23:47:00+00:00");
    EXPECT_EQ(auto_ping::ping_reset_key(last, first), std::nullopt);
    // Tries a reset far behind now and one far ahead. Neither is near the span around the reset,
    // so no refresh is due in either direction.
    for (const auto& [reset, now] : {std::pair{first, last}, std::pair{last, first}}) {
        const auto c1 = connection(Provider::Claude, {.enabled = true}, {window("five_hour", 40, reset)});
        EXPECT_FALSE(auto_ping::refresh_due(c1, at(now))) << reset << " at " << now;
    }
}
