/*
 * Runs decoded framework commands and returns what the page's call is answered with: a value, null
 * for plain success, or a failure text. The public carry_out() unpacks the variant, and overload
 * resolution picks the private one for the type inside.
 */
#include "desktop/gtk/framework_commands.hpp"

#include <variant>

namespace desktop::gtk {

namespace {

Result<json::Ordered> nothing(const Result<void>& done) {
    if (!done) return fail(done.error());
    return json::Ordered(nullptr);
}

}  // namespace

Result<json::Ordered> FrameworkCommands::carry_out(WebWindow& window, const FrameworkCall& call) {
    // Each alternative needs its own overload. One without would convert back to FrameworkCall and
    // call this function again without end.
    return std::visit([&](const auto& decoded) { return carry_out(window, decoded); }, call);
}

Result<json::Ordered> FrameworkCommands::carry_out(WebWindow& window, const ListenCall& call) {
    // Filed under the calling window's label, so a page adds and removes listeners for its own
    // window only.
    listeners_.add(window.label(), call.event, call.id);
    return json::Ordered(call.id);
}

Result<json::Ordered> FrameworkCommands::carry_out(WebWindow& window, const UnlistenCall& call) {
    listeners_.remove(window.label(), call.event, call.id);
    return json::Ordered(nullptr);
}

Result<json::Ordered> FrameworkCommands::carry_out(WebWindow&, const EmitCall& call) {
    // Goes to the app, not the calling window, so other windows that listen hear it too.
    app_.emit(call.event, json::Ordered(call.payload));
    return json::Ordered(nullptr);
}

Result<json::Ordered> FrameworkCommands::carry_out(WebWindow& window, const SetSizeCall& call) {
    return nothing(window.set_size(call.width, call.height));
}

Result<json::Ordered> FrameworkCommands::carry_out(WebWindow& window, const SetThemeCall& call) {
    return nothing(window.set_theme(call.theme));
}

Result<json::Ordered> FrameworkCommands::carry_out(WebWindow& window, const WindowCall& call) {
    switch (call.action) {
        case WindowAction::StartDragging: return nothing(window.start_dragging());
        case WindowAction::Show: return nothing(window.show());
        case WindowAction::Hide: return nothing(window.hide());
        case WindowAction::SetFocus: return nothing(window.set_focus());
        case WindowAction::Close: return nothing(window.request_close());
    }
    // The five named actions have all returned above; this answers a value outside them.
    return json::Ordered(nullptr);
}

Result<json::Ordered> FrameworkCommands::carry_out(WebWindow&, const RestartCall&) {
    app_.relaunch();
    // relaunch() reports nothing back, so null means asked for, not done.
    return json::Ordered(nullptr);
}

Result<json::Ordered> FrameworkCommands::carry_out(WebWindow& window, const PlatformCall&) {
    return window.platform_record();
}

}  // namespace desktop::gtk
