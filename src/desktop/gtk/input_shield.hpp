#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <utility>

namespace desktop::gtk {

// A see-through override-redirect window over the whole X screen but a hole
// where the popover lies. Under XWayland the shell's desktop and bar are no X
// windows, so neither the popover's grab nor its focus learns of a click on
// them; such a window stacks above the shell's chrome and catches the click.
class InputShield {
public:
    explicit InputShield(std::function<void()> clicked) : clicked_(std::move(clicked)) {}
    ~InputShield();
    InputShield(const InputShield&) = delete;
    InputShield& operator=(const InputShield&) = delete;

    // Where the screen composites an alpha visual only: anywhere else the shield would be seen.
    static bool available(GdkScreen* screen);
    // Maps the shield around `hole` (the popover's frame, root coordinates), or moves the hole.
    void cover_around(GdkScreen* screen, const GdkRectangle& hole);
    void uncover();

private:
    void build(GdkScreen* screen);
    static gboolean on_draw(GtkWidget*, cairo_t* cr, gpointer);
    static gboolean on_press(GtkWidget*, GdkEventButton*, gpointer self);
    static gboolean on_release(GtkWidget*, GdkEventButton*, gpointer self);

    std::function<void()> clicked_;
    GtkWidget* window_ = nullptr;
    bool pressed_ = false;
    // The hole while the shield shows: a configure that moves nothing changes nothing.
    std::optional<GdkRectangle> covered_;
};

}  // namespace desktop::gtk
