#pragma once

#include "credentials/credentials.hpp"
#include "json/json.hpp"
#include "model/records.hpp"
#include "oauth/provider_api.hpp"
#include "oauth/failure.hpp"
#include "support/result.hpp"

#include <string_view>

namespace oauth::cursor {

// GETs a path of the Cursor web dashboard with the session cookie; the answer
// as JSON, or "Cursor could not be reached.", "The Cursor login expired. Sign
// in again." (401, 403), the HTTP failure text with the label "Cursor", or
// `invalid_message` when the body is not JSON.
Outcome<json::Value> dashboard_json(const ProviderApi& api, std::string_view url_path, std::string_view cookie,
                                    std::string_view invalid_message);

// The usage summary as a reading; the account's e-mail, when the account
// request gives one, completes the identity with the stored account id. A
// failed account request leaves the reading as the summary made it.
Outcome<model::QuotaReading> read_usage(const ProviderApi& api, const credentials::Credentials& credentials);

}  // namespace oauth::cursor
