// The page in the real app: WebKitGTK showing the embedded page over the
// native side, seen through WebKit's remote inspector. Two accounts are
// signed in (their credentials are stored, no reading yet); every reading
// comes from the fake provider servers through the app's own refreshes.
#include "gtk/app_windows.hpp"
#include "gtk/loopback_session.hpp"
#include "gtk/page_pointer.hpp"
#include "gtk/process_memory.hpp"
#include "support/time.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <memory>
#include <string>

namespace gtk_test {
namespace {

using testing_support::FakeResponse;
using testing_support::SeenRequest;

// What the fake providers answer; the test changes it as the accounts are used.
struct Usage {
    std::atomic<int> claude_session{37};
    std::atomic<int> claude_weekly{12};
    std::atomic<int> codex_session{59};
    std::atomic<int> codex_weekly{29};
    std::atomic<bool> credit_spent{false};
    std::atomic<bool> redemption_refused{false};
};

std::chrono::sys_seconds hours_from_now(int hours) {
    return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()) + std::chrono::hours(hours);
}

FakeResponse ok(const std::string& body) { return {.status = 200, .body = body}; }

// Claude and Codex as their subscription APIs answer, from `usage`.
void serve_accounts(testing_support::FakeServer& providers, const std::shared_ptr<Usage>& usage) {
    providers.on("GET", "/api/oauth/profile",
                 ok(R"({"account":{"uuid":"user-uuid-1","email":"ada@example.com"},)"
                    R"("organization":{"rate_limit_tier":"default_claude_max_5x"}})"));
    const std::string session_reset = support::format_rfc3339(hours_from_now(2));
    const std::string weekly_reset = support::format_rfc3339(hours_from_now(77));
    providers.on("GET", "/api/oauth/usage", [usage, session_reset, weekly_reset](const SeenRequest&) {
        return ok(R"({"five_hour":{"utilization":)" + std::to_string(usage->claude_session.load()) +
                  R"(,"resets_at":")" + session_reset + R"("},"seven_day":{"utilization":)" +
                  std::to_string(usage->claude_weekly.load()) + R"(,"resets_at":")" + weekly_reset + R"("}})");
    });
    const auto epoch = [](int hours) { return std::to_string(hours_from_now(hours).time_since_epoch().count()); };
    providers.on("GET", "/backend-api/wham/usage",
                 [usage, primary = epoch(1), secondary = epoch(120)](const SeenRequest&) {
                     return ok(R"({"rate_limit":{"primary_window":{"used_percent":)" +
                               std::to_string(usage->codex_session.load()) +
                               R"(,"limit_window_seconds":18000,"reset_at":)" + primary +
                               R"(},"secondary_window":{"used_percent":)" + std::to_string(usage->codex_weekly.load()) +
                               R"(,"limit_window_seconds":604800,"reset_at":)" + secondary + R"(}},"plan_type":"plus"})");
                 });
    providers.on("GET", "/backend-api/wham/rate-limit-reset-credits", [usage](const SeenRequest&) {
        return ok(usage->credit_spent ? R"({"credits":[]})"
                                      : R"({"credits":[{"id":"credit-1","title":"Rate limit reset","status":"available"}]})");
    });
    // Spending the credit resets both Codex windows.
    providers.on("POST", "/backend-api/wham/rate-limit-reset-credits/consume", [usage](const SeenRequest&) {
        if (usage->redemption_refused) return FakeResponse{.status = 503, .body = "busy"};
        usage->credit_spent = true;
        usage->codex_session = 0;
        usage->codex_weekly = 0;
        return ok(R"({"credit":{"status":"redeemed"}})");
    });
}

// The quota left on every bar of the dashboard, smallest first (the cards' order follows their resets).
const std::string bars_left = "[...document.querySelectorAll('article [role=meter]')].map((m) => "
                              "Number(m.getAttribute('aria-valuenow'))).sort((a, b) => a - b).join(',')";

class PageInTheApp : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(session_.failure(), "");
        serve_accounts(session_.providers(), usage_);
        ASSERT_TRUE(session_.connect(model::Provider::Claude, "user-uuid-1", "claude-access",
                                     {"user-uuid-1", "ada@example.com", "Max 5x"}));
        oauth::LoginOutcome codex;
        codex.credentials.access_token = support::SecretText("codex-access");
        codex.credentials.account_id = "acct-42";
        codex.account = "acct-42";
        codex.identity = {"acct-42", "grace@example.com", "Plus"};
        auto codex_id = session_.connect(model::Provider::Codex, codex);
        ASSERT_TRUE(codex_id) << codex_id.error();
        codex_id_ = *codex_id;
        auto started = session_.start();
        ASSERT_TRUE(started) << started.error();
    }

    // Both cards with the bars the fakes' first answers give (the start-up refresh).
    void expect_first_readings() {
        ASSERT_TRUE(session_.page_shows(main_page, bars_left + " === '41,63,71,88'"))
            << session_.run(main_page, bars_left) << "\n"
            << session_.run(main_page, text_of_page) << session_.app_log();
    }

    // Says on a failure what the page answered, or why it did not.
    ::testing::AssertionResult run_sent(const char* url, const std::string& script) {
        const std::string answer = session_.run(url, script + ", 'sent'");
        if (answer == "sent") return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the page answered: " << answer;
    }

    LoopbackSession session_;
    std::shared_ptr<Usage> usage_ = std::make_shared<Usage>();
    std::string codex_id_;
};

