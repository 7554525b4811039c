#pragma once

#include <string>

namespace oauth {

struct Pkce {
    std::string verifier;   // 32 random bytes, 43 characters
    std::string challenge;  // base64url of the verifier's SHA-256 (method S256)
    std::string state;      // independent of the verifier
    bool operator==(const Pkce&) const = default;
};

Pkce pkce();

}  // namespace oauth
