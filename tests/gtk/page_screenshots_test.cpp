// What a person sees, light and dark, left as PNGs in the build folder: the
// popover from the tray item, each dialog opened through the page's own
// controls with the X pointer, the settings page, and the sign-in dialogs of
// a browser provider and of Copilot's device code against the fake hosts.
#include "common/update_server.hpp"
#include "gtk/app_windows.hpp"
#include "gtk/fake_browser.hpp"
#include "gtk/loopback_session.hpp"
#include "gtk/page_pointer.hpp"
#include "gtk/seeded_accounts.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>

namespace gtk_test {
namespace {

// Evaluates to null while no dialog is open, so "!" in front of it tests for closed and "!!" for
// open.
const std::string dialog = "document.querySelector('[role=dialog]')";

// A menu entry by the text it starts with (an entry may end with its state).
std::string menu_item(const std::string& text) {
    // The text goes through js_string, so it lands in the script as a quoted literal. While no
    // entry matches, find gives undefined and click looks again until its wait runs out.
    return "[...document.querySelectorAll('[role=menuitem]')].find((e) => e.textContent.trim().startsWith(" +
           js_string(text) + "))";
}
std::string dialog_button(const std::string& text) {
    // Searched inside the dialog and compared whole, so a button of the same name on the page
    // behind it is not taken.
    return "[...document.querySelectorAll('[role=dialog] button')].find((e) => e.textContent.trim() === " +
           js_string(text) + ")";
}
std::string button_starting(const std::string& text) {
    // The first match in document order wins. "Gemini CLI" finds the provider's own button and not
    // "Add Gemini CLI account", which begins differently.
    return "[...document.querySelectorAll('button')].find((e) => e.textContent.trim().startsWith(" + js_string(text) +
           "))";
}

// The helpers that drive the main window leave it on the dashboard with its two cards, which is
// where the next one starts. They check with ASSERT, which ends only the helper it stands in, so
// the test has to ask for itself whether one failed.
class PageScreenshots : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so the body can count on a
        // started app and known windows.
        ASSERT_EQ(session_.failure(), "");
        // Written before the app starts. These two accounts are the two articles the helpers wait
        // for on the dashboard.
        const auto seeded = seed_accounts(session_.data_dir(), {claude_account("claude-seeded", "ada@example.com"),
                                                                codex_account("codex-seeded", "grace@example.com")});
        ASSERT_TRUE(seeded) << seeded.error();
        const auto& home = session_.home();
        auto browser = FakeBrowser::install(home / "data", home / "config", home / "browser");
        ASSERT_TRUE(browser) << browser.error();
        // Kept in the fixture, since the test reads the opened addresses at its very end.
        browser_.emplace(std::move(*browser));

        // GitHub's device flow: a code to show, then an approval that never comes.
        // Its page is on a port nothing listens on: the browser opens nothing.
        auto& fakes = session_.providers();
        // The dialog is recognised later by this user code, and the verification address is the
        // one the test expects the browser to be sent to.
        fakes.on("POST", "/login/device/code",
                 testing_support::FakeResponse{.status = 200,
                                               .body = R"({"device_code":"dc-1","user_code":"WDJB-MJHT",)"
                                                       R"("verification_uri":"https://127.0.0.1:1/login/device",)"
                                                       R"("expires_in":900,"interval":5})"});
        // In the device flow this error means "ask again later", so the dialog keeps showing its
        // code until it is cancelled.
        fakes.on("POST", "/login/oauth/access_token",
                 testing_support::FakeResponse{.status = 200, .body = R"({"error":"authorization_pending"})"});
        // An installed build's update check: nothing newer.
        updates_.offer_nothing();
        // Started only after the accounts, the browser and the fake answers are in place. The key
        // is the one belonging to the fake update server.
        const auto started = session_.start({{"loops", false}, {"updatePublicKey", updates_.key.public_key_setting()}});
        ASSERT_TRUE(started) << started.error();
        auto windows = app_windows(session_);
        ASSERT_TRUE(windows) << windows.error();
        windows_ = *windows;
    }

    PagePointer main_window() { return {session_, main_page, windows_.main}; }

    void shoot(const PagePointer& page, const std::string& name, const std::string& theme) {
        // "dialog-rename" and "dark" become dialog-rename-dark.png, so the two themes do not
        // overwrite each other.
        const auto shot = page.shoot(name + "-" + theme + ".png");
        // Not fatal: a failed picture is reported, and the caller goes on to close what it opened.
        EXPECT_TRUE(shot) << shot.error();
    }

