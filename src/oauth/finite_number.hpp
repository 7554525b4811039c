#pragma once

#include "json/json.hpp"

#include <optional>

namespace oauth {

// A quota member as `parse::number` reads it, but only when finite: the texts
// "nan" and "inf" are no amount or share a window can carry.
std::optional<double> finite_number(const json::Value* value);

}  // namespace oauth
