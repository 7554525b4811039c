#pragma once

#include <string>
#include <string_view>

namespace oauth::gemini {

// Display label of a Code Assist tier id or name ("standard-tier" gives "Code
// Assist Standard"); an unknown tier gives its title words.
std::string plan_label(std::string_view tier);

// Splits at "-" and "_", drops empty pieces, upper-cases each first character
// and joins with blanks: "gemini-2.5-pro" gives "Gemini 2.5 Pro".
std::string title_words(std::string_view text);

}  // namespace oauth::gemini
