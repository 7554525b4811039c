// The page at the windows' default sizes with the longest sample names and in
// two long languages: a window name is drawn whole on the dashboard and in the
// popover, and both surfaces are left as PNGs in Portuguese and Finnish, light
// and dark, in the build folder.
#include "gtk/app_windows.hpp"
#include "gtk/loopback_session.hpp"
#include "gtk/page_pointer.hpp"
#include "gtk/seeded_accounts.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace gtk_test {
namespace {

// Starts the app on two seeded accounts, one of them holding the long window name, and drives its
// main page and its popover through every pairing of two languages and two themes. The scripts
// built by the two string helpers run inside the pages: one measures a label, the other switches a
// setting through the shared storage. The fixture seeds, starts the app and finds its windows in
// that order, and the test then opens and closes the popover around each look at it.
const std::string longest_name = "Gemini 2.5 Flash Lite";

// True once the label of the window `name` is on screen and its text fits its
// box: neither cut by its own overflow nor wider than the box it is drawn in.
std::string drawn_whole(const std::string& name) {
    // The label is taken as the element just before the meter whose aria-label is the name. With
    // no such meter, `?.` yields undefined and the answer is false. The range measures the text
    // itself, apart from its box; half a pixel is allowed for fractional layout, and a width of
    // zero fails so that an empty label can't pass.
    return "(() => { const label = [...document.querySelectorAll('[role=meter]')].find((m) => m.getAttribute('aria-label') === " +
           js_string(name) +
           ")?.previousElementSibling;"
           " if (!label || label.getClientRects().length === 0) return false;"
           " const range = document.createRange(); range.selectNodeContents(label);"
           " const text = range.getBoundingClientRect(), box = label.getBoundingClientRect();"
           " return label.scrollWidth <= label.clientWidth && text.right <= box.right + 0.5 && text.width > 0; })()";
}

// Both pages follow a change another window wrote to the shared storage.
std::string choose(const char* key, const std::string& value) {
    // A browser sends the storage event only to the other documents of the origin, so the page
    // that writes has to dispatch its own. The returned word lets the caller tell that the script
    // ran to its end.
    return "(() => { localStorage.setItem(" + js_string(key) + ", " + js_string(value) +
           "); window.dispatchEvent(new StorageEvent('storage', { key: " + js_string(key) + ", newValue: " +
           js_string(value) + " })); return 'chosen'; })()";
}

class PageInLongLanguages : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(session_.failure(), "");
        // Built from the Claude seed and then overwritten field by field, so whatever isn't set
        // below keeps the Claude value.
        auto gemini = claude_account("gemini-seeded", "margaret.hamilton@example.com");
        gemini.connection.provider = model::Provider::GeminiCli;
        gemini.connection.label = "Gemini";
        gemini.connection.identity->plan = "Free";
        gemini.reading.source = "Gemini Code Assist API";
        gemini.reading.windows = {window_resetting_in("gemini-2.5-pro", "Gemini 2.5 Pro", 35, 9),
                                  window_resetting_in("gemini-2.5-flash-lite", longest_name, 12, 30)};
        auto credits = window_resetting_in("credits", "Credits", 100, 200);
        credits.paid = true;
        // Past its limit on purpose: 1512 used of 1500 leaves an overage of 12.
        credits.amount = model::QuotaAmount{.used = 1512, .total = 1500, .unit = "credits", .overage = 12};
        const auto codex = codex_account("codex-seeded", "grace.hopper@example.com",
                                         {window_resetting_in("primary", "Session (5h)", 41, 1), credits});
        const auto seeded = seed_accounts(session_.data_dir(), {gemini, codex});
        ASSERT_TRUE(seeded) << seeded.error();
        const auto started = session_.start({{"loops", false}});
        ASSERT_TRUE(started) << started.error();
        auto windows = app_windows(session_);
        ASSERT_TRUE(windows) << windows.error();
        windows_ = *windows;
    }

    void open_popover() {
        // Opening and closing are the same activation of the item, so calls must alternate:
        // opening a popover that is already up would hide it.
        ASSERT_TRUE(activate_item(session_, windows_.item));
        ASSERT_TRUE(wait_until([&] { return session_.x().viewable(windows_.popover); }, patient_wait));
    }

    void close_popover() {
        ASSERT_TRUE(activate_item(session_, windows_.item));
        ASSERT_TRUE(wait_until([&] { return !session_.x().viewable(windows_.popover); }, patient_wait));
    }

    LoopbackSession session_;
    AppWindows windows_;
};

TEST_F(PageInLongLanguages, TheLongestWindowNameIsDrawnWholeAndBothSurfacesAreShotInEachLanguage) {
    const PagePointer main(session_, main_page, windows_.main);
    const PagePointer popover(session_, popover_page, windows_.popover);
    ASSERT_TRUE(main.shows("document.querySelectorAll('article').length === 2")) << session_.app_log();
    EXPECT_TRUE(main.shows(drawn_whole(longest_name))) << "dashboard: " << main.run(text_of_page);
    open_popover();
    // A failed ASSERT in a helper returns only from that helper, so the test has to stop itself.
    if (HasFatalFailure()) return;
    EXPECT_TRUE(popover.shows(drawn_whole(longest_name))) << "popover: " << popover.run(text_of_page);
    close_popover();
    if (HasFatalFailure()) return;

    for (const auto& [language, title] :
         {std::pair{"pt-BR", "Pelso AI Quota Tracker — Cotas"}, std::pair{"fi-FI", "Pelso AI Quota Tracker — Kiintiöt"}}) {
        for (const char* theme : {"light", "dark"}) {
            SCOPED_TRACE(std::string(language) + " " + theme);
            ASSERT_EQ(main.run(choose("pelso-quota-language:v1", language)), "chosen");
            ASSERT_EQ(main.run(choose("pelso-quota-theme:v1", std::string("theme-") + theme)), "chosen");
            // The choice was written through the main page alone; both pages must have taken it
            // before a shot, or a picture could show the previous language or theme.
            for (const char* url : {main_page, popover_page}) {
                ASSERT_TRUE(session_.page_shows(url, "document.documentElement.lang === " + js_string(language) +
                                                         " && document.documentElement.dataset.pelsoTheme === " +
                                                         js_string(std::string("theme-") + theme)))
                    << url << ": " << session_.run(url, "document.documentElement.outerHTML.slice(0, 200)");
            }
            // EXPECT rather than ASSERT, so a cut name still leaves its picture to look at.
            EXPECT_TRUE(main.shows(drawn_whole(longest_name))) << main.run(text_of_page);
            auto shot = main.shoot("page-" + std::string(language) + "-" + theme + ".png");
            EXPECT_TRUE(shot) << shot.error();

            open_popover();
            if (HasFatalFailure()) return;
            EXPECT_TRUE(popover.shows("document.title === " + js_string(title))) << popover.run("document.title");
            // Looks the window up by its new title and must get back the one found at start.
            EXPECT_TRUE(wait_until([&] { return session_.x().find(title) == windows_.popover; }, patient_wait))
                << "the popover window is named in its language";
            EXPECT_TRUE(popover.shows(drawn_whole(longest_name))) << popover.run(text_of_page);
            shot = popover.shoot("popover-" + std::string(language) + "-" + theme + ".png");
            EXPECT_TRUE(shot) << shot.error();
            close_popover();
            if (HasFatalFailure()) return;
        }
    }
    EXPECT_TRUE(session_.app().running()) << session_.app_log();
}

}  // namespace
}  // namespace gtk_test
