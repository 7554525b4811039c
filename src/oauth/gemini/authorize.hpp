#pragma once

#include "net/endpoints.hpp"
#include "oauth/pkce.hpp"

#include <string>
#include <string_view>

namespace oauth::gemini {

// The provider's authorization page for this sign-in, its query pairs in the
// provider's order.
std::string authorize_url(const net::Endpoints& endpoints, const Pkce& pkce, std::string_view redirect_uri);

}  // namespace oauth::gemini
