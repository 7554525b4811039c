#pragma once

#include "credentials/credentials.hpp"
#include "json/json.hpp"
#include "oauth/failure.hpp"
#include "oauth/provider_api.hpp"
#include "support/result.hpp"
#include "support/secret_text.hpp"

#include <optional>

namespace oauth::claude {

// POSTs a JSON body to Anthropic's token endpoint; the answer as JSON (any
// value), or "Anthropic could not be reached.", the HTTP failure text with the
// label "Claude", or "Claude returned an invalid token response.".
Outcome<json::Value> post_json(const ProviderApi& api, const json::Ordered& body);

// Credentials from a token answer, or "Claude returned no access token.";
// without an answer's "refresh_token" the fallback is kept. Claude credentials
// carry no account id and no project.
Result<credentials::Credentials> credentials_from(const json::Value& answer,
                                                  std::optional<support::SecretText> fallback_refresh);

// Renews with the stored renewal token. Neither saves nor adds the sign-in
// advice: the caller does both.
Outcome<credentials::Credentials> renew_tokens(const ProviderApi& api, const credentials::Credentials& current);

}  // namespace oauth::claude
