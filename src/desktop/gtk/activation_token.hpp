#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
#include <string>

struct wl_display;
struct wl_seat;
struct wl_pointer;
struct wl_keyboard;
struct wl_registry;
struct wl_surface;
struct xdg_activation_v1;
struct xdg_activation_token_v1;

namespace desktop::gtk {

// XDG activation on a Wayland display: a compositor raises and focuses a
// window only for a token, and may give the app one only for an input event
// the app received (its serial) on the surface that received it. So the
// seat's button and key presses are watched here, through a seat, a pointer
// and a keyboard of our own beside GDK's, and tokens are asked for with the
// last one, or with none where no press led here. The pointer and keyboard
// exist only while the seat says it has them: wlroots ends the connection
// of a client that asks a seat for a device it never had. Everything runs on
// GDK's own queue and is never waited for: a wait inside GDK's dispatch
// could wait on GDK itself.
class WaylandActivation {
public:
    // None where the display is no Wayland one.
    static std::unique_ptr<WaylandActivation> create(GdkDisplay* display);
    ~WaylandActivation();
    WaylandActivation(const WaylandActivation&) = delete;
    WaylandActivation& operator=(const WaylandActivation&) = delete;

    // Asks for a token for the last button or key that went down on
    // `window`'s surface within the last second, if one did. Ask while the
    // window still shows: GTK ends a window's surface when it hides.
    void ask_for_input_on(GtkWindow* window, const std::string& app_id);
    // Raises and focuses the shown `window` with `token`.
    void activate(GtkWindow* window, const std::string& token);
    // Raises `window` with a token of our own: the one asked for last, now
    // or when it comes, or one asked for now, for a press on `window` itself
    // where there was one. False when the display has no activation.
    bool activate_with_own_token(GtkWindow* window, const std::string& app_id);

    struct Input {
        wl_surface* pointer_focus = nullptr;
        wl_surface* keyboard_focus = nullptr;
        std::uint32_t serial = 0;
        wl_surface* surface = nullptr;  // that the last press went to; compared, never used, for it may be gone
        gint64 at_us = 0;               // monotonic
    };
    // A token asked for, and the window to raise once it comes.
    struct Pending {
        WaylandActivation* owner = nullptr;
        xdg_activation_token_v1* request = nullptr;
        gint64 asked_us = 0;
        std::string token;
        gint64 at_us = 0;
        GtkWindow* raise = nullptr;  // weakly held
    };

    // The seat's devices as it announced them last.
    void follow_capabilities(std::uint32_t capabilities);

private:
    WaylandActivation() = default;
    void arrived(Pending& pending);
    void set_raise(GtkWindow* window);
    // A token for the last press, which went to `pressed`; for no input without it.
    void ask(const std::string& app_id, wl_surface* pressed = nullptr);
    void drop_pointer();
    void drop_keyboard();
    void drop_seat();

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_seat* seat_ = nullptr;  // our own, bound from the registry
    std::uint32_t seat_name_ = 0;
    xdg_activation_v1* activation_ = nullptr;
    wl_pointer* pointer_ = nullptr;
    wl_keyboard* keyboard_ = nullptr;
    Input input_;
    Pending pending_;

    friend void token_arrived(void*, xdg_activation_token_v1*, const char*);
    friend void global_added(void*, wl_registry*, std::uint32_t, const char*, std::uint32_t);
    friend void global_removed(void*, wl_registry*, std::uint32_t);
};

}  // namespace desktop::gtk
