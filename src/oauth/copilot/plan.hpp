#pragma once

#include <string>
#include <string_view>

namespace oauth::copilot {

// Display label of a "copilot_plan" code, matched without case ("Copilot_Pro"
// gives "Pro"); an unknown code gives the title case of its lower-cased text.
std::string plan_label(std::string_view code);

// Splits at "-" and "_" keeping empty pieces, upper-cases each first
// character and joins with blanks: "a__b" gives "A  B".
std::string title_case(std::string_view text);

}  // namespace oauth::copilot
