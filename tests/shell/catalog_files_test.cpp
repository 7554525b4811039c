/*
 * Checks the translation files in the source tree and the copy of them built into the program. The
 * fixture loads en-US as the reference, then every file that exists, and flattens each into a list
 * of dotted keys in file order. The tests compare those lists with the tables below and with the
 * reference, and then compare the files with the built-in table and its lookup. A language without
 * a file is passed over by the tests that loop over loaded files.
 */
#include "json/json.hpp"
#include "shell/catalog_table.hpp"
#include "shell/messages.hpp"

#include <gtest/gtest.h>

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

// The root comes from the build, so the tests find the files whatever directory they are run from.
const std::filesystem::path locales_dir = std::filesystem::path(PELSO_SOURCE_DIR) / "locales";

// The order matters: the built-in table must list its languages in the same sequence. A new
// language has to be added here as well.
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

// Compared as a list, so each catalog must have exactly these sections in this order.
const std::vector<std::string> sections = {"_Meta",     "Metadata", "Common",   "Nav",    "Connection", "Quota",
                                           "Popover",   "Providers", "Login",   "Rename", "Bars",       "Alerts",
                                           "AutoPing",  "Settings", "Tray",     "Notifications"};

// Every key that carries placeholders; all others carry none.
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
    {"Quota.ResetCredits.Available_one", {"count"}},
    {"Quota.ResetCredits.Available_other", {"count"}},
    {"Quota.ResetCredits.ConfirmDescription", {"account", "remaining"}},
    {"Quota.Amount", {"used", "total", "unit"}},
    {"Quota.Overage", {"overage"}},
    {"Quota.Balance", {"balance"}},
    {"Quota.News.Watch", {"percent"}},
    {"Bars.Left", {"percent"}},
    {"Quota.News.Reset", {"ago"}},
    {"Quota.News.Banked", {"ago"}},
    {"Providers.Connected", {"total"}},
    {"Providers.Attention", {"total"}},
    {"Bars.Resets", {"time"}},
    {"Settings.Updates.Status.Downloading", {"progress"}},
    {"Settings.Updates.Status.Ready", {"version"}},
    {"Settings.Updates.Version", {"version"}},
    {"Notifications.LowQuotaTitle", {"provider"}},
    {"Notifications.LowQuotaBody", {"account", "percent", "window"}},
    {"Notifications.ResetSoonTitle", {"provider"}},
    {"Notifications.ResetSoonBody", {"window", "account", "minutes"}},
    {"Notifications.ResetHappenedTitle", {"provider"}},
    {"Notifications.ResetHappenedBody", {"window", "account"}},
    {"Notifications.TestTitle", {"provider"}},
    {"Notifications.TestBody", {"account"}},
};

// Binary mode keeps line endings as they are, since the text is later compared byte for byte. A
// file that cannot be opened gives an empty string, which load then reports as a parse failure.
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

// The value points into the parsed document, so a leaf is usable only while that document lives
// and is not changed. Copying a CatalogFile would copy these pointers too, and they would still
// refer to the source's document.
struct Leaf {
    std::string key;
    const json::Ordered* value;
    std::size_t depth;
};

// Walks the tree depth first in member order, so the position in the result is the position in the
// file. An array counts as a leaf, which the tests then reject as not being a string; an empty
// object leaves no trace. Starting from depth 0, the member On inside Reset inside Quota is stored
// as Quota.Reset.On with depth 3.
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

// Returns a set, so a translation may reorder or repeat its placeholders. Spaces inside the braces
// are kept as part of the name, so {{ name }} does not match {{name}}.
std::set<std::string> placeholders(const std::string& text) {
    static const std::regex placeholder(R"(\{\{([^{}]*)\}\})");
    std::set<std::string> names;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), placeholder); it != std::sregex_iterator(); ++it)
        names.insert((*it)[1].str());
    return names;
}

// One parsed catalog file, member order kept.
struct CatalogFile {
    std::string code;
    // The raw bytes are kept beside the parsed form for the checks on formatting and on the
    // built-in copy.
    std::string text;
    json::Ordered document;
    std::vector<Leaf> leaves;
};

CatalogFile load(const std::string& code) {
    CatalogFile file{code, read_file(locales_dir / (code + ".json")), {}, {}};
    // Parsed only to report faults; the document itself comes from the second parse, which keeps
    // the member order.
    auto strict = json::parse_strict(file.text, json::Depth::Any);
    if (!strict) ADD_FAILURE() << code << ".json does not parse strictly: " << strict.error();
    // With exceptions turned off, broken text gives a value that is not an object. The leaves then
    // stay empty and the tests stop at their own is_object checks.
    file.document = json::Ordered::parse(file.text, nullptr, false);
    if (file.document.is_object()) collect(file.document, "", 0, file.leaves);
    return file;
}

// Loads the catalogs once for the whole suite and shares them between its tests, which only read
// them. The reference is kept apart from the list, so it is there even when en-US.json is missing;
// when the file exists, en-US is also in the list and is checked like the others.
class CatalogFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        reference_ = new CatalogFile(load("en-US"));
        for (const auto& code : present_codes()) files_.push_back(load(code));
    }
    // Emptying the list matters when the suite is run repeatedly in one process: the next setup
    // would otherwise append every catalog a second time.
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
    // Adding or removing a text in en-US means changing this number as well.
    EXPECT_EQ(reference_->leaves.size(), 168u);

    for (const auto& leaf : reference_->leaves) {
        // Has to stop the test, because reading a value of another type as a string below would
        // throw.
        ASSERT_TRUE(leaf.value->is_string()) << leaf.key;
        const auto listed = placeholders_by_key.find(leaf.key);
        // A key that is not listed must have no placeholders, so a new one in en-US fails until it
        // is entered in the table.
        const std::set<std::string> want = listed == placeholders_by_key.end() ? std::set<std::string>{} : listed->second;
        EXPECT_EQ(placeholders(leaf.value->get<std::string>()), want) << leaf.key;
    }
    // The loop above sees only keys the file has, so this one catches table entries whose key is
    // gone.
    for (const auto& [key, names_of_key] : placeholders_by_key) {
        EXPECT_TRUE(messages::lookup("en-US", key)) << key << " is missing in en-US";
    }
}

