/*
 * Filters what parse::number reads, so callers can compare and divide without meeting NaN or
 * infinity.
 */
#include "oauth/finite_number.hpp"

#include "parse/values.hpp"

#include <cmath>

namespace oauth {

std::optional<double> finite_number(const json::Value* value) {
    const std::optional<double> number = parse::number(value);
    if (!number || !std::isfinite(*number)) return std::nullopt;
    return number;
}

}  // namespace oauth
