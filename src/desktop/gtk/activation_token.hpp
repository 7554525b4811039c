#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
#include <string>

struct wl_display;
struct wl_seat;
struct wl_pointer;
struct wl_keyboard;
struct wl_surface;
struct wl_event_queue;
struct xdg_activation_v1;

namespace desktop::gtk {

// XDG activation on a Wayland display: a compositor raises and focuses a
// window only for a token, and gives the app one of its own only for an
// input event the app received (its serial) on the surface that received
// it. So the seat's button and key presses are watched here (through a
// pointer and a keyboard object of our own beside GDK's), and tokens are
// asked for with the last one.
class WaylandActivation {
public:
    // None where the display is no Wayland one or the compositor offers no activation.
    static std::unique_ptr<WaylandActivation> create(GdkDisplay* display);
    ~WaylandActivation();
    WaylandActivation(const WaylandActivation&) = delete;
    WaylandActivation& operator=(const WaylandActivation&) = delete;

    // A token for the last button or key that went down on `window`'s
    // surface within the last second; empty when there was none or the
    // compositor gives none. Ask while the window is still shown: GTK ends
    // a window's surface when it hides.
    std::string token_for_input_on(GtkWindow* window, const std::string& app_id);
    // Asks the compositor to raise and focus the shown `window` for `token`.
    void activate(GtkWindow* window, const std::string& token);

    // What the seat's listeners record.
    struct Input {
        wl_surface* pointer_focus = nullptr;
        wl_surface* keyboard_focus = nullptr;
        std::uint32_t serial = 0;
        wl_surface* surface = nullptr;  // that the last press went to; compared, never used, for it may be gone
        gint64 at_us = 0;               // monotonic
    };

private:
    WaylandActivation() = default;

    wl_display* display_ = nullptr;
    wl_seat* seat_ = nullptr;
    wl_event_queue* queue_ = nullptr;  // our own: the tokens' answers are awaited on it
    xdg_activation_v1* activation_ = nullptr;
    wl_pointer* pointer_ = nullptr;
    wl_keyboard* keyboard_ = nullptr;
    Input input_;
};

}  // namespace desktop::gtk
