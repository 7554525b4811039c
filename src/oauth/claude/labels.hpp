#pragma once

#include <string>
#include <string_view>

namespace oauth::claude {

// Split at "-", "_" and blanks, empty pieces dropped, each piece with its
// first character upper-cased, joined by single blanks: max_20x gives Max 20x.
std::string title_case(std::string_view text);

// "Fable" for that model name in any ASCII case, else "{model} (weekly)".
std::string weekly_model_label(std::string_view model);


}  // namespace oauth::claude
