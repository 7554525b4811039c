#include "oauth/jwt_claims.hpp"

#include "oauth/answer_json.hpp"
#include "support/base64url.hpp"

namespace oauth {

std::optional<json::Value> decode_jwt_claims(std::string_view token) {
    const auto dot = token.find('.');
    if (dot == std::string_view::npos) return std::nullopt;
    std::string_view payload = token.substr(dot + 1);
    payload = payload.substr(0, payload.find('.'));
    // Some issuers pad the segment although the format forbids it.
    while (!payload.empty() && payload.back() == '=') payload.remove_suffix(1);
    const auto bytes = support::base64url_decode(payload);
    if (!bytes) return std::nullopt;
    // Any JSON value, read like a provider answer: a claim given twice keeps its last value.
    return parse_answer(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

}  // namespace oauth
