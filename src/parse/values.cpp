/*
 * Reads loosely typed JSON values, giving nothing where a value is missing or has the wrong type.
 * member accepts a non-object and number accepts null, so lookups chain without checks between
 * them.
 */
#include "parse/values.hpp"

#include "support/time.hpp"

#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace parse {

namespace {

std::optional<std::string> time_from_count(double value) {
    // Counts above 1e12 are taken as milliseconds: 1700000000000 becomes 1700000000 seconds.
    // Smaller and negative counts are taken as seconds.
    const double seconds = value > 1e12 ? value / 1000.0 : value;
    // The calendar range of the times written elsewhere: about ±262,000 years.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 8.2e12) return std::nullopt;
    const auto whole = static_cast<long long>(std::trunc(seconds));
    return support::format_rfc3339(std::chrono::sys_seconds{std::chrono::seconds{whole}});
}

}  // namespace

std::optional<double> decimal(std::string_view text) {
    // Without this, strtod would consume nothing, the end check would hold and empty text would
    // read as 0.
    if (text.empty()) return std::nullopt;
    // strtod alone would skip leading blanks (the C locale's six) and take
    // hexadecimal and nan(...) forms; none of those is a decimal number.
    if (text.find_first_of(" \t\n\v\f\rxX(") != std::string_view::npos) return std::nullopt;
    // Created once and kept, so the decimal point stays a dot whatever the process locale is.
    static const locale_t c_numeric = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
    const std::string copy(text);
    char* end = nullptr;
    const double value = strtod_l(copy.c_str(), &end, c_numeric);
    // The whole text must be consumed, which refuses "12abc".
    if (end != copy.c_str() + copy.size()) return std::nullopt;
    return value;
}

std::optional<double> number(const json::Value* value) {
    if (!value) return std::nullopt;
    if (value->is_number()) return value->get<double>();
    if (value->is_string()) return decimal(value->get_ref<const std::string&>());
    return std::nullopt;
}

// Tries the timestamp form first and returns such text unchanged, then a decimal count; other text
// is passed on as it stands.
std::optional<std::string> reset_time(const json::Value* value) {
    if (!value) return std::nullopt;
    if (value->is_number()) return time_from_count(value->get<double>());
    if (!value->is_string()) return std::nullopt;
    const auto& text = value->get_ref<const std::string&>();
    if (support::parse_rfc3339(text)) return text;
    if (auto count = decimal(text)) return time_from_count(*count);
    return text;
}

// The pointer refers into the object and is valid only while that object lives unchanged.
const json::Value* member(const json::Value& object, std::string_view name) {
    if (!object.is_object()) return nullptr;
    auto found = object.find(name);
    return found == object.end() ? nullptr : &*found;
}

std::optional<std::string> text_member(const json::Value& object, std::string_view name) {
    const json::Value* value = member(object, name);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

}  // namespace parse
