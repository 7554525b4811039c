/*
 * Checks the text catalog: finding a string by its dotted key, filling placeholders, choosing
 * plural forms and listing the supported languages. lookup is the strict step, giving nothing for
 * an unknown language or key, while t and t_plural build on the same keys but fall back to en-US
 * and then to the key itself. The tests compare against real catalog texts, so rewording one of
 * those texts means changing the expectation here too.
 */
#include "messages/messages.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using Params = std::vector<std::pair<std::string_view, std::string>>;

TEST(MessagesLookup, FindsOnlyStringsAtTheEndOfTheKey) {
    EXPECT_EQ(messages::lookup("en-US", "Tray.Open"), "Open Pelso AI Quota Tracker");
    // Only dots separate the parts of a key, so the hyphen in the last part belongs to its name.
    EXPECT_EQ(messages::lookup("en-US", "Login.Hint.gemini-cli"),
              "Sign in with your Google account in the browser.");
    // lookup returns the text as it is stored, with the placeholder unfilled.
    EXPECT_EQ(messages::lookup("en-US", "Settings.Updates.Status.Ready"), "Version {{version}} is ready to install.");
    // "Tray" and "Settings.Updates.Status" are sections that hold further keys, and
    // "Tray.Open.Extra" goes on past a string. Empty parts are not skipped either, so a leading or
    // trailing dot makes the key fail.
    for (const char* key : {"Tray", "Tray.Open.Extra", "Tray.Missing", "Missing", "", ".", "Tray.", ".Tray.Open",
                            "Settings.Updates.Status"}) {
        EXPECT_FALSE(messages::lookup("en-US", key)) << '"' << key << '"';
    }
    // No fallback happens at this level, and the language code must match in case too.
    EXPECT_FALSE(messages::lookup("xx-XX", "Tray.Open"));
    EXPECT_FALSE(messages::lookup("en-us", "Tray.Open"));
}

TEST(MessagesT, FallsBackToEnglishUsThenToTheKey) {
    struct Case {
        const char* language;
        const char* key;
        const char* want;
    };
    // The _Meta.IsoCode cases show which catalog answered: en-GB gives its own code, so its text
    // is not taken from en-US.
    for (const auto& c : std::vector<Case>{
             {"xx-XX", "Tray.Quit", "Quit Pelso AI Quota Tracker"},
             {"", "Tray.Quit", "Quit Pelso AI Quota Tracker"},
             {"en-us", "Tray.RefreshAll", "Refresh All"},
             // A section and a member of a text are no texts in any language.
             {"de-DE", "Tray", "Tray"},
             {"de-DE", "Tray.Open.Extra", "Tray.Open.Extra"},
             {"en-US", "Tray", "Tray"},
             {"en-US", "No.Such.Key", "No.Such.Key"},
             {"en-GB", "_Meta.IsoCode", "en-GB"},
             {"en-US", "_Meta.IsoCode", "en-US"},
         }) {
        EXPECT_EQ(messages::t(c.language, c.key), c.want) << c.language << " " << c.key;
    }
}

// The pairs are a vector and not a map because their order changes the result.
TEST(MessagesT, ReplacesPlaceholdersPairByPairInTheOrderGiven) {
    struct Case {
        const char* name;
        const char* key;
        Params params;
        const char* want;
    };
    // LowQuotaBody reads "{{account}} has {{percent}}% left in {{window}}." in en-US. Some keys
    // here are no catalog keys at all: t falls back to the key and then fills it, which lets a
    // case write its own template. With a = 1, "{{ab}} {{a}} {a} {{a}" changes only at the
    // complete "{{a}}".
    const std::vector<Case> cases = {
        {"all three", "Notifications.LowQuotaBody", {{"account", "Work"}, {"percent", "25"}, {"window", "Weekly"}},
         "Work has 25% left in Weekly."},
        // The later pair works on the text the earlier one left, inserted values included.
        {"value holding a later placeholder", "Notifications.LowQuotaBody",
         {{"account", "{{window}}'s team"}, {"percent", "5"}, {"window", "Weekly"}},
         "Weekly's team has 5% left in Weekly."},
        {"value holding an earlier placeholder stays", "Notifications.LowQuotaBody",
         {{"window", "Weekly"}, {"account", "{{window}}"}, {"percent", "5"}},
         "{{window}} has 5% left in Weekly."},
        {"value holding its own placeholder is not searched again", "Notifications.LowQuotaBody",
         {{"account", "{{account}}"}, {"percent", "1"}, {"window", "Daily"}}, "{{account}} has 1% left in Daily."},
        {"missing pair leaves the placeholder", "Notifications.LowQuotaBody", {{"window", "Daily"}},
         "{{account}} has {{percent}}% left in Daily."},
        {"extra pair changes nothing", "Tray.Quit", {{"account", "Work"}}, "Quit Pelso AI Quota Tracker"},
        {"every occurrence", "No {{x}} and {{x}}{{x}}", {{"x", "y"}}, "No y and yy"},
        {"name only matches whole braces", "{{ab}} {{a}} {a} {{a}", {{"a", "1"}}, "{{ab}} 1 {a} {{a}"},
        {"empty value", "Bars.Left", {{"percent", ""}}, "% left"},
        {"the key itself is filled when no text exists", "Missing {{name}}", {{"name", "Work"}}, "Missing Work"},
    };
    for (const auto& c : cases) EXPECT_EQ(messages::t("en-US", c.key, c.params), c.want) << c.name;
}

