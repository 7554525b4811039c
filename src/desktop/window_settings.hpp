#pragma once

#include <optional>
#include <string>

namespace desktop {

// How a window is built. Sizes are logical pixels of the inner (content) area.
struct WindowSettings {
    std::string label;
    std::string url;  // the page to load: "index.html", or "?surface=popover" (the same page)
    std::string title;
    int width = 800;
    int height = 600;
    std::optional<int> min_width, min_height, max_width, max_height;
    bool centered = false;
    bool resizable = true;
    bool visible = true;
    bool decorated = true;
    bool transparent = false;  // the window and its web view
    bool always_on_top = false;
    bool skip_taskbar = false;
    // Borderless panel under the tray item: hides on a click outside it.
    bool popover = false;
};

}  // namespace desktop
