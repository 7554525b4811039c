// Drives the pelso-harness program through its pipes, as browser tests will.
#include "app_fixture.hpp"
#include "common/harness_process.hpp"
#include "credentials/private_file.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

using testing_support::FakeResponse;
using testing_support::FakeServer;
using testing_support::HarnessProcess;
using testing_support::TempDir;

namespace {

// The object check comes first, so a line of another JSON kind counts as not ready instead of
// being asked for a key.
bool is_ready(const json::Value& line) { return line.is_object() && line.value("ready", false); }

// Points the listed hosts at the fake server and turns the loops off, so requests come from
// start-up and from the commands a test sends.
json::Value config_for(const FakeServer& server, json::Value extra = json::Value::object()) {
    json::Value endpoints = json::Value::object();
    for (const char* name : {"anthropic_api", "chatgpt", "github_api", "cursor_web", "code_assist", "telemetry"})
        endpoints[name] = server.base_url();
    json::Value config{{"endpoints", endpoints}, {"loops", false}};
    // Merges at the top level only: a key that `extra` repeats replaces the whole value, so an
    // "endpoints" entry there would drop the ones set above.
    config.update(extra);
    return config;
}

// Returns whatever has arrived once the wanted number is reached or 20 seconds have passed.
// Callers therefore check the size themselves, as a short list means the wait ran out.
std::vector<json::Value> telemetry_events(const FakeServer& server, std::size_t at_least) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (server.count("/i/v0/e/") < at_least && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::vector<json::Value> events;
    for (const auto& seen : server.requests("/i/v0/e/")) events.push_back(json::Value::parse(seen.body));
    return events;
}

}  // namespace

TEST(Harness, AnswersCommandsAndEndsWithInput) {
    TempDir dir;
    FakeServer server;
    // The delay keeps the refresh running while the input is being closed further down. With 5 of
    // 10 left, both the used and the remaining share come to 50 percent.
    server.on("GET", "/copilot_internal/user", FakeResponse{.status = 200, .body = R"({"quota_snapshots":{"chat":{"entitlement":10,"remaining":5}}})",
                                                          .delay = std::chrono::milliseconds(300)});
    {
        // A stored connection for the harness to find.
        auto database = db::Database::open(dir / "data" / app::database_file_name);
        // The enclosing block closes this handle before the harness process opens the same file.
        ASSERT_TRUE(database);
        ASSERT_TRUE(database->upsert_connections({{"c-1", model::Provider::Copilot, "Copilot · me", "oauth/copilot/me"}}));
        ASSERT_TRUE(credentials::save(dir / "data", "c-1", app_test::AppFixture::token("gh")));
    }
    HarnessProcess harness(PELSO_HARNESS, dir / "data", config_for(server));
    ASSERT_TRUE(harness.wait_for(is_ready));

    // `send` returns the command's id, and `answer` uses it to find the matching line among the
    // events and tray lines that share the output.
    const int state = harness.send("get_dashboard_state");
    auto answer = harness.answer(state);
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)["ok"]["connections"][0]["id"], "c-1");

    const int missing = harness.send("Get_dashboard_state");
    EXPECT_EQ((*harness.answer(missing))["err"], "Command Get_dashboard_state not found");

    harness.send_raw("this is not json");
    // Text that cannot be parsed has no id to answer to, so the error comes back with a null one.
    // The commands after it show that the harness reads on.
    EXPECT_TRUE(harness.wait_for([](const json::Value& line) { return line.is_object() && line.contains("err") && line["id"].is_null(); }));

    // A slow task command sent just before the input ends is still answered.
    const int refresh = harness.send("refresh_connection", {{"connectionId", "c-1"}});
    // The end of input is the signal to finish, but work already accepted has to be answered
    // first, and the exit status is still 0.
    harness.close_input();
    auto refreshed = harness.answer(refresh);
    ASSERT_TRUE(refreshed);
    EXPECT_EQ((*refreshed)["ok"]["connections"][0]["windows"][0]["usedPercent"], 50.0);
    EXPECT_EQ(harness.wait_exit(), 0);

    // Published state, then the tray title, in that order.
    const auto lines = harness.lines();
    auto event = std::find_if(lines.begin(), lines.end(), [](const json::Value& l) { return l.contains("event"); });
    ASSERT_NE(event, lines.end());
    EXPECT_EQ((*event)["event"], "quota:updated");
    // The search starts at the event, so finding a tray line proves that it came later; one before
    // the event would not count.
    auto tray = std::find_if(event, lines.end(), [](const json::Value& l) { return l.value("platform", "") == "tray"; });
    ASSERT_NE(tray, lines.end());
    EXPECT_EQ((*tray)["title"], "50%");
}