TEST_F(CatalogFiles, EveryPresentCatalogHasTheKeysOrderAndPlaceholdersOfEnglishUs) {
    // With an empty reference, the comparisons below would have nothing to measure against.
    ASSERT_FALSE(reference_->leaves.empty());
    for (const auto& file : files_) {
        SCOPED_TRACE(file.code);
        ASSERT_TRUE(file.document.is_object()) << file.code << ".json is not a JSON object";

        std::vector<std::string> names;
        for (const auto& [name, value] : file.document.items()) names.push_back(name);
        EXPECT_EQ(names, sections);

        // Stops here on a difference, since the loop uses one index for both lists.
        ASSERT_EQ(file.leaves.size(), reference_->leaves.size());
        for (std::size_t i = 0; i < file.leaves.size(); ++i) {
            const auto& leaf = file.leaves[i];
            const auto& want = reference_->leaves[i];
            // One missing or moved key shifts all that follow, so the test ends at the first
            // mismatch instead of reporting each later key.
            ASSERT_EQ(leaf.key, want.key) << "key number " << i;
            EXPECT_LE(leaf.depth, 4u) << leaf.key;
            ASSERT_TRUE(leaf.value->is_string()) << leaf.key;
            EXPECT_FALSE(leaf.value->get<std::string>().empty()) << leaf.key;
            EXPECT_EQ(placeholders(leaf.value->get<std::string>()), placeholders(want.value->get<std::string>()))
                << leaf.key;
        }
    }
}

TEST_F(CatalogFiles, MetaNamesTheLanguageAndTheProductNameIsInItsTexts) {
    std::map<std::string, std::string> endonyms(language_table.begin(), language_table.end());
    for (const auto& file : files_) {
        SCOPED_TRACE(file.code);
        // Reading by pointer below works only on an object; on anything else it would throw.
        ASSERT_TRUE(file.document.is_object());
        // A missing path yields the empty default, so it shows up as a failed comparison and not
        // as an exception.
        EXPECT_EQ(file.document.value(json::Ordered::json_pointer("/_Meta/IsoCode"), ""), file.code);
        EXPECT_EQ(file.document.value(json::Ordered::json_pointer("/_Meta/EndonymName"), ""), endonyms.at(file.code));
        for (const char* pointer : {"/Tray/Open", "/Tray/Quit", "/Tray/Tooltip", "/Notifications/TestBody"}) {
            const std::string text = file.document.value(json::Ordered::json_pointer(pointer), "");
            // The product name has to appear unchanged in these four texts, whatever the language.
            EXPECT_NE(text.find("Pelso AI Quota Tracker"), std::string::npos) << pointer << ": " << text;
        }
    }
}

TEST_F(CatalogFiles, AreWrittenWithTwoSpaceIndentation) {
    for (const auto& file : files_) {
        ASSERT_TRUE(file.document.is_object()) << file.code;
        std::string text = file.text;
        // One final newline is allowed; a second one would remain and fail the comparison.
        if (text.ends_with('\n')) text.pop_back();
        // The document keeps its member order, so writing it again reproduces the file unless its
        // layout or escapes differ.
        EXPECT_EQ(text, json::write_pretty(file.document))
            << file.code << ".json differs from its two-space pretty form (UTF-8 kept, no escapes)";
    }
}

// The executable carries exactly what locales/ holds; a language without its
// file carries nothing and so falls back to en-US.
TEST_F(CatalogFiles, TheBuiltInTableHoldsTheFilesInCatalogOrder) {
    const auto& table = messages::catalog_table();
    // Every language has an entry, even one without a file, whose text is then empty.
    ASSERT_EQ(table.size(), language_table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        const auto& code = language_table[i].first;
        EXPECT_EQ(table[i].code, code);
        const auto path = locales_dir / (code + ".json");
        EXPECT_EQ(table[i].text, std::filesystem::exists(path) ? read_file(path) : std::string())
            << code << ": rebuild after adding or changing a catalog";
        if (!std::filesystem::exists(path)) {
            // The lookup itself must find nothing here; if it quietly answered in English, a
            // missing catalog could not be told from a present one.
            EXPECT_FALSE(messages::lookup(code, "Tray.Open")) << code;
        }
    }
}

TEST_F(CatalogFiles, LookupFindsEveryTextOfEveryPresentCatalog) {
    for (const auto& file : files_) {
        for (const auto& leaf : file.leaves) {
            // Goes through the built-in table, so this compares what the program will show with
            // what the file says, key by key.
            const auto found = messages::lookup(file.code, leaf.key);
            ASSERT_TRUE(found) << file.code << " " << leaf.key;
            EXPECT_EQ(*found, leaf.value->get<std::string>()) << file.code << " " << leaf.key;
        }
    }
}

// Enabled once all 15 catalogs are committed.
TEST_F(CatalogFiles, EveryLanguageHasItsCatalog) {
    // The loops over loaded files pass over an absent language without complaint, so this is the
    // check that demands a file for each one.
    for (const auto& [code, endonym] : language_table) {
        EXPECT_TRUE(std::filesystem::exists(locales_dir / (code + ".json"))) << "locales/" << code << ".json is missing";
    }
}

}  // namespace
