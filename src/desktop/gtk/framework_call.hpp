#pragma once

#include "json/json.hpp"
#include "support/result.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

// The framework commands the page-side interface sends, decoded before any
// of them runs.
namespace desktop::gtk {

struct ListenCall {
    std::string event;
    std::int64_t id = 0;
};
struct UnlistenCall {
    std::string event;
    std::int64_t id = 0;
};
struct EmitCall {
    std::string event;
    json::Value payload;
};
struct SetSizeCall {
    int width = 0;  // logical pixels
    int height = 0;
};
enum class Theme { Light, Dark };
struct SetThemeCall {
    std::optional<Theme> theme;  // none: follow the desktop
};
enum class WindowAction { StartDragging, Show, Hide, SetFocus, Close };
struct WindowCall {
    WindowAction action;
};
struct RestartCall {};
// What the page learns of the desktop under its window.
struct PlatformCall {};

using FrameworkCall = std::variant<ListenCall, UnlistenCall, EmitCall, SetSizeCall, SetThemeCall, WindowCall,
                                   RestartCall, PlatformCall>;

// Fails with the text the page sees for bad arguments and for framework
// commands this desktop does not carry out.
Result<FrameworkCall> read_framework_call(std::string_view command, const json::Value& args);

}  // namespace desktop::gtk
