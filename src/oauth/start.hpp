#pragma once

#include "desktop/opener.hpp"
#include "model/records.hpp"
#include "oauth/login_sessions.hpp"
#include "oauth/login_waits.hpp"
#include "oauth/provider_api.hpp"
#include "support/result.hpp"

#include <optional>
#include <string>

namespace oauth {

// A prepared sign-in whose page is open in the browser.
struct StartedLogin {
    PendingLogin login;
    std::string url;                       // the address that was opened
    std::optional<std::string> user_code;  // Copilot: the code the user types on GitHub's page
};

// Prepares the provider's sign-in (PKCE values and a loopback listener, a
// Cursor login, or a GitHub device code) and opens its page. A listener that
// was started is stopped again when a later step fails.
Result<StartedLogin> start(const ProviderApi& api, desktop::Opener& opener, model::Provider provider,
                           const LoginWaits& waits);

// Claude and Codex listen on a port the provider knows; a sign-in of theirs
// still listening keeps the next one of the same provider from binding.
bool listens_on_fixed_port(model::Provider provider);

}  // namespace oauth
