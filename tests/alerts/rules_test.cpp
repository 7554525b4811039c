/*
 * Checks notices_for and period_of by their results alone: the connection with its earlier
 * windows, the new reading, the current time and the language all go in as arguments, and nothing
 * is stored or shown. Each test walks a table of cases placed around the limits of one rule, with
 * small builders filling in the parts that do not matter. The event keys are compared as well as
 * the texts, since the key decides whether a later notice counts as a repeat.
 */
#include "alerts/rules.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using alerts::Notice;
using model::QuotaWindow;
using support::Timestamp;
using namespace std::chrono_literals;

namespace {

Timestamp at(const std::string& text) {
    // A mistyped time in a case throws and fails the test instead of passing for a valid instant.
    auto parsed = support::parse_rfc3339(text);
    if (!parsed) throw std::invalid_argument(text);
    return *parsed;
}

// The key ends up in event keys and the label in the texts. Without a reset time only the
// low-quota rule can apply to the window, as the other two need one.
QuotaWindow window(std::string key, double used, std::optional<std::string> resets = std::nullopt,
                   std::string label = "Weekly") {
    QuotaWindow w;
    w.key = std::move(key);
    w.label = std::move(label);
    w.used_percent = used;
    w.resets_at = std::move(resets);
    return w;
}

// The earlier windows are what the reset rule compares with; with none given it has nothing to
// fire on. The custom label is set, so the texts say "Work" and not the label with the address.
model::ProviderConnection account(std::vector<QuotaWindow> before = {},
                                  model::ConnectionAlerts on = {true, true, true}) {
    model::ProviderConnection c;
    c.id = "c1";
    c.provider = model::Provider::Claude;
    c.label = "Claude ann@example.com";
    c.custom_label = "Work";
    c.alerts = on;
    c.windows = std::move(before);
    return c;
}

model::QuotaReading reading(std::vector<QuotaWindow> windows) {
    return model::QuotaReading{"Claude subscription API", std::move(windows), std::nullopt, std::nullopt};
}

// Keeps the order of the notices. The tests that leave all switches on use it to look at one rule
// without the notices of the others.
std::vector<Notice> of_kind(const std::vector<Notice>& notices, const std::string& kind) {
    std::vector<Notice> out;
    for (const auto& n : notices)
        if (n.kind == kind) out.push_back(n);
    return out;
}

// The fixed current time: expected dates and distances to a reset are counted from it.
const Timestamp ten = at("2025-03-01T10:00:00Z");

}  // namespace

TEST(AlertRules, LowQuotaAtTwentyLeftOrLessWithThePercentRoundedHalfToEven) {
    // An absent percent means that no notice is expected. The limit is tested on the exact
    // remainder, before rounding: 79.9 used leaves 20.1, which would round to 20 but is still too
    // much. Rounding is for the text alone, so 97.6 used leaves 2.4 and reads "2%".
    struct Case { double used; std::optional<std::string> percent; };
    for (const auto& c : std::vector<Case>{
             {80, "20"},          // exactly 20 left holds
             {79.9, std::nullopt},
             {100, "0"},
             {120, "0"},          // remaining is clamped
             {97.6, "2"},
             {97.5, "2"},         // 2.5 goes to the even neighbour
             {96.5, "4"},         // 3.5 too
             {0, std::nullopt},
             {std::nan(""), std::nullopt},
         }) {
        const auto notices =
            of_kind(alerts::notices_for(account(), reading({window("seven_day", c.used)}), ten, "en-US"), "low_quota");
        if (!c.percent) {
            EXPECT_TRUE(notices.empty()) << c.used;
            continue;
        }
        ASSERT_EQ(notices.size(), 1u) << c.used;
        // The 20 at the end of the key is the limit, not the percent in the text, so it is the
        // same for 0%, 2% and 20% left. Falling further within a period therefore makes no new
        // key. The date stands in for the reset time that this window lacks.
        EXPECT_EQ(notices[0], (Notice{"low:c1:seven_day:2025-03-01:20", "low_quota", "Claude quota is low",
                                      "Work has " + *c.percent + "% left in Weekly."}))
            << c.used;
    }
}

