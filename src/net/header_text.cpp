/*
 * Character-level checks and trimming for HTTP header text, working on views without copying.
 */
#include "net/header_text.hpp"

#include "support/ascii_case.hpp"

#include <algorithm>

namespace net {
namespace {

bool is_token_char(char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

}  // namespace

bool same_header_name(std::string_view a, std::string_view b) {
    return support::equal_ignoring_ascii_case(a, b);
}

// The empty test is needed because all_of is true for an empty range.
bool is_token(std::string_view text) { return !text.empty() && std::ranges::all_of(text, is_token_char); }

bool is_header_value(std::string_view text) {
    // The explicit length 3 keeps the NUL in the set; without it the view would end before it.
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::string_view trim_blanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    // A non-blank exists here, so the second search succeeds: " a b " gives 3 - 1 + 1 = 3
    // characters, "a b".
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace net
