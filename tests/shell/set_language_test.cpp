/*
 * Runs a language change against a headless tray, a real store and a telemetry capture server, and
 * checks the effects together: new menu and tooltip, stored code, one event. Each test starts from
 * a tray with placeholder texts, calls the change through the fixture, and then reads the last
 * tray record as the current tray. A refused code or a failing store must leave the tray as it
 * was. The last test runs without the fixture, because there the app has no tray at all.
 */
#include "shell/set_language.hpp"

#include "desktop/headless/headless_app.hpp"
#include "messages/messages.hpp"
#include "telemetry/telemetry_fixture.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The headless desktop with the tray item as setup builds it, a real store and
// a loopback capture server for the telemetry event.
class SetLanguage : public telemetry_testing::TelemetryTest {
protected:
    SetLanguage() {
        // The old texts match no catalog entry, so a relabelled tray can be told from an untouched
        // one. The menu starts with three entries, while menu_in expects four: the change rebuilds
        // the menu with the popover entry in front.
        auto built = app.build_tray({.id = "main-tray",
                                     .menu = {{"open", "old open"}, {"refresh", "old refresh"}, {"quit", "old quit"}},
                                     .tooltip = "old tooltip",
                                     .title = "",
                                     .icon = std::nullopt,
                                     .on_menu = {},
                                     .on_event = {}});
        // A constructor cannot use the fatal ASSERT macros, since they return from the function;
        // throwing makes the test fail before its body runs.
        if (!built) throw std::runtime_error(built.error());
    }

    Result<void> set(const std::string& locale, const db::Database& store) {
        return shell::set_language(app, store, sender(), locale);
    }
    Result<void> set(const std::string& locale) { return set(locale, database); }

    std::vector<json::Ordered> records() {
        // Returns a copy made under the lock, so a test can walk it while the app goes on
        // recording.
        std::lock_guard lock(mutex_);
        return records_;
    }
    std::vector<json::Ordered> tray_records() {
        std::vector<json::Ordered> trays;
        for (auto& record : records()) {
            // The default covers records that have no platform field; they are skipped like those
            // of other platforms.
            if (record.value("platform", "") == "tray") trays.push_back(record);
        }
        return trays;
    }
    json::Ordered tray_state() {
        auto trays = tray_records();
        if (trays.empty()) throw std::runtime_error("the tray recorded nothing");
        // Records are appended in order, so the last one is what the tray shows now. The check
        // above is needed because back() on an empty vector is undefined.
        return trays.back();
    }
    static json::Ordered menu_in(std::string_view language) {
        return json::Ordered::array({{{"id", "popover"}, {"text", messages::t(language, "Tray.ShowQuotas")}},
                                     {{"id", "open"}, {"text", messages::t(language, "Tray.Open")}},
                                     {{"id", "refresh"}, {"text", messages::t(language, "Tray.RefreshAll")}},
                                     {{"id", "quit"}, {"text", messages::t(language, "Tray.Quit")}}});
    }

    // Declared before the app, which may record until it is destroyed.
    std::mutex mutex_;
    std::vector<json::Ordered> records_;
    desktop::headless::HeadlessApp app{{.data_dir = dir / "app-data"}, [this](const json::Ordered& record) {
                                           std::lock_guard lock(mutex_);
                                           records_.push_back(record);
                                       }};
};

TEST_F(SetLanguage, RelabelsTheMenuAndTooltipStoresTheCodeAndReportsTheChange) {
    const auto before = records().size();
    ASSERT_TRUE(set("en-GB")) << "en-GB";

    const auto tray = tray_state();
    EXPECT_EQ(tray["menu"], menu_in("en-GB"));
    // The popover entry sits at index 0, which puts open at 1. The fixed texts here and for the
    // tooltip catch a wrong catalog entry, which menu_in would miss because it reads the same
    // catalog.
    EXPECT_EQ(tray["menu"][1]["text"], "Open Pelso AI Quota Tracker");
    EXPECT_EQ(tray["tooltip"], messages::t("en-GB", "Tray.Tooltip"));
    EXPECT_EQ(tray["tooltip"], "Pelso AI Quota Tracker subscription quotas");
    EXPECT_EQ(stored("language"), "en-GB");

    // The page switches its own texts: no event (no dashboard state) goes out.
    const auto all = records();
    // Starts at the count taken before the change, so what building the tray recorded is not
    // examined.
    for (std::size_t i = before; i < all.size(); ++i) EXPECT_FALSE(all[i].contains("event")) << all[i].dump();

    ASSERT_TRUE(received(1));
    const auto event = events().at(0);
    EXPECT_EQ(event.at("event"), "setting_changed");
    EXPECT_EQ(event.at("properties").at("setting"), "language");
    EXPECT_EQ(event.at("properties").at("value"), "en-GB");
}