TEST(AlertRules, ResetSoonWithinHalfAnHourInWholeMinutesAtLeastOne) {
    // The limit applies to the exact distance and the minutes are then cut, not rounded: 1799 s is
    // 29 minutes 59 seconds and reads "29 minutes", while 1800.5 s is outside although it would
    // also be cut to 30. Below one minute the cut gives 0, which is raised to 1.
    struct Case { std::chrono::nanoseconds ahead; std::optional<const char*> in; };
    for (const auto& c : std::vector<Case>{
             {1800s, "30 minutes"},
             {1799s, "29 minutes"},
             {59s, "1 minute"},
             {1ns, "1 minute"},
             {61s, "1 minute"},
             {121s, "2 minutes"},
             {1800s + 500ms, std::nullopt},
             {0s, std::nullopt},  // resetting right now is not "soon"
             {-5s, std::nullopt},
         }) {
        // The distance goes through text, as it would in an answer, so the 1 ns case also needs
        // the format to keep nanoseconds.
        const std::string reset = support::format_rfc3339(ten + c.ahead);
        const auto notices = of_kind(
            alerts::notices_for(account(), reading({window("five_hour", 10, reset, "Session")}), ten, "en-US"),
            "reset_soon");
        if (!c.in) {
            EXPECT_TRUE(notices.empty()) << reset;
            continue;
        }
        ASSERT_EQ(notices.size(), 1u) << reset;
        // The expected key is built with period_of, because the reset minute differs between the
        // cases; what period_of gives is pinned down in its own test.
        EXPECT_EQ(notices[0].event_key, "reset_soon:c1:five_hour:" + alerts::period_of(reset, ten));
        EXPECT_EQ(notices[0].title, "Claude quota resets soon");
        EXPECT_EQ(notices[0].body, std::string("Session for Work resets in ") + *c.in + ".");
    }
}

