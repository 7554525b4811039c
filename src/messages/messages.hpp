#pragma once

#include "db/database.hpp"
#include "support/result.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The translation catalogs, one per language, built into the executable.
namespace messages {

inline constexpr std::string_view default_language = "en-US";

// The 15 codes in catalog order.
const std::vector<std::string_view>& languages();
bool is_supported(std::string_view code);

// The text at a dotted key ("Tray.Open") in that language, or none.
std::optional<std::string_view> lookup(std::string_view language, std::string_view key);

// The text in that language, else in en-US, else the key itself, with each
// "{{name}}" replaced by its value in the order the pairs are given.
std::string t(std::string_view language, std::string_view key,
              const std::vector<std::pair<std::string_view, std::string>>& params = {});

// The plural category ("one", "few", "many", "other", ...) that the language's
// cardinal rules give the count; "other" for a language without rules.
std::string plural_form(std::string_view language, std::int64_t count);

// A counted text: the key's form for the count ("Key_one", "Key_other") in that
// language, else its "_other" form, else the same in en-US, else the key itself;
// "{{count}}" is the count, then the pairs are replaced as by `t`.
std::string t_plural(std::string_view language, std::string_view key, std::int64_t count,
                     const std::vector<std::pair<std::string_view, std::string>>& params = {});

// The language to use at start: the stored one when supported, else the
// system's preferred locale matched against the catalogs, else en-US.
std::string current_language(const db::Database& database);

}  // namespace messages
