#pragma once

#include <string>
#include <string_view>

namespace oauth {

// The first character (a UTF-8 code point) in upper case by the full Unicode
// mapping, which may give more than one character ("ß" gives "SS"), the rest
// unchanged. The same in every process locale; text that is not UTF-8 at its
// start stays as it is.
std::string upper_first(std::string_view word);

// Splits at any of `separators`, upper-cases the first character of each piece
// and joins the pieces with single blanks; empty pieces are dropped unless kept.
std::string title_words(std::string_view text, std::string_view separators, bool keep_empty);

}  // namespace oauth
