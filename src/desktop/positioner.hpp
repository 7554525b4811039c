#pragma once

#include "desktop/window.hpp"
#include "support/result.hpp"

#include <cstdint>
#include <mutex>
#include <optional>

namespace desktop {

// Physical pixels, origin at the top left of the main screen.
struct Rect {
    std::int32_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};

struct Point {
    std::int32_t x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

// Centred horizontally on the tray item; above it, unless that leaves the
// screen, then with its top at the item's top.
inline Point tray_center(const Rect& item, std::int32_t window_width, std::int32_t window_height) {
    const std::int32_t x = item.x + item.width / 2 - window_width / 2;
    const std::int32_t above = item.y - window_height;
    return {x, above < 0 ? item.y : above};
}

// Remembers where the tray item was last seen and places windows there.
class Positioner {
public:
    virtual ~Positioner() = default;

    void record_tray_rect(const Rect& rect) {
        std::lock_guard lock(mutex_);
        tray_rect_ = rect;
    }
    std::optional<Rect> tray_rect() const {
        std::lock_guard lock(mutex_);
        return tray_rect_;
    }

    // Fails with "Tray position not set" or "No monitor found for the window".
    virtual Result<void> move_to_tray_center(Window& window) = 0;

private:
    mutable std::mutex mutex_;
    std::optional<Rect> tray_rect_;
};

}  // namespace desktop
