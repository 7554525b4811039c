#pragma once

// The rules every OAuth token answer (Claude, Codex and Gemini sign-in and
// renewal) is read by. Provider readers call `token_credentials` and then add
// what is theirs (Codex: account_id from the claims; Gemini: project_id).

#include "credentials/credentials.hpp"
#include "json/json.hpp"
#include "support/result.hpp"
#include "support/secret_text.hpp"
#include "support/time.hpp"

#include <optional>
#include <string_view>

namespace oauth {

// "expires_in" (a JSON number or a text that is wholly a decimal number),
// truncated toward zero to whole seconds and added to `now`. None when the
// member is missing or of another type, and when the value is not finite or
// the sum falls outside the representable times.
std::optional<support::Timestamp> token_expiry(const json::Value& answer, support::Timestamp now);

// Credentials from a token answer: "access_token" must be a text, else the
// failure `no_access_token` (the provider's "... returned no access token.");
// "refresh_token" when it is a text, else `fallback_refresh`; the expiry as
// `token_expiry` gives it, counted from the current UTC time. account_id and
// project_id are left empty.
Result<credentials::Credentials> token_credentials(const json::Value& answer,
                                                   std::optional<support::SecretText> fallback_refresh,
                                                   std::string_view no_access_token);

// The same, with the current time given (tests).
Result<credentials::Credentials> token_credentials(const json::Value& answer,
                                                   std::optional<support::SecretText> fallback_refresh,
                                                   std::string_view no_access_token, support::Timestamp now);

}  // namespace oauth
