/*
 * Pins how settings are decoded from, and written to, a key/value table. Tests store text under a
 * key or call a typed writer, then compare the decoded AppSettings with what they expect, or the
 * exact stored text with it. Each test starts with a fresh database from the fixture, but the
 * steps inside a test share it, so what one step leaves behind is often what the next one reads.
 */
#include "db/store_fixture.hpp"

#include <regex>
#include <vector>

using namespace db_testing;
using model::AppSettings;
using model::TraySummary;
using model::UpdateChannel;

namespace {

class Settings : public StoreTest {
protected:
    // Throws instead of asserting, because gtest's fatal assertions only compile in functions
    // returning void.
    AppSettings read_settings() {
        auto read = database.settings();
        if (!read) throw std::runtime_error(read.error());
        return *read;
    }
    // Bypasses the decoding behind read_settings(), so a test can tell a missing row from a stored
    // value that merely decodes to a default. Errors throw, which leaves nullopt to mean only that
    // the key is absent.
    std::optional<std::string> stored(const std::string& key) {
        auto c = connect(database);
        auto value = db::Database::setting(c, key);
        if (!value) throw std::runtime_error(value.error());
        return *value;
    }
};

}  // namespace

TEST_F(Settings, AnEmptyTableGivesTheDefaults) {
    // The values are spelled out because a comparison with AppSettings{} alone would still pass if
    // a default member value changed.
    EXPECT_EQ(read_settings(), (AppSettings{true, std::nullopt, UpdateChannel::Stable, true}));
    EXPECT_EQ(state().settings, AppSettings{});
}

TEST_F(Settings, StoredValuesAreReadLooselyAndNeverFail) {
    struct Case {
        const char* key;
        const char* value;
        AppSettings want;
    };
    const AppSettings defaults;
    // Applies one change to a copy of the defaults. Since whole structs are compared, each row
    // also proves that the other fields were left untouched.
    auto with = [&](auto change) {
        AppSettings s = defaults;
        change(s);
        return s;
    };
    // A flag is true only for exactly "1", so "true" and " 1" both read as false. An unknown
    // channel or an unusable summary falls back to the default instead, and a repeated windowKey
    // makes the whole summary unusable.
    for (const auto& c : std::vector<Case>{
             {"show_menu_bar_item", "1", defaults},
             {"show_menu_bar_item", "0", with([](auto& s) { s.show_menu_bar_item = false; })},
             {"show_menu_bar_item", "true", with([](auto& s) { s.show_menu_bar_item = false; })},
             {"telemetry_enabled", "0", with([](auto& s) { s.telemetry_enabled = false; })},
             {"telemetry_enabled", " 1", with([](auto& s) { s.telemetry_enabled = false; })},
             {"update_channel", "nightly", with([](auto& s) { s.update_channel = UpdateChannel::Nightly; })},
             {"update_channel", "Nightly", defaults},
             {"update_channel", "beta", defaults},
             {"tray_summary", R"({"connectionId":"c1","windowKey":"session"})",
              with([](auto& s) { s.tray_summary = TraySummary{"c1", "session"}; })},
             {"tray_summary", R"({"connectionId":"c1"})", defaults},
             {"tray_summary", "not json", defaults},
             {"tray_summary", R"({"connectionId":"c1","windowKey":"a","windowKey":"b"})", defaults},
         }) {
        ASSERT_TRUE(database.put_setting(c.key, c.value));
        EXPECT_EQ(read_settings(), c.want) << c.key << " = " << c.value;
        // Empties the key again; a leftover "0" would otherwise show up in the whole-struct
        // comparison of a later row with another key.
        ASSERT_TRUE(database.put_setting(c.key, std::nullopt));
    }
}

TEST_F(Settings, ATraySummaryIsReadBackWithinTheStoredJsonBounds) {
    // The brackets sit inside the outer object, so the depth is levels + 1. The requested size
    // must be at least that of the unpadded text, or the unsigned subtraction below wraps.
    const auto summary = [](std::size_t levels, std::size_t bytes) {
        // An unknown member nests the levels and pads the text to its size.
        std::string text = R"({"connectionId":"c1","windowKey":"session","deep":)" + std::string(levels, '[') +
                           std::string(levels, ']') + R"(,"padding":")";
        // The 2 is the closing quote and brace, which makes the result exactly the requested
        // number of bytes.
        text += std::string(bytes - text.size() - 2, 'x') + R"("})";
        return text;
    };
    const std::optional<TraySummary> read = TraySummary{"c1", "session"};
    struct Case { const char* name; std::string stored; std::optional<TraySummary> want; };
    // Each pair straddles one limit while staying far below the other: 131072 against 131073 bytes
    // with shallow nesting, then 255 + 1 against 256 + 1 levels in 4096 bytes.
    for (const auto& c : std::vector<Case>{
             {"128 KiB", summary(1, 128 * 1024), read},
             {"a byte past 128 KiB", summary(1, 128 * 1024 + 1), std::nullopt},
             {"256 levels with the summary's own", summary(255, 4096), read},
             {"a level past 256", summary(256, 4096), std::nullopt},
         }) {
        ASSERT_TRUE(database.put_setting("tray_summary", c.stored));
        EXPECT_EQ(read_settings().tray_summary, c.want) << c.name;
    }
}

