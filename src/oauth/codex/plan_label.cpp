/*
 * Gives the display name of a ChatGPT plan code, from a table first and from the code's own words
 * if the table lacks it.
 */
#include "oauth/codex/plan_label.hpp"

#include "oauth/label_table.hpp"
#include "oauth/words.hpp"
#include "support/ascii_case.hpp"

#include <array>
#include <utility>

namespace oauth::codex {

namespace {

// Holds the codes whose name cannot be had by title-casing, such as "edu_plus" shown as "Edu",
// next to plain ones. The size must follow the number of entries, since a larger one would add
// empty pairs.
constexpr std::array<std::pair<std::string_view, std::string_view>, 16> known_plans{{
    {"go", "Go"},
    {"pro", "Pro"},
    {"edu", "Edu"},
    {"free", "Free"},
    {"plus", "Plus"},
    {"team", "Team"},
    {"ent26", "Enterprise"},
    {"prolite", "Pro Lite"},
    {"edu_pro", "Edu Pro"},
    {"business", "Business"},
    {"edu_plus", "Edu"},
    {"enterprise", "Enterprise"},
    {"enterprise_cbp_automation", "Enterprise"},
    {"enterprise_cbp_usage_based", "Enterprise"},
    {"self_serve_business_prolite", "Business Premium"},
    {"self_serve_business_usage_based", "Business"},
}};

}  // namespace

std::string plan_label(std::string_view code) {
    if (auto label = listed_label(known_plans, code)) return std::move(*label);
    // Lower-casing first makes "ENTERPRISE_TRIAL" come out the same as "enterprise_trial".
    return title_words(support::ascii_lower(code), "-_ ", false);
}

}  // namespace oauth::codex
