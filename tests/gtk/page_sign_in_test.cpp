// A whole Claude sign-in in the real app, from the page's sign-in dialog: the
// app opens the desktop's default browser (a stand-in that follows
// redirects), the fake authorization server sends it to the app's loopback
// callback, the fake token, profile and usage servers answer, and the new
// account's card appears on the dashboard.
#include "common/port_lock.hpp"
#include "gtk/app_windows.hpp"
#include "gtk/fake_browser.hpp"
#include "gtk/loopback_session.hpp"
#include "gtk/page_pointer.hpp"
#include "net/percent_encoding.hpp"
#include "oauth/callback/params.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace gtk_test {
namespace {

using testing_support::FakeResponse;
using testing_support::SeenRequest;

const std::string dialog = "document.querySelector('[role=dialog]')";
const std::string dialog_text = "(" + dialog + "?.innerText ?? '')";

// One decoded value of a query; empty when missing.
std::string query_value(const std::string& query, const std::string& key) {
    const auto pairs = oauth::callback::parse_params(query);
    const auto found = pairs.find(key);
    return found == pairs.end() ? std::string() : found->second;
}

FakeResponse ok(const std::string& body) { return {.status = 200, .body = body}; }

// Holds the authorization page until the test lets it answer, so the
// dialog can be seen while it waits for the browser.
class Gate {
public:
    void open() { std::call_once(once_, [this] { opened_.set_value(); }); }
    void wait() const { (void)shown_.wait_for(patient_wait); }

private:
    std::once_flag once_;
    std::promise<void> opened_;
    std::shared_future<void> shown_ = opened_.get_future().share();
};

class SignInOnThePage : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(session_.failure(), "");
        auto browser = FakeBrowser::install(session_.environment()["XDG_DATA_HOME"],
                                            session_.environment()["XDG_CONFIG_HOME"], session_.home() / "browser");
        ASSERT_TRUE(browser) << browser.error();
        browser_.emplace(std::move(*browser));
        auto& providers = session_.providers();
        providers.on("POST", "/v1/oauth/token",
                     ok(R"({"access_token":"claude-new","refresh_token":"claude-refresh","expires_in":28800})"));
        providers.on("GET", "/api/oauth/profile",
                     ok(R"({"account":{"uuid":"user-uuid-7","email":"ann@example.com"},)"
                        R"("organization":{"rate_limit_tier":"default_claude_max_20x"}})"));
        providers.on("GET", "/api/oauth/usage", ok(R"({"five_hour":{"utilization":42}})"));
    }

    // The authorization page: when `gated`, once the gate opens, sends the browser back to the
    // callback with `result` ("code=..." or "error=...") and the session's state.
    void authorize_with(const std::string& result, bool gated = false) {
        session_.providers().on("GET", "/oauth/authorize", [result, gate = gated ? gate_ : nullptr](const SeenRequest& seen) {
            if (gate) gate->wait();
            const std::string back = query_value(seen.query, "redirect_uri") + "?" + result + "&state=" +
                                     net::encode_component(query_value(seen.query, "state"));
            return FakeResponse{.status = 302, .headers = {{"Location", back}}};
        });
    }

    // A test that failed while the gate was shut must not keep the fake's thread.
    void TearDown() override { gate_->open(); }

    // A test that signs in to Claude holds its callback port from here on.
    void start_app(bool claude_sign_in = true) {
        if (claude_sign_in) {
            port_.emplace({testing_support::claude_callback_port});
            ASSERT_TRUE(port_->held());
        }
        auto started = session_.start();
        ASSERT_TRUE(started) << started.error();
    }

    // From the empty dashboard to Claude's accounts page, and its sign-in dialog.
    void open_the_dialog() {
        ASSERT_TRUE(session_.press(main_page, "Connect a provider")) << session_.run(main_page, text_of_page);
        ASSERT_TRUE(session_.click(main_page, "[...document.querySelectorAll('button')].find((b) => "
                                              "b.textContent.trim().startsWith('Claude Code'))"))
            << session_.run(main_page, text_of_page);
        ASSERT_TRUE(session_.press(main_page, "Add Claude Code account")) << session_.run(main_page, text_of_page);
        ASSERT_TRUE(session_.page_shows(main_page, dialog_text + ".includes('Connect Claude Code')"))
            << session_.run(main_page, text_of_page);
        // "Connected." shows for under a second before the dialog closes.
        ASSERT_TRUE(session_.watch_for(main_page, "connected", dialog_text + ".includes('Connected.')"));
    }

    bool dialog_shows(const std::string& text) { return session_.page_shows(main_page, dialog_text + ".includes(" + js_string(text) + ")"); }

    // The browser was sent to the provider's authorization page and ended on the callback.
    void expect_browser_returned(const std::string& page_title) {
        ASSERT_TRUE(wait_until([&] { return !browser_->landed().empty(); }, patient_wait)) << session_.app_log();
        ASSERT_EQ(browser_->opened().size(), 1u);
        EXPECT_TRUE(browser_->opened()[0].starts_with(session_.providers().base_url() + "/oauth/authorize?"))
            << browser_->opened()[0];
        EXPECT_TRUE(browser_->landed()[0].starts_with("http://localhost:54545/callback?")) << browser_->landed()[0];
        EXPECT_NE(browser_->last_page().find("<h1>" + page_title + "</h1>"), std::string::npos) << browser_->last_page();
    }

    // The dialog says so and closes, the one code was exchanged, and the new
    // account's card is on the dashboard with its bar from the fake's reading.
    void expect_connected_with(const std::string& code) {
        EXPECT_TRUE(session_.seen(main_page, "connected")) << session_.run(main_page, dialog_text) << session_.app_log();
        EXPECT_TRUE(session_.page_shows(main_page, "!" + dialog)) << session_.run(main_page, dialog_text);
        const auto exchanged = session_.providers().requests("/v1/oauth/token");
        ASSERT_EQ(exchanged.size(), 1u);
        EXPECT_EQ(json::Value::parse(exchanged[0].body).value("code", ""), code);
        ASSERT_TRUE(session_.press(main_page, "Close")) << session_.run(main_page, text_of_page);
        EXPECT_TRUE(session_.page_shows(main_page, "document.querySelectorAll('article').length === 1 && "
                                                   "document.querySelector('article').innerText.includes('ann@example.com') && "
                                                   "document.querySelector('article [role=meter]')?.getAttribute('aria-valuenow') === '58'"))
            << session_.run(main_page, text_of_page) << session_.app_log();
    }

    // Before the session, so the port stays ours until the app has ended.
    std::optional<testing_support::CallbackPorts> port_;
    LoopbackSession session_;
    std::optional<FakeBrowser> browser_;
    std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
};

