/*
 * Builds the request without sending it. The path is appended to the host address as it is, and
 * the token goes in through sensitive_header, apart from the plain headers.
 */
#include "oauth/claude/api_request.hpp"

#include "net/user_agent.hpp"

#include <string>

namespace oauth::claude {

net::Request api_get(const ProviderApi& api, std::string_view path, const support::SecretText& token) {
    auto request = net::Request::get(api.endpoints.anthropic_api + std::string(path));
    request.sensitive_header("Authorization", "Bearer " + token.reveal())
        .header("anthropic-beta", "oauth-2025-04-20")
        .header("anthropic-version", "2023-06-01")
        .header("User-Agent", net::own_user_agent);
    return request;
}

}  // namespace oauth::claude
