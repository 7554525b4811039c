#pragma once

#include "json/json.hpp"

#include <optional>
#include <string>

// Lenient readers of single members of provider answers.
namespace parse {

// A time from a number of seconds (or milliseconds above 1e12) or a text; an
// RFC 3339 text or any other text is returned unchanged.
std::optional<std::string> reset_time(const json::Value* value);

// A JSON number, or a text that is entirely a decimal floating-point number.
std::optional<double> number(const json::Value* value);

// The whole text as a decimal floating-point number, no blanks allowed.
std::optional<double> decimal(std::string_view text);

// The member of an object, or null when the value is no object or lacks it.
const json::Value* member(const json::Value& object, std::string_view name);

// The member's text, when the member is a text.
std::optional<std::string> text_member(const json::Value& object, std::string_view name);

}  // namespace parse