TEST_F(PageInTheApp, ShowsBothAccountsRefreshesAndFollowsPublishedStates) {
    ASSERT_NO_FATAL_FAILURE(expect_first_readings());
    const auto shown = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                             session_.started_at());
    std::cout << "[ start-up ] both cards with their readings shown " << shown.count()
              << " ms after the process started\n";
    EXPECT_TRUE(session_.page_shows(main_page, std::string(text_of_page) + ".includes('grace@example.com')"));

    // The accounts are used meanwhile; the refresh button reads them again.
    ASSERT_TRUE(run_sent(main_page, "window.updates = [], window.__PELSO_INTERNALS__.listen('quota:updated', "
                                    "(event) => window.updates.push(event.payload)).then(() => window.listening = true)"));
    ASSERT_TRUE(session_.page_shows(main_page, "window.listening === true"));
    const auto usage_reads = session_.providers().count("/api/oauth/usage");
    usage_->claude_session = 80;
    usage_->codex_session = 90;
    ASSERT_TRUE(session_.press(main_page, "Refresh"));
    EXPECT_TRUE(session_.page_shows(main_page, "window.updates.some((state) => state.connections.some((c) => "
                                               "c.windows.some((w) => w.usedPercent === 80)))"))
        << session_.app_log();
    EXPECT_TRUE(session_.page_shows(main_page, bars_left + " === '10,20,71,88'"))
        << session_.run(main_page, bars_left);
    EXPECT_GT(session_.providers().count("/api/oauth/usage"), usage_reads);
    EXPECT_TRUE(session_.page_shows(main_page, std::string(text_of_page) + ".includes('20%') && " + text_of_page +
                                                   ".includes('10%')"));

    // A change made from the popover reaches the main window only as "quota:updated".
    EXPECT_TRUE(run_sent(popover_page, "window.__PELSO_INTERNALS__.invoke('rename_connection', "
                                       "{connectionId: " + js_string(codex_id_) + ", label: 'Side project'})"));
    EXPECT_TRUE(session_.page_shows(main_page, std::string(text_of_page) + ".includes('Side project')"))
        << session_.run(main_page, text_of_page);

    EXPECT_TRUE(session_.let_it_paint());
    session_.screenshot("page-app-light.png");
    long pss_kb = 0;
    for (const auto& process : memory_of_tree(session_.app().pid())) pss_kb += process.pss_kb;
    std::cout << "[ memory ] total PSS with the dashboard of two accounts " << pss_kb / 1024 << " MB\n";

    // Theme and language chosen in one window follow in the other.
    EXPECT_TRUE(run_sent(popover_page, "localStorage.setItem('pelso-quota-theme:v1', 'theme-dark')"));
    EXPECT_TRUE(session_.page_shows(main_page, "document.documentElement.dataset.pelsoTheme === 'theme-dark'"));
    EXPECT_TRUE(session_.let_it_paint());
    session_.screenshot("page-app-dark.png");
    EXPECT_TRUE(run_sent(popover_page, "localStorage.setItem('pelso-quota-language:v1', 'de-DE')"));
    EXPECT_TRUE(session_.page_shows(main_page, "document.documentElement.lang === 'de-DE' && " +
                                                   std::string(text_of_page) + ".includes('Kontingente')"))
        << session_.run(main_page, text_of_page);
}

