// An update found at start, downloaded with its progress in the settings
// page and installed from there over a copy of the app in the test's own
// folder, which then runs as the new version. The build output is never
// replaced: the app runs from that copy.
#include "common/update_server.hpp"
#include "gtk/app_windows.hpp"
#include "gtk/loopback_session.hpp"
#include "gtk/page_pointer.hpp"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>

namespace gtk_test {
namespace {

// Holds an answer of the fake server until the test has seen what it waits for.
class Gate {
public:
    Gate() : opened_(promise_->get_future().share()) {}
    ~Gate() { open(); }
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;

    void open() {
        if (!open_) promise_->set_value();
        open_ = true;
    }
    std::shared_future<void> opened() const { return opened_; }

private:
    std::shared_ptr<std::promise<void>> promise_ = std::make_shared<std::promise<void>>();
    std::shared_future<void> opened_;
    bool open_ = false;
};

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
    const std::string package = updater_test::program("0.13.0");
    host.offer("0.13.0", package, "Faster refreshes");
    Gate gate;
    session.providers().on("GET", "/packages/0.13.0",
                           [package, opened = gate.opened()](const testing_support::SeenRequest&) {
                               opened.wait();
                               return testing_support::FakeResponse{.status = 200, .body = package};
                           });

    const auto started = session.start({{"loops", false},
                                        {"updatePublicKey", host.key.public_key_setting()},
                                        {"updateExecutable", installed.string()}},
                                       installed);
    ASSERT_TRUE(started) << started.error();
    const auto windows = app_windows(session);
    ASSERT_TRUE(windows) << windows.error();

    // The check at start found the update; its download waits at the gate.
    ASSERT_TRUE(wait_until([&] { return session.providers().count("/packages/0.13.0") == 1; }, patient_wait))
        << session.app_log();
    const PagePointer page(session, main_page, windows->main);
    ASSERT_TRUE(page.press("Settings"));
    ASSERT_TRUE(page.shows("!!" + downloading)) << page.run(text_of_page);
    EXPECT_TRUE(page.shows(downloading + "?.textContent === " + js_string("Downloading update\u2026 0%")))
        << page.run(downloading + "?.textContent");
    EXPECT_EQ(updater_test::read_file(installed), original);

    gate.open();
    ASSERT_TRUE(page.shows(std::string(text_of_page) + ".includes('Version 0.13.0 is ready to install.')"))
        << page.run(text_of_page) << session.app_log();
    const auto shot = page.shoot("settings-update-ready.png");
    EXPECT_TRUE(shot) << shot.error();
    ASSERT_TRUE(page.press("Update ready (0.12.0 \u2192 0.13.0)")) << page.run(text_of_page);
    // Installed over the copy, which the app then runs in its own place.
    EXPECT_EQ(session.app().wait_exit(patient_wait), 0) << session.app_log();
    EXPECT_EQ(updater_test::read_file(installed), package);
    EXPECT_EQ(updater_test::read_file(PELSO_QUOTA_LOOPBACK_EXE), original) << "the build output stays as it was";
}

}  // namespace
}  // namespace gtk_test
