#pragma once

#include "desktop/image.hpp"
#include "desktop/tray_settings.hpp"
#include "support/result.hpp"

#include <string_view>

namespace desktop {

// The status item in the desktop's tray. Callable from any thread.
class Tray {
public:
    virtual ~Tray() = default;
    virtual Result<void> set_title(std::string_view title) = 0;
    virtual Result<void> set_icon(const TrayIcon& icon) = 0;
    virtual Result<void> set_visible(bool visible) = 0;
    virtual Result<void> set_menu(const std::vector<MenuEntry>& entries) = 0;
    virtual Result<void> set_tooltip(std::string_view tooltip) = 0;
};

}  // namespace desktop
