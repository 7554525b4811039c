/*
 * Builds the address that opens the sign-in page. Of the PKCE values only the challenge and the
 * state go in; S256 says that the challenge is a SHA-256 hash, whose verifier is presented when
 * the code is exchanged.
 */
#include "oauth/claude/authorize.hpp"

#include "build_settings.hpp"
#include "oauth/query.hpp"

namespace oauth::claude {

std::string authorize_url(const net::Endpoints& endpoints, const Pkce& pkce, std::string_view redirect_uri) {
    return endpoints.anthropic_auth + "/oauth/authorize?" +
           encode_query({{"code", "true"},
                         {"client_id", build_settings::claude_client_id},
                         {"response_type", "code"},
                         {"redirect_uri", redirect_uri},
                         {"scope", "org:create_api_key user:profile user:inference"},
                         {"code_challenge", pkce.challenge},
                         {"code_challenge_method", "S256"},
                         {"state", pkce.state}});
}

}  // namespace oauth::claude