TEST(Harness, ReportsStartUpToTelemetryAndTheVersionChange) {
    TempDir dir;
    FakeServer server;
    server.on("POST", "/i/v0/e/", FakeResponse{.status = 200});
    // Each run is a new process on the same data folder, so the version one run stored is there
    // for the next to compare with.
    const auto run = [&](const char* version) {
        HarnessProcess harness(PELSO_HARNESS, dir / "data",
                               config_for(server, {{"telemetryKey", "phc_key"}, {"version", version}}));
        // A failed assertion returns from the lambda alone; the test goes on and then fails on the
        // event count.
        ASSERT_TRUE(harness.wait_for(is_ready));
    };
    run("1.0.0");
    // Waits for the first run's event before starting another, so the checks below see that run by
    // itself.
    auto events = telemetry_events(server, 1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["event"], "app_opened");
    EXPECT_EQ(events[0]["properties"]["connections"], 0);
    EXPECT_EQ(events[0]["properties"]["providers"], json::Value::array());
    EXPECT_EQ(events[0]["properties"]["update_channel"], "stable");
    EXPECT_EQ(events[0]["properties"]["show_menu_bar_item"], true);
    EXPECT_EQ(events[0]["properties"]["$app_version"], "1.0.0");

    run("1.0.0");
    run("1.1.0");
    // Three starts and one version change make four. The first run has no earlier version to
    // compare with and the second finds the same one, so just the step from 1.0.0 to 1.1.0 adds an
    // "app_updated".
    events = telemetry_events(server, 4);
    ASSERT_EQ(events.size(), 4u);
    // Each event is posted by its own task, so they may arrive in any order.
    std::multiset<std::string> names;
    for (const auto& e : events) names.insert(e["event"].get<std::string>());
    EXPECT_EQ(names, (std::multiset<std::string>{"app_opened", "app_opened", "app_opened", "app_updated"}));
    for (const auto& e : events)
        if (e["event"] == "app_updated") {
            EXPECT_EQ(e["properties"]["previous_version"], "1.0.0");
        }
}

TEST(Harness, RefusesABadConfig) {
    TempDir dir;
    // The configs go wrong in different places: the value of "browser", a name inside "endpoints"
    // and a key at the top level.
    for (const auto& config : {json::Value{{"browser", "maybe"}}, json::Value{{"endpoints", {{"nowhere", "http://x"}}}},
                               json::Value{{"unknown", 1}}}) {
        HarnessProcess harness(PELSO_HARNESS, dir / "data", config);
        auto fatal = harness.wait_for([](const json::Value& line) { return line.is_object() && line.contains("fatal"); });
        EXPECT_TRUE(fatal) << config.dump();
        // Status 2 stands for a refused config, apart from the 1 that a failed setup ends with.
        EXPECT_EQ(harness.wait_exit(), 2);
    }
}

