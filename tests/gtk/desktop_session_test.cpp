// The real app under Xvfb with a private session bus and a stand-in for the
// desktop's tray host. The tests see the app only from outside: as an X
// client (windows, clicks), as a D-Bus peer (the tray item, its menu) and
// through WebKit's remote inspector (the page's own ready marker).
#include "common/file_mode.hpp"
#include "common/temp_dir.hpp"
#include "db/database.hpp"
#include "db/sqlite.hpp"
#include "gtk/accessible_texts.hpp"
#include "gtk/test_desktop.hpp"
#include "gtk/app_pages.hpp"
#include "gtk/app_process.hpp"
#include "gtk/page_inspector.hpp"
#include "gtk/panel_desktop.hpp"
#include "gtk/process_memory.hpp"
#include "gtk/screen_capture.hpp"
#include "gtk/x_client.hpp"
#include "gtk/xvfb.hpp"
#include "notify/dunst.hpp"
#include "json/json.hpp"
#include "messages/messages.hpp"
#include "sni/fake_watcher.hpp"
#include "sni/main_loop.hpp"
#include "sni/menu_entries.hpp"
#include "sni/private_bus.hpp"
#include "support/result.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace gtk_test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* item_path = "/StatusNotifierItem";
constexpr const char* menu_path = "/StatusNotifierItem/Menu";

long milliseconds_since(Clock::time_point start) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

class DesktopSession : public ::testing::Test {
protected:
    // The stand-in tray host; a real panel brings its own.
    virtual bool fake_watcher() const { return true; }

    void SetUp() override {
        desktop_.emplace(fake_watcher() ? TestDesktop::TrayHost::StandIn : TestDesktop::TrayHost::None);
        ASSERT_EQ(desktop_->failure(), "");
        peer_ = desktop_->bus().connect();
        ASSERT_TRUE(peer_);
        if (fake_watcher()) watcher_ = &desktop_->watcher();
        x_ = &desktop_->x();
        inspector_port_ = desktop_->inspector_port();
    }

    const testing_support::TempDir& home() const { return desktop_->home(); }
    std::map<std::string, std::string>& environment() { return desktop_->environment(); }
    const std::string& display() const { return desktop_->display(); }

    std::unique_ptr<AppProcess> launch(const std::string& name) {
        return std::make_unique<AppProcess>(PELSO_QUOTA_EXE, environment(), home() / (name + ".stderr"));
    }

    // Found afresh on every look: GDK's hidden group leader may carry the
    // same title before it says what it is.
    std::optional<unsigned long> wait_for_window(const char* title, bool shown) {
        std::optional<unsigned long> window;
        wait_until([&] {
            window = x_->find(title);
            return window && (!shown || x_->viewable(*window));
        });
        return window;
    }

    bool page_ready(const char* page) {
        const PageInspector inspector(inspector_port_);
        return wait_until([&] {
            auto marker = inspector.evaluate(page, ready_marker);
            return marker && *marker == "1";
        });
    }

    // The page was loaded afresh since `mark_page` marked it, and is ready.
    bool page_fresh(const char* page) {
        const PageInspector inspector(inspector_port_);
        return wait_until([&] {
            const auto fresh = inspector.evaluate(page, std::string("String(window.testMark) + ") + ready_marker);
            return fresh && *fresh == "undefined1";
        });
    }
    bool mark_page(const char* page) {
        const auto marked = PageInspector(inspector_port_).evaluate_once_sent(page, "window.testMark = 'set'");
        return marked && *marked == "set";
    }

    // Runs a script of the page that ends by setting window.testDone, and
    // returns what it left in window.testResult.
    std::optional<json::Value> run_in_page(const char* page, const std::string& script) {
        const PageInspector inspector(inspector_port_);
        const auto sent = inspector.evaluate_once_sent(page, "window.testDone = false; " + script + "; 'sent'");
        if (!sent || *sent != "sent") return std::nullopt;
        if (!wait_until([&] {
                const auto done = inspector.evaluate(page, "window.testDone");
                return done && *done == "true";
            }))
            return std::nullopt;
        const auto result = inspector.evaluate_once_sent(page, "JSON.stringify(window.testResult)");
        if (!result) return std::nullopt;
        return json::Value::parse(*result, nullptr, false);
    }

    std::optional<json::Value> platform_record(const char* page) {
        return run_in_page(page, "window.__PELSO_INTERNALS__.platform().then((record) => {"
                                 " window.testResult = record; window.testDone = true; })");
    }

    // Starts collecting the page's "platform:changed" events in window.platformChanges.
    bool collect_platform_changes(const char* page) {
        return run_in_page(page, "window.platformChanges = [];"
                                 " window.__PELSO_INTERNALS__.listen('platform:changed',"
                                 " (event) => window.platformChanges.push(event.payload))"
                                 ".then(() => { window.testResult = true; window.testDone = true; })")
            .has_value();
    }
    std::optional<json::Value> platform_changes(const char* page) {
        const auto changes =
            PageInspector(inspector_port_).evaluate_once_sent(page, "JSON.stringify(window.platformChanges)");
        if (!changes) return std::nullopt;
        return json::Value::parse(*changes, nullptr, false);
    }

    sni_test::Reply activate(const std::string& item, int x, int y) {
        return sni_test::call(peer_.get(), item, item_path, "org.kde.StatusNotifierItem", "Activate",
                              g_variant_new("(ii)", x, y));
    }

    // The menu's id of the entry with this label, from the item's own layout.
    std::optional<int> menu_id(const std::string& item, const std::string& label) {
        return sni_test::menu_entry_id(peer_.get(), item, label);
    }

