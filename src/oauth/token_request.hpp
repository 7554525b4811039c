#pragma once

#include "json/json.hpp"
#include "net/percent_encoding.hpp"
#include "oauth/failure.hpp"
#include "oauth/provider_api.hpp"

#include <string>
#include <string_view>

namespace oauth {

// A provider's token endpoint and who answers there, as the failures name it.
struct TokenEndpoint {
    std::string url;
    std::string_view service;  // "{service} could not be reached."
    std::string_view label;    // the HTTP failure's, and "{label} returned an invalid token response."
};

// POSTs a token request (a JSON body, or form pairs asking for a JSON answer)
// whose codes, verifiers, renewal tokens and client secret are its secrets;
// the body is wiped once sent, the answer's once read. The answer as JSON
// (any value), or the endpoint's failures above.
Outcome<json::Value> post_token_json(const ProviderApi& api, const TokenEndpoint& endpoint, const json::Ordered& body);
Outcome<json::Value> post_token_form(const ProviderApi& api, const TokenEndpoint& endpoint, const net::Pairs& pairs);

}  // namespace oauth
