#include "messages/messages.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using Params = std::vector<std::pair<std::string_view, std::string>>;

TEST(MessagesLookup, FindsOnlyStringsAtTheEndOfTheKey) {
    EXPECT_EQ(messages::lookup("en-US", "Tray.Open"), "Open Pelso AI Quota Tracker");
    EXPECT_EQ(messages::lookup("en-US", "Login.Hint.gemini-cli"),
              "Sign in with your Google account in the browser.");
    EXPECT_EQ(messages::lookup("en-US", "Settings.Updates.Status.Ready"), "Version {{version}} is ready to install.");
    for (const char* key : {"Tray", "Tray.Open.Extra", "Tray.Missing", "Missing", "", ".", "Tray.", ".Tray.Open",
                            "Settings.Updates.Status"}) {
        EXPECT_FALSE(messages::lookup("en-US", key)) << '"' << key << '"';
    }
    EXPECT_FALSE(messages::lookup("xx-XX", "Tray.Open"));
    EXPECT_FALSE(messages::lookup("en-us", "Tray.Open"));
}

TEST(MessagesT, FallsBackToEnglishUsThenToTheKey) {
    struct Case {
        const char* language;
        const char* key;
        const char* want;
    };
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

TEST(MessagesT, ReplacesPlaceholdersPairByPairInTheOrderGiven) {
    struct Case {
        const char* name;
        const char* key;
        Params params;
        const char* want;
    };
    const std::vector<Case> cases = {
        {"all three", "Notifications.ResetSoonBody", {{"window", "Weekly"}, {"account", "Work"}, {"minutes", "25"}},
         "Weekly for Work resets in 25 minutes."},
        // The later pair works on the text the earlier one left, inserted values included.
        {"value holding a later placeholder", "Notifications.ResetSoonBody",
         {{"window", "{{account}}'s week"}, {"account", "Work"}, {"minutes", "5"}},
         "Work's week for Work resets in 5 minutes."},
        {"value holding an earlier placeholder stays", "Notifications.ResetSoonBody",
         {{"account", "Work"}, {"window", "{{account}}"}, {"minutes", "5"}},
         "{{account}} for Work resets in 5 minutes."},
        {"value holding its own placeholder is not searched again", "Notifications.ResetSoonBody",
         {{"window", "{{window}}"}, {"account", "A"}, {"minutes", "1"}}, "{{window}} for A resets in 1 minutes."},
        {"missing pair leaves the placeholder", "Notifications.ResetSoonBody", {{"window", "Daily"}},
         "Daily for {{account}} resets in {{minutes}} minutes."},
        {"extra pair changes nothing", "Tray.Quit", {{"account", "Work"}}, "Quit Pelso AI Quota Tracker"},
        {"every occurrence", "No {{x}} and {{x}}{{x}}", {{"x", "y"}}, "No y and yy"},
        {"name only matches whole braces", "{{ab}} {{a}} {a} {{a}", {{"a", "1"}}, "{{ab}} 1 {a} {{a}"},
        {"empty value", "Bars.Left", {{"percent", ""}}, "% left"},
        {"the key itself is filled when no text exists", "Missing {{name}}", {{"name", "Work"}}, "Missing Work"},
    };
    for (const auto& c : cases) EXPECT_EQ(messages::t("en-US", c.key, c.params), c.want) << c.name;
}

TEST(MessagesLanguages, AreTheFifteenCodesInCatalogOrderAndMatchedExactly) {
    const std::vector<std::string_view> want = {"en-US", "en-GB",  "fr-FR", "de-DE", "it-IT",
                                                "es-ES", "es-419", "pt-BR", "fi-FI", "da-DK",
                                                "nl-NL", "nb-NO",  "sv-SE", "ja-JP", "zh-CN"};
    EXPECT_EQ(messages::languages(), want);
    for (auto code : want) EXPECT_TRUE(messages::is_supported(code)) << code;
    for (const char* code : {"en-us", "EN-US", "en_US", " en-US", "en-US ", "en", "es", "es-MX", "xx-XX", ""}) {
        EXPECT_FALSE(messages::is_supported(code)) << '"' << code << '"';
    }
}

}  // namespace