TEST_F(SignInOnThePage, ThroughTheBrowserToANewCard) {
    authorize_with("code=browser-code", true);
    ASSERT_NO_FATAL_FAILURE(start_app());
    ASSERT_NO_FATAL_FAILURE(open_the_dialog());

    // The browser shows the provider's page; the dialog waits for it, light and dark.
    ASSERT_TRUE(dialog_shows("Waiting for Claude Code")) << session_.run(main_page, dialog_text) << session_.app_log();
    EXPECT_TRUE(wait_until([&] { return session_.providers().count("/oauth/authorize") == 1; }, patient_wait));
    EXPECT_TRUE(session_.let_it_paint());
    session_.screenshot("page-sign-in-light.png");
    EXPECT_EQ(session_.run(popover_page, "localStorage.setItem('pelso-quota-theme:v1', 'theme-dark'), 'set'"), "set");
    EXPECT_TRUE(session_.page_shows(main_page, "document.documentElement.dataset.pelsoTheme === 'theme-dark'"));
    EXPECT_TRUE(session_.let_it_paint());
    session_.screenshot("page-sign-in-dark.png");

    gate_->open();
    ASSERT_NO_FATAL_FAILURE(expect_browser_returned("Signed in"));
    expect_connected_with("browser-code");
}

TEST_F(SignInOnThePage, APastedCodeFinishesTheSignIn) {
    // The provider shows the code instead of sending the browser back.
    session_.providers().on("GET", "/oauth/authorize", ok("<p>Your code</p>"));
    ASSERT_NO_FATAL_FAILURE(start_app());
    ASSERT_NO_FATAL_FAILURE(open_the_dialog());
    ASSERT_TRUE(dialog_shows("Paste the code")) << session_.run(main_page, dialog_text);
    ASSERT_TRUE(wait_until([&] { return session_.providers().count("/oauth/authorize") == 1; }, patient_wait));
    const std::string state = query_value(session_.providers().requests("/oauth/authorize")[0].query, "state");

    ASSERT_TRUE(session_.fill(main_page, dialog + ".querySelector('input')", "pasted-code#" + state));
    ASSERT_TRUE(session_.press(main_page, "Use code"));
    expect_connected_with("pasted-code");
}

