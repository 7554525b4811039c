#pragma once

#include <string>
#include <string_view>

namespace oauth {

// Plan codes and tiers are ASCII words; other bytes are left as they are.
char ascii_lower(char c);
std::string ascii_lower(std::string_view text);

// The first character (a UTF-8 code point) in upper case, the rest unchanged.
std::string upper_first(std::string_view word);

// Splits at any of `separators`, upper-cases the first character of each piece
// and joins the pieces with single blanks; empty pieces are dropped unless kept.
std::string title_words(std::string_view text, std::string_view separators, bool keep_empty);

}  // namespace oauth
