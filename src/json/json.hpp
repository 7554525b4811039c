#pragma once

#include "support/result.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace json {

using Value = nlohmann::json;           // parsed input
using Ordered = nlohmann::ordered_json;  // written records keep their member order

// How deep a document may nest. Parsing and releasing a value never recurse,
// but copying, comparing and writing one recurse once per level, so input
// from outside whose form never nests deep (page calls, provider and token
// answers, feeds, the update manifest) is read `Shallow`: deeper text fails
// before anything that deep is built. Our own files are read at `Any` depth.
enum class Depth { Any, Shallow };
inline constexpr std::size_t shallow_levels = 256;  // far past any real form

// Rejects what the library's plain parser lets through: a member given twice in
// one object. Also rejects trailing text and invalid UTF-8 in strings.
Result<Value> parse_strict(std::string_view text, Depth depth);

// As `parse_strict` at `Shallow` depth, except that a member given twice keeps
// its last value, as providers' own parsers read their answers.
Result<Value> parse_lenient(std::string_view text);

// Compact form without white space; non-finite reals become null, non-ASCII
// text stays UTF-8, invalid UTF-8 is replaced rather than failing the write.
std::string write_compact(const Ordered& value);
std::string write_compact(const Value& value);

// Two-space indent, "key": value, no newline after the closing brace.
std::string write_pretty(const Ordered& value);

// "string", "map", "integer" ... as a failure message names a JSON type.
std::string describe_type(const Value& value);

}  // namespace json
