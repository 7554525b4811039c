/*
 * Checks the catalog files in the source tree against the tables below, against en-US and against
 * the copy built into the executable. The fixture loads the files once; each is parsed, flattened
 * into dotted keys with their values, and shared read-only by the tests. For comparison between
 * languages, the plural forms of a counted key are folded into one entry, since languages differ
 * in how many forms they have. Order counts throughout: of languages, sections, keys and forms.
 */
#include "json/json.hpp"
#include "messages/catalog_table.hpp"
#include "messages/messages.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// The catalog files in locales/ as committed: every one that exists must have the
// shape of en-US, so the page and the native side find the same keys everywhere.
namespace {

// PELSO_SOURCE_DIR comes from the build, so the files are read from the source tree whatever
// directory the test runs in.
const std::filesystem::path locales_dir = std::filesystem::path(PELSO_SOURCE_DIR) / "locales";

// The order is checked against the built-in table row by row, so a new language must take the same
// place in both. The second text must equal the catalog's own _Meta.EndonymName.
const std::vector<std::pair<std::string, std::string>> language_table = {
    {"en-US", "English (US)"}, {"en-GB", "English (UK)"},
    {"fr-FR", "Français"},     {"de-DE", "Deutsch"},
    {"it-IT", "Italiano"},     {"es-ES", "Español (España)"},
    {"es-419", "Español (Latinoamérica)"}, {"pt-BR", "Português"},
    {"fi-FI", "Suomi"},        {"da-DK", "Dansk"},
    {"nl-NL", "Nederlands"},   {"nb-NO", "Norsk"},
    {"sv-SE", "Svenska"},      {"ja-JP", "日本語"},
    {"zh-CN", "简体中文"},
};

// The plural categories each language's cardinal rules use (CLDR), in CLDR's
// order: a counted key carries exactly these forms in that catalog.
const std::map<std::string, std::vector<std::string>> plural_forms = {
    {"en-US", {"one", "other"}}, {"en-GB", {"one", "other"}},  {"fr-FR", {"one", "many", "other"}},
    {"de-DE", {"one", "other"}}, {"it-IT", {"one", "many", "other"}}, {"es-ES", {"one", "many", "other"}},
    {"es-419", {"one", "many", "other"}}, {"pt-BR", {"one", "many", "other"}}, {"fi-FI", {"one", "other"}},
    {"da-DK", {"one", "other"}}, {"nl-NL", {"one", "other"}},  {"nb-NO", {"one", "other"}},
    {"sv-SE", {"one", "other"}}, {"ja-JP", {"other"}},         {"zh-CN", {"other"}},
};

// Compared as a list, so a catalog with the right sections in another order fails.
const std::vector<std::string> sections = {"_Meta",     "Metadata", "Common",   "Nav",    "Connection", "Quota",
                                           "Popover",   "Providers", "Login",   "Rename", "Bars",       "Alerts",
                                           "AutoPing",  "Settings", "Tray",     "Notifications"};

// Every key that carries placeholders; all others carry none. A counted key is
// named without its form's suffix.
const std::map<std::string, std::set<std::string>> placeholders_by_key = {
    {"Connection.ActionsFor", {"name"}},
    {"Providers.AddProviderAccount", {"name"}},
    {"Providers.NoAccountsYet", {"name"}},
    {"Providers.EnableAccount", {"name"}},
    {"Providers.DisableAccount", {"name"}},
    {"Login.Title", {"name"}},
    {"Login.WaitingFor", {"name"}},
    {"Quota.Reset.InDaysHours", {"days", "hours"}},
    {"Quota.Reset.InHoursMinutes", {"hours", "minutes"}},
    {"Quota.Reset.InMinutes", {"minutes"}},
    {"Quota.Reset.On", {"date"}},
    {"Quota.Pin.ShowWindow", {"window"}},
    {"Quota.Pin.ShownWindow", {"window"}},
    {"Quota.ResetCredits.Expires", {"date"}},
    {"AutoPing.LastRequest", {"date"}},
    {"Quota.ResetCredits.Available", {"count"}},
    {"Quota.ResetCredits.ConfirmDescription", {"account", "remaining"}},
    {"Quota.Amount", {"used", "total", "unit"}},
    {"Quota.Overage", {"overage"}},
    {"Quota.Balance", {"balance"}},
    {"Quota.News.Watch", {"percent"}},
    {"Bars.Left", {"percent"}},
    {"Quota.News.Reset", {"ago"}},
    {"Quota.News.Banked", {"ago"}},
    {"Providers.Connected", {"count"}},
    {"Providers.Attention", {"count"}},
    {"Bars.Resets", {"time"}},
    {"Settings.Updates.Status.Downloading", {"progress"}},
    {"Settings.Updates.Status.Ready", {"version"}},
    {"Settings.Updates.Version", {"version"}},
    {"Notifications.LowQuotaTitle", {"provider"}},
    {"Notifications.LowQuotaBody", {"account", "percent", "window"}},
    {"Notifications.ResetSoonTitle", {"provider"}},
    {"Notifications.ResetSoonBody", {"window", "account", "count"}},
    {"Notifications.ResetHappenedTitle", {"provider"}},
    {"Notifications.ResetHappenedBody", {"window", "account"}},
    {"Notifications.TestTitle", {"provider"}},
    {"Notifications.TestBody", {"account"}},
};

// Binary mode keeps the bytes as they are for the exact comparisons below. A file that cannot be
// opened reads as empty text.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The codes of the catalog files that exist, in catalog order.
std::vector<std::string> present_codes() {
    std::vector<std::string> codes;
    for (const auto& [code, endonym] : language_table) {
        if (std::filesystem::exists(locales_dir / (code + ".json"))) codes.push_back(code);
    }
    return codes;
}

// One value that is not an object, with its dotted key. `value` points into the parsed document,
// which must outlive the leaf.
struct Leaf {
    std::string key;
    const json::Ordered* value;
    std::size_t depth;
};

// Walks the tree depth first in file order. A top-level member has depth 1, so
// Quota.Reset.InMinutes has depth 3. An array counts as a leaf and is caught later by the checks
// for strings; an empty object leaves no trace here.
void collect(const json::Ordered& node, const std::string& prefix, std::size_t depth, std::vector<Leaf>& out) {
    for (const auto& [name, value] : node.items()) {
        const std::string key = prefix.empty() ? name : prefix + "." + name;
        if (value.is_object()) {
            collect(value, key, depth + 1, out);
        } else {
            out.push_back({key, &value, depth + 1});
        }
    }
}

// For "{{used}} of {{total}}" it returns used and total. Being a set, it ignores order and
// repeats, so a translation may rearrange them. Spaces inside the braces are kept, so "{{ used }}"
// counts as a different name.
std::set<std::string> placeholders(const std::string& text) {
    static const std::regex placeholder(R"(\{\{([^{}]*)\}\})");
    std::set<std::string> names;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), placeholder); it != std::sregex_iterator(); ++it)
        names.insert((*it)[1].str());
    return names;
}

