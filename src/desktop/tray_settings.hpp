#pragma once

#include "desktop/image.hpp"
#include "desktop/positioner.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace desktop {

struct MenuEntry {
    std::string id;
    std::string text;
};

enum class MouseButton { Left, Right, Middle };

struct TrayEvent {
    enum class Kind { Click, DoubleClick, Enter, Move, Leave };
    Kind kind = Kind::Click;
    Rect rect;  // the item's rectangle on screen, physical pixels
    MouseButton button = MouseButton::Left;
    bool button_up = true;  // for clicks: whether the button went up
};

struct TraySettings {
    std::string id;
    std::vector<MenuEntry> menu;
    std::string tooltip;
    std::string title;
    std::optional<TrayIcon> icon;
    // Called on the main thread.
    std::function<void(std::string_view entry_id)> on_menu;
    std::function<void(const TrayEvent&)> on_event;
};

}  // namespace desktop
