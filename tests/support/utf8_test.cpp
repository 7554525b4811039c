/*
 * Checks UTF-8 validation, the replacement of broken input and cutting by characters. Validation
 * and replacement run over the same rows, and for valid text the replacement must return its input
 * unchanged.
 */
#include "support/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(Utf8, ValidatesAndReplacesEachMaximalIllFormedPart) {
    const std::string r = "\xEF\xBF\xBD";  // U+FFFD
    struct Case { std::string bytes; bool valid; std::string lossy; };
    // E2 82 begins a valid sequence, so it becomes one replacement. 80 can never follow E0, so E0
    // ends alone and each later byte is a part of its own, three in total. The literal "a\xFF" "b"
    // is split because b would otherwise be read as a hex digit of the escape.
    for (const auto& c : std::vector<Case>{
             {"plain", true, "plain"},
             {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
             {"a\xFF" "b", false, "a" + r + "b"},
             {"\xC0\xAF", false, r + r},                 // overlong lead bytes are never valid
             {"\xE0\x80\xAF", false, r + r + r},         // overlong three-byte form
             {"\xED\xA0\x80", false, r + r + r},         // a surrogate
             {"\xF4\x90\x80\x80", false, r + r + r + r}, // above U+10FFFF
             {"\xE2\x82", false, r},                     // cut short: one part
             {"\xE2\x82" "x", false, r + "x"},
             {"\xF0\x9F\x98", false, r},
             {"", true, ""},
         }) {
        EXPECT_EQ(support::is_valid_utf8(c.bytes), c.valid) << c.lossy;
        EXPECT_EQ(support::utf8_lossy(c.bytes), c.lossy);
    }
}

TEST(Utf8, FirstCharactersNeverSplitsACharacter) {
    struct Case { std::string text; std::size_t count; std::string want; };
    // The count is in code points, not bytes; one larger than the text returns the whole text.
    for (const auto& c : std::vector<Case>{
             {"abc", 2, "ab"},
             {"abc", 3, "abc"},
             {"abc", 9, "abc"},
             {"", 1, ""},
             {"\xC3\xA9t\xC3\xA9", 2, "\xC3\xA9t"},                  // "été": é is two bytes
             {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 1, "\xF0\x9F\x98\x80"},  // one emoji of four bytes
             {"abc", 0, ""},
         }) {
        EXPECT_EQ(support::first_characters(c.text, c.count), c.want) << c.text << " " << c.count;
    }
}
