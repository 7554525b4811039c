#pragma once

#include "json/json.hpp"
#include "net/http_client.hpp"
#include "oauth/failure.hpp"
#include "oauth/provider_api.hpp"
#include "support/result.hpp"
#include "support/secret_text.hpp"

#include <string_view>

namespace oauth::gemini {

// POSTs a JSON body to the Code Assist method ("v1internal:loadCodeAssist"
// ...) with the access token; the answer as JSON, or "Gemini Code Assist
// could not be reached." or a failure of `parse_code_assist_response`.
Outcome<json::Value> code_assist_post(const ProviderApi& api, const support::SecretText& access_token,
                                      std::string_view method, const json::Ordered& body);

// GETs a long-running operation ("{base}/v1internal/{name}") with the access
// token; the same failures as `code_assist_post`.
Outcome<json::Value> code_assist_get(const ProviderApi& api, const support::SecretText& access_token,
                                     std::string_view operation_name);

// A Code Assist answer to `request`: 401 "The Gemini login expired. Sign in again.", any
// other status outside 2xx the HTTP failure text with the label "Gemini Code
// Assist", a 2xx body that is not JSON "Gemini Code Assist returned invalid
// data.".
Outcome<json::Value> parse_code_assist_response(const net::Request& request, const net::Response& response);

}  // namespace oauth::gemini
