#pragma once

#include "json/json.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace oauth::cursor {

// The Cursor user id in a token's claims: the "sub" text after its last "|",
// trimmed, when it is non-empty and only ASCII letters, digits, "-", "." and
// "_" ("auth0|user_01ABC" gives "user_01ABC").
std::optional<std::string> user_id_from_claims(const json::Value& claims);

// Whether a text may serve as a Cursor user id: non-empty, only those
// characters (the id goes into a cookie).
bool is_user_id(std::string_view text);

}  // namespace oauth::cursor
