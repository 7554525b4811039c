/*
 * Writes UTC times as RFC 3339 text and reads such text back. Formatting splits a time into a day
 * count and the time within that day, turns the count into a calendar date by integer arithmetic
 * and joins the parts in one shared function. The shorter formats round down first and then reuse
 * the whole-second overload. Parsing checks the shape before it converts digits, then checks the
 * ranges, and subtracts the offset to reach UTC.
 */
#include "support/time.hpp"

#include <date/date.h>
#include <fmt/format.h>

#include <cctype>

namespace support {

namespace {

// Takes 0 to 999,999,999 and picks the shortest group of three that loses nothing: 120,000,000
// gives ".120", 1,234,000 gives ".001234" and 1,500 gives ".000001500".
std::string fraction_digits(long long nanos) {
    if (nanos == 0) return {};
    if (nanos % 1'000'000 == 0) return fmt::format(".{:03}", nanos / 1'000'000);
    if (nanos % 1'000 == 0) return fmt::format(".{:06}", nanos / 1'000);
    return fmt::format(".{:09}", nanos);
}

// The length test comes first, so the parser may ask about positions past the end and simply gets
// false.
bool digits(std::string_view text, std::size_t from, std::size_t count) {
    if (from + count > text.size()) return false;
    for (std::size_t i = from; i < from + count; ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

// Expects a range that digits() has accepted. The parser passes at most four digits, so the int
// cannot overflow.
int number(std::string_view text, std::size_t from, std::size_t count) {
    int value = 0;
    for (std::size_t i = from; i < from + count; ++i) value = value * 10 + (text[i] - '0');
    return value;
}

}  // namespace

// Days since 1970-01-01 to a proleptic Gregorian date, for any 64-bit count
// (the date library's year type stops at 32767).
namespace {

struct CivilDate {
    long long year;
    unsigned month, day;
};

CivilDate civil_from_days(long long z) {
    // Counts from 0000-03-01 instead. With years starting in March, the leap day falls at the end
    // of a year and does not shift the months before it.
    z += 719468;
    // 146097 days make a 400-year cycle. Division truncates toward zero, so negative counts are
    // lowered first to get the floor: -1 belongs to era -1, which keeps `doe` within 0 to 146096.
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned long long>(z - era * 146097);
    // Takes out the leap days so that dividing by 365 gives the year of the era. For 1970-01-01,
    // doe is 135080 and (135080 - 92 + 3 - 0) / 365 = 369.
    const unsigned long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months from March on follow a pattern of 153 days per five months. Day 306 gives mp = 1532 /
    // 153 = 10, and the next lines turn that into day 1 of month 1.
    const unsigned long long mp = (5 * doy + 2) / 153;
    const auto day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
    const auto month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the March-based year before, hence the added 1: 369 + 4 * 400
    // + 1 = 1970.
    const long long year = static_cast<long long>(yoe) + era * 400 + (month <= 2 ? 1 : 0);
    return {year, month, day};
}


std::string format_parts(long long day_count, long long seconds, long long nanos, UtcSuffix suffix) {
    const CivilDate date = civil_from_days(day_count);
    // Years outside 0000-9999 carry a sign, as extended ISO 8601 writes them.
    const std::string year = date.year >= 0 && date.year <= 9999 ? fmt::format("{:04}", date.year)
                                                                  : fmt::format("{:+05}", date.year);
    return fmt::format("{}-{:02}-{:02}T{:02}:{:02}:{:02}{}{}", year, date.month, date.day, seconds / 3600,
                       seconds / 60 % 60, seconds % 60, fraction_digits(nanos),
                       suffix == UtcSuffix::Z ? "Z" : "+00:00");
}

}  // namespace

std::string format_rfc3339(Timestamp time, UtcSuffix suffix) {
    using namespace std::chrono;
    // floor, unlike a cast, rounds down before 1970 as well, so `of_day` is never negative: one
    // nanosecond before the epoch becomes day -1 at 23:59:59.999999999.
    const auto day = floor<days>(time);
    const long long of_day = (time - day).count();
    return format_parts(day.time_since_epoch().count(), of_day / 1'000'000'000, of_day % 1'000'000'000, suffix);
}

std::string format_rfc3339(std::chrono::sys_seconds time, UtcSuffix suffix) {
    using namespace std::chrono;
    const auto day = floor<days>(time);
    return format_parts(day.time_since_epoch().count(), (time - day).count(), 0, suffix);
}

std::string rfc3339_now() { return format_rfc3339(now()); }

// The system clock's own tick may be coarser than a nanosecond, so the cast fixes the type.
Timestamp now() { return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now()); }

std::chrono::nanoseconds saturating_difference(Timestamp later, Timestamp earlier) {
    using std::chrono::nanoseconds;
    nanoseconds::rep difference = 0;
    if (!__builtin_sub_overflow(later.time_since_epoch().count(), earlier.time_since_epoch().count(), &difference))
        return nanoseconds{difference};
    // Reached only on overflow, where the order of the two times tells which limit was passed.
    return later > earlier ? nanoseconds::max() : nanoseconds::min();
}

std::string format_rfc3339_minute(Timestamp time) {
    using namespace std::chrono;
    return format_rfc3339(sys_seconds{floor<minutes>(time)});
}

std::string format_date(Timestamp time) {
    using namespace std::chrono;
    // Whole days in sys_seconds select the overload without a fraction; the first "T" ends the
    // date.
    const std::string text = format_rfc3339(sys_seconds{floor<days>(time)});
    return text.substr(0, text.find('T'));
}

std::optional<Timestamp> parse_rfc3339(std::string_view text) {
    using namespace std::chrono;
    // Shape first: YYYY-MM-DDTHH:MM:SS[.f+](Z|±HH:MM)
    if (!digits(text, 0, 4) || text.size() < 20 || text[4] != '-' || !digits(text, 5, 2) ||
        text[7] != '-' || !digits(text, 8, 2) ||
        (text[10] != 'T' && text[10] != 't' && text[10] != ' ') || !digits(text, 11, 2) ||
        text[13] != ':' || !digits(text, 14, 2) || text[16] != ':' || !digits(text, 17, 2))
        return std::nullopt;
    // At least 20 characters are present here, so reading index 19 is within bounds.
    std::size_t at = 19;
    long long nanos = 0;
    if (text[at] == '.') {
        const std::size_t start = ++at;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
            // Digits after the ninth are read but dropped, so the fraction is cut, not rounded.
            if (at - start < 9) nanos = nanos * 10 + (text[at] - '0');
            ++at;
        }
        if (at == start) return std::nullopt;
        // Scales a short fraction to nanoseconds: ".5" gives 5, then eight zeros make it
        // 500,000,000.
        for (std::size_t n = at - start; n < 9; ++n) nanos *= 10;
    }
    minutes offset{0};
    if (at < text.size() && (text[at] == 'Z' || text[at] == 'z')) {
        ++at;
    } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        if (!digits(text, at + 1, 2) || at + 3 >= text.size() || text[at + 3] != ':' ||
            !digits(text, at + 4, 2))
            return std::nullopt;
        const int hours = number(text, at + 1, 2), mins = number(text, at + 4, 2);
        if (hours > 23 || mins > 59) return std::nullopt;
        offset = std::chrono::hours{hours} + minutes{mins};
        if (text[at] == '-') offset = -offset;
        at += 6;
    } else {
        return std::nullopt;
    }
    // Anything left after the offset makes the whole text invalid.
    if (at != text.size()) return std::nullopt;

    const date::year_month_day ymd{date::year{number(text, 0, 4)},
                                   date::month{static_cast<unsigned>(number(text, 5, 2))},
                                   date::day{static_cast<unsigned>(number(text, 8, 2))}};
    const int hour = number(text, 11, 2), minute = number(text, 14, 2), second = number(text, 17, 2);
    // ok() refuses dates such as February 30. Second 60 is let through for leap seconds and counts
    // as the first second of the next minute.
    if (!ymd.ok() || hour > 23 || minute > 59 || second > 60) return std::nullopt;
    // Nanosecond time points span the years 1677 to 2262; refuse what falls outside.
    const long long total = date::sys_days{ymd}.time_since_epoch().count() * 86400LL + hour * 3600LL +
                            minute * 60LL + second - offset.count() * 60LL;
    // The limits stay inside the 64-bit nanosecond range with room for the fraction added below,
    // so neither the conversion nor the addition overflows.
    if (total <= -9'223'372'036LL || total >= 9'223'372'035LL) return std::nullopt;
    return Timestamp{seconds{total}} + nanoseconds{nanos};
}

}  // namespace support
