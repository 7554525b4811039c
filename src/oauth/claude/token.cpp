/*
 * Exchanges JSON with the token endpoint and turns the answer into credentials. A renewal sends
 * the stored refresh token and also passes it on as the fallback, so an answer without a new one
 * does not lose it.
 */
#include "oauth/claude/token.hpp"

#include "build_settings.hpp"
#include "credentials/wipe_json.hpp"
#include "oauth/token_answer.hpp"
#include "oauth/token_request.hpp"

namespace oauth::claude {

Outcome<json::Value> post_json(const ProviderApi& api, const json::Ordered& body) {
    return post_token_json(api, {api.endpoints.anthropic_api + "/v1/oauth/token", "Anthropic", "Claude"}, body);
}

Result<credentials::Credentials> credentials_from(const json::Value& answer,
                                                  std::optional<support::SecretText> fallback_refresh) {
    return token_credentials(answer, std::move(fallback_refresh), "Claude returned no access token.");
}

Outcome<credentials::Credentials> renew_tokens(const ProviderApi& api, const credentials::Credentials& current) {
    if (!current.refresh_token) return fail("This Claude login cannot be renewed. Sign in again.");
    json::Ordered body = json::Ordered::object();
    body["client_id"] = build_settings::claude_client_id;
    body["grant_type"] = "refresh_token";
    body["refresh_token"] = current.refresh_token->reveal();
    auto answer = post_json(api, body);
    // Wiped before the answer is checked, so the early return on failure does not skip it.
    credentials::wipe_strings(body);
    if (!answer) return std::unexpected(answer.error());
    auto renewed = credentials_from(*answer, current.refresh_token);
    // Only after the credentials are built from these strings, and also when building them failed.
    credentials::wipe_strings(*answer);
    return renewed;
}

}  // namespace oauth::claude
