/*
 * Drives the windows, tray item and menu of a headless desktop and checks what becomes visible and
 * what the shell reports when it cannot start. Clicks, menu choices and close requests go in as
 * the desktop would deliver them, and the outcome is read from the windows' visibility and from
 * the ordered list of recorded actions. That list keeps growing, so actions from startup, such as
 * the main window's focus, are part of later comparisons. The last two tests call setup directly
 * on a desktop or data folder where something is already in the way.
 */
#include "app_fixture.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using app_test::AppFixture;
using desktop::TrayEvent;

namespace {

// Picks one window's actions out of everything the desktop recorded, in the order they happened.
// The lookups have a default, so lines about other things, which may lack these keys, are passed
// over.
std::vector<std::string> window_actions(const AppFixture& fixture, const std::string& label) {
    std::vector<std::string> actions;
    for (const auto& line : fixture.recorded())
        if (line.value("platform", "") == "window" && line.value("label", "") == label) actions.push_back(line["action"]);
    return actions;
}

// The defaults describe the one event that toggles the popover, a released left button. A test
// names only what differs from it.
TrayEvent event(TrayEvent::Kind kind, desktop::MouseButton button = desktop::MouseButton::Left, bool up = true) {
    return TrayEvent{kind, desktop::Rect{900, 0, 24, 24}, button, up};
}

}  // namespace

TEST(Shell, SetupBuildsBothWindowsAndTheTrayItem) {
    AppFixture fixture;
    // ASSERT because the lines below use the windows without checking again.
    ASSERT_TRUE(fixture.desktop().window("main"));
    ASSERT_TRUE(fixture.desktop().window("popover"));
    EXPECT_TRUE(fixture.desktop().window("main")->is_visible());
    EXPECT_FALSE(fixture.desktop().window("popover")->is_visible());
    // Brought to the front at start.
    EXPECT_EQ(window_actions(fixture, "main"), (std::vector<std::string>{"focus"}));
    const auto tray = fixture.tray();
    // An em dash stands in the title while there is no quota to show; this fixture has no
    // connections.
    EXPECT_EQ(tray["title"], "\u2014");
    EXPECT_EQ(tray["tooltip"], "Pelso AI Quota Tracker subscription quotas");
    EXPECT_EQ(tray["menu"], json::Ordered::parse(R"([{"id":"popover","text":"Show Quotas"},)"
                                                 R"({"id":"open","text":"Open Pelso AI Quota Tracker"},)"
                                                 R"({"id":"refresh","text":"Refresh All"},)"
                                                 R"({"id":"quit","text":"Quit Pelso AI Quota Tracker"}])"));
    EXPECT_EQ(tray["visible"], true);
}

TEST(Shell, OnlyALeftClickReleaseTogglesThePopover) {
    AppFixture fixture;
    auto popover = fixture.desktop().window("popover");
    // A left press, a right release, a double click and a move. The popover starts hidden, so if
    // one of them toggled it, the check right after that event would fail.
    for (const auto& ignored : {event(TrayEvent::Kind::Click, desktop::MouseButton::Left, false),
                                event(TrayEvent::Kind::Click, desktop::MouseButton::Right),
                                event(TrayEvent::Kind::DoubleClick), event(TrayEvent::Kind::Move)}) {
        fixture.desktop().tray_event(ignored);
        EXPECT_FALSE(popover->is_visible());
    }
    fixture.desktop().tray_event(event(TrayEvent::Kind::Click));
    EXPECT_TRUE(popover->is_visible());
    // The order matters: the popover is placed at the tray item before it is shown, so it does not
    // appear somewhere else first, and it takes the focus last.
    EXPECT_EQ(window_actions(fixture, "popover"), (std::vector<std::string>{"move_to_tray", "show", "focus"}));
    fixture.desktop().tray_event(event(TrayEvent::Kind::Click));
    EXPECT_FALSE(popover->is_visible());
}

TEST(Shell, ADoubleClickDoesNotMoveTheRecordedTrayPosition) {
    AppFixture fixture;
    auto& positioner = fixture.desktop().positioner();
    // No position is known until a tray event brings one.
    EXPECT_FALSE(positioner.tray_rect());
    // The double click carries a rectangle of its own, 1, 2, 3, 4, which must be ignored; the
    // move's 5, 6, 7, 8 is the first to be recorded.
    fixture.desktop().tray_event(TrayEvent{TrayEvent::Kind::DoubleClick, {1, 2, 3, 4}});
    EXPECT_FALSE(positioner.tray_rect());
    fixture.desktop().tray_event(TrayEvent{TrayEvent::Kind::Move, {5, 6, 7, 8}});
    EXPECT_EQ(positioner.tray_rect(), (desktop::Rect{5, 6, 7, 8}));
}

