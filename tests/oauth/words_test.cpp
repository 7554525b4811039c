#include "oauth/words.hpp"

#include <gtest/gtest.h>

TEST(Words, TitleCaseSplitsJoinsAndMapsUnicode) {
    struct Case { const char* text; const char* separators; bool keep_empty; const char* want; };
    for (const auto& c : std::vector<Case>{
             {"gemini-2.5-pro", "-_", false, "Gemini 2.5 Pro"},
             {"gemini-2.0-flash_001", "-_", false, "Gemini 2.0 Flash 001"},
             {"--a__b-", "-_", false, "A B"},
             {"copilot_team", "-_", true, "Copilot Team"},
             {"a__b", "-_", true, "A  B"},
             {"max 5x", "-_ ", false, "Max 5x"},
             {"énorme_ærø", "-_", false, "Énorme Ærø"},
             {"", "-_", false, ""},
             {"", "-_", true, ""},
         }) {
        EXPECT_EQ(oauth::title_words(c.text, c.separators, c.keep_empty), c.want) << c.text;
    }
    EXPECT_EQ(oauth::upper_first("\xff" "abc"), "\xff" "abc");  // invalid lead byte stays
}
