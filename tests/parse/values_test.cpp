/*
 * Checks how loosely typed JSON values become reset times and numbers. Each case is parsed from
 * JSON text and passed by pointer, and a null pointer must give nothing, just like a JSON null.
 */
#include "parse/values.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

json::Value parsed(const char* text) { return json::Value::parse(text); }

}  // namespace

TEST(ResetTime, ReadsNumbersAndTexts) {
    struct Case { const char* json; std::optional<std::string> want; };
    // Size decides the unit: 1700000000000 is taken as milliseconds, yet 1000000000000 still
    // counts as seconds and lands in the year 33658. Fractions of a second in a number are
    // dropped. Text made only of digits is converted, while other text, even digits after a space,
    // passes through unchanged.
    for (const auto& c : std::vector<Case>{
             {"1700000000", "2023-11-14T22:13:20+00:00"},
             {"1700000000000", "2023-11-14T22:13:20+00:00"},
             {"1700000000.9", "2023-11-14T22:13:20+00:00"},
             {"1000000000000", "+33658-09-27T01:46:40+00:00"},
             {"-1", "1969-12-31T23:59:59+00:00"},
             {"\"1700000000\"", "2023-11-14T22:13:20+00:00"},
             {"\"2025-01-01T00:00:00.5+02:00\"", "2025-01-01T00:00:00.5+02:00"},
             {"\"next week\"", "next week"},
             {"\" 1700000000\"", " 1700000000"},
             {"1e300", std::nullopt},
             {"true", std::nullopt},
             {"null", std::nullopt},
             {"[1]", std::nullopt},
         }) {
        const json::Value value = parsed(c.json);
        EXPECT_EQ(parse::reset_time(&value), c.want) << c.json;
    }
    EXPECT_EQ(parse::reset_time(nullptr), std::nullopt);
}

TEST(Number, ReadsNumbersAndWholeDecimalTexts) {
    struct Case { const char* json; std::optional<double> want; };
    // The whole text must be a decimal number: a sign, a bare leading point or an exponent is
    // fine, but spaces, hex or trailing letters give nothing.
    for (const auto& c : std::vector<Case>{
             {"12", 12.0},
             {"-3.5", -3.5},
             {"18446744073709551615", 18446744073709551615.0},
             {"\"1e3\"", 1000.0},
             {"\"+2.5\"", 2.5},
             {"\".5\"", 0.5},
             {"\" 12\"", std::nullopt},
             {"\"12 \"", std::nullopt},
             {"\"0x10\"", std::nullopt},
             {"\"12abc\"", std::nullopt},
             {"\"\"", std::nullopt},
             {"null", std::nullopt},
             {"true", std::nullopt},
             {"{}", std::nullopt},
         }) {
        const json::Value value = parsed(c.json);
        EXPECT_EQ(parse::number(&value), c.want) << c.json;
    }
    EXPECT_EQ(parse::number(nullptr), std::nullopt);
    // A number too large for a double becomes infinity rather than nothing, so callers of decimal
    // must expect it.
    EXPECT_TRUE(std::isinf(*parse::decimal("1e400")));
}