TEST(Shell, MenuEntriesShowThePopoverOpenRefreshAndQuit) {
    AppFixture fixture;
    // For hosts that open the menu on a plain click: the entry toggles like a click on the item.
    auto popover = fixture.desktop().window("popover");
    // A menu choice carries no rectangle, so the position the popover moves to has to come from an
    // earlier tray event.
    fixture.desktop().tray_event(TrayEvent{TrayEvent::Kind::Move, {5, 6, 7, 8}});
    fixture.desktop().choose_menu_entry("popover");
    EXPECT_TRUE(popover->is_visible());
    EXPECT_EQ(window_actions(fixture, "popover"), (std::vector<std::string>{"move_to_tray", "show", "focus"}));
    fixture.desktop().choose_menu_entry("popover");
    EXPECT_FALSE(popover->is_visible());

    auto main = fixture.desktop().window("main");
    // The main window is visible from the start, so without hiding it first the "open" entry would
    // prove nothing.
    ASSERT_TRUE(main->hide());
    fixture.desktop().choose_menu_entry("open");
    EXPECT_TRUE(main->is_visible());

    // The refresh runs in the background and the menu choice returns before it is done, so the
    // test compares with the count from before it.
    const auto before = fixture.events();
    fixture.desktop().choose_menu_entry("refresh");
    // Waits up to 20 seconds, looking every 10 milliseconds. If no event comes, the loop just ends
    // and the check below fails.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (fixture.events() == before && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(fixture.events(), before + 1);  // the pass published once

    // An unknown entry is ignored. Checking that no exit status is set yet makes sure the 0 below
    // comes from "quit".
    fixture.desktop().choose_menu_entry("unknown");
    EXPECT_FALSE(fixture.desktop().exit_status());
    fixture.desktop().choose_menu_entry("quit");
    EXPECT_EQ(fixture.desktop().exit_status(), 0);
}

TEST(Shell, ClosingAWindowHidesItAndReopeningShowsMainAgain) {
    AppFixture fixture;
    auto main = fixture.desktop().window("main");
    // A close request only hides the window, so the same window object can be shown again further
    // down.
    fixture.desktop().request_close("main");
    EXPECT_FALSE(main->is_visible());
    EXPECT_EQ(window_actions(fixture, "main"), (std::vector<std::string>{"focus", "hide"}));

    // The popover is never closed: a close hides it, and the item shows it again.
    auto popover = fixture.desktop().window("popover");
    // The popover must be showing before the close request, or there would be nothing to hide.
    fixture.desktop().tray_event(event(TrayEvent::Kind::Click));
    ASSERT_TRUE(popover->is_visible());
    fixture.desktop().request_close("popover");
    EXPECT_FALSE(popover->is_visible());
    EXPECT_EQ(window_actions(fixture, "popover").back(), "hide");
    fixture.desktop().tray_event(event(TrayEvent::Kind::Click));
    EXPECT_TRUE(popover->is_visible());
    // This third click hides the popover again. The main window is hidden too by now, and
    // reopening acts only when no window is visible.
    fixture.desktop().tray_event(event(TrayEvent::Kind::Click));

    fixture.desktop().reopen();
    EXPECT_TRUE(main->is_visible());
    const auto count = window_actions(fixture, "main").size();
    fixture.desktop().reopen();  // a window is visible: nothing happens
    // Comparing the number of recorded actions also catches a repeated focus, which visibility
    // alone would not show.
    EXPECT_EQ(window_actions(fixture, "main").size(), count);
}

TEST(Shell, TrayCommandsStoreReportAndPublish) {
    AppFixture fixture;
    // One switch is checked in two places: the settings in the answer and the tray item itself.
    auto hidden = fixture.call("set_menu_bar_item_visible", {{"visible", false}});
    ASSERT_TRUE(hidden) << hidden.error();
    EXPECT_EQ((*hidden)["settings"]["showMenuBarItem"], false);
    EXPECT_EQ(fixture.tray()["visible"], false);

    // No connection "c" exists in this fixture, so the pair is stored without being looked up.
    auto pinned = fixture.call("set_tray_summary", {{"summary", {{"connectionId", "c"}, {"windowKey", "w"}}}});
    ASSERT_TRUE(pinned) << pinned.error();
    EXPECT_EQ((*pinned)["settings"]["traySummary"]["windowKey"], "w");
    auto cleared = fixture.call("set_tray_summary", {{"summary", nullptr}});
    ASSERT_TRUE(cleared);
    // Clearing takes the key out of the settings; it does not stay behind with a null value.
    EXPECT_FALSE((*cleared)["settings"].contains("traySummary"));
    EXPECT_EQ(fixture.call("set_tray_summary", {{"summary", {{"connectionId", "c"}}}}).error(),
              "invalid args `summary` for command `set_tray_summary`: missing field `windowKey`");

    // Hiding a popover that is already hidden is not an error.
    ASSERT_TRUE(fixture.call("hide_popover"));
    ASSERT_TRUE(fixture.call("open_main_window"));
    EXPECT_TRUE(fixture.desktop().window("main")->is_visible());
}