TEST_F(Settings, PutReplacesAndDeletes) {
    EXPECT_EQ(stored("language"), std::nullopt);
    ASSERT_TRUE(database.put_setting("language", "de"));
    ASSERT_TRUE(database.put_setting("language", "fr"));
    EXPECT_EQ(stored("language"), "fr");
    ASSERT_TRUE(database.put_setting("language", std::nullopt));
    EXPECT_EQ(stored("language"), std::nullopt);
    // Deleting a key that is already gone counts as success.
    EXPECT_TRUE(database.put_setting("language", std::nullopt));
}

TEST_F(Settings, TheTelemetryIdStaysUntilItIsDeleted) {
    // The fixed 4 is the UUID version, and the 8, 9, a or b opening the fourth group is its
    // variant. Only lowercase digits match.
    const std::regex v4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    auto first = database.telemetry_id();
    ASSERT_TRUE(first) << first.error();
    EXPECT_TRUE(std::regex_match(*first, v4)) << *first;
    EXPECT_EQ(stored("telemetry_id"), *first);
    // A second call must return the stored id, not generate another.
    EXPECT_EQ(database.telemetry_id().value_or(""), *first);

    ASSERT_TRUE(database.put_setting("telemetry_id", std::nullopt));
    auto second = database.telemetry_id();
    ASSERT_TRUE(second);
    EXPECT_NE(*second, *first);
    EXPECT_EQ(stored("telemetry_id"), *second);

    // A stored value is handed out as it is.
    ASSERT_TRUE(database.put_setting("telemetry_id", "not-a-uuid"));
    EXPECT_EQ(database.telemetry_id().value_or(""), "not-a-uuid");
}

TEST_F(Settings, RecordRunVersion) {
    struct Step {
        const char* running;
        std::optional<std::string> previous;
    };
    // The steps build on each other: every call leaves its version behind for the next, so the
    // third reports the 0.11.0 that the second ran with. Absent stands for both a first run and an
    // unchanged version.
    for (const auto& step : std::vector<Step>{
             {"0.11.0", std::nullopt},  // first run
             {"0.11.0", std::nullopt},  // same version
             {"0.12.0", "0.11.0"},      // updated
             {"0.12.0-rc", "0.12.0"},   // compared byte for byte
         }) {
        auto previous = database.record_run_version(step.running);
        ASSERT_TRUE(previous) << previous.error();
        EXPECT_EQ(*previous, step.previous) << step.running;
        EXPECT_EQ(stored("last_run_version"), step.running);
    }
}

TEST_F(Settings, TheSameVersionWritesNothing) {
    ASSERT_TRUE(database.record_run_version("1.0.0"));
    // Must stay open to the end, since data_version values can only be compared when read on the
    // same connection.
    auto c = connect(database);
    // data_version moves when another connection commits a change.
    const auto version_before = query_number(c, "PRAGMA data_version");
    ASSERT_TRUE(database.record_run_version("1.0.0"));
    EXPECT_EQ(query_number(c, "PRAGMA data_version"), version_before);
    // Proves the probe works: a changed version does commit, so the equality above was not just a
    // counter that never moves.
    ASSERT_TRUE(database.record_run_version("1.0.1"));
    EXPECT_NE(query_number(c, "PRAGMA data_version"), version_before);
}

TEST_F(Settings, TraySummaryIsStoredAsCompactJson) {
    ASSERT_TRUE(database.set_tray_summary(TraySummary{"c1", "weekly"}));
    // Compares the exact text, which fixes the member order and the absence of whitespace.
    EXPECT_EQ(stored("tray_summary"), R"({"connectionId":"c1","windowKey":"weekly"})");
    EXPECT_EQ(read_settings().tray_summary, (TraySummary{"c1", "weekly"}));
    // An absent summary removes the row; it is not stored as a JSON null.
    ASSERT_TRUE(database.set_tray_summary(std::nullopt));
    EXPECT_EQ(stored("tray_summary"), std::nullopt);
    EXPECT_FALSE(read_settings().tray_summary);
}
