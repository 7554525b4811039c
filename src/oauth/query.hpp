#pragma once

#include "net/percent_encoding.hpp"

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace oauth {

using QueryPair = std::pair<std::string_view, std::string_view>;

// "key=value" joined with "&" in order; values pass through encode_component,
// keys are plain ASCII words and are written unchanged.
std::string encode_query(std::span<const QueryPair> pairs);
std::string encode_query(std::initializer_list<QueryPair> pairs);

// Every byte but ASCII letters, digits and "-._~" becomes "%XX" in upper-case hex.
using net::encode_component;

}  // namespace oauth