    // The window's place once `wanted` holds of it (a move may follow a map
    // or a resize); the last place seen when it never does.
    std::optional<XClient::Geometry> placed_when(unsigned long window,
                                                 const std::function<bool(const XClient::Geometry&)>& wanted) {
        std::optional<XClient::Geometry> at;
        wait_until([&] { return (at = x_->geometry(window)) && wanted(*at); });
        return at;
    }

    // What a failure says of a window: whether it shows, and where.
    std::string seen(unsigned long window) {
        std::ostringstream text;
        text << (x_->viewable(window) ? "shown" : "not shown");
        if (const auto at = x_->geometry(window))
            text << " at " << at->x << "," << at->y << ", " << at->width << " x " << at->height;
        else
            text << ", no such window";
        return text.str();
    }

    // The share of a window's pixels that are pure black.
    std::optional<double> black_share(unsigned long window) {
        // From the screen, so the capture is what shows, whatever the window's own depth.
        const auto at = x_->geometry(window);
        if (!at || !x_->viewable(window)) return std::nullopt;
        const auto capture = capture_screen(display(), at->x, at->y, at->width, at->height);
        if (!capture || capture->rgba.empty()) return std::nullopt;
        std::size_t black = 0;
        for (std::size_t pixel = 0; pixel < capture->rgba.size(); pixel += 4)
            if (capture->rgba[pixel] == 0 && capture->rgba[pixel + 1] == 0 && capture->rgba[pixel + 2] == 0)
                ++black;
        return static_cast<double>(black) / static_cast<double>(capture->rgba.size() / 4);
    }

    // The app up with its main page ready, its tray item known and its popover found.
    struct Running {
        std::unique_ptr<AppProcess> app;
        std::string item;
        unsigned long popover = 0;
    };
    Result<Running> start_app(const std::string& name) {
        Running running{launch(name), "", 0};
        if (!running.app->started()) return fail(running.app->failure());
        if (!wait_for_window(main_title, true) || !page_ready(main_page))
            return fail("the main page did not come up: " + running.app->stderr_text());
        if (!wait_until([&] { return !watcher_->registrations().empty(); }))
            return fail("the tray item did not register: " + running.app->stderr_text());
        running.item = watcher_->registrations().front().sender;
        const auto popover = wait_for_window(popover_title, false);
        if (!popover) return fail("no popover window: " + running.app->stderr_text());
        running.popover = *popover;
        return running;
    }

    // The shown popover once it is ready for a click: in its last place and
    // holding the pointer, so a click outside reaches it too.
    std::optional<XClient::Geometry> ready_for_clicks(unsigned long popover) {
        auto at = x_->settled_geometry(popover);
        if (!at || !wait_until([&] { return x_->pointer_grabbed_elsewhere(); })) return std::nullopt;
        return at;
    }

    // Opens the popover from the item and waits for its page and its grab.
    bool open_popover(const Running& running) {
        return activate(running.item, 640, 0).error.empty() &&
               wait_until([&] { return x_->viewable(running.popover); }) && page_ready(popover_page) &&
               ready_for_clicks(running.popover);
    }

    std::optional<TestDesktop> desktop_;
    sni_test::Connection peer_;
    sni_test::FakeWatcher* watcher_ = nullptr;  // none where a real panel is the host
    XClient* x_ = nullptr;
    int inspector_port_ = 0;
};

