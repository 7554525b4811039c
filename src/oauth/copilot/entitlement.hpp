#pragma once

#include "credentials/credentials.hpp"
#include "json/json.hpp"
#include "model/records.hpp"
#include "oauth/provider_api.hpp"
#include "oauth/failure.hpp"
#include "support/secret_text.hpp"

#include <string_view>

namespace oauth::copilot {

// GitHub's Copilot entitlement, asked the way the Copilot chat extension asks
// it; the answer as JSON, or "GitHub Copilot could not be reached.", "This
// GitHub account has no Copilot access." (403, 404), "The GitHub login
// expired. Sign in again." (401), the HTTP failure text with the label
// "GitHub Copilot", or "GitHub Copilot returned invalid quota data.".
Outcome<json::Value> entitlement(const ProviderApi& api, const support::SecretText& access_token);

// The entitlement read as a reading with the source "GitHub Copilot API";
// `account_name` names the identity (the stored user id, else "github").
Outcome<model::QuotaReading> read_usage(const ProviderApi& api, const credentials::Credentials& credentials,
                                        std::string_view account_name);

}  // namespace oauth::copilot
