#include "oauth/gemini/authorize.hpp"

#include "build_settings.hpp"
#include "oauth/query.hpp"

#include <fmt/format.h>

namespace oauth::gemini {

std::string authorize_url(const net::Endpoints& endpoints, const Pkce& pkce, std::string_view redirect_uri) {
    // Scope names are addresses on Google's real API host, wherever requests go.
    const std::string scopes = fmt::format("{0}/auth/cloud-platform {0}/auth/userinfo.email {0}/auth/userinfo.profile",
                                           build_settings::host_google_api);
    // The client secret ships in every copy, so it proves nothing: the
    // challenge binds the code to this sign-in, whoever receives the callback.
    return endpoints.google_auth + "/o/oauth2/v2/auth?" +
           encode_query({{"client_id", build_settings::gemini_client_id},
                         {"response_type", "code"},
                         {"redirect_uri", redirect_uri},
                         {"scope", scopes},
                         {"state", pkce.state},
                         {"access_type", "offline"},
                         {"prompt", "consent"},
                         {"code_challenge", pkce.challenge},
                         {"code_challenge_method", "S256"}});
}

}  // namespace oauth::gemini
