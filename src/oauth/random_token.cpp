/*
 * Encodes secure random bytes as text; the argument counts bytes, not characters.
 */
#include "oauth/random_token.hpp"

#include "support/base64url.hpp"
#include "support/secure_random.hpp"

namespace oauth {

std::string random_token(std::size_t bytes) {
    return support::base64url_encode(support::secure_random(bytes));
}

}  // namespace oauth
