#pragma once

#include <cstddef>
#include <string>

namespace oauth {

// `bytes` from the secure generator as base64url without padding
// (16 bytes give 22 characters, 32 give 43).
std::string random_token(std::size_t bytes);

}  // namespace oauth
