#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace support {

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or
// code points above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// The bytes as UTF-8 with every ill-formed sequence replaced by U+FFFD, one
// replacement per maximal ill-formed subpart (the Unicode practice).
std::string utf8_lossy(std::string_view bytes);

// The first `count` characters of UTF-8 text; a character is never split.
std::string_view first_characters(std::string_view text, std::size_t count);

}  // namespace support
