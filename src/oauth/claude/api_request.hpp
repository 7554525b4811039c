#pragma once

#include "net/http_client.hpp"
#include "oauth/provider_api.hpp"
#include "support/secret_text.hpp"

#include <string_view>

namespace oauth::claude {

// A GET on the Anthropic API host with the OAuth access token and the headers
// the OAuth endpoints ask for, in the order they are sent.
net::Request api_get(const ProviderApi& api, std::string_view path, const support::SecretText& token);

}  // namespace oauth::claude
