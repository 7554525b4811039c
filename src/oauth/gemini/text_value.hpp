#pragma once

#include "json/json.hpp"

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace oauth::gemini {

// The first of the named members that holds a text; an empty one gives none
// without trying later names. None when no listed member is a text.
std::optional<std::string> text_value(const json::Value& object, std::initializer_list<std::string_view> names);

}  // namespace oauth::gemini
