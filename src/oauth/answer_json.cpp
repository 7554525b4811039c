#include "oauth/answer_json.hpp"

namespace oauth {

std::optional<json::Value> parse_answer(std::string_view body) {
    // The non-throwing form: a parse failure gives a discarded value.
    json::Value value = json::Value::parse(body, nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

}  // namespace oauth
