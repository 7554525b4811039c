/*
 * Draws verifier and state separately; the challenge hashes the verifier's encoded text, not its
 * raw bytes.
 */
#include "oauth/pkce.hpp"

#include "oauth/random_token.hpp"
#include "support/base64url.hpp"
#include "support/sha256.hpp"

namespace oauth {

Pkce pkce() {
    Pkce out;
    out.verifier = random_token(32);
    out.challenge = support::base64url_encode(support::sha256(out.verifier));
    out.state = random_token(32);
    return out;
}

}  // namespace oauth
