// The real app under Xvfb with a private session bus and a stand-in for the
// desktop's tray host. The tests see the app only from outside: as an X
// client (windows, clicks), as a D-Bus peer (the tray item, its menu) and
// through WebKit's remote inspector (the page's own ready marker).
#include "common/temp_dir.hpp"
#include "gtk/app_environment.hpp"
#include "gtk/app_process.hpp"
#include "gtk/page_inspector.hpp"
#include "gtk/process_memory.hpp"
#include "gtk/x_client.hpp"
#include "gtk/xvfb.hpp"
#include "shell/messages.hpp"
#include "sni/fake_watcher.hpp"
#include "sni/main_loop.hpp"
#include "sni/private_bus.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace gtk_test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* main_title = "Pelso AI Quota Tracker";
constexpr const char* popover_title = "Pelso AI Quota Tracker \u2014 Quotas";
constexpr const char* main_page = "pelso://app/index.html";
constexpr const char* popover_page = "pelso://app/?surface=popover";
constexpr const char* ready_marker = "document.documentElement.dataset.pelsoReady";
constexpr const char* item_path = "/StatusNotifierItem";
constexpr const char* menu_path = "/StatusNotifierItem/Menu";

long milliseconds_since(Clock::time_point start) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

class DesktopSession : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(xvfb_.display().empty()) << xvfb_.failure();
        ASSERT_FALSE(bus_.address().empty()) << bus_.failure();
        watcher_ = std::make_unique<sni_test::FakeWatcher>(bus_);
        peer_ = bus_.connect();
        ASSERT_TRUE(peer_);
        ASSERT_TRUE(wait_until([&] { return watcher_->owned(); }));
        x_ = std::make_unique<XClient>(xvfb_.display());
        ASSERT_TRUE(x_->connected());
        inspector_port_ = PageInspector::free_port();
        environment_ = app_environment(home_, xvfb_.display(), bus_.address(), inspector_port_);
    }

    std::unique_ptr<AppProcess> launch(const std::string& name) {
        return std::make_unique<AppProcess>(PELSO_QUOTA_EXE, environment_, home_ / (name + ".stderr"));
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

    sni_test::Reply activate(const std::string& item, int x, int y) {
        return sni_test::call(peer_.get(), item, item_path, "org.kde.StatusNotifierItem", "Activate",
                              g_variant_new("(ii)", x, y));
    }

    // The menu's id of the entry with this label, from the item's own layout.
    std::optional<int> menu_id(const std::string& item, const std::string& label) {
        auto layout = sni_test::call(peer_.get(), item, menu_path, "com.canonical.dbusmenu", "GetLayout",
                                     g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
        if (!layout.value) return std::nullopt;
        GVariant* root = g_variant_get_child_value(layout.value.get(), 1);
        GVariant* children = g_variant_get_child_value(root, 2);
        std::optional<int> found;
        for (gsize i = 0; i < g_variant_n_children(children) && !found; ++i) {
            GVariant* boxed = g_variant_get_child_value(children, i);
            GVariant* child = g_variant_get_variant(boxed);
            gint32 id = 0;
            GVariant* properties = nullptr;
            GVariant* grandchildren = nullptr;
            g_variant_get(child, "(i@a{sv}@av)", &id, &properties, &grandchildren);
            const gchar* text = nullptr;
            if (g_variant_lookup(properties, "label", "&s", &text) && label == text) found = id;
            g_variant_unref(properties);
            g_variant_unref(grandchildren);
            g_variant_unref(child);
            g_variant_unref(boxed);
        }
        g_variant_unref(children);
        g_variant_unref(root);
        return found;
    }

    testing_support::TempDir home_;
    Xvfb xvfb_;
    sni_test::PrivateBus bus_;
    std::unique_ptr<sni_test::FakeWatcher> watcher_;
    sni_test::Connection peer_;
    std::unique_ptr<XClient> x_;
    int inspector_port_ = 0;
    std::map<std::string, std::string> environment_;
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
    EXPECT_TRUE(std::filesystem::exists(home_ / "data" / "com.pelso.quota" / "pelso-quota.sqlite3"));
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
    const auto placed = x_->geometry(*popover);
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
        x_->click(x, y);
        EXPECT_TRUE(wait_until([&] { return !x_->viewable(*popover); })) << "click at " << x << "," << y;
    }
    // A click inside leaves it open.
    ASSERT_EQ(activate(item, 640, 0).error, "");
    ASSERT_TRUE(wait_until([&] { return x_->viewable(*popover); }));
    x_->click(640, 240);
    wait_until([] { return false; }, 500ms);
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

TEST_F(DesktopSession, EndsWithTheSetupFailure) {
    // A data folder that cannot be made: the database cannot be opened.
    std::ofstream(home_ / "data") << "not a folder";
    auto app = launch("broken");
    ASSERT_TRUE(app->started()) << app->failure();
    EXPECT_EQ(app->wait_exit(), 1);
    EXPECT_TRUE(app->stderr_text().starts_with("Failed to setup app: error encountered during setup hook: "))
        << app->stderr_text();
}

TEST(NoDesktop, EndsAtOnceWithAClearMessage) {
    const testing_support::TempDir home;
    std::map<std::string, std::string> environment{{"HOME", home.path().string()},
                                                   {"XDG_DATA_HOME", (home / "data").string()}};
    AppProcess app(PELSO_QUOTA_EXE, environment, home / "stderr");
    ASSERT_TRUE(app.started()) << app.failure();
    EXPECT_EQ(app.wait_exit(), 1);
    EXPECT_EQ(app.stderr_text(), "Pelso AI Quota Tracker needs a graphical desktop: no display was found.\n");
    EXPECT_FALSE(std::filesystem::exists(home / "data")) << "nothing is started without a display";
}

}  // namespace
}  // namespace gtk_test
