/*
 * Declares a one-shot SHA-256 that returns the raw 32 bytes, not hex.
 */
#pragma once

#include <array>
#include <string_view>

namespace support {

std::array<unsigned char, 32> sha256(std::string_view bytes);

}  // namespace support
