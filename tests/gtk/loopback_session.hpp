#pragma once

// The real app built for tests (pelso-quota-loopback) under an X server of
// its own, on a private session bus with a stand-in tray host, its inspector
// on a port of its own and every provider host on one loopback fake server.
// Tests see the app only from outside: the fake's requests, the page through
// the inspector, the tray item over D-Bus, the screen.

#include "common/fake_server.hpp"
#include "gtk/app_pages.hpp"
#include "gtk/app_process.hpp"
#include "gtk/test_desktop.hpp"
#include "json/json.hpp"
#include "model/records.hpp"
#include "oauth/login_outcome.hpp"
#include "support/result.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace gtk_test {

inline constexpr const char* text_of_page = "document.body.innerText";

// What a wait allows before it gives up: a hang, never a measure of speed.
inline constexpr std::chrono::milliseconds patient_wait{90'000};

// `text` as a JavaScript string literal.
std::string js_string(const std::string& text);
// A JavaScript expression for the first shown button whose text or
// accessible label is exactly `name`; undefined while there is none.
std::string button_named(const std::string& name);
// A JavaScript expression, true once a click on the element `finder` does
// what it says: the page is interactive and the element, enabled, is the
// same one an evaluation before this one found, and two tasks have passed
// since, so the render that made it has finished with its effects.
// Each evaluation is one look.
std::string ready_for_a_click(const std::string& finder);

class LoopbackSession {
public:
    LoopbackSession();
    ~LoopbackSession();
    LoopbackSession(const LoopbackSession&) = delete;
    LoopbackSession& operator=(const LoopbackSession&) = delete;

    // Empty when the display, the bus and the tray host are ready; else why not.
    const std::string& failure() const { return desktop_.failure(); }

    // Answers for every provider, telemetry, reset-status and update host.
    testing_support::FakeServer& providers() { return providers_; }

    const testing_support::TempDir& home() const { return desktop_.home(); }
    // The app's own folder: its database and credentials files.
    std::filesystem::path data_dir() const;

    // Before start: a connection and its credentials file as a finished
    // sign-in leaves them, with no reading yet. Returns the connection id.
    Result<std::string> connect(model::Provider provider, const oauth::LoginOutcome& outcome);
    Result<std::string> connect(model::Provider provider, const std::string& account, const std::string& access_token,
                                const model::RemoteIdentity& identity);

    // Starts the app with `config`'s members (those of pelso-quota-loopback);
    // its "endpoints" name only the hosts that are not at providers().
    // `executable` is the loopback build, or a copy of it the test made.
    // Returns once the main window is shown.
    Result<void> start(const json::Value& config = json::Value::object(),
                       const std::filesystem::path& executable = PELSO_QUOTA_LOOPBACK_EXE);
    AppProcess& app() { return *app_; }
    bool started() const { return app_ != nullptr; }
    // When start was called, for first-paint figures.
    std::chrono::steady_clock::time_point started_at() const { return started_at_; }
    // The app's stderr, for failure messages.
    std::string app_log() const;

    // The environment the app runs with; a test may add to it before start.
    std::map<std::string, std::string>& environment() { return desktop_.environment(); }

    // Waits until `expression` is true in the page at `url`.
    bool page_shows(const char* url, const std::string& expression,
                    std::chrono::milliseconds limit = patient_wait);
    // From now on notes whether `expression` is ever true in the page at
    // `url`, looking again at each change of its document: a state shown
    // only briefly is seen however slowly the test looks. `seen` waits until it was.
    bool watch_for(const char* url, const std::string& name, const std::string& expression);
    bool seen(const char* url, const std::string& name);
    // Evaluates once in the page and returns its text, or the failure's text.
    std::string run(const char* url, const std::string& expression);
    // Waits until `element` (an expression) is there and enabled, and clicks it once;
    // the page keeps it as window.testLastClicked, for a failure to describe.
    // A failure says what the page last answered and what the element was.
    ::testing::AssertionResult click(const char* url, const std::string& element);
    // Waits for the button `name` (see button_named) and clicks it once.
    ::testing::AssertionResult press(const char* url, const std::string& name);
    // Types `text` into the input `input` (an expression) as a person would:
    // React sees the change. A failure says what the page answered.
    ::testing::AssertionResult fill(const char* url, const std::string& input, const std::string& text);
    // Waits until the page at `url` has drawn two frames since now.
    bool let_it_paint(const char* url = main_page);
    // The whole screen into the build folder; prints where it went.
    bool screenshot(const std::string& file_name);

    // A property of the tray item, read as a tray host reads it (from the
    // name the item registered with the stand-in host), in GVariant's text
    // form; empty while the item has not registered or does not answer.
    std::string tray_property(const char* name);

    const std::string& display() const { return desktop_.display(); }
    const sni_test::PrivateBus& bus() const { return desktop_.bus(); }
    sni_test::FakeWatcher& watcher() { return desktop_.watcher(); }
    XClient& x() { return desktop_.x(); }
    int inspector_port() const { return desktop_.inspector_port(); }

private:
    TestDesktop desktop_;
    testing_support::FakeServer providers_;
    sni_test::Connection tray_host_;
    std::chrono::steady_clock::time_point started_at_;
    std::unique_ptr<AppProcess> app_;
    int paints_ = 0;
    int clicks_ = 0;
};

}  // namespace gtk_test
