#pragma once

#include "json/json.hpp"

#include <optional>
#include <string_view>

namespace oauth {

// A provider's answer body as JSON; none when it is not JSON (empty, cut
// short, trailing text, invalid UTF-8) or nests deeper than any answer's form
// does. Lenient where answers are: a member given twice keeps its last value.
std::optional<json::Value> parse_answer(std::string_view body);

}  // namespace oauth
