#pragma once

#include "json/json.hpp"
#include "oauth/cursor/deep_login.hpp"
#include "oauth/login_outcome.hpp"
#include "oauth/login_waits.hpp"
#include "oauth/provider_api.hpp"
#include "support/result.hpp"

namespace oauth::cursor {

// Polls Cursor's login service every 2 s, for at most 300 s, until the user
// has logged in on Cursor's page; a 404 or an answer without a token means
// not yet.
Result<LoginOutcome> wait_for_login(const ProviderApi& api, const DeepLogin& login, Pacer& pacer);

// The finished poll's answer: its tokens, the user id (from the token's "sub"
// claim, else the answer's "userId") and the e-mail and expiry claims.
Result<LoginOutcome> interpret(const json::Value& answer);

}  // namespace oauth::cursor