TEST_F(SignInOnThePage, ARefusalShowsTheProvidersAnswerInTheDialog) {
    authorize_with("error=access_denied");
    ASSERT_NO_FATAL_FAILURE(start_app());
    ASSERT_NO_FATAL_FAILURE(open_the_dialog());
    ASSERT_NO_FATAL_FAILURE(expect_browser_returned("Sign-in cancelled"));
    EXPECT_TRUE(dialog_shows("The provider refused the sign-in: access_denied"))
        << session_.run(main_page, dialog_text) << session_.app_log();
    // Nothing was exchanged or stored; the person may try again or close.
    EXPECT_TRUE(session_.page_shows(main_page, "!!" + button_named("Try Again") + " && !!" + button_named("Close")));
    EXPECT_EQ(session_.providers().count("/v1/oauth/token"), 0u);
    EXPECT_TRUE(session_.let_it_paint());
    session_.screenshot("page-sign-in-refused.png");
}

// The shell keeps the script clipboard interface off: a click on Copilot's
// device code still puts it on the desktop's clipboard, and the page shows it.
TEST_F(SignInOnThePage, TheDeviceCodeIsCopiedToTheDesktopClipboard) {
    auto& fakes = session_.providers();
    fakes.on("POST", "/login/device/code",
             ok(R"({"device_code":"dc-1","user_code":"WDJB-MJHT","verification_uri":"https://127.0.0.1:1/login/device",)"
                R"("expires_in":900,"interval":5})"));
    fakes.on("POST", "/login/oauth/access_token", ok(R"({"error":"authorization_pending"})"));
    ASSERT_NO_FATAL_FAILURE(start_app(false));
    auto windows = app_windows(session_);
    ASSERT_TRUE(windows) << windows.error();
    const PagePointer page(session_, main_page, windows->main);
    ASSERT_TRUE(page.press("Connect a provider")) << page.run(text_of_page);
    ASSERT_TRUE(page.click("[...document.querySelectorAll('button')].find((b) => "
                           "b.textContent.trim().startsWith('GitHub Copilot'))"))
        << page.run(text_of_page);
    ASSERT_TRUE(page.press("Add GitHub Copilot account")) << page.run(text_of_page);
    ASSERT_TRUE(dialog_shows("WDJB-MJHT")) << session_.run(main_page, dialog_text) << session_.app_log();

    // Through the script clipboard where it is there, then through the page's own
    // copy command where it is not; another program's copy comes between them.
    for (const bool script_clipboard : {true, false}) {
        SCOPED_TRACE(script_clipboard ? "script clipboard" : "no script clipboard");
        session_.x().take_clipboard();
        if (!script_clipboard) {
            ASSERT_EQ(page.run("Object.defineProperty(navigator, 'clipboard', {value: undefined}), "
                               "typeof navigator.clipboard"),
                      "undefined");
        }
        // The check mark shows for 1.5 s: watched for, so a slow look still sees it.
        const std::string checked = script_clipboard ? "checked-by-script" : "checked-by-command";
        ASSERT_TRUE(session_.watch_for(main_page, checked, "!!" + dialog + ".querySelector('button .lucide-check')"));
        const auto copied = page.click(button_named("WDJB-MJHT"));
        ASSERT_TRUE(copied) << copied.error();
        EXPECT_TRUE(session_.seen(main_page, checked)) << session_.app_log();
        // The page's check mark may come before the desktop's clipboard has changed hands.
        std::optional<std::string> pasted;
        EXPECT_TRUE(wait_until([&] { return (pasted = session_.x().clipboard_text()) == "WDJB-MJHT"; }, patient_wait))
            << pasted.value_or("(nothing)") << "\n" << session_.app_log();
        // The check mark goes back to the copy icon before the next round.
        EXPECT_TRUE(page.shows("!" + dialog + ".querySelector('button .lucide-check')"));
    }
}

