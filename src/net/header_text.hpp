#pragma once

#include <string_view>

namespace net {

// Header names compare without ASCII case.
bool same_header_name(std::string_view a, std::string_view b);

// A method or header name: one or more token characters.
bool is_token(std::string_view text);

// A header value that cannot end the header line early: no CR, LF or NUL.
bool is_header_value(std::string_view text);

// Without the blanks and tabs around it.
std::string_view trim_blanks(std::string_view text);

}  // namespace net
