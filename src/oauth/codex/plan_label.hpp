#pragma once

#include <string>
#include <string_view>

namespace oauth::codex {

// The display name of a ChatGPT plan code ("plus" -> "Plus"); an unknown code
// is shown in title case ("enterprise_trial" -> "Enterprise Trial").
std::string plan_label(std::string_view code);

}  // namespace oauth::codex
