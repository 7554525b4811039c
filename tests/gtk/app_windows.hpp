#pragma once

#include "gtk/loopback_session.hpp"
#include "support/result.hpp"

#include <string>

namespace gtk_test {

// The started app as the desktop sees it: its two X windows and its tray
// item's unique bus name.
struct AppWindows {
    unsigned long main = 0;
    unsigned long popover = 0;
    std::string item;
};

// Waits for the main page to be ready, the tray item to register and the
// hidden popover window to exist.
Result<AppWindows> app_windows(LoopbackSession& session);

// Activate on the tray item, as a host sends it for a left click at (x, y).
Result<void> activate_item(LoopbackSession& session, const std::string& item, int x = 640, int y = 0);

}  // namespace gtk_test
