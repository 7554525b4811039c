#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace net {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Percent-encodes every byte except ASCII letters, digits and "-._~", with
// upper-case hex: the strictest form every server reads the same way.
std::string encode_component(std::string_view text);

// "k=v&k2=v2" with both sides encoded, in the order given; empty for no pairs.
std::string encode_pairs(const Pairs& pairs);

}  // namespace net
