#pragma once

#include "json/json.hpp"

#include <optional>
#include <string_view>

namespace oauth {

// The payload of a JSON Web Token as JSON. Nothing is verified: the claims
// only name accounts and plans. Any fault gives none.
std::optional<json::Value> decode_jwt_claims(std::string_view token);

}  // namespace oauth