    // Cancel, as the person who only looked.
    void cancel(const PagePointer& page) {
        ASSERT_TRUE(page.click(dialog_button("Cancel")));
        // Waits until the dialog has left the document, so that the next click meets the page
        // itself.
        ASSERT_TRUE(page.shows("!" + dialog)) << page.run(text_of_page);
    }

    void connection_dialogs(const std::string& theme) {
        const auto page = main_window();
        // The menu entry's opening text, the picture's name and the dialog's title. Entry and
        // title are matched by case, hence both "Quota Bars" and "Quota bars".
        for (const auto& [entry, name, title] :
             {std::tuple{"Rename", "dialog-rename", "Rename account"}, std::tuple{"Quota Bars", "dialog-bars", "Quota bars"},
              std::tuple{"Alerts", "dialog-alerts", "Alerts"},
              std::tuple{"Quota Optimizer", "dialog-auto-ping", "Quota Optimizer"}}) {
            ASSERT_TRUE(page.press("Actions for Claude Code ada@example.com")) << name;
            ASSERT_TRUE(page.click(menu_item(entry))) << name << ": " << page.run(text_of_page);
            // The "!!" part comes first so that innerText is not read from null while the dialog
            // is still missing.
            ASSERT_TRUE(page.shows("!!" + dialog + " && " + dialog + ".innerText.includes(" + js_string(title) + ")"))
                << name << ": " << page.run(text_of_page);
            // The entry is a plain character pointer here; without the std::string the comparison
            // would be between addresses.
            if (std::string(entry) == "Rename") {
                EXPECT_TRUE(page.shows("document.activeElement === " + dialog + ".querySelector('input')"))
                    << "the name field has the focus";
            }
            shoot(page, name, theme);
            cancel(page);
        }
    }

    // The settings page, its top and then its end with the about group.
    void settings_shots(const std::string& theme) {
        const auto page = main_window();
        ASSERT_TRUE(page.press("Settings"));
        // The literal must change together with the version the app shows.
        ASSERT_TRUE(page.shows(std::string(text_of_page) + ".includes('Version 0.12.0')")) << page.run(text_of_page);
        shoot(page, "settings", theme);
        // Scrolled to the very end, where a person's wheel stops.
        ASSERT_EQ(page.run("(() => { const scroller = document.querySelector('section[aria-label=About]').parentElement;"
                           " for (let e = scroller; e; e = e.parentElement) if (e.scrollHeight > e.clientHeight + 1)"
                           " { e.scrollTop = e.scrollHeight; return 'scrolled'; } return 'no scroller'; })()"),
                  "scrolled");
        // The script climbs from the about group's parent to the first element whose content is
        // more than one pixel taller than itself. Setting scrollTop to the full height is enough,
        // as the browser caps it: 1400 of content in a view of 600 stops at 800.
        shoot(page, "settings-about", theme);
        ASSERT_TRUE(page.press("Close"));
        // Both cards are back, so the settings page has given way to the dashboard.
        ASSERT_TRUE(page.shows("document.querySelectorAll('article').length === 2"));
    }

    // The provider's page from the settings, and its sign-in dialog.
    void sign_in_dialog(const std::string& provider, const std::string& shows, const std::string& name,
                        const std::string& theme) {
        const auto page = main_window();
        ASSERT_TRUE(page.press("Settings"));
        ASSERT_TRUE(page.click(button_starting(provider))) << page.run(text_of_page);
        ASSERT_TRUE(page.click(button_starting("Add " + provider + " account"))) << page.run(text_of_page);
        // The awaited text appears only once the sign-in is under way, so the app's log is added
        // to the failure message.
        ASSERT_TRUE(page.shows("!!" + dialog + " && " + dialog + ".innerText.includes(" + js_string(shows) + ")"))
            << name << ": " << page.run(text_of_page) << session_.app_log();
        shoot(page, name, theme);
        cancel(page);
        // Cancel closed only the dialog; the settings are still open beneath it.
        ASSERT_TRUE(page.press("Close"));
        ASSERT_TRUE(page.shows("document.querySelectorAll('article').length === 2"));
    }