TEST(MessagesPlural, ChoosesTheFormByEachLanguagesCardinalRules) {
    struct Case {
        const char* language;
        std::int64_t count;
        const char* want;
    };
    // Zero is "one" in French and Brazilian Portuguese but "other" in English, and a million is
    // "many" in French and Spanish. Japanese and Chinese have only "other". An unknown language
    // also gives "other", even for 1.
    for (const auto& c : std::vector<Case>{
             {"en-US", 1, "one"},
             {"en-US", 0, "other"},
             {"en-US", 2, "other"},
             {"fr-FR", 0, "one"},
             {"fr-FR", 1, "one"},
             {"fr-FR", 2, "other"},
             {"fr-FR", 1000000, "many"},
             {"pt-BR", 0, "one"},
             {"es-ES", 1000000, "many"},
             {"fi-FI", 1, "one"},
             {"ja-JP", 1, "other"},
             {"zh-CN", 1, "other"},
             {"xx-XX", 1, "other"},
         }) {
        EXPECT_EQ(messages::plural_form(c.language, c.count), c.want) << c.language << " " << c.count;
    }
}

TEST(MessagesPlural, FillsTheCountIntoTheFormAndFallsBackLikeT) {
    struct Case {
        const char* name;
        const char* language;
        const char* key;
        std::int64_t count;
        const char* want;
    };
    // No count is given here; t_plural adds it from its own argument.
    const Params about{{"window", "Weekly"}, {"account", "Work"}};
    // For xx-XX and 1 the text is "1 minute", although plural_form gives "other" for that code. So
    // when the text falls back to en-US, the form has to follow the English rules as well.
    // Tray.Quit has a text but no forms, so t_plural returns the key and not that text.
    for (const auto& c : std::vector<Case>{
             {"english one", "en-US", "Notifications.ResetSoonBody", 1, "Weekly for Work resets in 1 minute."},
             {"english other", "en-US", "Notifications.ResetSoonBody", 5, "Weekly for Work resets in 5 minutes."},
             {"french zero is one", "fr-FR", "Notifications.ResetSoonBody", 0,
              "La fenêtre Weekly de Work se réinitialise dans 0 minute."},
             {"german other", "de-DE", "Notifications.ResetSoonBody", 2,
              "Das Zeitfenster Weekly von Work wird in 2 Minuten zurückgesetzt."},
             {"japanese has only other", "ja-JP", "Notifications.ResetSoonBody", 1,
              "WorkのWeeklyは1分後にリセットされます。"},
             {"an unknown language speaks en-US", "xx-XX", "Notifications.ResetSoonBody", 1,
              "Weekly for Work resets in 1 minute."},
             {"a key without forms is the key", "en-US", "No.Such.Key", 3, "No.Such.Key"},
             {"a plain text is no counted text", "en-US", "Tray.Quit", 1, "Tray.Quit"},
         }) {
        EXPECT_EQ(messages::t_plural(c.language, c.key, c.count, about), c.want) << c.name;
    }
}

TEST(MessagesLanguages, AreTheFifteenCodesInCatalogOrderAndMatchedExactly) {
    // The order matters beyond this list, because a locale without an exact match takes the first
    // code with the same language. With en-US ahead of en-GB, en-AU becomes en-US, and with es-ES
    // ahead of es-419, es-MX becomes es-ES.
    const std::vector<std::string_view> want = {"en-US", "en-GB",  "fr-FR", "de-DE", "it-IT",
                                                "es-ES", "es-419", "pt-BR", "fi-FI", "da-DK",
                                                "nl-NL", "nb-NO",  "sv-SE", "ja-JP", "zh-CN"};
    EXPECT_EQ(messages::languages(), want);
    for (auto code : want) EXPECT_TRUE(messages::is_supported(code)) << code;
    // is_supported does no trimming, case folding or prefix matching. "es-MX" is refused here
    // although current_language resolves it to es-ES.
    for (const char* code : {"en-us", "EN-US", "en_US", " en-US", "en-US ", "en", "es", "es-MX", "xx-XX", ""}) {
        EXPECT_FALSE(messages::is_supported(code)) << '"' << code << '"';
    }
}

}  // namespace
