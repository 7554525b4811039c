/*
 * Checks how timestamps are written, cut to minutes and dates, parsed and subtracted. Most rows
 * are built around 1700000000 seconds, 2023-11-14T22:13:20 UTC, so that a wrong field is easy to
 * spot. Other rows sit before 1970, where rounding towards zero would show, and near the ends of
 * what a 64-bit nanosecond count can hold, about 1677 to 2262.
 */
#include "support/time.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace std::chrono;
using support::Timestamp;

namespace {

// Builds a timestamp from whole seconds since 1970 plus nanoseconds. The product must fit 64 bits,
// so seconds may reach about 9.2 billion either way.
Timestamp at(long long seconds, long long nanos = 0) {
    return Timestamp{nanoseconds{seconds * 1'000'000'000LL + nanos}};
}

}  // namespace

TEST(Rfc3339, WritesTheShortestFractionOfThreeSixOrNineDigits) {
    struct Case { Timestamp time; support::UtcSuffix suffix; const char* want; };
    // The fraction grows in groups of three digits: half a second gives .500, 123456000 ns gives
    // .123456, and a single nanosecond needs all nine. Whole seconds have no fraction at all.
    for (const auto& c : std::vector<Case>{
             {at(1700000000), support::UtcSuffix::Offset, "2023-11-14T22:13:20+00:00"},
             {at(1700000000, 500'000'000), support::UtcSuffix::Offset, "2023-11-14T22:13:20.500+00:00"},
             {at(1700000000, 123'456'000), support::UtcSuffix::Offset, "2023-11-14T22:13:20.123456+00:00"},
             {at(1700000000, 1), support::UtcSuffix::Offset, "2023-11-14T22:13:20.000000001+00:00"},
             {at(0), support::UtcSuffix::Z, "1970-01-01T00:00:00Z"},
             {at(-1), support::UtcSuffix::Z, "1969-12-31T23:59:59Z"},
             {at(951782400), support::UtcSuffix::Z, "2000-02-29T00:00:00Z"},
         }) {
        EXPECT_EQ(support::format_rfc3339(c.time, c.suffix), c.want);
    }
}

TEST(Rfc3339, WholeSecondsCoverTheFullCalendar) {
    struct Case { long long seconds; const char* want; };
    // These times lie far outside the nanosecond range and are therefore passed as sys_seconds.
    // Years past 9999 carry a plus sign, and the second before year 0000 belongs to year -0001.
    for (const auto& c : std::vector<Case>{
             {-62167219200, "0000-01-01T00:00:00+00:00"},
             {-62167219201, "-0001-12-31T23:59:59+00:00"},
             {253402300800, "+10000-01-01T00:00:00+00:00"},
             {1000000000000, "+33658-09-27T01:46:40+00:00"},
         }) {
        EXPECT_EQ(support::format_rfc3339(sys_seconds{seconds{c.seconds}}), c.want) << c.seconds;
    }
}

TEST(Rfc3339, NowIsUtcWithNumericOffsetAndReadsBack) {
    const std::string now = support::rfc3339_now();
    EXPECT_TRUE(now.ends_with("+00:00")) << now;
    const auto parsed = support::parse_rfc3339(now);
    ASSERT_TRUE(parsed) << now;
    // The text comes back unchanged only if parsing keeps every digit of the fraction that was
    // written.
    EXPECT_EQ(support::format_rfc3339(*parsed), now);
}

TEST(Rfc3339, MinuteAndDateCutTowardsThePast) {
    struct Case { Timestamp time; const char* minute; const char* date; };
    // One second before 1970 must give 23:59 of the previous day; cutting towards zero would give
    // 1970-01-01T00:00. The last row is 6399 seconds after 22:13:20, which is 23:59:59 and still
    // the same date.
    for (const auto& c : std::vector<Case>{
             {at(1700000000, 999'999'999), "2023-11-14T22:13:00+00:00", "2023-11-14"},
             {at(1699999980), "2023-11-14T22:13:00+00:00", "2023-11-14"},
             {at(-1), "1969-12-31T23:59:00+00:00", "1969-12-31"},
             {at(1700006399), "2023-11-14T23:59:00+00:00", "2023-11-14"},
         }) {
        EXPECT_EQ(support::format_rfc3339_minute(c.time), c.minute);
        EXPECT_EQ(support::format_date(c.time), c.date);
    }
}

TEST(Rfc3339, ParsesOffsetsToUtcAndRejectsOtherShapes) {
    struct Case { const char* text; std::optional<Timestamp> want; };
    // An offset is subtracted to reach UTC: 00:13:20+02:00 on the 15th is 22:13:20 on the 14th,
    // and 21:43:20-00:30 is the same instant. Digits after the ninth are dropped. The years 2300
    // and 1600 are well-formed but do not fit the nanosecond count, so they give no value instead
    // of a wrapped one.
    for (const auto& c : std::vector<Case>{
             {"2023-11-14T22:13:20Z", at(1700000000)},
             {"2023-11-14t22:13:20z", at(1700000000)},
             {"2023-11-14 22:13:20+00:00", at(1700000000)},
             {"2023-11-15T00:13:20+02:00", at(1700000000)},
             {"2023-11-14T21:43:20-00:30", at(1700000000)},
             {"2023-11-14T22:13:20.5Z", at(1700000000, 500'000'000)},
             {"2023-11-14T22:13:20.1234567891Z", at(1700000000, 123'456'789)},
             {"2023-11-14T22:13:20", std::nullopt},
             {"2023-11-14T22:13:20.Z", std::nullopt},
             {"2023-11-14", std::nullopt},
             {"2023-02-30T00:00:00Z", std::nullopt},
             {"2023-11-14T24:00:00Z", std::nullopt},
             {"2023-11-14T22:13:20+0200", std::nullopt},
             {"2023-11-14T22:13:20Z ", std::nullopt},
             {"2300-01-01T00:00:00Z", std::nullopt},
             {"1600-01-01T00:00:00Z", std::nullopt},
             {"next week", std::nullopt},
             {"", std::nullopt},
         }) {
        EXPECT_EQ(support::parse_rfc3339(c.text), c.want) << c.text;
    }
}

TEST(TimeDifference, SaturatesWhereTheNanosecondCountWouldOverflow) {
    // Both times lie a second or two inside the representable range. They parse, yet their
    // distance is about twice what a signed 64-bit count can hold.
    const auto earliest = *support::parse_rfc3339("1677-09-21T00:12:45Z");
    const auto latest = *support::parse_rfc3339("2262-04-11T23:47:14.999999999Z");
    struct Case { const char* name; Timestamp later, earlier; nanoseconds want; };
    // The result clamps to the limit on the side of its sign. The last row shows that an operand
    // at the limit does not clamp by itself: the difference there is exactly 1 ns.
    for (const auto& c : std::vector<Case>{
             {"an hour", at(3600), at(0), hours(1)},
             {"backwards", at(0), at(1, 5), -nanoseconds(1'000'000'005)},
             {"the last parsed time less the first", latest, earliest, nanoseconds::max()},
             {"the first parsed time less the last", earliest, latest, nanoseconds::min()},
             {"the whole range", Timestamp::max(), Timestamp::min(), nanoseconds::max()},
             {"one step from the end", Timestamp::max(), Timestamp::max() - nanoseconds(1), nanoseconds(1)},
         }) {
        EXPECT_EQ(support::saturating_difference(c.later, c.earlier), c.want) << c.name;
    }
}
