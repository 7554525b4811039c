/*
 * Makes an account key from the system clock; two calls within the same millisecond get the same
 * key.
 */
#include "oauth/fallback_account.hpp"

#include <chrono>

namespace oauth {

std::string fallback_account_key() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count());
}

}  // namespace oauth
