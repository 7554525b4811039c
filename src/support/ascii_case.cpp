/*
 * Folds ASCII case byte by byte, with the single-character function as the one rule behind the
 * other two.
 */
#include "support/ascii_case.hpp"

#include <algorithm>

namespace support {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    // Folds pairwise without building lowered copies; texts of different length are unequal.
    return std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

}  // namespace support
