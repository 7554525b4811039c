#pragma once

#include <string>
#include <string_view>

namespace support {

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or
// code points above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// The bytes as UTF-8 with every ill-formed sequence replaced by U+FFFD, one
// replacement per maximal ill-formed subpart (the Unicode practice).
std::string utf8_lossy(std::string_view bytes);

}  // namespace support