// Both cases put a file of plain noise where setup needs something else. The notice must name the
// place, and the file must come through byte for byte, so a damaged database is never replaced.
TEST(Shell, ASetupFailureNamesTheFileOrFolderAtFaultAndLeavesItAlone) {
    struct Case {
        const char* name;
        const char* in_the_way;  // under the data home; "" for the data home itself
        const char* failure;
        const char* at_fault;    // how the notice names it, before its path
    };
    for (const auto& c : std::vector<Case>{
             {"a damaged database", "com.pelso.quota/pelso-quota.sqlite3", "file is not a database", "File: "},
             {"a file where the folder must be", "", "Not a directory", "Folder: "},
         }) {
        testing_support::TempDir dir;
        const auto data_dir = dir / "data" / "com.pelso.quota";
        // The empty string selects the data home itself. In that case "data" is a file, so the
        // folder com.pelso.quota below it cannot be created.
        const auto in_the_way = *c.in_the_way != '\0' ? dir / "data" / c.in_the_way : dir / "data";
        // Only the parent is created; the last part of the path must stay free for the noise file.
        std::filesystem::create_directories(in_the_way.parent_path());
        // The same byte 4096 times, so the file lacks the header text that SQLite expects at its
        // start.
        const std::string noise(4096, '\x5a');
        std::ofstream(in_the_way, std::ios::binary) << noise;
        desktop::headless::HeadlessApp desktop({.data_dir = data_dir}, nullptr);

        const auto setup = app::run_setup(desktop, AppFixture::quiet_options());
        ASSERT_FALSE(setup) << c.name;
        // For the blocked folder the notice names the data folder that setup wanted, not the file
        // above it that is in the way.
        const auto at_fault = *c.in_the_way != '\0' ? in_the_way : data_dir;
        EXPECT_EQ(setup.error().text, c.failure) << c.name;
        const auto notice = app::setup_failure_notice(setup.error());
        EXPECT_EQ(notice.heading, "Pelso AI Quota Tracker could not start") << c.name;
        EXPECT_EQ(notice.details, std::string(c.failure) + "\n\n" + c.at_fault + at_fault.string()) << c.name;
        std::stringstream kept;
        kept << std::ifstream(in_the_way, std::ios::binary).rdbuf();
        EXPECT_EQ(kept.str(), noise) << c.name;
    }
}

// Each case takes a name the shell needs before setup runs, so building the windows or the tray
// item fails after the core is already in place.
TEST(Shell, AShellThatCannotBeBuiltIsReportedAsACrash) {
    struct Case {
        const char* name;
        std::function<void(desktop::headless::HeadlessApp&)> occupy;
        std::string failure;
    };
    for (const auto& c : std::vector<Case>{
             {"windows", [](auto& desktop) { desktop.add_window("main", true); },
              "a window with the label main already exists"},
             {"tray item", [](auto& desktop) { desktop.add_tray("main-tray"); },
              "a tray item with the id main-tray already exists"},
         }) {
        testing_support::TempDir dir;
        // Receives the crash report. It is declared before the desktop and therefore destroyed
        // after it.
        testing_support::FakeServer server;
        server.on("POST", "/i/v0/e/", testing_support::FakeResponse{.status = 200});
        desktop::headless::HeadlessApp desktop({.data_dir = dir.path() / "data"}, nullptr);
        // Must come before run_setup, because the collision is what makes it fail.
        c.occupy(desktop);
        app::SetupOptions options = AppFixture::quiet_options();
        options.endpoints = app_test::endpoints_at(server.base_url());
        options.telemetry_key = "phc_key";
        options.install_crash_report = true;

        const auto setup = app::run_setup(desktop, options);
        ASSERT_FALSE(setup) << c.name;
        EXPECT_EQ(setup.error().text, c.failure) << c.name;
        // The report has left before run_setup returns, and it is the only event.
        const auto sent = server.requests("/i/v0/e/");
        // Exactly one request also rules out an app_opened event from a start that did not
        // succeed.
        ASSERT_EQ(sent.size(), 1u) << c.name;
        const auto event = json::Value::parse(sent[0].body);
        EXPECT_EQ(event["event"], "$exception") << c.name;
        // The report carries the error in the wording of setup_failure_message, while the result
        // above holds the bare text.
        EXPECT_EQ(event["properties"]["$exception_list"][0]["value"], app::setup_failure_message(c.failure))
            << c.name;
        // This failure leaves the core in the desktop's state, unlike a refused second instance,
        // so its runtime has to be stopped before the desktop and the server go away.
        desktop.state<app::Core>()->runtime.shutdown(std::chrono::seconds(5));
    }
}
