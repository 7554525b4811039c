#pragma once

#include "credentials/credentials.hpp"
#include "json/json.hpp"
#include "net/http_client.hpp"
#include "oauth/failure.hpp"
#include "oauth/login_outcome.hpp"
#include "oauth/provider_api.hpp"
#include "support/result.hpp"
#include "support/secret_text.hpp"

#include <optional>

namespace oauth::codex {

// POSTs form pairs to OpenAI's token endpoint; the answer as JSON (any value),
// or "OpenAI could not be reached.", the HTTP failure text with the label
// "Codex", or "Codex returned an invalid token response.".
Outcome<json::Value> post_form(const ProviderApi& api, const net::Pairs& pairs);

// Credentials, identity and account key from a token answer, or "Codex
// returned no access token.". Account, plan and e-mail come from the id
// token's claims, else the access token's; the account key is the account id,
// else the e-mail, else the current time in milliseconds.
Result<LoginOutcome> interpret(const json::Value& answer, std::optional<support::SecretText> fallback_refresh);

// Renews with the stored renewal token; an answer without an account id keeps
// the old one. Neither saves nor adds the sign-in advice: the caller does both.
Outcome<credentials::Credentials> renew_tokens(const ProviderApi& api, const credentials::Credentials& current);

}  // namespace oauth::codex
