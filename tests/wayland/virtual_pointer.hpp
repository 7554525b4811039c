#pragma once

#include <string>

struct wl_display;
struct wl_proxy;

namespace wayland_test {

// A pointer device of the test's own on a wlroots compositor (its
// zwlr_virtual_pointer_v1), which gives a headless seat the pointer it lacks:
// it moves to points of the output and clicks there, as a mouse would.
class VirtualPointer {
public:
    // `display`: the compositor's WAYLAND_DISPLAY; the output's size in pixels.
    VirtualPointer(const std::string& display, int width, int height);
    ~VirtualPointer();
    VirtualPointer(const VirtualPointer&) = delete;
    VirtualPointer& operator=(const VirtualPointer&) = delete;

    // Empty when the device exists; else why not.
    const std::string& failure() const { return failure_; }

    bool move_to(int x, int y);
    // A left click (press and release) at a point.
    bool click(int x, int y);

private:
    bool button(bool pressed);
    bool flush();

    wl_display* display_ = nullptr;
    wl_proxy* manager_ = nullptr;
    wl_proxy* pointer_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    unsigned time_ = 0;
    std::string failure_;
};

}  // namespace wayland_test