// A key without the plural suffix it may carry ("Providers.Connected_one"), and that suffix.
std::pair<std::string, std::string> split_form(const std::string& key) {
    // All six categories are tried, though the table above uses only three, so a stray "_few" is
    // recognised as a form and then fails the comparison of forms. The underscore is part of the
    // suffix: a key that merely ends in "one" is not split.
    for (const char* form : {"zero", "one", "two", "few", "many", "other"}) {
        const std::string suffix = std::string("_") + form;
        if (key.ends_with(suffix)) return {key.substr(0, key.size() - suffix.size()), form};
    }
    return {key, ""};
}

// The catalog's texts in order with each counted key's forms taken together.
struct Entry {
    std::string key;
    std::vector<std::string> forms;  // empty for a text that is not counted
    std::vector<const Leaf*> leaves;
};

// The entries point at elements of `leaves`, so that vector must outlive them and stay unchanged.
std::vector<Entry> entries(const std::vector<Leaf>& leaves) {
    std::vector<Entry> out;
    for (const auto& leaf : leaves) {
        auto [key, form] = split_form(leaf.key);
        // A leaf joins the previous entry only if both are counted and share the key.
        // Connected_one, Connected_other, Attention_one thus make two entries. Forms of one key
        // separated by another key make two entries as well, so the comparison with en-US also
        // demands that forms stand together.
        if (form.empty() || out.empty() || out.back().key != key || out.back().forms.empty())
            out.push_back({key, {}, {}});
        if (!form.empty()) out.back().forms.push_back(form);
        out.back().leaves.push_back(&leaf);
    }
    return out;
}

// One parsed catalog file, member order kept.
struct CatalogFile {
    std::string code;
    std::string text;
    json::Ordered document;
    std::vector<Leaf> leaves;
};

