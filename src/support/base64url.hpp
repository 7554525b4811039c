#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace support {

// URL-safe alphabet, no padding.
std::string base64url_encode(std::span<const unsigned char> bytes);

// Accepts the URL-safe alphabet without padding; anything else gives none.
std::optional<std::vector<unsigned char>> base64url_decode(std::string_view text);

}  // namespace support
