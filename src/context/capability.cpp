/*
 * Decides which framework commands the page of a window may call. allowed() says yes only when the
 * window's label and the command each stand in their fixed list, spelled exactly alike including
 * case; everything else is refused.
 */
#include "context/context.hpp"

#include <algorithm>
#include <array>

namespace context {
namespace {

// The framework commands the page may call. The app's own commands are not
// here: they are open to both windows.
constexpr std::array<std::string_view, 28> allowed_commands{
    "plugin:app|platform",
    "plugin:event|emit",
    "plugin:event|listen",
    "plugin:event|unlisten",
    "plugin:notification|batch",
    "plugin:notification|cancel",
    "plugin:notification|check_permissions",
    "plugin:notification|create_channel",
    "plugin:notification|delete_channel",
    "plugin:notification|get_active",
    "plugin:notification|get_pending",
    "plugin:notification|is_permission_granted",
    "plugin:notification|list_channels",
    "plugin:notification|notify",
    "plugin:notification|permission_state",
    "plugin:notification|register_action_types",
    "plugin:notification|register_listener",
    "plugin:notification|remove_active",
    "plugin:notification|request_permission",
    "plugin:notification|show",
    "plugin:process|restart",
    "plugin:window|close",
    "plugin:window|hide",
    "plugin:window|set_focus",
    "plugin:window|set_size",
    "plugin:window|set_theme",
    "plugin:window|show",
    "plugin:window|start_dragging",
};

// The count is part of the type: an entry too many does not compile, but a count set too high
// leaves empty names at the end, which an empty label would match.
constexpr std::array<std::string_view, 2> allowed_windows{"main", "popover"};

}  // namespace

// The two lists are tested independently, so every listed command is open to both windows and none
// can be granted to just one.
bool allowed(std::string_view command, std::string_view window_label) {
    return std::ranges::find(allowed_windows, window_label) != allowed_windows.end() &&
           std::ranges::find(allowed_commands, command) != allowed_commands.end();
}

}  // namespace context
