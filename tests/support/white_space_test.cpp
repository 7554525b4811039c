/*
 * Checks that trimming removes Unicode white space, including multi-byte characters, from both
 * ends and nothing else.
 */
#include "support/white_space.hpp"

#include <gtest/gtest.h>

#include <vector>

TEST(WhiteSpace, TrimsUnicodeWhiteSpaceAtBothEnds) {
    struct Case { const char* name; std::string_view text; std::string_view want; };
    // Trimming has to work on whole characters. A lone A0 byte is not U+00A0, and E2 80 is only
    // the start of a space such as U+2009, so both stay, and so do the ordinary blanks they shield
    // from the ends.
    for (const auto& c : std::vector<Case>{
             {"nothing to trim", "a b", "a b"},
             {"ascii blanks and controls", " \t\n\v\f\rab\r\n ", "ab"},
             {"next line and no-break space", "\u0085\u00A0ab\u00A0", "ab"},
             {"ogham and typographic spaces", "\u1680\u2000\u2005\u200Aab\u2009", "ab"},
             {"separators and narrow spaces", "\u2028\u2029\u202Fab\u205F\u3000", "ab"},
             {"only white space", " \u3000\u00A0\t", ""},
             {"empty", "", ""},
             {"inner white space stays", "\u3000a\u3000b\u3000", "a\u3000b"},
             {"zero-width space is not white space", "\u200Bab\u200B", "\u200Bab\u200B"},
             {"information separators are not white space", "\x1f" "ab\x1c", "\x1f" "ab\x1c"},
             {"a non-ASCII letter next to a space", "\u00E9 ", "\u00E9"},
             {"broken UTF-8 stays", "\xA0 ab \xE2\x80", "\xA0 ab \xE2\x80"},
         }) {
        EXPECT_EQ(support::trim_white_space(c.text), c.want) << c.name;
    }
}
