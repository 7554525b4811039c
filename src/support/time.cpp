#include "support/time.hpp"

#include <date/date.h>
#include <fmt/format.h>

#include <cctype>

namespace support {

namespace {

std::string fraction_digits(long long nanos) {
    if (nanos == 0) return {};
    if (nanos % 1'000'000 == 0) return fmt::format(".{:03}", nanos / 1'000'000);
    if (nanos % 1'000 == 0) return fmt::format(".{:06}", nanos / 1'000);
    return fmt::format(".{:09}", nanos);
}

bool digits(std::string_view text, std::size_t from, std::size_t count) {
    if (from + count > text.size()) return false;
    for (std::size_t i = from; i < from + count; ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

int number(std::string_view text, std::size_t from, std::size_t count) {
    int value = 0;
    for (std::size_t i = from; i < from + count; ++i) value = value * 10 + (text[i] - '0');
    return value;
}

}  // namespace

std::string format_rfc3339(Timestamp time, UtcSuffix suffix) {
    using namespace std::chrono;
    const auto day = floor<days>(time);
    const date::year_month_day ymd{day};
    const date::hh_mm_ss<nanoseconds> clock{time - day};
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}{}", static_cast<int>(ymd.year()),
                       static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                       clock.hours().count(), clock.minutes().count(), clock.seconds().count(),
                       fraction_digits(clock.subseconds().count()),
                       suffix == UtcSuffix::Z ? "Z" : "+00:00");
}

std::string rfc3339_now() {
    return format_rfc3339(std::chrono::time_point_cast<std::chrono::nanoseconds>(
        std::chrono::system_clock::now()));
}

std::optional<Timestamp> parse_rfc3339(std::string_view text) {
    using namespace std::chrono;
    // Shape first: YYYY-MM-DDTHH:MM:SS[.f+](Z|±HH:MM)
    if (!digits(text, 0, 4) || text.size() < 20 || text[4] != '-' || !digits(text, 5, 2) ||
        text[7] != '-' || !digits(text, 8, 2) ||
        (text[10] != 'T' && text[10] != 't' && text[10] != ' ') || !digits(text, 11, 2) ||
        text[13] != ':' || !digits(text, 14, 2) || text[16] != ':' || !digits(text, 17, 2))
        return std::nullopt;
    std::size_t at = 19;
    long long nanos = 0;
    if (text[at] == '.') {
        const std::size_t start = ++at;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
            if (at - start < 9) nanos = nanos * 10 + (text[at] - '0');
            ++at;
        }
        if (at == start) return std::nullopt;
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
    if (at != text.size()) return std::nullopt;

    const date::year_month_day ymd{date::year{number(text, 0, 4)},
                                   date::month{static_cast<unsigned>(number(text, 5, 2))},
                                   date::day{static_cast<unsigned>(number(text, 8, 2))}};
    const int hour = number(text, 11, 2), minute = number(text, 14, 2), second = number(text, 17, 2);
    if (!ymd.ok() || hour > 23 || minute > 59 || second > 60) return std::nullopt;
    const Timestamp midnight = date::sys_days{ymd};
    return midnight + hours{hour} + minutes{minute} + seconds{second} +
           nanoseconds{nanos} - offset;
}

}  // namespace support
