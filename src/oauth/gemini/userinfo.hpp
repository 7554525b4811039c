#pragma once

#include "json/json.hpp"
#include "model/records.hpp"
#include "oauth/provider_api.hpp"
#include "support/result.hpp"
#include "support/secret_text.hpp"

#include <string>

namespace oauth::gemini {

struct GoogleUser {
    std::string account;  // the user id, else the name
    model::RemoteIdentity identity;  // no plan: the Code Assist setup gives it
};

// The signed-in Google account ("/oauth2/v2/userinfo"). Fails with "Google
// could not load the account profile.", the HTTP failure text with the label
// "Google profile", "Google returned an invalid account profile." or "Google
// returned no account identity.".
Result<GoogleUser> user_info(const ProviderApi& api, const support::SecretText& access_token);

// The request's answer; "Google returned no account identity." when it names none.
Result<GoogleUser> read_user_info(const json::Value& answer);

}  // namespace oauth::gemini
