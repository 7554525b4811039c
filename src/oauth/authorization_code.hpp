#pragma once

#include "model/records.hpp"
#include "oauth/callback/server.hpp"
#include "oauth/pkce.hpp"
#include "support/result.hpp"

#include <chrono>
#include <optional>
#include <string>

namespace oauth {

// The code of a browser sign-in as it arrived.
struct AuthorizationCode {
    std::string code;
    std::optional<std::string> state;  // what the callback returned; none for a pasted code
    bool pasted = false;
};

// A pasted code when it is not blank; otherwise the browser wait on the
// server, which may also end with a code pasted meanwhile. The server is
// stopped when this returns.
Result<AuthorizationCode> receive_code(std::optional<callback::CallbackServer> server,
                                       const std::optional<std::string>& pasted, std::chrono::milliseconds browser_wait);

// The code to send to the provider, and (Claude) the state to send with it.
struct CheckedCode {
    std::string code;
    std::string state;
    bool operator==(const CheckedCode&) const = default;
};

// Every code that came through the callback must carry the session's state.
// A pasted code keeps each provider's own rule: Claude compares the state
// pasted after "#" (none given counts as the session's), Codex has none to
// compare, Gemini never accepts one. Fails with "The sign-in response does
// not match this session. Start again.".
Result<CheckedCode> check_code(model::Provider provider, const AuthorizationCode& received, const Pkce& pkce);

}  // namespace oauth
