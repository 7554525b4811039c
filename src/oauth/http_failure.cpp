#include "oauth/http_failure.hpp"

#include "oauth/answer_json.hpp"
#include "support/utf8.hpp"
#include "support/white_space.hpp"

#include <fmt/format.h>

#include <optional>

namespace oauth {

namespace {

constexpr std::size_t detail_characters = 120;

std::optional<std::string> text_or_message(const json::Value& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_object()) {
        const auto message = value.find("message");
        if (message != value.end() && message->is_string()) return message->get<std::string>();
    }
    return std::nullopt;
}

std::optional<std::string> detail_member(std::string_view body) {
    // Read as any provider answer: a member given twice keeps its last value.
    const auto parsed = parse_answer(body);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    for (const char* name : {"error_description", "message", "error"}) {
        const auto member = parsed->find(name);
        if (member == parsed->end()) continue;
        // An empty text still ends the search.
        if (auto text = text_or_message(*member)) return text;
    }
    return std::nullopt;
}

// A member's text is cut like the raw body: an answer may quote megabytes.
// Secrets are hidden before either is cut short: a token cut at the limit
// would keep too few characters to be recognised.
std::string detail_of(std::string_view body, const net::Request* request) {
    const auto hidden = [&](std::string_view text) {
        return request != nullptr ? request->without_secrets(text) : std::string(text);
    };
    const auto member = detail_member(body);
    const std::string whole = member ? hidden(*member) : hidden(body);
    return std::string(support::first_characters(whole, detail_characters));
}

Failure with_detail(std::string_view label, std::uint16_t status, const std::string& detail) {
    if (support::trim_white_space(detail).empty()) return fmt::format("{} returned HTTP {}.", label, status);
    std::string text = fmt::format("{} returned HTTP {}: ", label, status);
    const std::size_t quote_at = text.size();
    text += detail;
    return Failure(std::move(text), quote_at, detail.size());
}

}  // namespace

std::string describe_http_failure(std::string_view label, std::uint16_t status, std::string_view body) {
    return with_detail(label, status, detail_of(body, nullptr)).text;
}

Failure answer_failure(std::string_view label, const net::Request& request, const net::Response& response) {
    return with_detail(label, response.status, detail_of(response.body, &request));
}

}  // namespace oauth