// Parses the text twice: the strict read reports errors such as a member given twice, and the
// second keeps the member order that the tests compare. The leaves point into this object's
// document, so a CatalogFile may be moved, which hands over the JSON storage, but a copy would
// still point into its source.
CatalogFile load(const std::string& code) {
    CatalogFile file{code, read_file(locales_dir / (code + ".json")), {}, {}};
    auto strict = json::parse_strict(file.text, json::Depth::Any);
    if (!strict) ADD_FAILURE() << code << ".json does not parse strictly: " << strict.error();
    // With exceptions off, broken text gives a discarded value that is not an object, so the
    // leaves stay empty and the tests' own assertions report it.
    file.document = json::Ordered::parse(file.text, nullptr, false);
    if (file.document.is_object()) collect(file.document, "", 0, file.leaves);
    return file;
}

class CatalogFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Loaded apart from files_, which holds en-US once more when its file exists, so the
        // reference is there even then and en-US also passes through the checks made on every
        // language.
        reference_ = new CatalogFile(load("en-US"));
        for (const auto& code : present_codes()) files_.push_back(load(code));
    }
    static void TearDownTestSuite() {
        delete reference_;
        reference_ = nullptr;
        files_.clear();
    }

    static const CatalogFile* reference_;
    static std::vector<CatalogFile> files_;
};

const CatalogFile* CatalogFiles::reference_ = nullptr;
std::vector<CatalogFile> CatalogFiles::files_;

TEST_F(CatalogFiles, EnglishUsHasTheSixteenSectionsAndTheListedPlaceholders) {
    ASSERT_TRUE(reference_->document.is_object()) << "locales/en-US.json is missing or not a JSON object";
    std::vector<std::string> names;
    for (const auto& [name, value] : reference_->document.items()) names.push_back(name);
    EXPECT_EQ(names, sections);
    // Each plural form counts as a leaf of its own here, so adding a text or a form to en-US means
    // changing this number.
    EXPECT_EQ(reference_->leaves.size(), 173u);

    for (const auto& leaf : reference_->leaves) {
        ASSERT_TRUE(leaf.value->is_string()) << leaf.key;
        const auto listed = placeholders_by_key.find(split_form(leaf.key).first);
        // A key that is not listed must have no placeholders, so a new one in en-US has to be
        // entered in the table.
        const std::set<std::string> want = listed == placeholders_by_key.end() ? std::set<std::string>{} : listed->second;
        EXPECT_EQ(placeholders(leaf.value->get<std::string>()), want) << leaf.key;
    }
    // The opposite direction: a table row whose key is gone from en-US fails. Counted keys exist
    // only with a suffix, hence the second try with "_other".
    for (const auto& [key, names_of_key] : placeholders_by_key) {
        EXPECT_TRUE(messages::lookup("en-US", key) || messages::lookup("en-US", key + "_other"))
            << key << " is missing in en-US";
    }
}

TEST_F(CatalogFiles, EveryPresentCatalogHasTheKeysOrderPlaceholdersAndPluralFormsOfItsLanguage) {
    // An empty reference would have nothing to compare the catalogs with.
    ASSERT_FALSE(reference_->leaves.empty());
    for (const auto& file : files_) {
        SCOPED_TRACE(file.code);
        ASSERT_TRUE(file.document.is_object()) << file.code << ".json is not a JSON object";

        std::vector<std::string> names;
        for (const auto& [name, value] : file.document.items()) names.push_back(name);
        EXPECT_EQ(names, sections);

        // The native lookup never picks a form that the catalog lacks.
        const auto& forms = plural_forms.at(file.code);
        // Checks only that the chosen form is in the language's list, not which one it is. The
        // million is there for languages such as French, where CLDR uses "many" for it.
        for (std::int64_t count : {0, 1, 2, 3, 5, 11, 21, 101, 1000000}) {
            EXPECT_NE(std::ranges::find(forms, messages::plural_form(file.code, count)), forms.end()) << count;
        }

        // The same texts in the same order; a counted one has the forms its language needs.
        const auto have = entries(file.leaves);
        const auto want = entries(reference_->leaves);
        // Must stop the test on a mismatch, because the loop below indexes both lists by the same
        // number.
        ASSERT_EQ(have.size(), want.size());
        for (std::size_t i = 0; i < have.size(); ++i) {
            // Stops at the first difference; after one missing or moved key, every later pair
            // would be misaligned.
            ASSERT_EQ(have[i].key, want[i].key) << "text number " << i;
            // Whether a key is counted is decided by en-US, but which forms it needs by the
            // language: Providers.Connected has one and other in en-US, one, many and other in
            // fr-FR, and just other in ja-JP.
            if (!want[i].forms.empty()) EXPECT_EQ(have[i].forms, plural_forms.at(file.code)) << have[i].key;
            else EXPECT_TRUE(have[i].forms.empty()) << have[i].key;
            // The last form in en-US, "other", sets the placeholders for every form. A "one" form
            // that spells out the number and drops {{count}} therefore fails.
            const auto want_names = placeholders(want[i].leaves.back()->value->get<std::string>());
            for (const auto* leaf : have[i].leaves) {
                EXPECT_LE(leaf->depth, 4u) << leaf->key;
                ASSERT_TRUE(leaf->value->is_string()) << leaf->key;
                EXPECT_FALSE(leaf->value->get<std::string>().empty()) << leaf->key;
                EXPECT_EQ(placeholders(leaf->value->get<std::string>()), want_names) << leaf->key;
            }
        }
    }
}