    // The theme as a person picks it in the settings; the popover follows.
    void pick_theme(const std::string& name, const std::string& theme) {
        // `name` is the option's label, such as "Light", and `theme` the value the document then
        // carries, such as "theme-light".
        const auto page = main_window();
        ASSERT_TRUE(page.press("Settings"));
        ASSERT_TRUE(page.click("document.querySelector('[aria-label=Theme]')"));
        ASSERT_TRUE(page.click("[...document.querySelectorAll('[role=option]')].find((e) => e.textContent.trim() === " +
                               js_string(name) + ")"))
            << page.run(text_of_page);
        const std::string listbox = "document.querySelector('[role=listbox]')";
        // The list may stay in the document after closing, so it counts as gone when it has no
        // boxes on screen. If it is missing altogether, the comparison with undefined is false and
        // the check passes too.
        ASSERT_TRUE(page.shows("document.querySelector('[aria-label=Theme]').textContent.trim() === " + js_string(name) +
                               " && !(" + listbox + "?.getClientRects().length > 0)"))
            << page.run("document.querySelector('[aria-label=Theme]').textContent + ' / ' + " + listbox + "?.outerHTML");
        // The popover is a page of its own and is photographed next, so it must have taken on the
        // theme as well.
        for (const char* url : {main_page, popover_page})
            ASSERT_TRUE(session_.page_shows(url, "document.documentElement.dataset.pelsoTheme === " + js_string(theme)))
                << url;
        ASSERT_TRUE(page.press("Close"));
        ASSERT_TRUE(page.shows("document.querySelectorAll('article').length === 2"));
    }

    void popover_shot(const std::string& theme) {
        // Activating the tray item shows the popover, and activating it again below hides it.
        ASSERT_TRUE(activate_item(session_, windows_.item));
        ASSERT_TRUE(wait_until([&] { return session_.x().viewable(windows_.popover); }, patient_wait));
        const PagePointer page(session_, popover_page, windows_.popover);
        // Four meters in all for the two seeded accounts; a picture taken earlier could lack some
        // bars.
        ASSERT_TRUE(page.shows("document.querySelectorAll('section[aria-label] [role=meter]').length === 4"))
            << page.run(text_of_page);
        shoot(page, "popover", theme);
        ASSERT_TRUE(activate_item(session_, windows_.item));
        // Hidden before the helpers return to the main window, where an open popover could be in
        // the pointer's way.
        ASSERT_TRUE(wait_until([&] { return !session_.x().viewable(windows_.popover); }, patient_wait));
    }

    // Must stay declared before updates_, whose initialiser uses its providers and home folder.
    // Members are destroyed in reverse, so the session also outlives the update server and the
    // browser.
    LoopbackSession session_;
    updater_test::UpdateServer updates_{session_.providers(), updater_test::SigningKey(session_.home() / "signing")};
    std::optional<FakeBrowser> browser_;
    AppWindows windows_;
};

TEST_F(PageScreenshots, PopoverDialogsAndSettingsInBothThemes) {
    ASSERT_TRUE(session_.page_shows(main_page, "document.querySelectorAll('article').length === 2"))
        << session_.app_log();
    for (const auto& [name, theme] : {std::pair{"Light", "light"}, std::pair{"Dark", "dark"}}) {
        SCOPED_TRACE(theme);
        pick_theme(name, std::string("theme-") + theme);
        // With the wrong theme the pictures that follow would carry a false name, so the test
        // stops here.
        if (HasFatalFailure()) return;
        popover_shot(theme);
        connection_dialogs(theme);
        settings_shots(theme);
        sign_in_dialog("Gemini CLI", "Waiting for Gemini CLI", "dialog-sign-in-browser", theme);
        sign_in_dialog("GitHub Copilot", "WDJB-MJHT", "dialog-sign-in-device-code", theme);
    }
    // The browser was sent to each sign-in page, once per theme.
    ASSERT_TRUE(wait_until([&] { return browser_->opened().size() == 4; }, patient_wait));
    // Two sign-ins in two themes make four, in the order they were run: index 0 is the browser
    // provider in light, index 1 the device code in light.
    const auto opened = browser_->opened();
    EXPECT_TRUE(opened[0].starts_with(session_.providers().base_url())) << opened[0];
    EXPECT_EQ(opened[1], "https://127.0.0.1:1/login/device");
    EXPECT_TRUE(session_.app().running()) << session_.app_log();
}

}  // namespace
}  // namespace gtk_test
