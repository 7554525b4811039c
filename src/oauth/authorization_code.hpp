#pragma once

#include "model/records.hpp"
#include "oauth/callback/server.hpp"
#include "oauth/pkce.hpp"
#include "support/result.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace oauth {

// The code of a browser sign-in as it arrived.
struct AuthorizationCode {
    std::string code;
    std::optional<std::string> state;  // what the callback returned; none for a pasted code
    bool pasted = false;
};

// A pasted code when it is not blank; otherwise the browser wait on the
// server, which may also end with a code pasted meanwhile. A redirect must
// carry the session's state, whatever else it brings: one without it may have
// been sent by another page (login CSRF) and is refused with "The sign-in
// response does not match this session. Start again.". The server is stopped
// when this returns.
Result<AuthorizationCode> receive_code(std::optional<callback::CallbackServer> server,
                                       const std::optional<std::string>& pasted, std::chrono::milliseconds browser_wait,
                                       std::string_view session_state);

// The code to send to the provider, and (Claude) the state to send with it.
struct CheckedCode {
    std::string code;
    std::string state;
    bool operator==(const CheckedCode&) const = default;
};

// The provider's own rule: Claude compares the state pasted after "#" (none
// given counts as the session's), Codex has none to compare for a pasted
// code, Gemini never accepts a pasted one. Fails with "The sign-in response
// does not match this session. Start again.".
Result<CheckedCode> check_code(model::Provider provider, const AuthorizationCode& received, const Pkce& pkce);

}  // namespace oauth
