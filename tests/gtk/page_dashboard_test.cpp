// The page in the real app: WebKitGTK showing the embedded page over the
// native side, seen through WebKit's remote inspector. The database holds two
// accounts with stored readings; no provider is reachable, so their start-up
// refreshes fail and the cards keep their last windows.
#include "common/temp_dir.hpp"
#include "gtk/app_environment.hpp"
#include "gtk/app_pages.hpp"
#include "gtk/app_process.hpp"
#include "gtk/page_inspector.hpp"
#include "gtk/process_memory.hpp"
#include "gtk/two_accounts.hpp"
#include "gtk/x_client.hpp"
#include "gtk/xvfb.hpp"
#include "sni/fake_watcher.hpp"
#include "sni/private_bus.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

namespace gtk_test {
namespace {

std::string quoted(const std::string& text) { return "'" + text + "'"; }

// The whole screen as a person would see it, left in the build folder.
void screenshot(const std::string& display, const std::string& name) {
    const auto path = std::filesystem::path(PELSO_SCREENSHOT_DIR) / name;
    const std::string command = "import -display " + display + " -window root '" + path.string() + "' 2>/dev/null";
    if (std::system(command.c_str()) == 0) std::cout << "[ screenshot ] " << path.string() << "\n";
}

// Lets the web view draw what the page just changed.
void let_it_paint() {
    wait_until([] { return false; }, std::chrono::milliseconds(800));
}

class PageInTheApp : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(xvfb_.display().empty()) << xvfb_.failure();
        ASSERT_FALSE(bus_.address().empty()) << bus_.failure();
        watcher_ = std::make_unique<sni_test::FakeWatcher>(bus_);
        x_ = std::make_unique<XClient>(xvfb_.display());
        ASSERT_TRUE(x_->connected());
        port_ = reserved_port_.number();
        ASSERT_NE(port_, 0) << "no loopback port for the inspector";
        seed_two_accounts(home_ / "data");
        started_ = std::chrono::steady_clock::now();
        app_ = std::make_unique<AppProcess>(PELSO_QUOTA_EXE,
                                            app_environment(home_, xvfb_.display(), bus_.address(), port_),
                                            home_ / "app.stderr");
        ASSERT_TRUE(app_->started()) << app_->failure();
        ASSERT_TRUE(wait_until([&] {
            const auto found = x_->find(main_title);
            return found && x_->viewable(*found);
        })) << app_->stderr_text();
    }

    // Waits until `expression` evaluates to "true" in the page at `url`.
    bool page_shows(const char* url, const std::string& expression) {
        const PageInspector inspector(port_);
        return wait_until([&] {
            const auto value = inspector.evaluate(url, "String(" + expression + ")");
            return value && *value == "true";
        });
    }

    std::string run(const char* url, const std::string& expression) {
        const auto value = PageInspector(port_).evaluate_once_sent(url, expression);
        return value ? *value : value.error();
    }

    testing_support::TempDir home_;
    Xvfb xvfb_;
    sni_test::PrivateBus bus_;
    std::unique_ptr<sni_test::FakeWatcher> watcher_;
    std::unique_ptr<XClient> x_;
    InspectorPort reserved_port_;
    int port_ = 0;
    std::chrono::steady_clock::time_point started_;
    std::unique_ptr<AppProcess> app_;
};

const std::string text_of_page = "document.body.innerText";

TEST_F(PageInTheApp, ShowsBothAccountsAndFollowsPublishedStates) {
    // Both cards with their bars, from the native side's state.
    ASSERT_TRUE(page_shows(main_page, "document.querySelectorAll('article').length === 2 && "
                                      "document.querySelectorAll('article [role=meter]').length === 4"))
        << run(main_page, text_of_page) << app_->stderr_text();
    const auto shown = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_);
    std::cout << "[ start-up ] both cards shown " << shown.count() << " ms after the process started\n";
    EXPECT_TRUE(page_shows(main_page, text_of_page + ".includes('grace@example.com')"));

    // A change made from the popover reaches the main window only as "quota:updated".
    EXPECT_EQ(run(popover_page, "window.__PELSO_INTERNALS__.invoke('rename_connection', "
                                "{connectionId: 'codex-seeded', label: 'Side project'}), 'sent'"),
              "sent");
    EXPECT_TRUE(page_shows(main_page, text_of_page + ".includes('Side project')")) << run(main_page, text_of_page);

    let_it_paint();
    screenshot(xvfb_.display(), "page-app-light.png");
    long pss_kb = 0;
    for (const auto& process : memory_of_tree(app_->pid())) pss_kb += process.pss_kb;
    std::cout << "[ memory ] total PSS with the dashboard of two accounts " << pss_kb / 1024 << " MB\n";

    // Theme and language chosen in one window follow in the other.
    EXPECT_EQ(run(popover_page, "localStorage.setItem('pelso-quota-theme:v1', 'theme-dark'), 'set'"), "set");
    EXPECT_TRUE(page_shows(main_page, "document.documentElement.dataset.pelsoTheme === 'theme-dark'"));
    let_it_paint();
    screenshot(xvfb_.display(), "page-app-dark.png");
    EXPECT_EQ(run(popover_page, "localStorage.setItem('pelso-quota-language:v1', 'de-DE'), 'set'"), "set");
    EXPECT_TRUE(page_shows(main_page, "document.documentElement.lang === 'de-DE' && " + text_of_page +
                                          ".includes('Kontingente')"))
        << run(main_page, text_of_page);
}

TEST_F(PageInTheApp, RedeemsAResetCreditOnceAfterTheConfirmation) {
    ASSERT_TRUE(page_shows(main_page, "document.querySelectorAll('article').length === 2"))
        << run(main_page, text_of_page) << app_->stderr_text();
    const std::string credits_button =
        "[...document.querySelectorAll('article button')].find(b => b.textContent.includes('1 reset available'))";
    ASSERT_TRUE(page_shows(main_page, "!!" + credits_button));
    run(main_page, credits_button + ".click(), 'clicked'");
    const std::string use_button = "[...document.querySelectorAll('[role=dialog] button')].find(b => b.textContent === 'Use')";
    ASSERT_TRUE(page_shows(main_page, "!!" + use_button)) << run(main_page, text_of_page);
    run(main_page, use_button + ".click(), 'clicked'");
    const std::string confirm = "[...document.querySelectorAll('[role=alertdialog] button')].find(b => b.textContent === " +
                                quoted("Use credit") + ")";
    ASSERT_TRUE(page_shows(main_page, "!!" + confirm)) << run(main_page, text_of_page);
    // Every error toast the page raises from here on is counted as it appears.
    run(main_page, "window.errorToasts = 0, new MutationObserver((changes) => changes.forEach((change) => "
                   "change.addedNodes.forEach((node) => { if (node.matches?.('div[data-type=error]')) "
                   "window.errorToasts++; }))).observe(document.body, {subtree: true, childList: true}), 'watching'");
    // A second press while the first runs does nothing: the button is disabled at once.
    run(main_page, confirm + ".click(), " + confirm + ".click(), 'clicked'");

    // No Codex is reachable: the one redemption fails, its text shows once, the dialog stays usable.
    EXPECT_TRUE(page_shows(main_page, "window.errorToasts >= 1 && !" + confirm + ".disabled"))
        << run(main_page, text_of_page);
    EXPECT_TRUE(page_shows(main_page, "!!document.querySelector('[role=alertdialog]')"));
    EXPECT_EQ(run(main_page, "String(window.errorToasts)"), "1");
}

}  // namespace
}  // namespace gtk_test
