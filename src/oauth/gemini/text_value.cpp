/*
 * Reads a text member that may go by several names, taking the first that holds a text.
 */
#include "oauth/gemini/text_value.hpp"

#include "parse/values.hpp"

namespace oauth::gemini {

std::optional<std::string> text_value(const json::Value& object, std::initializer_list<std::string_view> names) {
    for (const std::string_view name : names) {
        const json::Value* value = parse::member(object, name);
        // A member of another type is passed over like a missing one: with the names "id" and
        // "sub", an "id" of 7 and a "sub" of "a" give "a".
        if (!value || !value->is_string()) continue;
        const auto& text = value->get_ref<const std::string&>();
        if (text.empty()) return std::nullopt;
        return text;
    }
    return std::nullopt;
}

}  // namespace oauth::gemini