TEST_F(DesktopSession, LivesInTheTrayAndEndsThroughItsMenu) {
    const auto start = Clock::now();
    auto app = launch("first");
    ASSERT_TRUE(app->started()) << app->failure();

    // The main window appears and its page reports that it has mounted.
    const auto main = wait_for_window(main_title, true);
    ASSERT_TRUE(main && x_->viewable(*main)) << app->stderr_text();
    const long mapped_ms = milliseconds_since(start);
    ASSERT_TRUE(wait_until([&] { return x_->painted(*main); })) << app->stderr_text();
    const long painted_ms = milliseconds_since(start);
    ASSERT_TRUE(page_ready(main_page)) << app->stderr_text();
    const long ready_ms = milliseconds_since(start);
    EXPECT_TRUE(std::filesystem::exists(home() / "data" / "com.pelso.quota" / "pelso-quota.sqlite3"));
    std::cout << "[ start-up ] window mapped " << mapped_ms << " ms, first paint " << painted_ms
              << " ms, page ready " << ready_ms << " ms after the process started\n";

    // The tray host sees the item; the popover exists and stays hidden.
    ASSERT_TRUE(wait_until([&] { return !watcher_->registrations().empty(); })) << app->stderr_text();
    const std::string item = watcher_->registrations().front().sender;
    const auto popover = wait_for_window(popover_title, false);
    ASSERT_TRUE(popover);
    EXPECT_FALSE(x_->viewable(*popover));

    // Activate shows the popover centred under the click, and again hides it.
    ASSERT_EQ(activate(item, 640, 0).error, "");
    ASSERT_TRUE(wait_until([&] { return x_->viewable(*popover); }));
    const auto placed = placed_when(*popover, [](const XClient::Geometry& at) {
        return std::abs(at.x + at.width / 2 - 640) <= 1 && at.y == 0;
    });
    ASSERT_TRUE(placed);
    EXPECT_NEAR(placed->x + placed->width / 2, 640, 1);
    EXPECT_EQ(placed->y, 0);
    ASSERT_TRUE(page_ready(popover_page));
    ASSERT_EQ(activate(item, 640, 0).error, "");
    ASSERT_TRUE(wait_until([&] { return !x_->viewable(*popover); }));

    // A click outside hides it: on no window at all, or on the main window.
    for (const auto& [x, y] : {std::pair{5, Xvfb::height - 5}, std::pair{150, 700}}) {
        ASSERT_EQ(activate(item, 640, 0).error, "");
        ASSERT_TRUE(wait_until([&] { return x_->viewable(*popover); })) << app->stderr_text();
        ASSERT_TRUE(ready_for_clicks(*popover)) << app->stderr_text();
        x_->click(x, y);
        EXPECT_TRUE(wait_until([&] { return !x_->viewable(*popover); })) << "click at " << x << "," << y;
    }
    // A click inside leaves it open; the page sets the popover's height to its rows.
    ASSERT_EQ(activate(item, 640, 0).error, "");
    ASSERT_TRUE(wait_until([&] { return x_->viewable(*popover); }));
    const auto shown = ready_for_clicks(*popover);
    ASSERT_TRUE(shown) << app->stderr_text();
    ASSERT_TRUE(run_in_page(popover_page, "window.clickSeen = false; addEventListener('click', () => {"
                                          " window.clickSeen = true; }, {capture: true, once: true});"
                                          " window.testResult = 1; window.testDone = true"));
    x_->click(shown->x + shown->width / 2, shown->y + shown->height / 2);
    // Past the point where an outside click would have hidden it: the page has the click.
    EXPECT_TRUE(wait_until([&] {
        const auto seen = PageInspector(inspector_port_).evaluate(popover_page, "String(window.clickSeen)");
        return seen && *seen == "true";
    })) << app->stderr_text();
    EXPECT_TRUE(x_->viewable(*popover));
    ASSERT_EQ(activate(item, 640, 0).error, "");
    ASSERT_TRUE(wait_until([&] { return !x_->viewable(*popover); }));

    // Both pages loaded and the app idle: what it costs to keep running.
    wait_until([] { return false; }, 1500ms);
    long pss_total = 0;
    for (const auto& process : memory_of_tree(app->pid())) {
        std::cout << "[ memory ] " << process.name << " (" << process.pid << "): RSS " << process.rss_kb / 1024
                  << " MB, PSS " << process.pss_kb / 1024 << " MB\n";
        pss_total += process.pss_kb;
    }
    std::cout << "[ memory ] total PSS " << pss_total / 1024 << " MB\n";

    // Closing the main window only hides it; the app runs on.
    x_->request_close(*main);
    ASSERT_TRUE(wait_until([&] { return !x_->viewable(*main); }));
    wait_until([] { return false; }, 500ms);
    ASSERT_TRUE(app->running());

    // Launching it again wakes the running one, which shows the main window.
    auto second = launch("second");
    ASSERT_TRUE(second->started()) << second->failure();
    EXPECT_EQ(second->wait_exit(), 0) << second->stderr_text();
    EXPECT_TRUE(wait_until([&] { return x_->viewable(*main); }));

    // The menu's quit ends the process with status 0.
    const auto quit = menu_id(item, messages::t("en-US", "Tray.Quit"));
    ASSERT_TRUE(quit);
    const auto clicked = sni_test::call(peer_.get(), item, menu_path, "com.canonical.dbusmenu", "Event",
                                        g_variant_new("(isvu)", *quit, "clicked", g_variant_new_int32(0), 0u));
    EXPECT_EQ(clicked.error, "");
    EXPECT_EQ(app->wait_exit(), 0) << app->stderr_text();
}

// Every entry under the folder that others may read, write or enter, with its mode.
std::vector<std::string> open_to_others(const std::filesystem::path& folder) {
    std::vector<std::string> open;
    std::error_code error;
    const auto note = [&](const std::filesystem::path& path) {
        const unsigned mode = testing_support::file_mode(path);
        if (!std::filesystem::is_symlink(path) && (mode & 077u) != 0)
            open.push_back(path.lexically_relative(folder.parent_path()).string() + " " + std::to_string(mode));
    };
    note(folder);
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        note(it->path());
    return open;
}

bool holds(const std::filesystem::path& folder, const std::string& name) {
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        if (it->path().filename() == name) return true;
    return false;
}

TEST_F(DesktopSession, WhatItAndItsWebEngineWriteIsOwnerOnlyUnderAnOpenUmask) {
    std::unique_ptr<AppProcess> app;
    {
        testing_support::ScopedUmask session_mask(022);  // what most sessions start programs with
        app = launch("umask");
    }
    ASSERT_TRUE(app->started()) << app->failure();
    ASSERT_TRUE(wait_for_window(main_title, true) && page_ready(main_page)) << app->stderr_text();
    const auto cache = home() / "cache" / "com.pelso.quota";
    const auto data = home() / "data" / "com.pelso.quota";
    // The web engine makes its stores as the page first needs them.
    ASSERT_TRUE(wait_until([&] { return holds(cache, "hsts-storage.sqlite") && holds(cache, "WebKitCache"); }))
        << ::testing::PrintToString(open_to_others(cache));
    EXPECT_EQ(open_to_others(cache), std::vector<std::string>{});
    EXPECT_EQ(open_to_others(data), std::vector<std::string>{});
}

