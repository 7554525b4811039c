#pragma once

#include "json/json.hpp"
#include "net/http_client.hpp"
#include "oauth/failure.hpp"
#include "oauth/provider_api.hpp"

#include <string_view>

namespace oauth {

// The fields of a token request that no failure text may show.
inline constexpr std::string_view token_request_secrets[] = {"code", "code_verifier", "refresh_token", "client_secret"};

// Who answers a provider's token requests, as the failures name them.
struct TokenEndpoint {
    std::string_view service;  // "{service} could not be reached."
    std::string_view label;    // the HTTP failure's, and "{label} returned an invalid token response."
};

// Sends a token request the provider built (address, headers, body with its
// secret fields named); its body is wiped once sent, the answer's once read.
// The answer as JSON (any value), or the endpoint's failures above.
Outcome<json::Value> send_token_request(const ProviderApi& api, net::Request request, const TokenEndpoint& endpoint);

}  // namespace oauth
