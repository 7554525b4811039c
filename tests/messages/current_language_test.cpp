/*
 * Checks how messages::current_language picks the user interface language from a stored setting
 * and the process's locale variables. A stored catalog code wins; otherwise the locale is matched
 * exactly, then by its language part, and en-US is the last resort. The fixture gives each test an
 * empty environment and a fresh database in a temporary directory, and the tests change both
 * through use and store. The locale variables belong to the whole process, so the fixture saves
 * them on construction and puts them back on destruction.
 */
#include "common/process_locale.hpp"
#include "common/temp_dir.hpp"
#include "db/database.hpp"
#include "messages/messages.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The constructor and destructor both walk this list, and saved_ is matched to it by index, so its
// order must not change while a fixture is alive.
const std::vector<const char*> locale_variables = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

// A null field means the variable is unset, while "" sets it to an empty value; the cases tell the
// two apart. Designated initializers must name the fields in this order.
struct Environment {
    const char* language = nullptr;
    const char* lc_all = nullptr;
    const char* lc_messages = nullptr;
    const char* lang = nullptr;
};

// Each test starts from an environment without locale variables and gets the
// process's own values back afterwards.
class CurrentLanguage : public ::testing::Test {
protected:
    // The member initializers run before this body, so if opening the database throws, the
    // environment has not been touched yet.
    CurrentLanguage() {
        for (const char* name : locale_variables) {
            const char* value = std::getenv(name);
            // The value is copied into a string because the pointer from getenv may stop being
            // valid once the variable is changed.
            saved_.emplace_back(value ? std::optional<std::string>(value) : std::nullopt);
        }
        use({});
    }
    ~CurrentLanguage() override {
        for (std::size_t i = 0; i < locale_variables.size(); ++i) set(locale_variables[i], saved_[i] ? saved_[i]->c_str() : nullptr);
    }

