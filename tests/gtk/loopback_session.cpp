/*
 * Drives a separately running app from outside: writes its config, starts it, then works its page
 * through the inspector with JavaScript put together here as strings. connect() fills the app's
 * database and credentials folder and belongs before start(), which launches the process and waits
 * for its window. The page methods keep their state in the page itself, as window.test...
 * variables, and the counters clicks_ and paints_ give a request a mark of its own. Waiting means
 * evaluating again until a limit, so a polled script has to bear being run more than once.
 */
#include "gtk/loopback_session.hpp"

#include "app/setup.hpp"
#include "credentials/files.hpp"
#include "db/database.hpp"
#include "gtk/loopback_endpoints.hpp"
#include "oauth/connection_for.hpp"
#include "sni/main_loop.hpp"

#include <cstdlib>
#include <fstream>
#include <iostream>

namespace gtk_test {

// The JSON serializer does the quoting and escaping, so a quote or backslash in the text cannot
// end the literal early inside a larger script.
std::string js_string(const std::string& text) { return json::Value(text).dump(); }

std::string button_named(const std::string& name) {
    // An element without layout has no client rects, so a hidden twin is passed over. The text is
    // compared after trimming, the aria-label exactly as it stands.
    return "[...document.querySelectorAll('button, [role=button], [role=menuitem]')].find((b) => "
           "b.getClientRects().length > 0 && (b.textContent.trim() === " + js_string(name) +
           " || b.getAttribute('aria-label') === " + js_string(name) + "))";
}

// The marks are properties of the element, so when a render replaces it the new one starts
// unmarked and has to settle again. The first look at an element therefore answers false even if
// it is ready.
std::string ready_for_a_click(const std::string& finder) {
    // The first look marks the element, and two tasks later it is settled:
    // what the render that made it queued for after it (React's effects,
    // which attach a menu's trigger to its menu) has run by then, however
    // late a loaded machine runs it. Timers, not frames: a hidden window
    // draws none.
    return "(() => { const e = " + finder + "; if (" + ready_marker +
           " !== '1' || !e || e.disabled) return false; if (e.testSettled === true) return true;"
           " if (e.testSeenBefore !== true) { e.testSeenBefore = true;"
           " setTimeout(() => setTimeout(() => { e.testSettled = true; })); } return false; })()";
}

LoopbackSession::LoopbackSession() = default;

LoopbackSession::~LoopbackSession() = default;

std::filesystem::path LoopbackSession::data_dir() const { return home() / "data" / "com.pelso.quota"; }

Result<std::string> LoopbackSession::connect(model::Provider provider, const oauth::LoginOutcome& outcome) {
    auto database = db::Database::open(data_dir() / app::database_file_name);
    if (!database) return fail(database.error());
    const auto connection = oauth::connection_for(provider, outcome);
    if (auto stored = database->upsert_connections({connection}); !stored) return fail(stored.error());
    // The credentials are filed under the connection's own id, the one returned here, which ties
    // the two stores together.
    if (auto saved = credentials::save(data_dir(), connection.id, outcome.credentials); !saved)
        return fail(saved.error());
    return connection.id;
}

Result<std::string> LoopbackSession::connect(model::Provider provider, const std::string& account,
                                             const std::string& access_token,
                                             const model::RemoteIdentity& identity) {
    oauth::LoginOutcome outcome;
    outcome.credentials.access_token = support::SecretText(access_token);
    outcome.account = account;
    outcome.identity = identity;
    return connect(provider, outcome);
}

Result<void> LoopbackSession::start(const json::Value& config, const std::filesystem::path& executable) {
    if (!failure().empty()) return fail(failure());
    if (!config.is_object()) return fail("the app's config must be an object");
    json::Value written = config;
    // The defaults come first and the caller's entries replace theirs: a config that names just
    // "updates" moves that host and leaves the other fifteen at the fake server.
    json::Value endpoints = loopback_endpoints(providers_.base_url());
    if (config.contains("endpoints"))
        for (const auto& [name, url] : config["endpoints"].items()) endpoints[name] = url;
    written["endpoints"] = endpoints;
    const auto config_file = home() / "loopback.json";
    {
        // The inner block closes the stream, which writes out what it still buffers, before the
        // app is started to read the file.
        std::ofstream out(config_file, std::ios::binary | std::ios::trunc);
        out << written.dump(2);
        if (!out) return fail("cannot write " + config_file.string());
    }
    // A copy, so the config variable goes to this process and not into the session's own
    // environment.
    auto with_config = environment();
    with_config["PELSO_LOOPBACK_CONFIG"] = config_file.string();
    // Taken before the launch, so a time measured from here includes it.
    started_at_ = std::chrono::steady_clock::now();
    app_ = std::make_unique<AppProcess>(executable.string(), with_config, home() / "app.stderr");
    if (!app_->started()) return fail(app_->failure());
    const bool shown = wait_until(
        [&] {
            // An app that has ended stops the wait too, instead of using up the whole limit.
            // `shown` is then true without a window, which is why running() is asked again before
            // `shown` is looked at.
            if (!app_->running()) return true;
            const auto found = x().find(main_title);
            return found && x().viewable(*found);
        },
        patient_wait);
    if (!app_->running()) return fail("the app ended: " + app_log());
    if (!shown) return fail("the main window did not appear: " + app_log());
    return {};
}

std::string LoopbackSession::app_log() const { return app_ ? app_->stderr_text() : std::string(); }

bool LoopbackSession::page_shows(const char* url, const std::string& expression, std::chrono::milliseconds limit) {
    const PageInspector inspector(inspector_port());
    return wait_until(
        [&] {
            // String() makes the answer text, and "true" is the one accepted: a merely truthy
            // value such as 1 or an element does not count, hence the "!!" callers put before an
            // element. An evaluation that fails counts as not yet true.
            const auto value = inspector.evaluate(url, "String(" + expression + ")");
            return value && *value == "true";
        },
        limit);
}

bool LoopbackSession::watch_for(const char* url, const std::string& name, const std::string& expression) {
    const std::string seen = "window.testSeen[" + js_string(name) + "]";
    // look() runs once straight away, because the observer reports later changes and would miss a
    // state that already holds. It sets the flag and does not clear it, so a state that has passed
    // still counts.
    return run(url, "(() => { window.testSeen = window.testSeen || {}; " + seen +
                        " = false; const look = () => { if (" + expression + ") " + seen +
                        " = true; }; look(); new MutationObserver(look).observe(document, {subtree: true,"
                        " childList: true, characterData: true, attributes: true}); return 'watching'; })()") ==
           "watching";
}

bool LoopbackSession::seen(const char* url, const std::string& name) {
    // The optional chaining makes this false, not an error, in a page where nothing is watched.
    return page_shows(url, "window.testSeen?.[" + js_string(name) + "] === true");
}

std::string LoopbackSession::run(const char* url, const std::string& expression) {
    const auto value = PageInspector(inspector_port()).evaluate_once_sent(url, expression);
    // An error comes back in the same string as an answer, so callers compare with a text their
    // script returns, such as 'filled' or 'watching'.
    return value ? *value : value.error();
}

::testing::AssertionResult LoopbackSession::click(const char* url, const std::string& element) {
    // Looked at and clicked in one evaluation, so what was ready is what is
    // clicked; the click leaves its own mark, so a look whose answer was lost
    // is never clicked again.
    const std::string number = std::to_string(++clicks_);
    // With clicks_ now 3, looks answer 'waiting' until the element is ready; that look sets
    // testClicked to 3 and clicks. A further look finds the 3 and answers 'clicked' without
    // clicking, even if the element has gone by then.
    const std::string click_when_ready = "(() => { if (window.testClicked === " + number + ") return 'clicked'; if (!" +
                                         ready_for_a_click(element) + ") return 'waiting'; window.testClicked = " +
                                         number + "; window.testLastClicked = (" + element + "); window.testLastClicked.click(); return 'clicked'; })()";
    const PageInspector inspector(inspector_port());
    std::string last;
    const bool clicked = wait_until(
        [&] {
            const auto answer = inspector.evaluate(url, click_when_ready);
            // Keeps the latest answer or error, so a failure can tell a page that kept waiting
            // from one that could not be evaluated.
            last = answer ? *answer : answer.error();
            return answer && *answer == "clicked";
        },
        patient_wait);
    if (clicked) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "not clicked; the last look: " << last << "; the element: "
           << run(url, "(() => { const e = " + element + "; return e ? `${e.outerHTML.slice(0, 300)}, shown: "
                       "${e.getClientRects().length > 0}, disabled: ${e.disabled}` : 'none'; })()");
}

::testing::AssertionResult LoopbackSession::press(const char* url, const std::string& name) {
    return click(url, button_named(name));
}

::testing::AssertionResult LoopbackSession::fill(const char* url, const std::string& input, const std::string& text) {
    // The value's own setter, so React's tracker sees a change to report.
    if (!page_shows(url, "!!" + input)) return ::testing::AssertionFailure() << "no input " << input;
    // The setter replaces the whole value, so the text is not added to what the field held. The
    // event has to bubble because React listens at its root, not on the input.
    const std::string answer =
        run(url, "(() => { const input = " + input + "; input.focus();"
                 " Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, " +
                     js_string(text) + "); input.dispatchEvent(new Event('input', {bubbles: true}));"
                 " return 'filled'; })()");
    if (answer == "filled") return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the page answered: " << answer;
}

bool LoopbackSession::let_it_paint(const char* url) {
    // Two animation frames: the first is the one the change was laid out
    // for, the second begins after it reached the screen.
    const std::string mark = std::to_string(++paints_);
    // The script answers at once and the frames come later, so the waiting is left to page_shows.
    // The number keeps an old mark from answering for this call: the second call waits for 2 while
    // the page still holds 1.
    run(url, "requestAnimationFrame(() => requestAnimationFrame(() => { window.testPainted = " + mark +
                 "; })), 'asked'");
    return page_shows(url, "window.testPainted === " + mark);
}

std::string LoopbackSession::tray_property(const char* name) {
    if (!failure().empty() || watcher().registrations().empty()) return {};
    // The connection is made on first use and kept for later reads; if it fails, the next call
    // tries again.
    if (!tray_host_) tray_host_ = bus().connect();
    if (!tray_host_) return {};
    // Items register a bus name, or (some) an object path from their own connection.
    const auto& registered = watcher().registrations().back();
    // A service "/org/x/Item" is read at that path on the sender's bus name; a service
    // "org.x.Item" is read on that name at the standard path "/StatusNotifierItem".
    const bool by_path = registered.service.starts_with('/');
    const auto value = sni_test::property(tray_host_.get(), by_path ? registered.sender : registered.service,
                                          by_path ? registered.service.c_str() : "/StatusNotifierItem",
                                          "org.kde.StatusNotifierItem", name);
    return value ? sni_test::print(value.get()) : std::string();
}

bool LoopbackSession::screenshot(const std::string& file_name) {
    const auto path = std::filesystem::path(PELSO_SCREENSHOT_DIR) / file_name;
    // The single quotes keep a path with spaces in one piece for the shell.
    const std::string command = "import -display " + display() + " -window root '" + path.string() + "' 2>/dev/null";
    // A missing import program ends up here as well, since the shell then returns a non-zero
    // status.
    if (std::system(command.c_str()) != 0) return false;
    std::cout << "[ screenshot ] " << path.string() << "\n";
    return true;
}

}  // namespace gtk_test
