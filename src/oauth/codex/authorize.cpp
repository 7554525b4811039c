/*
 * Builds the address that opens a Codex login in the browser, using the OAuth authorization code
 * flow with PKCE.
 */
#include "oauth/codex/authorize.hpp"

#include "build_settings.hpp"
#include "oauth/query.hpp"

namespace oauth::codex {

// The address carries only the S256 challenge, not the verifier it was derived from. The state
// value comes back with the redirect, where it ties the answer to this login, and offline_access
// asks for the refresh token that later renewals need.
std::string authorize_url(const net::Endpoints& endpoints, const Pkce& pkce, std::string_view redirect_uri) {
    return endpoints.openai_auth + "/oauth/authorize?" +
           encode_query({{"response_type", "code"},
                         {"client_id", build_settings::codex_client_id},
                         {"redirect_uri", redirect_uri},
                         {"scope", "openid profile email offline_access"},
                         {"code_challenge", pkce.challenge},
                         {"code_challenge_method", "S256"},
                         {"id_token_add_organizations", "true"},
                         {"codex_cli_simplified_flow", "true"},
                         {"originator", "codex_cli_rs"},
                         {"state", pkce.state}});
}

}  // namespace oauth::codex
