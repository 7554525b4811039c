/*
 * Turns Copilot plan codes into display labels, first by table and then by rewriting the code
 * itself.
 */
#include "oauth/copilot/plan.hpp"

#include "oauth/label_table.hpp"
#include "oauth/words.hpp"
#include "support/ascii_case.hpp"

#include <array>
#include <utility>

namespace oauth::copilot {

namespace {

// Several codes share one label. The size must match the rows: a larger one would add empty pairs,
// a smaller one does not compile.
constexpr std::array<std::pair<std::string_view, std::string_view>, 18> known_plans{{
    {"free", "Free"},
    {"free_limited", "Free"},
    {"free_limited_copilot", "Free"},
    {"pro", "Pro"},
    {"individual", "Pro"},
    {"copilot_pro", "Pro"},
    {"pro_plus", "Pro+"},
    {"individual_pro", "Pro+"},
    {"copilot_pro_plus", "Pro+"},
    {"max", "Max"},
    {"individual_max", "Max"},
    {"copilot_max", "Max"},
    {"student", "Student"},
    {"education", "Student"},
    {"business", "Business"},
    {"copilot_business", "Business"},
    {"enterprise", "Enterprise"},
    {"copilot_enterprise", "Enterprise"},
}};

}  // namespace

std::string plan_label(std::string_view code) {
    if (auto label = listed_label(known_plans, code)) return std::move(*label);
    // Lower-casing first evens out the spelling, so an unlisted "TEAM_PLAN" becomes "Team Plan".
    return title_case(support::ascii_lower(code));
}

std::string title_case(std::string_view text) { return oauth::title_words(text, "-_", true); }

}  // namespace oauth::copilot
