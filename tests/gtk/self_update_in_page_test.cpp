// An update found by a check from the settings page, downloaded with its
// progress shown there and installed from there over a copy of the app in
// the test's own folder, which then runs as the new version. The build
// output is never replaced: the app runs from that copy.
#include "common/update_server.hpp"
#include "gtk/app_windows.hpp"
#include "gtk/loopback_session.hpp"
#include "gtk/page_pointer.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace gtk_test {
namespace {

// The package's answer is held this long, so the page's progress shows from
// nothing; far inside the download's own stall limit, however slowly the
// test looks meanwhile.
constexpr std::chrono::seconds package_held{5};

const std::string downloading = "[...document.querySelectorAll('*')].find((e) => e.children.length === 0 &&"
                                " e.textContent.startsWith('Downloading update'))";

TEST(SelfUpdateInPage, DownloadsWithProgressAndInstallsOverTheCopy) {
    LoopbackSession session;
    ASSERT_EQ(session.failure(), "");
    // The app as an installation holds it, in a folder of the test's own.
    const auto installed = session.home() / "installed" / "pelso-quota";
    std::filesystem::create_directories(installed.parent_path());
    std::filesystem::copy_file(PELSO_QUOTA_LOOPBACK_EXE, installed);
    const auto original = updater_test::read_file(installed);

    updater_test::UpdateServer host(session.providers(), updater_test::SigningKey(session.home() / "signing"));
    host.offer_nothing();
    const auto started = session.start({{"loops", false},
                                        {"updatePublicKey", host.key.public_key_setting()},
                                        {"updateExecutable", installed.string()}},
                                       installed);
    ASSERT_TRUE(started) << started.error();
    const auto windows = app_windows(session);
    ASSERT_TRUE(windows) << windows.error();
    const PagePointer page(session, main_page, windows->main);
    const auto settings = page.press("Settings");
    ASSERT_TRUE(settings) << settings.error() << "\n" << page.run(text_of_page);

    // The check at start found nothing; the next one, from the settings page, finds the update.
    const std::string check = button_named("Check for updates");
    ASSERT_TRUE(page.shows(check + "?.disabled === false")) << page.run(text_of_page) << session.app_log();
    ASSERT_EQ(session.providers().count(updater_test::stable_feed), 1u);
    ASSERT_TRUE(session.watch_for(main_page, "progress from nothing",
                                  downloading + "?.textContent === " + js_string("Downloading update\u2026 0%")));
    const std::string package = updater_test::program("0.13.0");
    host.offer("0.13.0", package, "Faster refreshes");
    session.providers().on("GET", "/packages/0.13.0",
                           testing_support::FakeResponse{.status = 200, .body = package, .delay = package_held});
    const auto checked = page.press("Check for updates");
    ASSERT_TRUE(checked) << checked.error();

    EXPECT_TRUE(session.seen(main_page, "progress from nothing")) << page.run(text_of_page);
    ASSERT_TRUE(page.shows(std::string(text_of_page) + ".includes('Version 0.13.0 is ready to install.')"))
        << page.run(text_of_page) << session.app_log();
    EXPECT_EQ(session.providers().count("/packages/0.13.0"), 1u);
    EXPECT_EQ(updater_test::read_file(installed), original) << "installed before it was asked to be";
    const auto shot = page.shoot("settings-update-ready.png");
    EXPECT_TRUE(shot) << shot.error();
    const auto install = page.press("Update ready (0.12.0 \u2192 0.13.0)");
    ASSERT_TRUE(install) << install.error() << "\n" << page.run(text_of_page);
    // Installed over the copy, which the app then runs in its own place.
    EXPECT_EQ(session.app().wait_exit(patient_wait), 0) << session.app_log();
    EXPECT_EQ(updater_test::read_file(installed), package);
    EXPECT_EQ(updater_test::read_file(PELSO_QUOTA_LOOPBACK_EXE), original) << "the build output stays as it was";
}

}  // namespace
}  // namespace gtk_test