TEST_F(PageInTheApp, RedeemsAResetCreditOnceAfterTheConfirmation) {
    ASSERT_NO_FATAL_FAILURE(expect_first_readings());
    ASSERT_TRUE(session_.press(main_page, "1 reset available"));
    ASSERT_TRUE(session_.press(main_page, "Use")) << session_.run(main_page, text_of_page);
    const std::string confirm =
        "[...document.querySelectorAll('[role=alertdialog] button')].find((b) => b.textContent === 'Use credit')";
    ASSERT_TRUE(session_.page_shows(main_page, "!!" + confirm)) << session_.run(main_page, text_of_page);
    // Every error toast the page raises from here on is counted as it appears.
    ASSERT_TRUE(run_sent(main_page, "window.errorToasts = 0, new MutationObserver((changes) => changes.forEach("
                                    "(change) => change.addedNodes.forEach((node) => { if (node.matches?.("
                                    "'div[data-type=error]')) window.errorToasts++; }))).observe(document.body, "
                                    "{subtree: true, childList: true})"));
    // A second press while the first runs does nothing: the button is disabled at once.
    ASSERT_TRUE(run_sent(main_page, confirm + ".click(), " + confirm + ".click()"));

    // Codex took the one redemption; the refresh after it shows both windows reset and no credit left.
    EXPECT_TRUE(session_.page_shows(main_page, bars_left + " === '63,88,100,100' && !" + button_named("1 reset available")))
        << session_.run(main_page, bars_left) << "\n" << session_.run(main_page, text_of_page);
    EXPECT_EQ(session_.providers().count("/backend-api/wham/rate-limit-reset-credits/consume"), 1u);
    EXPECT_EQ(session_.run(main_page, "String(window.errorToasts)"), "0") << session_.run(main_page, text_of_page);
}

// The pop-ups of the reset credits, by their roles and names.
const std::string credit_list = "[...document.querySelectorAll('[role=dialog]')].find((d) => "
                                "document.getElementById(d.getAttribute('aria-labelledby'))?.textContent === "
                                "'Reset credits')";
const std::string confirmation = "document.querySelector('[role=alertdialog]')";
std::string confirmation_button(const std::string& name) {
    return "[...(" + confirmation + "?.querySelectorAll('button') ?? [])].find((b) => b.textContent === " +
           js_string(name) + ")";
}
// "covered" when, at its centre and near each corner, something else is drawn over the list.
const std::string list_covered =
    "(() => { const list = " + credit_list + "; if (!list) return 'no list'; const r = list.getBoundingClientRect();"
    " const points = [[r.left + r.width / 2, r.top + r.height / 2], [r.left + 4, r.top + 4], [r.right - 4, r.top + 4],"
    " [r.left + 4, r.bottom - 4], [r.right - 4, r.bottom - 4]];"
    " const shown = points.filter(([x, y]) => list.contains(document.elementFromPoint(x, y)));"
    " return shown.length === 0 ? 'covered' : 'the list shows at ' + JSON.stringify(shown); })()";

TEST_F(PageInTheApp, TheCreditListStaysUnderItsConfirmation) {
    ASSERT_NO_FATAL_FAILURE(expect_first_readings());
    usage_->redemption_refused = true;
    auto windows = app_windows(session_);
    ASSERT_TRUE(windows) << windows.error();
    const PagePointer page(session_, main_page, windows->main);
    ASSERT_TRUE(page.press("1 reset available"));
    ASSERT_TRUE(page.shows("!!" + credit_list)) << page.run(text_of_page);
    ASSERT_TRUE(page.press("Use"));
    ASSERT_TRUE(page.shows("!!" + confirmation_button("Use credit"))) << page.run(text_of_page);
    // The confirmation grows in over the list: covered once it has.
    EXPECT_TRUE(page.shows(list_covered + " === 'covered'")) << page.run(list_covered);
    for (const char* theme : {"light", "dark"}) {
        ASSERT_TRUE(run_sent(popover_page, "localStorage.setItem('pelso-quota-theme:v1', 'theme-" + std::string(theme) + "')"));
        ASSERT_TRUE(page.shows("document.documentElement.dataset.pelsoTheme === 'theme-" + std::string(theme) + "'"));
        const auto shot = page.shoot("reset-credits-confirm-" + std::string(theme) + ".png");
        EXPECT_TRUE(shot) << shot.error();
    }

    // Codex refuses: the toast says so, and the list and its confirmation stay, usable again.
    ASSERT_TRUE(page.click(confirmation_button("Use credit")));
    EXPECT_TRUE(page.shows("!!document.querySelector('div[data-type=error]') && !!" + credit_list + " && !" +
                           confirmation_button("Use credit") + "?.disabled"))
        << page.run(text_of_page);
    EXPECT_EQ(session_.providers().count("/backend-api/wham/rate-limit-reset-credits/consume"), 1u);
    EXPECT_TRUE(page.shows(list_covered + " === 'covered'")) << page.run(list_covered);

    // Cancel clears the choice only: the list is back on top.
    ASSERT_TRUE(page.click(confirmation_button("Cancel")));
    EXPECT_TRUE(page.shows("!" + confirmation + " && !!" + credit_list)) << page.run(text_of_page);
    // Its backdrop may still fade out: the list shows once it has.
    EXPECT_TRUE(page.shows(list_covered + ".startsWith('the list shows at')")) << page.run(list_covered);
}