// What a session sends at logout, and Ctrl+C in a terminal: the app ends as
// through the menu's Quit, with status 0 and its store whole and current.
TEST_F(DesktopSession, TheSessionsStopSignalsEndItAsTheMenusQuitDoes) {
    struct Case {
        const char* name;
        int signal;
        const char* channel;  // written just before the signal
        model::UpdateChannel stored;
    };
    const auto store = home() / "data" / "com.pelso.quota" / "pelso-quota.sqlite3";
    for (const auto& c : std::vector<Case>{{"SIGTERM", SIGTERM, "nightly", model::UpdateChannel::Nightly},
                                           {"SIGINT", SIGINT, "stable", model::UpdateChannel::Stable}}) {
        SCOPED_TRACE(c.name);
        auto app = launch(std::string("signal-") + c.name);
        ASSERT_TRUE(app->started()) << app->failure();
        ASSERT_TRUE(page_ready(main_page)) << app->stderr_text();
        const auto written = run_in_page(
            main_page, std::string("window.__PELSO_INTERNALS__.invoke('set_update_channel', {channel: '") +
                           c.channel + "'}).then((state) => { window.testResult = state.settings.updateChannel; "
                                       "window.testDone = true; })");
        ASSERT_EQ(written, json::Value(c.channel)) << app->stderr_text();

        ASSERT_EQ(kill(app->pid(), c.signal), 0);
        EXPECT_EQ(app->wait_exit(), 0) << app->stderr_text();

        auto connection = db::Connection::open(store, SQLITE_OPEN_READONLY);
        ASSERT_TRUE(connection) << connection.error();
        auto check = connection->prepare("PRAGMA integrity_check");
        ASSERT_TRUE(check) << check.error();
        ASSERT_EQ(check->step(), Result<bool>(true));
        EXPECT_EQ(check->text(0), "ok");
        const auto database = db::Database::open(store);
        ASSERT_TRUE(database) << database.error();
        const auto settings = database->settings();
        ASSERT_TRUE(settings) << settings.error();
        EXPECT_EQ(settings->update_channel, c.stored);
    }
}

TEST_F(DesktopSession, ThePopoverStaysOnTheMonitorWhereverTheHostSaysTheItemIs) {
    auto running = start_app("placement");
    ASSERT_TRUE(running) << running.error();
    // No panel reserves anything here: the work area is the whole 1280 x 800
    // screen; the popover is 440 wide and as tall as the page makes it.
    struct Case {
        const char* name;
        int x, y;
        int want_x;
        bool at_top;  // else its bottom edge on the screen's
    };
    for (const auto& c : std::vector<Case>{
             {"right edge", 1275, 5, 840, true},
             {"left edge", 5, 5, 0, true},
             {"a host that sends 0,0", 0, 0, 0, true},
             {"bottom edge", 640, 795, 420, false},
         }) {
        ASSERT_EQ(activate(running->item, c.x, c.y).error, "") << c.name;
        ASSERT_TRUE(wait_until([&] { return x_->viewable(running->popover); })) << c.name;
        const auto on_its_edge = [&](const XClient::Geometry& at) {
            return c.at_top ? at.y == 0 : at.y + at.height == Xvfb::height;
        };
        const auto placed = placed_when(running->popover, [&](const XClient::Geometry& at) {
            return at.x == c.want_x && at.width == 440 && at.height >= 120 && at.height <= 760 && on_its_edge(at);
        });
        ASSERT_TRUE(placed) << c.name;
        EXPECT_EQ(placed->x, c.want_x) << c.name;
        EXPECT_EQ(placed->width, 440) << c.name;
        EXPECT_GE(placed->height, 120) << c.name;
        EXPECT_LE(placed->height, 760) << c.name;
        if (c.at_top)
            EXPECT_EQ(placed->y, 0) << c.name;
        else
            EXPECT_EQ(placed->y + placed->height, Xvfb::height) << c.name;
        // A height the page asks for later keeps the edge it was placed at.
        ASSERT_TRUE(run_in_page(popover_page, "window.__PELSO_INTERNALS__.window.setSize(440, " +
                                                  std::to_string(placed->height == 300 ? 310 : 300) +
                                                  ").then(() => { window.testResult = 1; window.testDone = true; })"))
            << c.name;
        const auto resized = placed_when(running->popover, [&](const XClient::Geometry& at) {
            return at.height != placed->height && on_its_edge(at);
        });
        ASSERT_TRUE(resized && resized->height != placed->height) << c.name;
        if (c.at_top)
            EXPECT_EQ(resized->y, 0) << c.name;
        else
            EXPECT_EQ(resized->y + resized->height, Xvfb::height) << c.name;
        ASSERT_EQ(activate(running->item, c.x, c.y).error, "") << c.name;
        ASSERT_TRUE(wait_until([&] { return !x_->viewable(running->popover); })) << c.name;
    }
}

// GNOME's AppIndicator extension opens the menu on a click and never says
// where its item is: its first entry, before any click on the item, opens the
// popover at the top right, where that host keeps its items; again, hides it.
TEST_F(DesktopSession, TheMenusFirstEntryOpensThePopoverAtTheTopRightBeforeAnyClick) {
    auto running = start_app("menu-first");
    ASSERT_TRUE(running) << running.error();
    const auto show = menu_id(running->item, messages::t("en-US", "Tray.ShowQuotas"));
    ASSERT_TRUE(show) << "the menu has no entry that shows the popover";
    const auto click_entry = [&] {
        return sni_test::call(peer_.get(), running->item, menu_path, "com.canonical.dbusmenu", "Event",
                              g_variant_new("(isvu)", *show, "clicked", g_variant_new_int32(0), 0u))
            .error;
    };
    const auto at_top_right = [](const XClient::Geometry& at) { return at.x + at.width == Xvfb::width && at.y == 0; };
    const auto shown = [&](bool wanted) { return wait_until([&] { return x_->viewable(running->popover) == wanted; }); };
    ASSERT_EQ(click_entry(), "");
    ASSERT_TRUE(shown(true)) << seen(running->popover) << "\n" << running->app->stderr_text();
    const auto placed = placed_when(running->popover, at_top_right);
    EXPECT_TRUE(placed && at_top_right(*placed)) << seen(running->popover);
    ASSERT_EQ(click_entry(), "");
    ASSERT_TRUE(shown(false)) << seen(running->popover);

    // The point of a click that hid the popover places no later showing: the
    // panel may have moved since.
    const int x = 100, y = Xvfb::height - 1;
    const auto at_bottom_left = [](const XClient::Geometry& at) { return at.x == 0 && at.y + at.height == Xvfb::height; };
    ASSERT_EQ(activate(running->item, x, y).error, "");
    ASSERT_TRUE(shown(true)) << seen(running->popover);
    const auto low = placed_when(running->popover, at_bottom_left);
    ASSERT_TRUE(low && at_bottom_left(*low)) << seen(running->popover);
    ASSERT_EQ(activate(running->item, x, y).error, "");
    ASSERT_TRUE(shown(false)) << seen(running->popover);
    ASSERT_EQ(click_entry(), "");
    ASSERT_TRUE(shown(true)) << seen(running->popover);
    const auto again = placed_when(running->popover, at_top_right);
    EXPECT_TRUE(again && at_top_right(*again)) << seen(running->popover);
}

