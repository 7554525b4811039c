#pragma once

#include "json/json.hpp"

#include <optional>
#include <string_view>

namespace oauth {

// A provider's answer body as JSON; none when it is not JSON (empty, cut
// short, trailing text, invalid UTF-8). Lenient where answers are: a member
// given twice keeps its last value. Never throws, and neither reading nor
// releasing the value recurses, so any depth is safe.
std::optional<json::Value> parse_answer(std::string_view body);

}  // namespace oauth