TEST_F(PageInTheApp, ARenameFromTheDialogReachesTheCardAndTheTray) {
    ASSERT_NO_FATAL_FAILURE(expect_first_readings());
    // The tray item shows the least quota left of all accounts: Codex's session.
    EXPECT_TRUE(wait_until([&] { return session_.tray_property("Title") == "'41%'"; }, patient_wait))
        << session_.tray_property("Title");

    const std::string codex_card =
        "[...document.querySelectorAll('article')].find((card) => card.innerText.trim().startsWith('Codex'))";
    ASSERT_TRUE(session_.click(main_page, codex_card + "?.querySelector('button[aria-label^=\"Actions for\"]')"))
        << session_.run(main_page, text_of_page);
    // Said on a failure: whether the button clicked is still the page's, and what it says of its menu.
    const std::string clicked_state =
        "(() => { const b = window.testLastClicked; return b ? `in the page: ${b.isConnected}, expanded: "
        "${b.getAttribute('aria-expanded')}, disabled: ${b.disabled}, menus: "
        "${document.querySelectorAll('[role=menu]').length}` : 'nothing clicked'; })()";
    ASSERT_TRUE(session_.press(main_page, "Rename"))
        << session_.run(main_page, text_of_page) << "\nthe actions button: " << session_.run(main_page, clicked_state);
    const std::string field = "document.querySelector('[role=dialog] input')";
    const std::string focused = "document.activeElement?.outerHTML";
    ASSERT_TRUE(session_.page_shows(main_page, "document.activeElement === " + field))
        << session_.run(main_page, focused) << "\n" << session_.run(main_page, text_of_page);
    ASSERT_TRUE(session_.fill(main_page, field, "  Side project "));
    ASSERT_TRUE(session_.press(main_page, "Save"));

    EXPECT_TRUE(session_.page_shows(main_page, "!document.querySelector('[role=dialog]') && " + codex_card +
                                                   "?.innerText.includes('Side project')"))
        << session_.run(main_page, text_of_page) << session_.app_log();
    // The tray item keeps its product tooltip and its figure through the rename's publish,
    // which may reach it after the page.
    const std::string tooltip = "('', @a(iiay) [], 'Pelso AI Quota Tracker subscription quotas', '')";
    EXPECT_TRUE(wait_until([&] {
        return session_.tray_property("ToolTip") == tooltip && session_.tray_property("Title") == "'41%'";
    }, patient_wait)) << session_.tray_property("ToolTip") << " " << session_.tray_property("Title");
    // Stored trimmed: the popover, fed only by the published state, shows the same label.
    EXPECT_TRUE(session_.page_shows(popover_page, std::string(text_of_page) + ".includes('Side project')"))
        << session_.run(popover_page, text_of_page);
    const std::string stored_label =
        "window.__PELSO_INTERNALS__.invoke('get_dashboard_state').then((state) => { window.storedLabel = "
        "state.connections.find((c) => c.id === " + js_string(codex_id_) + ").customLabel ?? null; })";
    ASSERT_TRUE(run_sent(main_page, "window.storedLabel = undefined, " + stored_label));
    EXPECT_TRUE(session_.page_shows(main_page, "window.storedLabel === 'Side project'"))
        << session_.run(main_page, "JSON.stringify(window.storedLabel)");

    // Only blanks clear the label: the card shows the account's own name again.
    ASSERT_TRUE(session_.click(main_page, codex_card + "?.querySelector('button[aria-label^=\"Actions for\"]')"));
    ASSERT_TRUE(session_.press(main_page, "Rename"));
    ASSERT_TRUE(session_.page_shows(main_page, field + "?.value === 'Side project'"))
        << session_.run(main_page, field + "?.value") << "\n" << session_.run(main_page, text_of_page);
    ASSERT_TRUE(session_.fill(main_page, field, "   "));
    ASSERT_TRUE(session_.press(main_page, "Save"));
    EXPECT_TRUE(session_.page_shows(main_page, "!document.querySelector('[role=dialog]') && " + codex_card +
                                                   "?.innerText.includes('grace@example.com') && !" + codex_card +
                                                   ".innerText.includes('Side project')"))
        << session_.run(main_page, text_of_page);
    ASSERT_TRUE(run_sent(main_page, "window.storedLabel = undefined, " + stored_label));
    EXPECT_TRUE(session_.page_shows(main_page, "window.storedLabel === null"))
        << session_.run(main_page, "JSON.stringify(window.storedLabel)");
}

