/*
 * Covers the two halves of finishing a sign-in: getting a code, from pasted text or from the
 * browser's callback, and checking it against the session's state under the provider's rule. The
 * checks use hand-made codes and need no network. The receiving tests run a real loopback
 * listener, with a thread in the browser's place where an answer is wanted, and hand the listener
 * over to the call that waits on it.
 */
#include "common/loopback_client.hpp"
#include "oauth/authorization_code.hpp"

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;
using model::Provider;
using oauth::AuthorizationCode;
using oauth::CheckedCode;

namespace {

// Only "state-1" matches this session. The tables use "state-2" for an answer that belongs to
// another one.
const oauth::Pkce session{"verifier", "challenge", "state-1"};
const std::string mismatch = "The sign-in response does not match this session. Start again.";

// A callback brings its state as a separate value. A pasted code has none, and any state it
// carries stands behind a "#" in the text itself. The last field tells the two apart.
AuthorizationCode callback(std::string code, std::optional<std::string> state) {
    return {std::move(code), std::move(state), false};
}
AuthorizationCode pasted(std::string code) { return {std::move(code), std::nullopt, true}; }

}  // namespace

TEST(CheckCode, ACallbackCodeIsTrimmedAndKeepsItsState) {
    // In the last case the callback's own state matches, but the code has "#state-2" attached.
    // That part is compared as well, so the code is refused.
    struct Case { Provider provider; AuthorizationCode received; Result<CheckedCode> want; };
    for (const auto& c : std::vector<Case>{
             {Provider::Claude, callback("c1", "state-1"), CheckedCode{"c1", "state-1"}},
             {Provider::Codex, callback(" c2 ", "state-1"), CheckedCode{"c2", "state-1"}},
             {Provider::GeminiCli, callback("c3", "state-1"), CheckedCode{"c3", "state-1"}},
             {Provider::Claude, callback("c1#state-2", "state-1"), fail(mismatch)},
         }) {
        EXPECT_EQ(oauth::check_code(c.provider, c.received, session), c.want)
            << model::to_text(c.provider) << " " << c.received.code;
    }
}

TEST(CheckCode, PastedCodesKeepEachProvidersRule) {
    // Claude's text is split at "#" and the code is trimmed after the split, so "abc #state-1"
    // gives "abc". With "abc#state-1#x" the part compared is not "state-1" wherever the text is
    // split. Codex accepts a code without a state, while Gemini CLI refuses a pasted one.
    struct Case { Provider provider; std::string code; Result<CheckedCode> want; };
    for (const auto& c : std::vector<Case>{
             {Provider::Claude, "abc#state-1", CheckedCode{"abc", "state-1"}},
             {Provider::Claude, "abc#state-2", fail(mismatch)},
             {Provider::Claude, "abc", CheckedCode{"abc", "state-1"}},   // no state to compare
             {Provider::Claude, "abc#", CheckedCode{"abc", "state-1"}},  // a final "#" is dropped
             {Provider::Claude, "abc #state-1", CheckedCode{"abc", "state-1"}},
             {Provider::Claude, "abc#state-1#x", fail(mismatch)},
             {Provider::Codex, "def", CheckedCode{"def", "state-1"}},
             {Provider::GeminiCli, "ghi", fail(mismatch)},
         }) {
        EXPECT_EQ(oauth::check_code(c.provider, pasted(c.code), session), c.want)
            << model::to_text(c.provider) << " " << c.code;
    }
}

TEST(ReceiveCode, APastedCodeNeedsNoBrowser) {
    // Only the outer white space goes. The "#state" part stays, because splitting it off is left
    // to check_code.
    auto received = oauth::receive_code(std::nullopt, std::optional<std::string>("  code#state \n"), 60s, "state-1");
    ASSERT_TRUE(received);
    EXPECT_EQ(received->code, "code#state");
    EXPECT_TRUE(received->pasted);
    // Blank text counts as no code, and without a listener there is nothing to wait for, so this
    // fails as an invalid session.
    EXPECT_EQ(oauth::receive_code(std::nullopt, std::optional<std::string>(" \t "), 60s, "state-1").error(),
              "The sign-in session is invalid.");
}

TEST(ReceiveCode, TheBrowsersAnswerDecidesOnceItCarriesTheState) {
    // The listener lets through only its own state; the wait still compares
    // it with the session's, so a listener that knew another one ends nothing.
    struct Case { const char* query; const char* listener_state; Result<std::string> want; };
    // In the last two cases the listener accepts state-2 but the session expects state-1. The
    // mismatch is reported ahead of the provider's own error, so text from a foreign answer is not
    // shown.
    for (const auto& c : std::vector<Case>{
             {"code=c-1&state=state-1", "state-1", "c-1"},
             {"state=state-1&error=access_denied", "state-1", fail("The provider refused the sign-in: access_denied")},
             {"state=state-1", "state-1", fail("The provider returned no code.")},
             {"code=%G1&state=state-1", "state-1", fail("The provider returned no code.")},
             {"code=c-1&state=state-2", "state-2", fail(mismatch)},
             {"error=access_denied&error_description=Call+support+at+example.com&state=state-2", "state-2",
              fail(mismatch)},
         }) {
        auto server = oauth::callback::CallbackServer::start(0, "/callback", c.listener_state);
        ASSERT_TRUE(server);
        // Read now, because the server is moved away below.
        const auto port = server->port();
        std::thread browser([port, query = std::string(c.query)] {
            std::this_thread::sleep_for(50ms);
            (void)testing_support::http_get(port, "/callback?" + query);
        });
        // A blank pasted code counts as none: the browser is waited for.
        auto received = oauth::receive_code(std::move(*server), std::optional<std::string>(" "), 30s, "state-1");
        // Joined before the first assertion that can leave the loop. Destroying a thread that is
        // still joinable would end the whole test program.
        browser.join();
        // Fatal, since the branches below read the value or the error of both results.
        ASSERT_EQ(received.has_value(), c.want.has_value()) << c.query;
        if (received) {
            EXPECT_EQ(received->code, *c.want);
            EXPECT_EQ(received->state, "state-1");
            EXPECT_FALSE(received->pasted);
        } else {
            EXPECT_EQ(received.error(), c.want.error()) << c.query;
        }
    }
}

TEST(ReceiveCode, ABrowserThatNeverReturnsTimesOutAndTheListenerStops) {
    auto server = oauth::callback::CallbackServer::start(0, "/callback", "state-1");
    ASSERT_TRUE(server);
    const auto port = server->port();
    EXPECT_EQ(oauth::receive_code(std::move(*server), std::nullopt, 200ms, "state-1").error(),
              "The browser did not return in time. Start the sign-in again.");
    // The server was moved into the call, so the port comes free only if the listener ended
    // together with the failed wait.
    EXPECT_TRUE(testing_support::port_frees_within(port, 2000ms));
}
