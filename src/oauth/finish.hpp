#pragma once

#include "oauth/login_outcome.hpp"
#include "oauth/login_sessions.hpp"
#include "oauth/login_waits.hpp"
#include "oauth/provider_api.hpp"
#include "support/result.hpp"

#include <optional>
#include <string>

namespace oauth {

// Completes a taken sign-in: gets the code (pasted, or from the browser), the
// device approval or the Cursor login, exchanges it for tokens and learns the
// account. The sign-in's listener is stopped when this returns.
Result<LoginOutcome> finish(const ProviderApi& api, PendingLogin login, const std::optional<std::string>& pasted_code,
                            const LoginWaits& waits);

}  // namespace oauth