TEST(AlertRules, ResetHappenedWhenThePreviousResetIsDueAndTheWindowMovedOnOrUsageFell) {
    // A case is a pair of readings, the windows before and the one now, with the time at which
    // they are compared. The key is absent when no notice may come.
    struct Case {
        const char* name;
        std::vector<QuotaWindow> before;
        QuotaWindow now_window;
        const char* now;
        std::optional<std::string> key;
    };
    // The shared key "w" is what pairs an earlier window with the new one.
    const auto prev = [](double used, std::optional<std::string> reset) { return window("w", used, std::move(reset)); };
    // The key holds the previous reset, the one that has just happened, and not the next one.
    // Readings that report different new reset times for the same event thus still share a key.
    const std::string fired = "reset_happened:c1:w:2025-03-01T10:00:00+00:00";
    // Two conditions must hold together. The previous reset must be due, at most 60 s ahead: for
    // 10:00:00 that begins at 09:59:00, and 09:58:59 is too early even if usage fell to 0. Then
    // either the reset time moved later by 30 s or more, or usage fell by enough: 50 to 45 counts,
    // 40 to 35.5 does not. The small tolerances keep a provider's jitter from looking like a
    // reset. In the last case 11:00:42.5 at +01:00 is 10:00:42.5 in UTC, and the key drops the
    // seconds.
    for (const auto& c : std::vector<Case>{
             {"reset 30 s before its time, moved to 15:00", {prev(50, "2025-03-01T10:00:00Z")},
              window("w", 50, "2025-03-01T15:00:00Z"), "2025-03-01T09:59:30Z", fired},
             {"exactly 60 s before its time", {prev(50, "2025-03-01T10:00:00Z")},
              window("w", 50, "2025-03-01T15:00:00Z"), "2025-03-01T09:59:00Z", fired},
             {"61 s before its time is not due", {prev(50, "2025-03-01T10:00:00Z")},
              window("w", 0, "2025-03-01T15:00:00Z"), "2025-03-01T09:58:59Z", std::nullopt},
             {"moved exactly 30 s", {prev(50, "2025-03-01T10:00:00Z")},
              window("w", 50, "2025-03-01T10:00:30Z"), "2025-03-01T10:00:10Z", fired},
             {"moved 29 s, usage the same", {prev(50, "2025-03-01T10:00:00Z")},
              window("w", 50, "2025-03-01T10:00:29Z"), "2025-03-01T10:00:10Z", std::nullopt},
             {"moved 29 s, usage fell 5 points", {prev(50, "2025-03-01T10:00:00Z")},
              window("w", 45, "2025-03-01T10:00:29Z"), "2025-03-01T10:00:10Z", fired},
             {"moved back, usage fell 5 points", {prev(50, "2025-03-01T10:00:00Z")},
              window("w", 45, "2025-03-01T09:00:00Z"), "2025-03-01T10:00:10Z", fired},
             {"no new reset time, usage fell 5 points", {prev(40, "2025-03-01T10:00:00Z")},
              window("w", 35), "2025-03-01T10:30:00Z", fired},
             {"no new reset time, usage fell 4.5 points", {prev(40, "2025-03-01T10:00:00Z")},
              window("w", 35.5), "2025-03-01T10:30:00Z", std::nullopt},
             {"new reset time unreadable, usage fell", {prev(40, "2025-03-01T10:00:00Z")},
              window("w", 0, "soon"), "2025-03-01T10:30:00Z", fired},
             {"first reading of the connection", {}, window("w", 0, "2025-03-01T15:00:00Z"),
              "2025-03-01T10:30:00Z", std::nullopt},
             {"previous window under another key", {window("other", 90, "2025-03-01T10:00:00Z")},
              window("w", 0, "2025-03-01T15:00:00Z"), "2025-03-01T10:30:00Z", std::nullopt},
             {"previous window without reset time", {prev(90, std::nullopt)},
              window("w", 0, "2025-03-01T15:00:00Z"), "2025-03-01T10:30:00Z", std::nullopt},
             {"previous reset time unreadable", {prev(90, "tomorrow")}, window("w", 0, "2025-03-01T15:00:00Z"),
              "2025-03-01T10:30:00Z", std::nullopt},
             {"the first previous window of the key decides",
              {prev(90, "2025-03-01T12:00:00Z"), prev(90, "2025-03-01T10:00:00Z")},
              window("w", 0, "2025-03-01T15:00:00Z"), "2025-03-01T10:30:00Z", std::nullopt},
             {"the period is the previous reset's minute", {prev(50, "2025-03-01T11:00:42.5+01:00")},
              window("w", 50, "2025-03-01T15:00:00Z"), "2025-03-01T10:30:00Z",
              "reset_happened:c1:w:2025-03-01T10:00:00+00:00"},
         }) {
        // Only the reset switch is on, and it is the last of the three.
        const auto notices = of_kind(alerts::notices_for(account(c.before, {false, false, true}),
                                                         reading({c.now_window}), at(c.now), "en-US"),
                                     "reset_happened");
        if (!c.key) {
            EXPECT_TRUE(notices.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(notices.size(), 1u) << c.name;
        EXPECT_EQ(notices[0], (Notice{*c.key, "reset_happened", "Claude quota reset", "Weekly for Work is available again."}))
            << c.name;
    }
}

TEST(AlertRules, PeriodIsTheResetMinuteInUtcOrTheUtcDate) {
    struct Case { std::optional<std::string> resets_at; const char* now; const char* want; };
    // The offset is applied before the time is cut to the minute: 01:05 on 2 March at +02:00 is
    // 23:05 on 1 March in UTC. The current time is converted likewise, so midnight on 2 March at
    // +05:00 still gives 1 March. A reset time that cannot be parsed is treated like a missing
    // one.
    for (const auto& c : std::vector<Case>{
             {"2025-03-01T14:05:59.999Z", "2025-03-01T10:00:00Z", "2025-03-01T14:05:00+00:00"},
             {"2025-03-02T01:05:00+02:00", "2025-03-01T10:00:00Z", "2025-03-01T23:05:00+00:00"},
             {std::nullopt, "2025-03-01T23:59:59Z", "2025-03-01"},
             {"next week", "2025-03-02T00:00:00Z", "2025-03-02"},
             {"", "2025-03-02T00:00:00+05:00", "2025-03-01"},
         }) {
        EXPECT_EQ(alerts::period_of(c.resets_at, at(c.now)), c.want) << c.resets_at.value_or("(none)");
    }
}

TEST(AlertRules, EveryWindowIsTestedInOrderWithItsRulesInOrderAndEachSwitchCounts) {
    // Window "a" had its reset due at 10:00:00 and is read at 10:00:30 with a new one at 10:10:00.
    // That is ten minutes later, so it has reset, and 9.5 minutes ahead, so the next reset is
    // soon; 85% used leaves 15%, so it is low. Window "b" has no reset time and can only be low.
    const std::vector<QuotaWindow> before{window("a", 95, "2025-03-01T10:00:00Z"), window("b", 90)};
    // Window "a" is low, resets in 10 minutes and has just reset; "b" (hidden
    // from the bars, which the rules ignore) is low.
    auto connection = account(before);
    connection.hidden_windows = {"b"};
    const auto r = reading({window("a", 85, "2025-03-01T10:10:00Z", "Session"), window("b", 99)});
    const Timestamp now = at("2025-03-01T10:00:30Z");

    struct Case { model::ConnectionAlerts on; std::vector<std::string> kinds; };
    // With all switches on, the three notices of "a" come before that of "b": windows form the
    // outer order and rules the inner one. Each single switch must then leave exactly its own
    // kind.
    for (const auto& c : std::vector<Case>{
             {{true, true, true}, {"low_quota", "reset_soon", "reset_happened", "low_quota"}},
             {{true, false, false}, {"low_quota", "low_quota"}},
             {{false, true, false}, {"reset_soon"}},
             {{false, false, true}, {"reset_happened"}},
             {{false, false, false}, {}},
         }) {
        connection.alerts = c.on;
        std::vector<std::string> kinds;
        for (const auto& n : alerts::notices_for(connection, r, now, "en-US")) kinds.push_back(n.kind);
        EXPECT_EQ(kinds, c.kinds);
    }
    // The loop ended with every switch off, so they are turned on again before the texts and keys
    // are looked at.
    connection.alerts = {true, true, true};
    const auto all = alerts::notices_for(connection, r, now, "en-US");
    ASSERT_EQ(all.size(), 4u);
    // The last notice belongs to the hidden window, which shows that hiding does not silence it.
    EXPECT_EQ(all[3].event_key, "low:c1:b:2025-03-01:20");
    EXPECT_EQ(all[3].body, "Work has 1% left in Weekly.");
}

TEST(AlertRules, AccountAndProviderNamesAndTheLanguageOfTheTexts) {
    struct Case {
        model::Provider provider;
        std::optional<std::string> custom;
        std::optional<std::string> display_name;
        const char* language;
        const char* title;
        const char* body;
    };
    // The account is named by the custom label, else by the identity's display name, else by the
    // connection's label. The title takes its name from the provider instead, and an unknown
    // language gives the English texts. In the German text a no-break space stands before the
    // percent sign, and the window's label stays as the provider gave it.
    for (const auto& c : std::vector<Case>{
             {model::Provider::Claude, "Work", "Ann", "en-US", "Claude quota is low", "Work has 10% left in Weekly."},
             {model::Provider::Codex, std::nullopt, "Ann", "en-US", "Codex quota is low", "Ann has 10% left in Weekly."},
             {model::Provider::GeminiCli, std::nullopt, std::nullopt, "en-US", "Gemini quota is low",
              "Gemini CLI ann has 10% left in Weekly."},
             {model::Provider::Copilot, std::nullopt, std::nullopt, "xx-XX", "Copilot quota is low",
              "Gemini CLI ann has 10% left in Weekly."},
             {model::Provider::Cursor, "Work", std::nullopt, "de-DE", "Kontingent von Cursor ist knapp",
              "Work: noch 10\u00a0% im Zeitfenster Weekly."},
         }) {
        auto connection = account({}, {true, false, false});
        connection.provider = c.provider;
        // The same label serves every provider on purpose: the Copilot case still expects "Gemini
        // CLI ann" in its body, so the name there must come from the label and not from the
        // provider.
        connection.label = "Gemini CLI ann";
        connection.custom_label = c.custom;
        // Without a display name the identity stays unset, so the fallback is tested with no
        // identity at all.
        if (c.display_name) connection.identity = model::RemoteIdentity{std::nullopt, c.display_name, std::nullopt};
        const auto notices = alerts::notices_for(connection, reading({window("w", 90)}), ten, c.language);
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].title, c.title);
        EXPECT_EQ(notices[0].body, c.body);
    }
}

