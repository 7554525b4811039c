#include "oauth/gemini/labels.hpp"

#include "oauth/words.hpp"
#include "support/ascii_case.hpp"

#include <array>
#include <utility>

namespace oauth::gemini {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 7> known_tiers{{
    {"free", "Free"},
    {"legacy", "Free"},
    {"g1-free", "Free"},
    {"g1-pro", "AI Pro"},
    {"standard", "Code Assist Standard"},
    {"g1-ultra", "AI Ultra"},
    {"enterprise", "Code Assist Enterprise"},
}};

}  // namespace

std::string plan_label(std::string_view tier) {
    constexpr std::string_view suffix = "-tier";
    while (tier.ends_with(suffix)) tier.remove_suffix(suffix.size());
    const std::string lowered = support::ascii_lower(tier);
    for (const auto& [id, label] : known_tiers)
        if (lowered == id) return std::string(label);
    return title_words(tier);
}

std::string title_words(std::string_view text) { return oauth::title_words(text, "-_", false); }

}  // namespace oauth::gemini
