#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace oauth {

// Provider codes (written in lower case) and the labels shown for them.
using LabelTable = std::span<const std::pair<std::string_view, std::string_view>>;

// The label of `code`, matched without ASCII case; none when it is not listed.
std::optional<std::string> listed_label(LabelTable table, std::string_view code);

}  // namespace oauth