    static void set(const char* name, const char* value) {
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    static void use(const Environment& environment) {
        set("LANGUAGE", environment.language);
        set("LC_ALL", environment.lc_all);
        set("LC_MESSAGES", environment.lc_messages);
        set("LANG", environment.lang);
    }

    // Passing std::nullopt clears the setting, after which the system locale decides again. A
    // failed write throws, so a test cannot go on with the old value.
    void store(std::optional<std::string> language) const {
        auto stored = database.put_setting("language", language);
        if (!stored) throw std::runtime_error(stored.error());
    }

    // Must stay declared before database, whose initializer uses it. Members are destroyed in
    // reverse order, so the database goes before its directory.
    testing_support::TempDir dir;
    db::Database database = [this] {
        auto opened = db::Database::open(dir / "pelso-quota.sqlite3");
        if (!opened) throw std::runtime_error(opened.error());
        return *opened;
    }();

private:
    std::vector<std::optional<std::string>> saved_;
};

TEST_F(CurrentLanguage, MatchesTheSystemLocaleExactlyThenByLanguagePrefix) {
    struct Case {
        const char* name;
        Environment environment;
        const char* want;
    };
    const std::vector<Case> cases = {
        {"underscore form", {.lang = "en_GB"}, "en-GB"},
        {"exact match, any case", {.lang = "PT-br"}, "pt-BR"},
        {"script subtag, by prefix", {.lang = "zh-Hans-CN"}, "zh-CN"},
        {"other region, first by prefix", {.lang = "pt-PT"}, "pt-BR"},
        {"language only", {.lang = "sv"}, "sv-SE"},
        {"language only", {.lang = "de"}, "de-DE"},
        {"other region", {.lang = "fr-CA"}, "fr-FR"},
        {"Spanish of Mexico is the first es- code, not es-419", {.lang = "es-MX"}, "es-ES"},
        {"es-419 exactly", {.lang = "es_419.UTF-8"}, "es-419"},
        {"English of Australia", {.lang = "en-AU"}, "en-US"},
        {"no catalog for Korean", {.lang = "ko-KR"}, "en-US"},
        {"no is not nb", {.lang = "no"}, "en-US"},
        {"nb by prefix", {.lang = "nb"}, "nb-NO"},
        {"nothing set", {}, "en-US"},
        {"empty", {.lang = ""}, "en-US"},
        {"C locale", {.lang = "C"}, "en-US"},
        {"POSIX locale", {.lang = "POSIX"}, "en-US"},
        {"C.UTF-8", {.lang = "C.UTF-8"}, "en-US"},
        {"codeset and modifier dropped", {.lang = "de_DE.UTF-8@euro"}, "de-DE"},
        {"modifier only", {.lang = "fi_FI@euro"}, "fi-FI"},
        {"LANGUAGE, first entry", {.language = "fr:de"}, "fr-FR"},
        {"LANGUAGE wins over LANG", {.language = "fr:de", .lang = "de_DE.UTF-8"}, "fr-FR"},
        {"LANGUAGE skips empty entries", {.language = ":ja_JP", .lang = "de_DE.UTF-8"}, "ja-JP"},
        {"LANGUAGE is ignored under the C locale", {.language = "fr", .lang = "C"}, "en-US"},
        {"empty LANGUAGE is unset", {.language = "", .lang = "da_DK.UTF-8"}, "da-DK"},
        {"LC_ALL wins over LC_MESSAGES and LANG", {.lc_all = "nl_NL.UTF-8", .lc_messages = "de_DE", .lang = "fr_FR"}, "nl-NL"},
        {"LC_MESSAGES wins over LANG", {.lc_messages = "it_IT.UTF-8", .lang = "fr_FR"}, "it-IT"},
        {"empty LC_ALL is unset", {.lc_all = "", .lang = "ja_JP.UTF-8"}, "ja-JP"},
    };
    for (const auto& c : cases) {
        // Sets or unsets all four variables, so nothing carries over from the case before.
        use(c.environment);
        EXPECT_EQ(messages::current_language(database), c.want) << c.name;
    }
}

TEST_F(CurrentLanguage, MatchesUnderATurkishProcessLocale) {
    // GTK sets the process locale from the environment before the language is
    // chosen; there "I" lower-cases to a dotless "ı", which no code holds.
    testing_support::ScopedProcessLocale turkish(testing_support::turkish_locale);
    if (!turkish.active()) GTEST_SKIP() << testing_support::turkish_locale_missing;
    struct Case { Environment environment; const char* want; };
    for (const auto& c : std::vector<Case>{
             {{.lang = "FI_FI.UTF-8"}, "fi-FI"},
             {{.lang = "IT"}, "it-IT"},
             {{.lang = "it_IT.UTF-8"}, "it-IT"},
             {{.lang = "tr_TR.UTF-8"}, "en-US"},
         }) {
        use(c.environment);
        EXPECT_EQ(messages::current_language(database), c.want) << c.environment.lang;
    }
}

TEST_F(CurrentLanguage, AStoredSupportedLanguageWinsOverTheSystem) {
    // German differs from both the stored Japanese and the en-US default, so each result shows
    // which source was used.
    use({.lang = "de_DE.UTF-8"});
    store("ja-JP");
    EXPECT_EQ(messages::current_language(database), "ja-JP");

    // A stored value is used as it stands; one that is not a catalog code is ignored.
    for (const char* unsupported : {"en-us", "xx-XX", "", "fr"}) {
        // "en-us" would pass if case were ignored and "fr" if prefixes counted; the matching that
        // is loose for locales is strict for stored values.
        store(unsupported);
        EXPECT_EQ(messages::current_language(database), "de-DE") << '"' << unsupported << '"';
    }
    store(std::nullopt);
    EXPECT_EQ(messages::current_language(database), "de-DE");
}

TEST_F(CurrentLanguage, AnUnreadableStoreFallsBackToTheSystem) {
    // A second database in its own folder is used, so the folder can be removed without touching
    // the fixture's.
    const auto folder = dir / "gone";
    std::filesystem::create_directory(folder);
    auto opened = db::Database::open(folder / "pelso-quota.sqlite3");
    ASSERT_TRUE(opened) << opened.error();
    ASSERT_TRUE(opened->put_setting("language", "ja-JP"));
    std::filesystem::remove_all(folder);

    use({.lang = "sv_SE.UTF-8"});
    EXPECT_EQ(messages::current_language(*opened), "sv-SE");
    // With neither a readable setting nor a locale, only the en-US default is left.
    use({});
    EXPECT_EQ(messages::current_language(*opened), "en-US");
}

}  // namespace
