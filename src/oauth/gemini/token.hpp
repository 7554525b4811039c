#pragma once

#include "credentials/credentials.hpp"
#include "json/json.hpp"
#include "net/http_client.hpp"
#include "oauth/failure.hpp"
#include "oauth/provider_api.hpp"
#include "support/result.hpp"
#include "support/secret_text.hpp"
#include "support/time.hpp"

#include <optional>
#include <string>

namespace oauth::gemini {

// POSTs form pairs to Google's token endpoint; the answer as JSON (any value),
// or "Google could not be reached.", the HTTP failure text with the label
// "Gemini", or "Gemini returned an invalid token response.".
Outcome<json::Value> post_token(const ProviderApi& api, const net::Pairs& pairs);

// Credentials from a token answer, or "Gemini returned no access token.";
// without an answer's "refresh_token" the fallback is kept. The project is
// the one given (none at sign-in, the stored one on renewal); no account id.
Result<credentials::Credentials> credentials_from(const json::Value& answer,
                                                  std::optional<support::SecretText> fallback_refresh,
                                                  std::optional<std::string> project_id);

// The same, with the current time given (tests).
Result<credentials::Credentials> credentials_from(const json::Value& answer,
                                                  std::optional<support::SecretText> fallback_refresh,
                                                  std::optional<std::string> project_id, support::Timestamp now);

// Renews with the stored renewal token, keeping the stored project and account
// id. Neither saves nor adds the sign-in advice: the caller does both.
Outcome<credentials::Credentials> renew_tokens(const ProviderApi& api, const credentials::Credentials& current);

}  // namespace oauth::gemini