// A link the page did not make, to `url` in a new window, placed in `parent` (an expression).
std::string add_link(const std::string& parent, const std::string& url) {
    return "(() => { const a = document.createElement('a'); a.id = 'added-link'; a.target = '_blank';"
           " a.href = " + js_string(url) + "; a.textContent = 'elsewhere'; " + parent +
           ".append(a); return 'added'; })()";
}

TEST_F(SignInOnThePage, TheLinkOpensTheSignInPageAgainAndNothingElse) {
    // The provider shows its code: the browser stays on its page and the dialog waits.
    session_.providers().on("GET", "/oauth/authorize", ok("<p>Your code</p>"));
    ASSERT_NO_FATAL_FAILURE(start_app());
    auto windows = app_windows(session_);
    ASSERT_TRUE(windows) << windows.error();
    const PagePointer page(session_, main_page, windows->main);
    ASSERT_NO_FATAL_FAILURE(open_the_dialog());
    ASSERT_TRUE(wait_until([&] { return browser_->opened().size() == 1; }, patient_wait)) << session_.app_log();
    const std::string address = browser_->opened()[0];
    const std::string again = "[...document.querySelectorAll('a')].find((a) => a.textContent.trim() === "
                              "'Open the sign-in page again')";
    // The page draws the link once start_login has answered, which may be after the browser opened.
    ASSERT_TRUE(session_.page_shows(main_page, again + "?.href === " + js_string(address)))
        << session_.run(main_page, again + "?.href") << " against " << address;

    // An address that differs by one pair opens nothing; then the link opens the sign-in's own.
    ASSERT_EQ(session_.run(main_page, add_link(dialog, address + "&prompt=none")), "added");
    ASSERT_TRUE(page.click("document.getElementById('added-link')"));
    ASSERT_TRUE(page.click(again));
    ASSERT_TRUE(wait_until([&] { return browser_->opened().size() >= 2; }, patient_wait)) << session_.app_log();
    EXPECT_EQ(browser_->opened(), (std::vector<std::string>{address, address}));
    EXPECT_TRUE(dialog_shows("Waiting for Claude Code")) << session_.run(main_page, dialog_text);

    // Once that sign-in has ended its page opens no more: the next sign-in's is the next one opened.
    ASSERT_TRUE(session_.press(main_page, "Cancel"));
    ASSERT_TRUE(session_.page_shows(main_page, "!" + dialog));
    ASSERT_EQ(session_.run(main_page, add_link(button_named("Add Claude Code account") + ".parentElement", address)), "added");
    ASSERT_TRUE(page.click("document.getElementById('added-link')"));
    ASSERT_TRUE(session_.press(main_page, "Add Claude Code account"));
    ASSERT_TRUE(wait_until([&] { return browser_->opened().size() >= 3; }, patient_wait)) << session_.app_log();
    const auto opened = browser_->opened();
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_NE(opened[2], address);
    EXPECT_TRUE(opened[2].starts_with(session_.providers().base_url() + "/oauth/authorize?")) << opened[2];
}

}  // namespace
}  // namespace gtk_test