TEST(Harness, AFailedSetupIsShownOnTheDesktopAndEndsWithStatusOne) {
    TempDir dir;
    const auto database = dir / "data" / app::database_file_name;
    // Opening a file for writing does not create its folders, so they have to exist first.
    std::filesystem::create_directories(database.parent_path());
    // Fills the database's path with 4096 equal bytes, which SQLite does not accept as a database.
    // The temporary stream closes at the end of the statement, so the bytes are written before the
    // harness starts.
    std::ofstream(database, std::ios::binary) << std::string(4096, '\x5a');
    HarnessProcess harness(PELSO_HARNESS, dir / "data", json::Value{{"loops", false}});
    auto shown = harness.wait_for([](const json::Value& line) { return line.value("platform", "") == "failure"; });
    ASSERT_TRUE(shown) << "the harness ended without showing the failure";
    EXPECT_EQ((*shown)["heading"], "Pelso AI Quota Tracker could not start");
    EXPECT_EQ((*shown)["details"], "file is not a database\n\nFile: " + database.string());
    EXPECT_EQ(harness.wait_exit(), 1);
    // The process has ended, so this looks at its whole output: the failure was shown instead of
    // the ready line, not after it.
    for (const auto& line : harness.lines()) EXPECT_FALSE(is_ready(line)) << line.dump();
}

TEST(Harness, RefusesACommandNestedTooDeeplyAndKeepsAnswering) {
    TempDir dir;
    FakeServer server;
    HarnessProcess harness(PELSO_HARNESS, dir / "data", config_for(server));
    ASSERT_TRUE(harness.wait_for(is_ready));

    // Far deeper than a copy that recursed once per level could go on a thread's stack.
    constexpr std::size_t depth = 200'000;
    // The brackets balance, so the text is valid JSON and its depth is the only thing to refuse.
    const std::string deep = std::string(depth, '[') + std::string(depth, ']');
    // Joined as text and sent raw, because building and writing out a value this deep would put
    // the same strain on the test's own stack.
    harness.send_raw(R"({"id":1,"cmd":"set_connection_alerts","args":{"connectionId":"c","alerts":)" + deep + "}}");
    // Matches on the "err" key alone, so the test does not depend on which id the refusal carries.
    auto refused = harness.wait_for([](const json::Value& line) { return line.is_object() && line.contains("err"); });
    ASSERT_TRUE(refused) << "the harness ended";
    EXPECT_THAT((*refused)["err"].get<std::string>(), ::testing::HasSubstr("nests too deeply"));

    const int state = harness.send("get_dashboard_state");
    auto answer = harness.answer(state);
    ASSERT_TRUE(answer) << "no answer after the deep command";
    EXPECT_TRUE(answer->contains("ok"));
}

// Another process, as from another login or session: no bus to hand over on.
TEST(Harness, ASecondInstanceOnTheSameDataFolderSaysSoAndEndsWithStatusOne) {
    TempDir dir;
    FakeServer server;
    HarnessProcess first(PELSO_HARNESS, dir / "data", config_for(server));
    // The first must own the folder before the second starts; otherwise either of them could be
    // the one turned away.
    ASSERT_TRUE(first.wait_for(is_ready));
    // Puts down the kind of file a save in progress leaves for a moment. It is made once the first
    // instance is ready, so if it is gone later, the second one's start removed it.
    const auto saving = credentials::temporary_path(dir / "data" / "credentials" / "c1.json");
    std::filesystem::create_directories(saving.parent_path());
    std::ofstream(saving) << R"({"access_token":"new"})";

    HarnessProcess second(PELSO_HARNESS, dir / "data", config_for(server));
    auto shown = second.wait_for([](const json::Value& line) { return line.value("platform", "") == "failure"; });
    ASSERT_TRUE(shown) << "the second instance ended without saying why";
    EXPECT_EQ((*shown)["details"], "Pelso AI Quota Tracker is already running for this data folder.\n\nFolder: " +
                                       (dir / "data").string());
    EXPECT_EQ(second.wait_exit(), 1);
    for (const auto& line : second.lines()) EXPECT_FALSE(is_ready(line)) << line.dump();
    EXPECT_TRUE(std::filesystem::exists(saving)) << "the first instance's save is left alone";

    // Sent after the second has exited, so the answer shows that the failed start took nothing
    // away from the first.
    const int state = first.send("get_dashboard_state");
    auto answer = first.answer(state);
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->contains("ok")) << "the first runs on";
}
