/*
 * Takes the Cursor user id out of a token's claims and holds it to a character rule that ids from
 * other sources can be tested against too.
 */
#include "oauth/cursor/user_id.hpp"

#include "parse/values.hpp"
#include "support/white_space.hpp"

#include <algorithm>
#include <string_view>

namespace oauth::cursor {

namespace {

// Explicit ranges keep the test independent of the locale. "%" is refused as well, so an id cannot
// contain the cookie's "%3A%3A" separator.
bool id_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
}

}  // namespace

std::optional<std::string> user_id_from_claims(const json::Value& claims) {
    const json::Value* sub = parse::member(claims, "sub");
    if (!sub || !sub->is_string()) return std::nullopt;
    std::string_view text = sub->get_ref<const std::string&>();
    // Text without a bar is kept whole. A bar at the very end leaves empty text, which is_user_id
    // refuses.
    if (const auto bar = text.rfind('|'); bar != std::string_view::npos) text.remove_prefix(bar + 1);
    text = support::trim_white_space(text);
    if (!is_user_id(text)) return std::nullopt;
    return std::string(text);
}

bool is_user_id(std::string_view text) {
    // The id goes into a cookie: nothing that could end or split it.
    return !text.empty() && std::ranges::all_of(text, id_character);
}

}  // namespace oauth::cursor
