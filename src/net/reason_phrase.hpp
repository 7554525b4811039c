#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace net {

// The standard reason phrase of an HTTP status ("Not Found" for 404); empty
// for a code without one.
std::string_view reason_phrase(std::uint16_t status);

// "404 Not Found", or only the code when it has no standard phrase.
std::string status_text(std::uint16_t status);

}  // namespace net
