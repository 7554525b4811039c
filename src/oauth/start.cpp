/*
 * Prepares a sign-in for one provider and opens its page, gathering in StartedLogin what finishing
 * will need. Claude, Codex and Gemini CLI start a loopback listener first, Cursor derives a login
 * from fresh PKCE values, and Copilot asks GitHub for a device code. In each path opening the
 * browser is the last step, so a failure before it shows the user no page. Any failure returns an
 * error, and the half-built sign-in is destroyed with the local that owns it.
 */
#include "oauth/start.hpp"

#include "oauth/browser.hpp"
#include "oauth/claude/authorize.hpp"
#include "oauth/codex/authorize.hpp"
#include "oauth/gemini/authorize.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <string_view>

namespace oauth {

namespace {

using model::Provider;

// The loopback addresses the providers redirect to. Claude's and Codex's are
// registered with the provider under the name localhost and a fixed port.
struct Loopback {
    std::uint16_t port;
    std::string_view path;
};
constexpr Loopback claude_callback{54545, "/callback"};
constexpr Loopback codex_callback{1455, "/auth/callback"};
// Port 0 asks the system for any free port, so the real one is known only once the listener runs.
constexpr Loopback gemini_callback{0, "/oauth2callback"};

using AuthorizeUrl = std::string (*)(const net::Endpoints&, const Pkce&, std::string_view);

Result<StartedLogin> start_fixed_port(const ProviderApi& api, desktop::Opener& opener, Provider provider,
                                      const LoginWaits& waits, Loopback loopback, AuthorizeUrl authorize_url) {
    StartedLogin started;
    started.login.provider = provider;
    started.login.pkce = pkce();
    started.login.redirect_uri = fmt::format("http://localhost:{}{}", loopback.port, loopback.path);
    started.url = authorize_url(api.endpoints, *started.login.pkce, started.login.redirect_uri);
    // Listening has to begin before the browser opens, or a quick redirect would find nothing at
    // the port. A port already in use ends the sign-in here.
    auto server = callback::CallbackServer::start(loopback.port, std::string(loopback.path), started.login.pkce->state,
                                                  waits.listener_lifetime);
    if (!server) return std::unexpected(server.error());
    started.login.callback = std::move(*server);
    // On failure `started` goes, and with it the listener.
    if (auto opened = open_browser(opener, started.url); !opened) return std::unexpected(opened.error());
    return started;
}

// Gemini CLI needs a different order from start_fixed_port: the listener comes first, because the
// redirect address contains the port it was given.
Result<StartedLogin> start_gemini(const ProviderApi& api, desktop::Opener& opener, const LoginWaits& waits) {
    StartedLogin started;
    started.login.provider = Provider::GeminiCli;
    started.login.pkce = pkce();
    auto server = callback::CallbackServer::start(gemini_callback.port, std::string(gemini_callback.path),
                                                  started.login.pkce->state, waits.listener_lifetime);
    if (!server) return std::unexpected(server.error());
    // This reads the port from the server, so it must come before the move into the login below.
    started.login.redirect_uri = fmt::format("http://127.0.0.1:{}{}", server->port(), gemini_callback.path);
    started.login.callback = std::move(*server);
    started.url = gemini::authorize_url(api.endpoints, *started.login.pkce, started.login.redirect_uri);
    if (auto opened = open_browser(opener, started.url); !opened) return std::unexpected(opened.error());
    return started;
}

Result<StartedLogin> start_cursor(const ProviderApi& api, desktop::Opener& opener) {
    StartedLogin started;
    started.login.provider = Provider::Cursor;
    // The PKCE values go straight into the deep login; login.pkce stays empty, as do the callback
    // and the redirect address.
    started.login.deep_login = cursor::deep_login(pkce());
    started.url = cursor::authorize_url(api.endpoints, *started.login.deep_login);
    if (auto opened = open_browser(opener, started.url); !opened) return std::unexpected(opened.error());
    return started;
}

Result<StartedLogin> start_copilot(const ProviderApi& api, desktop::Opener& opener) {
    // The device code request comes first because its answer supplies both the page address and
    // the code the user types.
    auto device = copilot::request_device_code(api);
    if (!device) return std::unexpected(device.error());
    StartedLogin started;
    started.login.provider = Provider::Copilot;
    started.url = device->verification_uri;
    started.user_code = device->user_code;
    // Moved last, after the address and user code were copied out of it.
    started.login.device = std::move(*device);
    if (auto opened = open_browser(opener, started.url); !opened) return std::unexpected(opened.error());
    return started;
}

}  // namespace

Result<StartedLogin> start(const ProviderApi& api, desktop::Opener& opener, Provider provider, const LoginWaits& waits) {
    switch (provider) {
        case Provider::Claude:
            return start_fixed_port(api, opener, provider, waits, claude_callback, claude::authorize_url);
        case Provider::Codex:
            return start_fixed_port(api, opener, provider, waits, codex_callback, codex::authorize_url);
        case Provider::GeminiCli: return start_gemini(api, opener, waits);
        case Provider::Cursor: return start_cursor(api, opener);
        case Provider::Copilot: break;
    }
    // Copilot leaves the switch to arrive here, which gives the function a return on every path.
    return start_copilot(api, opener);
}

bool listens_on_fixed_port(Provider provider) {
    return provider == Provider::Claude || provider == Provider::Codex;
}

}  // namespace oauth
