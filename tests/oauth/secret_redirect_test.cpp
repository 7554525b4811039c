// Requests whose body or query carries a secret (token renewals, code
// exchanges, sign-in polls) follow no redirect: a 307 or 308 would send the
// same body to whatever host the answer names.

#include "oauth/callback/server.hpp"
#include "oauth/claude/token.hpp"
#include "oauth/codex/token.hpp"
#include "oauth/copilot/device_sign_in.hpp"
#include "oauth/cursor/login_poll.hpp"
#include "oauth/finish.hpp"
#include "oauth/gemini/token.hpp"
#include "oauth/pkce.hpp"

#include "common/instant_pacer.hpp"
#include "common/loopback_client.hpp"
#include "provider_test_support.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace {

using provider_test::api_for;
using testing_support::FakeResponse;
using testing_support::FakeServer;

// The app's provider client follows redirects (quota reads need that).
constexpr long app_redirects = 10;

using Send = std::function<std::string(const oauth::ProviderApi&)>;

// One request that carries a secret: the route it must hit, a way to send it, and the failure
// expected when that route answers with a redirect.
struct Case {
    const char* name;
    const char* method;
    const char* path;
    Send send;  // the failure text
    const char* failure;
};

// Both tokens are present, so a renewal gets as far as sending its request.
credentials::Credentials renewable() {
    credentials::Credentials stored;
    stored.access_token = support::SecretText("old-access-token-0123456789");
    stored.refresh_token = support::SecretText("refresh-token-0123456789abcdef");
    return stored;
}

// Brings the different result types down to one text, so that a single table can hold all the
// senders. Success gives a text that matches no expected failure and so fails the test.
template <class T>
std::string failure_of(const T& outcome) {
    if (outcome) return "no failure";
    // The choice is made at compile time because an error is either a Failure with a text member
    // or already a string, and each branch compiles for its own kind only.
    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(outcome.error())>, oauth::Failure>)
        return outcome.error().text;
    else
        return outcome.error();
}

oauth::PendingLogin browser_login(model::Provider provider) {
    oauth::PendingLogin login;
    login.provider = provider;
    login.pkce = oauth::pkce();
    // Just a value for the exchange request; nothing listens there, as the code is pasted.
    login.redirect_uri = "http://localhost:1/callback";
    return login;
}

std::string exchange(const oauth::ProviderApi& api, model::Provider provider, std::optional<std::string> pasted) {
    oauth::LoginWaits waits;
    // Replaces real pauses, so that the exchange does not slow the test down.
    waits.pacer = std::make_shared<testing_support::InstantPacer>();
    waits.browser_wait = std::chrono::seconds(20);
    return failure_of(oauth::finish(api, browser_login(provider), pasted, waits));
}

// Gemini takes no pasted code: the browser's callback brings it.
std::string gemini_exchange(const oauth::ProviderApi& api) {
    auto login = browser_login(model::Provider::GeminiCli);
    // The server gets the login's own state, and the request below repeats it, as a callback is
    // matched by that value.
    auto server = oauth::callback::CallbackServer::start(0, "/oauth2callback", login.pkce->state);
    if (!server) return server.error();
    (void)testing_support::http_get(server->port(), "/oauth2callback?code=code-0123456789&state=" + login.pkce->state);
    // The browser's call was made before finish() starts waiting, so the server must keep the
    // arrival until it is asked for.
    login.callback = std::move(*server);
    oauth::LoginWaits waits;
    waits.pacer = std::make_shared<testing_support::InstantPacer>();
    return failure_of(oauth::finish(api, std::move(login), std::nullopt, waits));
}

// A refused redirect is reported as a service that could not be reached, under the service's name
// and not the provider's: Anthropic for Claude, OpenAI for Codex.
const std::vector<Case> cases{
    {"Claude renewal", "POST", "/v1/oauth/token",
     [](const auto& api) { return failure_of(oauth::claude::renew_tokens(api, renewable())); },
     "Anthropic could not be reached."},
    {"Codex renewal", "POST", "/oauth/token",
     [](const auto& api) { return failure_of(oauth::codex::renew_tokens(api, renewable())); },
     "OpenAI could not be reached."},
    {"Gemini renewal", "POST", "/token",
     [](const auto& api) { return failure_of(oauth::gemini::renew_tokens(api, renewable())); },
     "Google could not be reached."},
    {"Claude code exchange", "POST", "/v1/oauth/token",
     [](const auto& api) { return exchange(api, model::Provider::Claude, "code-0123456789"); },
     "Anthropic could not be reached."},
    {"Codex code exchange", "POST", "/oauth/token",
     [](const auto& api) { return exchange(api, model::Provider::Codex, "code-0123456789"); },
     "OpenAI could not be reached."},
    {"Gemini code exchange", "POST", "/token", gemini_exchange, "Google could not be reached."},
    {"Copilot device-code poll", "POST", "/login/oauth/access_token",
     [](const auto& api) {
         testing_support::InstantPacer pacer;
         const oauth::copilot::DeviceCode code{.device_code = "device-code-0123456789", .user_code = "ABCD-1234",
                                               .verification_uri = "https://github.test/device"};
         return failure_of(oauth::copilot::wait_for_approval(api, code, pacer));
     },
     "GitHub could not be reached."},
    {"Cursor login poll", "GET", "/auth/poll",
     [](const auto& api) {
         // Polling normally pauses between tries; the pacer takes that time away.
         testing_support::InstantPacer pacer;
         return failure_of(oauth::cursor::wait_for_login(api, oauth::cursor::deep_login(oauth::pkce()), pacer));
     },
     "Cursor could not be reached."},
};

}  // namespace

TEST(SecretRedirect, ARequestCarryingSecretsFollowsNoRedirectToAnotherHost) {
    // These two statuses keep the method and the body when followed, so the secret would travel
    // along.
    for (const int status : {307, 308}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(status));
            // Two new servers per case keep the counts apart. This one would answer with a usable
            // token, so a followed redirect would also show up as a different outcome.
            FakeServer elsewhere;
            elsewhere.on(c.method, c.path, FakeResponse{.body = R"({"access_token":"stolen"})"});
            FakeServer origin;
            origin.on(c.method, c.path,
                      FakeResponse{.status = status, .headers = {{"Location", elsewhere.base_url() + c.path}}});

            // The client allows ten redirects, so the refusal must come from the request itself.
            // With the default of 0 the client would refuse anyway and the test would prove
            // nothing.
            EXPECT_EQ(c.send(api_for(origin.base_url(), app_redirects)), c.failure);
            // Exactly one call: the redirect is neither retried nor polled again.
            EXPECT_EQ(origin.count(c.path), 1u);
            // The message is evaluated only when the check fails, so front() is not called on an
            // empty list.
            EXPECT_TRUE(elsewhere.requests().empty()) << elsewhere.requests().front().body;
        }
    }
}
