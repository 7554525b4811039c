#pragma once

#include <string_view>

namespace support {

// The text without the leading and trailing characters that Unicode counts as
// White_Space (ASCII blanks and controls \t to \r, NEL, no-break spaces, the
// typographic spaces, line and paragraph separators, ideographic space).
// The text is UTF-8; bytes that are not a white-space character stay.
std::string_view trim_white_space(std::string_view text);

}  // namespace support
