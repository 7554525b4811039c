#pragma once

#include <string>
#include <string_view>

namespace support {

// Lower case for the ASCII letters A to Z only; every other byte (UTF-8 too)
// stays. Unlike std::tolower it ignores the process locale, which GTK sets
// from the environment: under a Turkish one "I" would not become "i".
char ascii_lower(char c);
std::string ascii_lower(std::string_view text);

// Equal when equal after ascii_lower.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

}  // namespace support
