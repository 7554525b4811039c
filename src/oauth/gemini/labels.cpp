/*
 * Turns Code Assist tier ids and model ids into display text, by a fixed table where the tier is
 * listed and by capitalising the words otherwise.
 */
#include "oauth/gemini/labels.hpp"

#include "oauth/label_table.hpp"
#include "oauth/words.hpp"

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
    // The suffix goes before the lookup because the table lists bare names: "g1-pro-tier" is
    // looked up as "g1-pro" and gives "AI Pro", and an unlisted "team-tier" gives "Team".
    constexpr std::string_view suffix = "-tier";
    while (tier.ends_with(suffix)) tier.remove_suffix(suffix.size());
    if (auto label = listed_label(known_tiers, tier)) return std::move(*label);
    return title_words(tier);
}

std::string title_words(std::string_view text) { return oauth::title_words(text, "-_", false); }

}  // namespace oauth::gemini
