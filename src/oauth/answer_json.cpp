/*
 * Wraps the lenient JSON parser and drops its failure details.
 */
#include "oauth/answer_json.hpp"

namespace oauth {

std::optional<json::Value> parse_answer(std::string_view body) {
    auto value = json::parse_lenient(body);
    if (!value) return std::nullopt;
    return std::move(*value);
}

}  // namespace oauth
