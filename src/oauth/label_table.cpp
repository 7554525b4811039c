/*
 * Looks a code up by lower-casing it and scanning the table in order, so a table entry written
 * with a capital could not match.
 */
#include "oauth/label_table.hpp"

#include "support/ascii_case.hpp"

namespace oauth {

std::optional<std::string> listed_label(LabelTable table, std::string_view code) {
    const std::string lowered = support::ascii_lower(code);
    for (const auto& [known, label] : table)
        if (known == lowered) return std::string(label);
    return std::nullopt;
}

}  // namespace oauth
