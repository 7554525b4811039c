#pragma once

#include "support/result.hpp"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace json {

using Value = nlohmann::json;           // parsed input
using Ordered = nlohmann::ordered_json;  // written records keep their member order

// Rejects what the library's plain parser lets through: a member given twice in
// one object. Also rejects trailing text and invalid UTF-8 in strings.
Result<Value> parse_strict(std::string_view text);

// Compact form without white space; non-finite reals become null, non-ASCII
// text stays UTF-8, invalid UTF-8 is replaced rather than failing the write.
std::string write_compact(const Ordered& value);
std::string write_compact(const Value& value);

// Two-space indent, "key": value, no newline after the closing brace.
std::string write_pretty(const Ordered& value);

// "string", "map", "integer" ... as a failure message names a JSON type.
std::string describe_type(const Value& value);

}  // namespace json
