/*
 * Looks up a command's arguments by name and converts them, wording each failure with the command
 * and key. The typed readers go through find() and then check the JSON type before get(), so a
 * wrong type becomes a returned failure, not an exception. Lists take the route of the record()
 * template with a model reader.
 */
#include "app/command_args.hpp"

#include "model/readers.hpp"
#include "model/struct_reader.hpp"

#include <fmt/format.h>

namespace app {

// Returns a pointer into the caller's JSON, not a copy. A key holding null is still found, so
// text() and flag() report it as a wrong type, not as missing.
const json::Value* CommandArgs::find(std::string_view key) const {
    if (!args_.is_object()) return nullptr;
    auto found = args_.find(key);
    return found == args_.end() ? nullptr : &*found;
}

std::string CommandArgs::missing(std::string_view key) const {
    return fmt::format("command {} missing required key {}", command_, key);
}

std::string CommandArgs::invalid(std::string_view key, std::string_view complaint) const {
    return fmt::format("invalid args `{}` for command `{}`: {}", key, command_, complaint);
}

Result<std::string> CommandArgs::text(std::string_view key) const {
    const json::Value* value = find(key);
    if (!value) return fail(missing(key));
    if (!value->is_string()) return fail(invalid(key, model::invalid_type(*value, "a string")));
    return value->get<std::string>();
}

Result<std::optional<std::string>> CommandArgs::optional_text(std::string_view key) const {
    const json::Value* value = find(key);
    if (!value || value->is_null()) return std::optional<std::string>{};
    if (!value->is_string()) return fail(invalid(key, model::invalid_type(*value, "a string")));
    return std::optional<std::string>{value->get<std::string>()};
}

Result<bool> CommandArgs::flag(std::string_view key) const {
    const json::Value* value = find(key);
    if (!value) return fail(missing(key));
    if (!value->is_boolean()) return fail(invalid(key, model::invalid_type(*value, "a boolean")));
    return value->get<bool>();
}

Result<std::vector<std::string>> CommandArgs::texts(std::string_view key) const {
    return record(key, model::read_texts);
}

}  // namespace app
