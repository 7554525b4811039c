/*
 * Decodes the calls a page posts and builds the scripts sent the other way, one to set up the page
 * and one per event. read_call() checks the message's shape step by step, so its caller gets a
 * non-empty command with an object of arguments, or the text of what was wrong.
 */
#include "desktop/gtk/bridge_protocol.hpp"

#include "desktop/gtk/bridge_script.hpp"

#include <fmt/format.h>

namespace desktop::gtk::bridge {

namespace {

// Has to match the script's text exactly; if it is not found, user_script() returns the script
// unchanged.
constexpr std::string_view label_placeholder = "__PELSO_WINDOW_LABEL__";

// The JSON writer adds the quotes and escapes, so a"b becomes "a\"b" and cannot end the literal
// early.
std::string quoted(std::string_view text) { return json::write_compact(json::Value(std::string(text))); }

}  // namespace

Result<Call> read_call(std::string_view message) {
    auto value = json::parse_strict(message, json::Depth::Shallow);
    if (!value) return fail(fmt::format("The page sent a call that is not JSON: {}", value.error()));
    if (!value->is_object()) return fail("The page sent a call that is not an object.");
    const auto command = value->find("cmd");
    if (command == value->end() || !command->is_string() || command->get_ref<const std::string&>().empty())
        return fail("The page sent a call without a command name.");
    Call call{command->get<std::string>(), json::Value::object()};
    // Missing or null arguments keep the empty object set above; an array or a number is refused.
    if (const auto args = value->find("args"); args != value->end() && !args->is_null()) {
        if (!args->is_object())
            return fail(fmt::format("The arguments of {} are not an object.", call.command));
        call.args = std::move(*args);
    }
    return call;
}

bool is_framework_command(std::string_view command) { return command.starts_with("plugin:"); }

std::string user_script(std::string_view window_label) {
    std::string script(bridge_script());
    if (const auto at = script.find(label_placeholder); at != std::string::npos)
        script.replace(at, label_placeholder.size(), quoted(window_label));
    return script;
}

std::string event_script(std::string_view event, std::string_view payload_json) {
    // JSON is valid JavaScript, so both go in as literals.
    return fmt::format("window.__PELSO_INTERNALS__ && window.__PELSO_INTERNALS__.deliver({}, {});", quoted(event),
                       payload_json);
}

}  // namespace desktop::gtk::bridge
