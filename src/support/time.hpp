#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace support {

using Timestamp = std::chrono::sys_time<std::chrono::nanoseconds>;

enum class UtcSuffix { Offset, Z };  // "+00:00" or "Z"

// RFC 3339 in UTC; the fraction has 3, 6 or 9 digits as needed, none when zero.
std::string format_rfc3339(Timestamp time, UtcSuffix suffix = UtcSuffix::Offset);
// Whole seconds over the full calendar range (nanosecond time points end in 2262).
std::string format_rfc3339(std::chrono::sys_seconds time, UtcSuffix suffix = UtcSuffix::Offset);

// The current time as format_rfc3339 writes it, with "+00:00".
std::string rfc3339_now();

// The current time in UTC.
Timestamp now();

// later − earlier, saturated at the limits of a nanosecond count: two parsed
// times (1677 to 2262) can lie further apart than one holds.
std::chrono::nanoseconds saturating_difference(Timestamp later, Timestamp earlier);

// The time cut to its whole minute, written with "+00:00" and no fraction
// (2025-03-01T14:05:00+00:00).
std::string format_rfc3339_minute(Timestamp time);

// The UTC date alone: 2025-03-01.
std::string format_date(Timestamp time);

// Strict RFC 3339 date-time ("T", "t" or a space between date and time, any
// fraction, "Z" or a numeric offset), converted to UTC.
std::optional<Timestamp> parse_rfc3339(std::string_view text);

}  // namespace support