// Reset times come from answers: anything from 1677 to 2262 parses, further
// apart than a nanosecond count holds. The rules must run clean under UBSan.
TEST(AlertRules, ResetTimesAtTheEndsOfTheParsedRangeSaturate) {
    // Both lie under two seconds inside the limits of a signed 64-bit nanosecond count, so their
    // difference is almost twice what such a count can hold.
    const std::string first = "1677-09-21T00:12:45Z", last = "2262-04-11T23:47:14.999999999Z";
    struct Case {
        const char* name;
        std::optional<std::string> previous_reset;  // of the window before; none: no window before
        std::string reset;
        std::string now;
        std::vector<std::string> kinds;
    };
    // If the differences wrapped, some cases would give wrong answers. A reset at the start seen
    // from the end would appear about 3.7 s ahead and count as soon. The move from start to end
    // would appear as about 3.7 s backwards and hide a real reset. Held at the limit, each
    // difference keeps its sign and stays far beyond the tolerances.
    for (const auto& c : std::vector<Case>{
             {"reset at the end, now at the start", std::nullopt, last, first, {}},
             {"reset at the start, now at the end", std::nullopt, first, last, {}},
             {"a reset due at the start moved to the end", first, last, last, {"reset_happened"}},
             {"a reset due at the end moved back to the start", last, first, last, {}},
             {"a previous reset at the end is not due at the start", last, last, first, {}},
         }) {
        std::vector<QuotaWindow> before;
        // Usage is 50 before and after, so the fall in usage cannot trigger the reset rule and the
        // times alone decide.
        if (c.previous_reset) before.push_back(window("w", 50, c.previous_reset));
        const auto notices =
            alerts::notices_for(account(before, {false, true, true}), reading({window("w", 50, c.reset)}), at(c.now),
                                "en-US");
        std::vector<std::string> kinds;
        for (const auto& n : notices) kinds.push_back(n.kind);
        EXPECT_EQ(kinds, c.kinds) << c.name;
    }
}
