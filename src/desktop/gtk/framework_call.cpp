/*
 * Turns a command name and its JSON arguments into one typed FrameworkCall, or into the failure
 * text for the page. read_framework_call() matches the whole name and hands commands with
 * arguments to a decoder, which reads them through Args and stops at the first bad one. Nothing is
 * carried out here, so a refused call has changed nothing. Members that no decoder asks for are
 * ignored.
 */
#include "desktop/gtk/framework_call.hpp"

#include <fmt/format.h>

#include <cmath>

namespace desktop::gtk {

namespace {

// Holds a view of the name and a reference to the arguments, not copies, so it must not outlive
// the read_framework_call() that made it. The name is kept for the failure texts.
class Args {
public:
    Args(std::string_view command, const json::Value& args) : command_(command), args_(args) {}

    Result<std::string> text(const char* key) const {
        const auto found = args_.find(key);
        if (found == args_.end() || !found->is_string()) return fail(invalid(key, "a text"));
        return found->get<std::string>();
    }

    Result<std::int64_t> integer(const char* key) const {
        const auto found = args_.find(key);
        // A fraction is refused, not rounded as in pixels(): an id has to match exactly.
        if (found == args_.end() || !found->is_number_integer()) return fail(invalid(key, "an integer"));
        return found->get<std::int64_t>();
    }

    // Logical pixels: a finite number, rounded to the nearest whole pixel.
    Result<int> pixels(const char* key) const {
        const auto found = args_.find(key);
        if (found == args_.end() || !found->is_number()) return fail(invalid(key, "a number of pixels"));
        // Rounding comes before the range check: 100000.4 passes as 100000 while 100000.5 becomes
        // 100001 and fails, and -0.4 passes as 0. The limits also keep the cast to int in range.
        const double value = std::round(found->get<double>());
        if (!std::isfinite(value) || value < 0 || value > 100'000) return fail(invalid(key, "a number of pixels"));
        return static_cast<int>(value);
    }

    // Null means the key is missing; a JSON null in the page's message gives a pointer to a null
    // value. The pointer leads into the caller's arguments and lasts no longer than they do.
    const json::Value* member(const char* key) const {
        const auto found = args_.find(key);
        return found == args_.end() ? nullptr : &*found;
    }

    std::string invalid(const char* key, const char* expected) const {
        return fmt::format("The argument {} of {} must be {}.", key, command_, expected);
    }

private:
    std::string_view command_;
    const json::Value& args_;
};

Result<FrameworkCall> listen(const Args& args) {
    auto event = args.text("event");
    if (!event) return fail(event.error());
    auto id = args.integer("handler");
    if (!id) return fail(id.error());
    return ListenCall{std::move(*event), *id};
}

Result<FrameworkCall> unlisten(const Args& args) {
    auto event = args.text("event");
    if (!event) return fail(event.error());
    // The id is called "eventId" here but "handler" in listen(); both fill the same field, so one
    // number ties the two calls together.
    auto id = args.integer("eventId");
    if (!id) return fail(id.error());
    return UnlistenCall{std::move(*event), *id};
}

Result<FrameworkCall> emit(const Args& args) {
    auto event = args.text("event");
    if (!event) return fail(event.error());
    const json::Value* payload = args.member("payload");
    // A missing payload becomes JSON null, and a present one is copied, so the call owns its data.
    return EmitCall{std::move(*event), payload != nullptr ? *payload : json::Value(nullptr)};
}

Result<FrameworkCall> set_size(const Args& args) {
    auto width = args.pixels("width");
    if (!width) return fail(width.error());
    auto height = args.pixels("height");
    if (!height) return fail(height.error());
    return SetSizeCall{*width, *height};
}

Result<FrameworkCall> set_theme(const Args& args) {
    const json::Value* theme = args.member("theme");
    if (theme == nullptr || theme->is_null()) return SetThemeCall{};
    // A value that is not a string, such as 5, equals neither name and ends in the failure below.
    if (*theme == "light") return SetThemeCall{Theme::Light};
    if (*theme == "dark") return SetThemeCall{Theme::Dark};
    return fail(args.invalid("theme", "\"light\", \"dark\" or null"));
}

}  // namespace

Result<FrameworkCall> read_framework_call(std::string_view command, const json::Value& args_value) {
    const Args args(command, args_value);
    // A new command needs a line here, an alternative in FrameworkCall and an overload in
    // FrameworkCommands.
    if (command == "plugin:event|listen") return listen(args);
    if (command == "plugin:event|unlisten") return unlisten(args);
    if (command == "plugin:event|emit") return emit(args);
    if (command == "plugin:window|set_size") return set_size(args);
    if (command == "plugin:window|set_theme") return set_theme(args);
    if (command == "plugin:window|start_dragging") return WindowCall{WindowAction::StartDragging};
    if (command == "plugin:window|show") return WindowCall{WindowAction::Show};
    if (command == "plugin:window|hide") return WindowCall{WindowAction::Hide};
    if (command == "plugin:window|set_focus") return WindowCall{WindowAction::SetFocus};
    if (command == "plugin:window|close") return WindowCall{WindowAction::Close};
    if (command == "plugin:process|restart") return RestartCall{};
    if (command == "plugin:app|platform") return PlatformCall{};
    return fail(fmt::format("The command {} is not available on this desktop.", command));
}

}  // namespace desktop::gtk
