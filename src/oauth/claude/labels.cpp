/*
 * Makes display labels from identifiers; other model names keep their spelling, so "opus" becomes
 * "opus (weekly)".
 */
#include "oauth/claude/labels.hpp"

#include "oauth/words.hpp"
#include "support/ascii_case.hpp"

namespace oauth::claude {

std::string title_case(std::string_view text) { return title_words(text, "-_ ", false); }

std::string weekly_model_label(std::string_view model) {
    if (support::equal_ignoring_ascii_case(model, "fable")) return "Fable";
    return std::string(model) + " (weekly)";
}

}  // namespace oauth::claude