TEST_F(CatalogFiles, MetaNamesTheLanguageAndTheProductNameIsInItsTexts) {
    std::map<std::string, std::string> endonyms(language_table.begin(), language_table.end());
    for (const auto& file : files_) {
        SCOPED_TRACE(file.code);
        ASSERT_TRUE(file.document.is_object());
        // A missing member yields the empty default, so it shows up as a failed comparison rather
        // than an exception.
        EXPECT_EQ(file.document.value(json::Ordered::json_pointer("/_Meta/IsoCode"), ""), file.code);
        EXPECT_EQ(file.document.value(json::Ordered::json_pointer("/_Meta/EndonymName"), ""), endonyms.at(file.code));
        for (const char* pointer :
             {"/Tray/Open", "/Tray/Quit", "/Tray/Tooltip", "/Notifications/TestBody"}) {
            const std::string text = file.document.value(json::Ordered::json_pointer(pointer), "");
            EXPECT_NE(text.find("Pelso AI Quota Tracker"), std::string::npos) << pointer << ": " << text;
        }
    }
}

TEST_F(CatalogFiles, AreWrittenWithTwoSpaceIndentation) {
    for (const auto& file : files_) {
        ASSERT_TRUE(file.document.is_object()) << file.code;
        std::string text = file.text;
        // One final newline is accepted but not required; a second one would make the comparison
        // fail.
        if (text.ends_with('\n')) text.pop_back();
        EXPECT_EQ(text, json::write_pretty(file.document))
            << file.code << ".json differs from its two-space pretty form (UTF-8 kept, no escapes)";
    }
}

// The executable carries exactly what locales/ holds; a language without its
// file carries nothing and so falls back to en-US.
TEST_F(CatalogFiles, TheBuiltInTableHoldsTheFilesInCatalogOrder) {
    const auto& table = messages::catalog_table();
    // Both lists are indexed together below, so their sizes must agree first. A language without a
    // file still has its row, with empty text.
    ASSERT_EQ(table.size(), language_table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        const auto& code = language_table[i].first;
        EXPECT_EQ(table[i].code, code);
        const auto path = locales_dir / (code + ".json");
        // Compares byte for byte, final newline included, so a catalog edited after the last build
        // fails here.
        EXPECT_EQ(table[i].text, std::filesystem::exists(path) ? read_file(path) : std::string())
            << code << ": rebuild after adding or changing a catalog";
        if (!std::filesystem::exists(path)) {
            // The lookup itself reports the absence and does not return the en-US text.
            EXPECT_FALSE(messages::lookup(code, "Tray.Open")) << code;
        }
    }
}

TEST_F(CatalogFiles, LookupFindsEveryTextOfEveryPresentCatalog) {
    for (const auto& file : files_) {
        for (const auto& leaf : file.leaves) {
            // Uses the full key with its plural suffix, such as Providers.Connected_one. The
            // lookup reads the built-in copy while the expected text comes from disk.
            const auto found = messages::lookup(file.code, leaf.key);
            ASSERT_TRUE(found) << file.code << " " << leaf.key;
            EXPECT_EQ(*found, leaf.value->get<std::string>()) << file.code << " " << leaf.key;
        }
    }
}

// Enabled once all 15 catalogs are committed.
TEST_F(CatalogFiles, EveryLanguageHasItsCatalog) {
    // The loops over files_ pass over an absent catalog without a word, so this is where it gets
    // reported.
    for (const auto& [code, endonym] : language_table) {
        EXPECT_TRUE(std::filesystem::exists(locales_dir / (code + ".json"))) << "locales/" << code << ".json is missing";
    }
}

}  // namespace
