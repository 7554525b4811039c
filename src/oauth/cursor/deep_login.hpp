#pragma once

#include "net/endpoints.hpp"
#include "oauth/pkce.hpp"

#include <string>

namespace oauth::cursor {

// The values of one Cursor login: a PKCE set and the login's own UUID.
struct DeepLogin {
    std::string verifier;
    std::string challenge;
    std::string state;
    std::string uuid;  // random, version 4, hyphenated lower case
    bool operator==(const DeepLogin&) const = default;
};

DeepLogin deep_login(const Pkce& pkce);

// Cursor's login page for this login.
std::string authorize_url(const net::Endpoints& endpoints, const DeepLogin& login);

}  // namespace oauth::cursor