TEST_F(DesktopSession, AClosedPopoverShowsAgainOnTheNextClick) {
    auto running = start_app("close");
    ASSERT_TRUE(running) << running.error();
    const PageInspector inspector(inspector_port_);
    // The window manager's close (Alt+F4, its close button), then the page's own.
    const std::vector<std::pair<const char*, std::function<void()>>> closes{
        {"window manager", [&] { x_->request_close(running->popover); }},
        {"page", [&] {
             (void)inspector.evaluate_once_sent(popover_page, "window.__PELSO_INTERNALS__.window.close(), 'asked'");
         }},
    };
    for (const auto& [name, close] : closes) {
        ASSERT_TRUE(open_popover(*running)) << name;
        close();
        ASSERT_TRUE(wait_until([&] { return !x_->viewable(running->popover); })) << name;
        ASSERT_EQ(activate(running->item, 640, 0).error, "") << name;
        EXPECT_TRUE(wait_until([&] { return x_->viewable(running->popover); }))
            << name << " " << running->app->stderr_text();
        EXPECT_EQ(x_->find(popover_title), running->popover) << name << ": the same window, not a new one";
        ASSERT_EQ(activate(running->item, 640, 0).error, "") << name;
        ASSERT_TRUE(wait_until([&] { return !x_->viewable(running->popover); })) << name;
    }
    EXPECT_TRUE(running->app->running());
}

TEST_F(DesktopSession, WithoutACompositorThePopoverIsOpaqueAndThePagesHearWhenThatChanges) {
    auto running = start_app("compositing");
    ASSERT_TRUE(running) << running.error();
    ASSERT_TRUE(open_popover(*running)) << running->app->stderr_text();
    const auto placed = x_->settled_geometry(running->popover);

    // Xvfb composites nothing: an alpha window would show black where the page is clear.
    const auto opaque = [&](unsigned long window) {
        return wait_until([&] {
            const auto share = black_share(window);
            return share && *share < 0.05;
        });
    };
    EXPECT_TRUE(opaque(running->popover)) << "black share " << black_share(running->popover).value_or(-1);

    const auto record = [](bool composited, bool title_bar) {
        return json::Value{{"os", "linux"}, {"composited", composited}, {"systemTitleBar", title_bar},
                           {"nativeMaterial", false}};
    };
    EXPECT_EQ(platform_record(main_page), record(false, true));
    EXPECT_EQ(platform_record(popover_page), record(false, false));

    // A compositing manager comes, then goes: each page hears of its own window.
    ASSERT_TRUE(collect_platform_changes(main_page));
    ASSERT_TRUE(collect_platform_changes(popover_page));
    x_->claim_compositing(true);
    EXPECT_TRUE(wait_until([&] { return platform_changes(main_page) == json::Value::array({record(true, true)}); }))
        << platform_changes(main_page).value_or(nullptr).dump();
    EXPECT_TRUE(wait_until(
        [&] { return platform_changes(popover_page) == json::Value::array({record(true, false)}); }))
        << platform_changes(popover_page).value_or(nullptr).dump();
    EXPECT_EQ(platform_record(main_page), record(true, true));

    x_->claim_compositing(false);
    EXPECT_TRUE(wait_until([&] {
        return platform_changes(main_page) == json::Value::array({record(true, true), record(false, true)});
    })) << platform_changes(main_page).value_or(nullptr).dump();
    // The popover's window was made again with the opaque visual, where it was, still shown.
    const auto remade = wait_for_window(popover_title, true);
    ASSERT_TRUE(remade);
    EXPECT_TRUE(opaque(*remade)) << "black share " << black_share(*remade).value_or(-1);
    ASSERT_TRUE(placed);
    const auto again =
        placed_when(*remade, [&](const XClient::Geometry& at) { return at.x == placed->x && at.y == placed->y; });
    ASSERT_TRUE(again);
    EXPECT_EQ(again->x, placed->x);
    EXPECT_EQ(again->y, placed->y);
    EXPECT_TRUE(running->app->running());
}

