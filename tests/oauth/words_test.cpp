/*
 * Checks how words are capitalised for display. title_words splits a text at any of the given
 * separators, raises the first character of each piece and joins the pieces with spaces;
 * upper_first raises a single word. The table for upper_first sits in a shared function, so the
 * same expectations run under the usual locale and under a Turkish one.
 */
#include "oauth/words.hpp"

#include "common/process_locale.hpp"

#include <gtest/gtest.h>

using testing_support::ScopedProcessLocale;

TEST(Words, TitleCaseSplitsJoinsAndMapsUnicode) {
    struct Case { const char* text; const char* separators; bool keep_empty; const char* want; };
    // Without keep_empty the empty pieces vanish, so --a__b- gives A B. With it, a__b is a, an
    // empty piece and b, and joining them leaves two spaces.
    for (const auto& c : std::vector<Case>{
             {"gemini-2.5-pro", "-_", false, "Gemini 2.5 Pro"},
             {"gemini-2.0-flash_001", "-_", false, "Gemini 2.0 Flash 001"},
             {"--a__b-", "-_", false, "A B"},
             {"copilot_team", "-_", true, "Copilot Team"},
             {"a__b", "-_", true, "A  B"},
             {"max 5x", "-_ ", false, "Max 5x"},
             {"énorme_ærø", "-_", false, "Énorme Ærø"},
             {"ßpro_plan", "-_", false, "SSpro Plan"},
             {"", "-_", false, ""},
             {"", "-_", true, ""},
         }) {
        EXPECT_EQ(oauth::title_words(c.text, c.separators, c.keep_empty), c.want) << c.text;
    }
    // The literal is split because a, b and c are hex digits and would be read as part of the
    // escape.
    EXPECT_EQ(oauth::upper_first("\xff" "abc"), "\xff" "abc");  // invalid lead byte stays
}

namespace {

void expect_full_upper_case_of_the_first_character() {
    struct Case { const char* name; std::string word; std::string want; };
    // Upper-casing may lengthen a word, so a one-for-one character mapping is not enough.
    // Malformed UTF-8 must come back byte for byte.
    for (const auto& c : std::vector<Case>{
             {"empty", "", ""},
             {"plain ASCII", "pro", "Pro"},
             {"already upper case", "Pro", "Pro"},
             {"a digit has no case", "20x", "20x"},
             {"i is I, not a dotted capital", "istanbul", "Istanbul"},
             {"sharp s becomes two letters", "\u00dfpro", "SSpro"},
             {"e with acute accent", "\u00e9clair", "\u00c9clair"},
             {"ae ligature", "\u00e6r\u00f8", "\u00c6r\u00f8"},
             {"dz digraph: upper case, not title case", "\u01c6emal", "\u01c4emal"},
             {"n preceded by apostrophe becomes two", "\u0149", "\u02bcN"},
             {"fi ligature becomes two letters", "\ufb01x", "FIx"},
             {"iota with two accents becomes three", "\u0390", "\u0399\u0308\u0301"},
             {"omega", "\u03c9mega", "\u03a9mega"},
             {"four-byte letter (Deseret)", "\U00010428x", "\U00010400x"},
             {"only the first character", "\u00df\u00df", "SS\u00df"},
             {"cut-off sequence stays", "\xc3", "\xc3"},
             {"overlong form stays", "\xc0\xafx", "\xc0\xafx"},
             {"stray continuation byte stays", "\x80" "a", "\x80" "a"},
         }) {
        EXPECT_EQ(oauth::upper_first(c.word), c.want) << c.name;
    }
}

}  // namespace

TEST(Words, UpperFirstUsesTheFullUnicodeMapping) { expect_full_upper_case_of_the_first_character(); }

TEST(Words, UpperFirstIsTheSameUnderATurkishLocale) {
    // Must be in force before the table runs: Turkish rules turn i into a dotted capital, so a
    // mapping that follows the locale would fail on istanbul.
    ScopedProcessLocale turkish(testing_support::turkish_locale);
    if (!turkish.active()) GTEST_SKIP() << testing_support::turkish_locale_missing;
    expect_full_upper_case_of_the_first_character();
}