// Each language that has its catalog relabels in its own texts; the menu follows
// every change, not only the first.
TEST_F(SetLanguage, FollowsEveryLanguageThatHasACatalog) {
    std::size_t present = 0;
    for (auto language : messages::languages()) {
        if (!messages::lookup(language, "Tray.Open")) continue;
        ++present;
        const std::string code(language);
        ASSERT_TRUE(set(code)) << code;
        const auto tray = tray_state();
        EXPECT_EQ(tray["menu"], menu_in(code)) << code;
        EXPECT_EQ(tray["menu"][2]["text"], *messages::lookup(code, "Tray.RefreshAll")) << code;
        EXPECT_EQ(tray["tooltip"], *messages::lookup(code, "Tray.Tooltip")) << code;
        EXPECT_EQ(stored("language"), code);
    }
    // With fewer than two catalogs the loop would never switch from one language to another, and
    // the test would prove nothing about later changes.
    EXPECT_GE(present, 2u);
}

// A language whose catalog is not there yet is still supported: its entries show en-US.
TEST_F(SetLanguage, RefusesAnUnsupportedCodeAndChangesNothing) {
    // One accepted change comes first, so that the checks below have a stored code, a tray count
    // and an event count that a refused code could disturb.
    ASSERT_TRUE(set("de-DE"));
    const auto trays = tray_records().size();
    // The match is exact: wrong case, a bare language part and an empty code are refused just like
    // an unknown one.
    for (const char* code : {"xx-XX", "en-us", "", "fr"}) {
        const auto answer = set(code);
        ASSERT_FALSE(answer) << '"' << code << '"';
        EXPECT_EQ(answer.error(), "This language is not supported.");
    }
    EXPECT_EQ(stored("language"), "de-DE");
    EXPECT_EQ(tray_records().size(), trays);
    drain();
    // The single event belongs to the accepted de-DE; the four refusals added none.
    EXPECT_EQ(server.count(telemetry_testing::events_path), 1u);
}

TEST_F(SetLanguage, AStoreFailureIsReturnedAndTheMenuStays) {
    const auto folder = dir / "gone";
    std::filesystem::create_directory(folder);
    auto broken = db::Database::open(folder / "pelso-quota.sqlite3");
    ASSERT_TRUE(broken) << broken.error();
    // The database must be opened while its folder exists; removing the folder afterwards is what
    // makes the later store call fail.
    std::filesystem::remove_all(folder);

    const auto before = tray_state();
    const auto answer = set("en-GB", *broken);
    ASSERT_FALSE(answer);
    EXPECT_FALSE(answer.error().empty());
    EXPECT_NE(answer.error(), "This language is not supported.");
    // The store is written before the tray is relabelled, or the tray is restored; either way no
    // new text may be left showing.
    EXPECT_EQ(tray_state(), before);
    EXPECT_EQ(tray_state()["tooltip"], "old tooltip");
}

TEST(SetLanguageWithoutTray, StoresTheCodeAndSucceeds) {
    testing_support::TempDir dir;
    auto database = telemetry_testing::open_database(dir / "pelso-quota.sqlite3");
    runtime::Runtime runtime;
    const telemetry::Telemetry telemetry(database, "1.2.3", telemetry_testing::telemetry_client(), "http://127.0.0.1:9",
                                         runtime, "");
    desktop::headless::HeadlessApp app({.data_dir = dir / "app-data"}, [](const json::Ordered&) {});

    ASSERT_TRUE(shell::set_language(app, database, telemetry, "sv-SE"));
    // There is no fixture here to read settings, so the stored code is read through a connection
    // of its own.
    auto connection = database.connection();
    ASSERT_TRUE(connection);
    EXPECT_EQ(db::Database::setting(*connection, "language").value(), "sv-SE");
    runtime.shutdown(std::chrono::seconds(10));
}

}  // namespace