TEST_F(DesktopSession, AKilledWebProcessBringsBothPagesBack) {
    auto running = start_app("web-process");
    ASSERT_TRUE(running) << running.error();
    ASSERT_TRUE(open_popover(*running)) << running->app->stderr_text();
    ASSERT_TRUE(mark_page(main_page));
    ASSERT_TRUE(mark_page(popover_page));

    const auto web_processes = [&] {
        std::vector<int> found;
        for (const auto& process : memory_of_tree(running->app->pid()))
            if (process.name.starts_with("WebKitWebProces")) found.push_back(process.pid);
        return found;
    };
    const auto killed = web_processes();
    ASSERT_EQ(killed.size(), 1u) << "both views share one web process";
    ASSERT_EQ(kill(killed.front(), SIGKILL), 0);

    EXPECT_TRUE(page_fresh(main_page)) << running->app->stderr_text();
    EXPECT_TRUE(page_fresh(popover_page)) << running->app->stderr_text();
    const auto now = web_processes();
    EXPECT_EQ(now.size(), 1u) << "the views still share one web process";
    EXPECT_NE(now, killed);

    // Events reach the new page: a refresh from the menu publishes the state.
    const auto listening = run_in_page(main_page, "window.updates = 0;"
                                                  " window.__PELSO_INTERNALS__.listen('quota:updated',"
                                                  " () => window.updates++)"
                                                  ".then(() => { window.testResult = true; window.testDone = true; })");
    ASSERT_TRUE(listening);
    const auto refresh = menu_id(running->item, messages::t("en-US", "Tray.RefreshAll"));
    ASSERT_TRUE(refresh);
    const auto clicked = sni_test::call(peer_.get(), running->item, menu_path, "com.canonical.dbusmenu", "Event",
                                        g_variant_new("(isvu)", *refresh, "clicked", g_variant_new_int32(0), 0u));
    ASSERT_EQ(clicked.error, "");
    const PageInspector inspector(inspector_port_);
    EXPECT_TRUE(wait_until([&] {
        const auto updates = inspector.evaluate(main_page, "String(window.updates)");
        return updates && *updates == "1";
    }));
    EXPECT_TRUE(running->app->running());
}

TEST_F(DesktopSession, RelaunchesInPlaceWhenThePageAsks) {
    auto app = launch("relaunch");
    ASSERT_TRUE(app->started()) << app->failure();
    const auto before = wait_for_window(main_title, true);
    ASSERT_TRUE(before) << app->stderr_text();
    ASSERT_TRUE(page_ready(main_page)) << app->stderr_text();
    ASSERT_TRUE(wait_until([&] { return watcher_->registrations().size() == 1; })) << app->stderr_text();

    // A mark in the running page, which a new run's page will not have.
    const PageInspector inspector(inspector_port_);
    const auto marked = inspector.evaluate_once_sent(main_page, "window.earlierRun = 'yes'");
    ASSERT_EQ(marked.value_or(marked.error()), "yes");
    // What the update controller does after an install; the answer never comes.
    (void)inspector.evaluate_once_sent(main_page, "window.__PELSO_INTERNALS__.relaunch(), 'asked'");

    // The same process runs the executable anew: a new tray item, a new page.
    ASSERT_TRUE(wait_until([&] { return watcher_->registrations().size() == 2; })) << app->stderr_text();
    const std::string item = watcher_->registrations().back().sender;
    EXPECT_NE(item, watcher_->registrations().front().sender);
    EXPECT_TRUE(wait_until([&] {
        const auto fresh = inspector.evaluate(main_page, std::string("String(window.earlierRun) + ") + ready_marker);
        return fresh && *fresh == "undefined1";
    })) << app->stderr_text();
    EXPECT_TRUE(wait_for_window(main_title, true));
    EXPECT_TRUE(app->running());

    const auto quit = menu_id(item, messages::t("en-US", "Tray.Quit"));
    ASSERT_TRUE(quit);
    (void)sni_test::call(peer_.get(), item, menu_path, "com.canonical.dbusmenu", "Event",
                         g_variant_new("(isvu)", *quit, "clicked", g_variant_new_int32(0), 0u));
    EXPECT_EQ(app->wait_exit(), 0) << app->stderr_text();
}

TEST_F(DesktopSession, NotificationsGoToTheDesktopsService) {
    notify_test::Dunst dunst(display(), desktop_->bus().address());
    ASSERT_EQ(dunst.failure(), "");
    // A stored account for the test notification, written before the app starts.
    {
        auto database = db::Database::open(home() / "data" / "com.pelso.quota" / "pelso-quota.sqlite3");
        ASSERT_TRUE(database) << database.error();
        ASSERT_TRUE(database->upsert_connections({{"c1", model::Provider::Codex, "Codex · Ann", "ann", std::nullopt}}));
    }
    auto app = launch("notifications");
    ASSERT_TRUE(app->started()) << app->failure();
    ASSERT_TRUE(page_ready(main_page)) << app->stderr_text();

    // The page's calls, answered from the app's tasks; each answer lands in the page.
    const PageInspector inspector(inspector_port_);
    const auto ask = [&](const std::string& name, const std::string& call) {
        const std::string stash = "window.answers = window.answers || {}; " + call + ".then(v => window.answers['" +
                                  name + "'] = JSON.stringify(v), e => window.answers['" + name +
                                  "'] = 'rejected: ' + e); 'asked'";
        EXPECT_EQ(inspector.evaluate_once_sent(main_page, stash).value_or("not asked"), "asked");
        std::string answer;
        EXPECT_TRUE(wait_until([&] {
            auto got = inspector.evaluate(main_page, "String(window.answers['" + name + "'])");
            answer = got.value_or("undefined");
            return answer != "undefined";
        }));
        return answer;
    };
    EXPECT_EQ(ask("state", "window.__PELSO_INTERNALS__.invoke('notification_permission_state', {})"), "\"granted\"");
    EXPECT_EQ(ask("request", "window.__PELSO_INTERNALS__.invoke('request_notification_permission', {})"), "true");
    EXPECT_EQ(ask("test", "window.__PELSO_INTERNALS__.invoke('send_test_notification', {connectionId: 'c1'})"), "null");
    EXPECT_EQ(dunst.history(), (std::vector<notify_test::Seen>{
                                   {"Pelso AI Quota Tracker", "Codex alerts are on",
                                    "Pelso AI Quota Tracker will notify you here about Codex · Ann."}}));
}