TEST_F(PageInTheApp, RenameTakesTheFocusHoweverItOpensAndEscapeClosesIt) {
    ASSERT_NO_FATAL_FAILURE(expect_first_readings());
    auto windows = app_windows(session_);
    ASSERT_TRUE(windows) << windows.error();
    const PagePointer page(session_, main_page, windows->main);
    const std::string actions = button_named("Actions for Codex grace@example.com");
    const std::string rename =
        "[...document.querySelectorAll('[role=menuitem]')].find((e) => e.textContent.trim() === 'Rename')";
    const std::string dialog = "document.querySelector('[role=dialog]')";
    const std::string field_focused = "document.activeElement === " + dialog + "?.querySelector('input')";
    const std::string codex_page =
        "[...document.querySelectorAll('button')].find((b) => b.textContent.trim().startsWith('Codex'))";
    struct Way {
        const char* name;
        bool accounts_page;
        bool keyboard;
    };
    // The pointer first: the keys then go to the window under it.
    for (const auto& way : {Way{"pointer on the dashboard", false, false}, Way{"keys on the dashboard", false, true},
                            Way{"pointer on the accounts page", true, false}, Way{"keys on the accounts page", true, true}}) {
        SCOPED_TRACE(way.name);
        if (way.accounts_page) {
            ASSERT_TRUE(page.press("Settings"));
            ASSERT_TRUE(page.click(codex_page)) << page.run(text_of_page);
        }
        if (way.keyboard) {
            ASSERT_TRUE(page.shows("!!" + actions)) << page.run(text_of_page);
            ASSERT_EQ(page.run(actions + ".focus(), 'focused'"), "focused");
            ASSERT_TRUE(session_.x().key("Return"));
            ASSERT_TRUE(page.shows("document.activeElement === " + rename)) << page.run(text_of_page);
            ASSERT_TRUE(session_.x().key("Return"));
        } else {
            ASSERT_TRUE(page.click(actions)) << page.run(text_of_page);
            ASSERT_TRUE(page.click(rename)) << page.run(text_of_page);
        }
        ASSERT_TRUE(page.shows(field_focused)) << page.run("document.activeElement?.outerHTML");
        // The menu hands the focus on as it leaves, after its exit animation: the field
        // keeps it through that, never losing it even for a moment.
        ASSERT_EQ(page.run("window.fieldLeft = false, document.activeElement.addEventListener('blur', "
                           "() => { window.fieldLeft = true; }), 'watching'"),
                  "watching");
        ASSERT_TRUE(page.shows("!document.querySelector('[role=menu]')")) << page.run(text_of_page);
        const auto settled = page.settle();
        ASSERT_TRUE(settled) << settled.error();
        EXPECT_EQ(page.run("String(!window.fieldLeft && " + field_focused + ")"), "true")
            << page.run("document.activeElement?.outerHTML");
        ASSERT_TRUE(session_.x().key("Escape"));
        ASSERT_TRUE(page.shows("!" + dialog)) << page.run("document.activeElement?.outerHTML");
        if (way.accounts_page) {
            ASSERT_TRUE(page.press("Close"));
        }
        ASSERT_TRUE(page.shows("document.querySelectorAll('article').length === 2")) << page.run(text_of_page);
    }
}

}  // namespace
}  // namespace gtk_test
