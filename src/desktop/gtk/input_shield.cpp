/*
 * Lays a transparent popup window over the whole screen, except for one hole, to catch clicks
 * outside it. cover_around creates the window on first use and shapes its input area; uncover
 * hides it but keeps it for the next time. A press followed by a release on the shield calls
 * clicked_.
 */
#include "desktop/gtk/input_shield.hpp"

namespace desktop::gtk {

InputShield::~InputShield() {
    if (window_ != nullptr) gtk_widget_destroy(window_);
}

// Both are needed for a see-through window: a visual with an alpha channel and a compositor that
// blends it.
bool InputShield::available(GdkScreen* screen) {
    return gdk_screen_is_composited(screen) && gdk_screen_get_rgba_visual(screen) != nullptr;
}

void InputShield::build(GdkScreen* screen) {
    window_ = gtk_window_new(GTK_WINDOW_POPUP);
    gtk_window_set_screen(GTK_WINDOW(window_), screen);
    gtk_widget_set_visual(window_, gdk_screen_get_rgba_visual(screen));
    gtk_widget_set_app_paintable(window_, TRUE);
    gtk_widget_add_events(window_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
    g_signal_connect(window_, "draw", G_CALLBACK(on_draw), nullptr);
    g_signal_connect(window_, "button-press-event", G_CALLBACK(on_press), this);
    g_signal_connect(window_, "button-release-event", G_CALLBACK(on_release), this);
}

void InputShield::cover_around(GdkScreen* screen, const GdkRectangle& hole) {
    // Covering the same hole again changes nothing, until uncover clears covered_.
    if (covered_ && gdk_rectangle_equal(&*covered_, &hole)) return;
    if (window_ == nullptr) build(screen);
    GdkRectangle whole{};
    gdk_window_get_geometry(gdk_screen_get_root_window(screen), &whole.x, &whole.y, &whole.width, &whole.height);
    gtk_window_move(GTK_WINDOW(window_), whole.x, whole.y);
    gtk_window_resize(GTK_WINDOW(window_), whole.width, whole.height);
    // The input shape is set on the GdkWindow, which exists only once the widget is realized.
    gtk_widget_realize(window_);
    // The shield stacks above the popover too: the hole lets its clicks through.
    cairo_region_t* catching = cairo_region_create_rectangle(&whole);
    cairo_region_subtract_rectangle(catching, &hole);
    gdk_window_input_shape_combine_region(gtk_widget_get_window(window_), catching, 0, 0);
    cairo_region_destroy(catching);
    gtk_widget_show(window_);
    covered_ = hole;
}

void InputShield::uncover() {
    // Forgets a press still under way, so its release cannot count as a click on a shield shown
    // later.
    pressed_ = false;
    covered_.reset();
    if (window_ != nullptr) gtk_widget_hide(window_);
}

gboolean InputShield::on_draw(GtkWidget*, cairo_t* cr, gpointer) {
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    // SOURCE replaces the pixels with full transparency; the default OVER would leave them as they
    // were.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    return TRUE;
}

gboolean InputShield::on_press(GtkWidget*, GdkEventButton*, gpointer self) {
    static_cast<InputShield*>(self)->pressed_ = true;
    return TRUE;
}

// On the release, as the grab's own rule: hidden on the press, the release
// would reach what lies below, and a tray item would open the popover again.
gboolean InputShield::on_release(GtkWidget*, GdkEventButton*, gpointer self) {
    auto* shield = static_cast<InputShield*>(self);
    // A release whose press was not seen here is swallowed without counting as a click.
    if (!shield->pressed_) return TRUE;
    shield->pressed_ = false;
    shield->clicked_();
    return TRUE;
}

}  // namespace desktop::gtk