// A real panel's tray item, clicked as a hand clicks it.
struct PanelCase {
    const char* name;
    PanelDesktop::Edge edge;
    bool window_manager;
};

void PrintTo(const PanelCase& c, std::ostream* out) { *out << c.name; }

class PanelSession : public DesktopSession, public ::testing::WithParamInterface<PanelCase> {
protected:
    bool fake_watcher() const override { return false; }

    bool has_owner(const char* name) {
        const auto reply = sni_test::call(peer_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                          "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name));
        gboolean owned = FALSE;
        if (reply.value) g_variant_get(reply.value.get(), "(b)", &owned);
        return owned != FALSE;
    }

    // The tray's socket in the panel once it holds our icon: it is the
    // panel's only plugin with a window, at its right end.
    std::optional<unsigned long> tray_icon(unsigned long panel) {
        for (const auto child : x_->children(panel)) {
            const auto at = x_->geometry(child);
            if (at && at->width >= 16 && at->x + at->width <= Xvfb::width) return child;
        }
        return std::nullopt;
    }
};

TEST_P(PanelSession, AClickOnTheItemOpensThePopoverOffThePanelAndASecondClickHidesIt) {
    const auto& c = GetParam();
    // Debian's default look, with the tray at the panel's right end.
    const PanelDesktop desktop(environment(), home() / "desktop",
                               {.edge = c.edge, .window_manager = c.window_manager, .size = 28, .icon_size = 16,
                                .square_icons = true, .tray_at_right_end = true});
    ASSERT_EQ(desktop.failure(), "");
    ASSERT_TRUE(wait_until([&] { return has_owner("org.kde.StatusNotifierWatcher"); })) << desktop.logs();
    const auto panel = wait_for_window("xfce4-panel", true);
    ASSERT_TRUE(panel) << desktop.logs();
    if (c.window_manager) {
        // Settled once the window manager has taken the panel's strut out of the work area.
        ASSERT_TRUE(wait_until([&] {
            const auto area = x_->work_area();
            return area && area->height < Xvfb::height;
        })) << desktop.logs();
    }

    auto app = launch(c.name);
    ASSERT_TRUE(app->started()) << app->failure();
    ASSERT_TRUE(wait_for_window(main_title, true)) << app->stderr_text();
    const auto popover = wait_for_window(popover_title, false);
    ASSERT_TRUE(popover);
    std::optional<unsigned long> tray;
    ASSERT_TRUE(wait_until([&] { return (tray = tray_icon(*panel)).has_value(); }))
        << app->stderr_text() << desktop.logs();
    // The panel lays its plugins out again as the icon comes: clicked once it holds still.
    const auto icon = x_->settled_geometry(*tray);
    ASSERT_TRUE(icon) << desktop.logs();
    const int x = icon->x + icon->width / 2;
    const int y = icon->y + icon->height / 2;
    const auto bar = x_->settled_geometry(*panel);
    ASSERT_TRUE(bar);

    x_->click(x, y, 150ms);
    ASSERT_TRUE(wait_until([&] { return x_->viewable(*popover); })) << app->stderr_text();
    const auto placed = ready_for_clicks(*popover);
    ASSERT_TRUE(placed) << app->stderr_text();
    if (c.edge == PanelDesktop::Edge::Top)
        EXPECT_EQ(placed->y, bar->y + bar->height) << "right below the panel";
    else
        EXPECT_EQ(placed->y + placed->height, bar->y) << "right above the panel";
    EXPECT_GE(placed->x, 0);
    EXPECT_LE(placed->x + placed->width, Xvfb::width);

    // The second click on the item hides it, and its release does not open it again.
    x_->click(x, y, 150ms);
    EXPECT_TRUE(wait_until([&] { return !x_->viewable(*popover); }));
    wait_until([] { return false; }, 1000ms);
    EXPECT_FALSE(x_->viewable(*popover));
    EXPECT_TRUE(app->running()) << app->stderr_text();
}

INSTANTIATE_TEST_SUITE_P(
    RealPanel, PanelSession,
    ::testing::Values(PanelCase{"TopPanel", PanelDesktop::Edge::Top, false},
                      PanelCase{"TopPanelWithOpenbox", PanelDesktop::Edge::Top, true},
                      PanelCase{"BottomPanel", PanelDesktop::Edge::Bottom, false},
                      PanelCase{"BottomPanelWithOpenbox", PanelDesktop::Edge::Bottom, true}),
    [](const ::testing::TestParamInfo<PanelCase>& param) { return std::string(param.param.name); });

std::string file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

TEST_F(DesktopSession, ASetupFailureIsShownUntilClosedThenEndsTheAppAndLeavesTheFileAlone) {
    struct Case {
        const char* name;
        const char* failure;     // as standard error carries it, after the fixed opening
        const char* in_the_way;  // under the data home: the file at fault, or "" for the data home itself
        const char* at_fault;    // how the dialog names what is at fault
        const char* path;        // of that, under the data home
    };
    // The dialog is read as a screen reader reads it, on an accessibility bus
    // of this test's own.
    environment().erase("NO_AT_BRIDGE");
    const auto accessibility_runtime = home() / "accessibility-runtime";
    std::filesystem::create_directories(accessibility_runtime);
    std::filesystem::permissions(accessibility_runtime, std::filesystem::perms::owner_all);
    ASSERT_TRUE(keep_accessibility_bus_in(peer_.get(), accessibility_runtime));
    for (const auto& c : std::vector<Case>{
             {"damaged-database", "file is not a database", "com.pelso.quota/pelso-quota.sqlite3", "File: ",
              "com.pelso.quota/pelso-quota.sqlite3"},
             {"data-home-is-a-file", "Not a directory", "", "Folder: ", "com.pelso.quota"},
         }) {
        SCOPED_TRACE(c.name);
        const auto data_home = home() / c.name;
        const auto in_the_way = *c.in_the_way != '\0' ? data_home / c.in_the_way : data_home;
        std::filesystem::create_directories(in_the_way.parent_path());
        std::mt19937 noise(17);
        std::string bytes(4096, '\0');
        for (auto& byte : bytes) byte = static_cast<char>(noise());
        std::ofstream(in_the_way, std::ios::binary) << bytes;
        environment()["XDG_DATA_HOME"] = data_home.string();

        auto app = launch(c.name);
        ASSERT_TRUE(app->started()) << app->failure();
        const char* title = "Pelso AI Quota Tracker could not start";
        std::optional<unsigned long> dialog;
        wait_until([&] {
            dialog = x_->find(title);
            return (dialog && x_->viewable(*dialog)) || !app->running();
        });
        ASSERT_TRUE(dialog && app->running()) << "no dialog: " << app->stderr_text();
        ASSERT_TRUE(wait_until([&] { return x_->painted(*dialog); }));
        // For a person to look at.
        const auto at = x_->geometry(*dialog);
        if (const auto shot = at ? capture_screen(display(), at->x, at->y, at->width, at->height) : std::nullopt)
            save_png(*shot,
                     std::filesystem::path(PELSO_SCREENSHOT_DIR) / (std::string("setup-failure-") + c.name + ".png"));

        const std::string details = std::string(c.failure) + "\n\n" + c.at_fault + (data_home / c.path).string();
        std::vector<std::string> texts;
        sni_test::Connection accessibility;
        wait_until([&] {
            if (!accessibility) accessibility = accessibility_bus(peer_.get());
            if (accessibility) texts = accessible_texts(accessibility.get());
            return std::ranges::count(texts, details) == 1;
        });
        EXPECT_EQ(std::ranges::count(texts, title), 1);
        std::string seen;
        for (const auto& text : texts) seen += "[" + text + "] ";
        EXPECT_EQ(std::ranges::count(texts, details), 1) << "seen: " << seen;
        // Standard error has the line already, and the app waits for the person.
        EXPECT_EQ(app->stderr_text(),
                  std::string("Failed to setup app: error encountered during setup hook: ") + c.failure + "\n");
        EXPECT_TRUE(app->running());

        x_->request_close(*dialog);
        EXPECT_EQ(app->wait_exit(), 1);
        EXPECT_EQ(file_bytes(in_the_way), bytes) << "left as it was";
    }
}

// A second login or a nested session: another X display and another session
// bus, so nothing hands the start over to the running app.
TEST_F(DesktopSession, ASecondStartOnTheSameDataFolderFromAnotherSessionSaysSoAndTouchesNothing) {
    auto first = launch("first-session");
    ASSERT_TRUE(first->started()) << first->failure();
    ASSERT_TRUE(wait_until([&] { return !watcher_->registrations().empty(); })) << first->stderr_text();
    // The first is renewing a token right now.
    const auto data_dir = std::filesystem::path(environment()["XDG_DATA_HOME"]) / "com.pelso.quota";
    const auto saving = data_dir / "credentials" / "c1.json.AbCdEfGhIjKl.tmp";
    std::filesystem::create_directories(saving.parent_path());
    std::ofstream(saving) << R"({"access_token":"new"})";

    TestDesktop other;
    ASSERT_EQ(other.failure(), "");
    other.environment()["XDG_DATA_HOME"] = environment()["XDG_DATA_HOME"];
    AppProcess second(PELSO_QUOTA_EXE, other.environment(), home() / "second-session.stderr");
    ASSERT_TRUE(second.started()) << second.failure();
    const char* title = "Pelso AI Quota Tracker could not start";
    std::optional<unsigned long> dialog;
    wait_until([&] {
        dialog = other.x().find(title);
        return (dialog && other.x().viewable(*dialog)) || !second.running();
    });
    ASSERT_TRUE(dialog && second.running()) << "no dialog: " << second.stderr_text();
    EXPECT_EQ(second.stderr_text(), "Failed to setup app: error encountered during setup hook: Pelso AI Quota "
                                    "Tracker is already running for this data folder.\n");
    other.x().request_close(*dialog);
    EXPECT_EQ(second.wait_exit(), 1);
    EXPECT_TRUE(std::filesystem::exists(saving)) << "the first instance's save is left alone";
    EXPECT_TRUE(first->running());
    EXPECT_EQ(watcher_->registrations().size(), 1u);
}

TEST(NoDesktop, EndsAtOnceWithAClearMessage) {
    struct Case {
        const char* name;
        const char* wayland_socket;  // in the home; none named when empty
    };
    for (const auto& c : {Case{"no display named", ""}, Case{"a Wayland display that is not there", "wayland-9"}}) {
        const testing_support::TempDir home;
        std::map<std::string, std::string> environment{{"HOME", home.path().string()},
                                                       {"XDG_DATA_HOME", (home / "data").string()}};
        if (*c.wayland_socket != '\0') environment["WAYLAND_DISPLAY"] = (home / c.wayland_socket).string();
        AppProcess app(PELSO_QUOTA_EXE, environment, home / "stderr");
        ASSERT_TRUE(app.started()) << app.failure();
        EXPECT_EQ(app.wait_exit(), 1) << c.name;
        EXPECT_EQ(app.stderr_text(),
                  "Pelso AI Quota Tracker failed to start: it needs a graphical desktop and found no display.\n")
            << c.name;
        EXPECT_FALSE(std::filesystem::exists(home / "data")) << c.name << ": nothing is started without a display";
    }
}

}  // namespace
}  // namespace gtk_test
