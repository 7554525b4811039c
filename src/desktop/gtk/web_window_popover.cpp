// The popover's side of a WebWindow: its place under the tray item and the
// rule that hides it on a click outside, on Escape, or when it loses the focus.

#include "desktop/gtk/web_window.hpp"

#include "desktop/gtk/layer_popover.hpp"
#include "desktop/gtk/popover_site.hpp"
#include "desktop/gtk/toplevel_move.hpp"
#include "desktop/gtk/xwayland_work_area.hpp"
#include "desktop/popover_placement.hpp"

#include <X11/Xatom.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <utility>

namespace desktop::gtk {

namespace {

constexpr int grab_attempts = 10;
constexpr guint grab_retry_ms = 50;
constexpr int focus_attempts = 40;
constexpr guint focus_retry_ms = 250;

// Runs `step` once, `ms` from now; the source's id is returned for removal before then.
guint once_after(guint ms, std::function<void()> step) {
    using Step = std::function<void()>;
    return g_timeout_add_full(
        G_PRIORITY_DEFAULT, ms,
        [](gpointer data) -> gboolean {
            (*static_cast<Step*>(data))();
            return G_SOURCE_REMOVE;
        },
        new Step(std::move(step)), [](gpointer data) { delete static_cast<Step*>(data); });
}

// The X window the window manager calls active (_NET_ACTIVE_WINDOW); 0 for none.
unsigned long active_window(GdkDisplay* display) {
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    gdk_x11_display_error_trap_push(display);
    const int status = XGetWindowProperty(x, DefaultRootWindow(x),
                                          gdk_x11_get_xatom_by_name_for_display(display, "_NET_ACTIVE_WINDOW"), 0, 1,
                                          False, XA_WINDOW, &type, &format, &count, &after, &data);
    gdk_x11_display_error_trap_pop_ignored(display);
    unsigned long id = 0;
    if (status == Success && type == XA_WINDOW && format == 32 && count == 1 && data != nullptr)
        id = *reinterpret_cast<const unsigned long*>(data);
    if (data != nullptr) XFree(data);
    return id;
}

// An X display with a Wayland compositor behind it.
bool on_xwayland(GdkDisplay* display) {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return GDK_IS_X11_DISPLAY(display) && wayland != nullptr && *wayland != '\0';
}

}  // namespace

void WebWindow::connect_popover_signals() {
    GtkWidget* widget = GTK_WIDGET(window_);
    // After the view: an Escape the page kept for itself (a list that closes) never comes here.
    g_signal_connect_after(widget, "key-press-event", G_CALLBACK(on_key_press), this);
    g_signal_connect(widget, "map-event", G_CALLBACK(on_map_event), this);
    g_signal_connect(widget, "unmap-event", G_CALLBACK(on_unmap_event), this);
    g_signal_connect(widget, "focus-in-event", G_CALLBACK(on_focus_in), this);
    g_signal_connect(widget, "focus-out-event", G_CALLBACK(on_focus_out), this);
    g_signal_connect(widget, "grab-broken-event", G_CALLBACK(on_grab_broken), this);
    g_signal_connect(widget, "configure-event", G_CALLBACK(on_configure), this);
}

void WebWindow::cover_shield() {
    GtkWidget* widget = GTK_WIDGET(window_);
    if (window_ == nullptr || !gtk_widget_get_mapped(widget) || !on_xwayland(gtk_widget_get_display(widget))) return;
    GdkScreen* screen = gtk_widget_get_screen(widget);
    if (!InputShield::available(screen)) return;
    if (!shield_) shield_ = std::make_unique<InputShield>([this] { (void)do_hide(); });
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gtk_widget_get_window(widget), &frame);
    shield_->cover_around(screen, frame);
}

Result<void> WebWindow::move_to_tray_center() {
    if (auto alive = when_alive("be placed"); !alive) return alive;
    GtkWidget* widget = GTK_WIDGET(window_);
    gtk_widget_realize(widget);
    GdkWindow* native = gtk_widget_get_window(widget);
    int width = 0;
    int height = 0;
    if (gtk_widget_get_mapped(widget)) {
        GdkRectangle frame{};
        gdk_window_get_frame_extents(native, &frame);
        width = frame.width;
        height = frame.height;
    } else {
        gtk_window_get_size(window_, &width, &height);
    }
    // The page's own height, which a smaller room cut last time.
    return place(host_.take_tray_point(), width, asked_height_.value_or(height));
}

Result<void> WebWindow::place(const std::optional<ItemPoint>& point, int width, int height) {
    GtkWidget* widget = GTK_WIDGET(window_);
    GdkDisplay* display = gtk_widget_get_display(widget);
    std::optional<PopoverSite> site;
    if (layer_) {
        // Only for a point on the screen or none: a bar's own point needs no
        // work area, and asking would start an XWayland that the compositor
        // starts on demand.
        const bool in_bar = point && point->in_bar;
        if (!in_bar && (!shown_work_area_ || !gtk_widget_get_mapped(widget))) shown_work_area_ = xwayland_work_area();
        site = layer_popover_site(display, point, in_bar ? std::nullopt : shown_work_area_.value_or(std::nullopt));
    } else {
        GdkWindow* native = gtk_widget_get_window(widget);
        site = x11_popover_site(display, point, native != nullptr ? std::max(1, gdk_window_get_scale_factor(native)) : 1);
    }
    if (!site) return fail("No monitor found for the window");
    placed_from_ = point;
    // Never taller than the room the panels leave: the page scrolls inside.
    const int room = std::max(settings_.min_height.value_or(1), popover_room(site->item, site->output, site->work_area));
    if (height > room) {
        height = room;
        if (!settings_.resizable) fix_size(width, height);
        gtk_window_resize(window_, width, height);
    }
    if (layer_) {
        // A bar's point leaves the output to the compositor: measured as the first, as its site is.
        follow_monitor_scale(site->monitor != nullptr ? site->monitor : gdk_display_get_monitor(display, 0));
        place_layer_popover(window_, edge_placement(site->item, {width, height}, site->output, site->work_area),
                            site->monitor);
        return {};
    }
    const Point at =
        popover_position({site->item.point.x, site->item.point.y, 0, 0}, {width, height}, site->output, site->work_area);
    move_toplevel(window_, at.x, at.y);
    return {};
}

// A hidden surface is on no output, so a change of the output's scale since
// it last showed passes it by: its next showing would begin at the old scale,
// and the page, switched over after its first frame, is never drawn whole. A
// native window made anew begins at the outputs' scale.
void WebWindow::follow_monitor_scale(GdkMonitor* monitor) {
    GtkWidget* widget = GTK_WIDGET(window_);
    GdkWindow* native = gtk_widget_get_window(widget);
    if (monitor == nullptr || native == nullptr || gtk_widget_get_mapped(widget)) return;
    if (gdk_window_get_scale_factor(native) == gdk_monitor_get_scale_factor(monitor)) return;
    gtk_widget_unrealize(widget);
    gtk_widget_realize(widget);
    (void)set_theme(theme_);
}

bool WebWindow::contains(double x_root, double y_root) const {
    if (window_ == nullptr || !gtk_widget_get_mapped(GTK_WIDGET(window_))) return false;
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_));
    if (native == nullptr) return false;
    GdkRectangle frame{};
    gdk_window_get_frame_extents(native, &frame);
    return x_root >= frame.x && x_root < frame.x + frame.width && y_root >= frame.y && y_root < frame.y + frame.height;
}

void WebWindow::grab_pointer(int attempts_left) {
    grab_retry_ = 0;
    if (window_ == nullptr || grabbed_ || !gtk_widget_get_mapped(GTK_WIDGET(window_))) return;
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_));
    GdkDisplay* display = gdk_window_get_display(native);
    // Wayland gives no grab over other clients; the focus rule stands in there.
    if (!GDK_IS_X11_DISPLAY(display)) return;
    const GdkGrabStatus status = gdk_seat_grab(gdk_display_get_default_seat(display), native,
                                               GDK_SEAT_CAPABILITY_ALL_POINTING, TRUE, nullptr, nullptr, nullptr,
                                               nullptr);
    grabbed_ = status == GDK_GRAB_SUCCESS;
    if (grabbed_ || attempts_left <= 1) return;
    // Not viewable yet, or the tray's host still holds the click's own grab.
    grab_retry_ = once_after(grab_retry_ms, [this, attempts_left] { grab_pointer(attempts_left - 1); });
}

void WebWindow::release_pointer() {
    if (grab_retry_ != 0) {
        g_source_remove(grab_retry_);
        grab_retry_ = 0;
    }
    if (!grabbed_ || window_ == nullptr) return;
    grabbed_ = false;
    gdk_seat_ungrab(gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(window_))));
}

// Only while it shows without ever having had the focus, and while no other
// window has become active since it mapped: a person who moved on by
// keyboard keeps the window they chose.
void WebWindow::ask_for_focus_again(int attempts_left) {
    focus_retry_ = 0;
    if (window_ == nullptr || focus_armed_ || attempts_left <= 0 || !gtk_widget_get_mapped(GTK_WIDGET(window_))) return;
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_));
    if (native == nullptr || !GDK_IS_X11_WINDOW(native)) return;
    if (active_window(gdk_window_get_display(native)) != active_when_shown_) return;
    gtk_window_present_with_time(window_, gdk_x11_get_server_time(native));
    focus_retry_ = once_after(focus_retry_ms, [this, attempts_left] { ask_for_focus_again(attempts_left - 1); });
}

void WebWindow::stop_asking_for_focus() {
    if (focus_retry_ == 0) return;
    g_source_remove(focus_retry_);
    focus_retry_ = 0;
}

gboolean WebWindow::on_map_event(GtkWidget* widget, GdkEvent*, gpointer self) {
    auto* window = static_cast<WebWindow*>(self);
    window->focus_armed_ = false;
    window->grab_pointer(grab_attempts);
    window->cover_shield();
    // The showing asked for the focus already; this asks again while it has not come.
    GdkWindow* native = gtk_widget_get_window(widget);
    window->stop_asking_for_focus();
    if (native != nullptr && GDK_IS_X11_WINDOW(native)) {
        window->active_when_shown_ = active_window(gdk_window_get_display(native));
        window->focus_retry_ = once_after(focus_retry_ms, [window] { window->ask_for_focus_again(focus_attempts); });
    }
    return FALSE;
}

gboolean WebWindow::on_unmap_event(GtkWidget*, GdkEvent*, gpointer self) {
    auto* window = static_cast<WebWindow*>(self);
    window->focus_armed_ = false;
    window->hide_on_release_ = false;
    window->stop_asking_for_focus();
    window->release_pointer();
    if (window->shield_) window->shield_->uncover();
    return FALSE;
}

gboolean WebWindow::on_focus_in(GtkWidget* widget, GdkEvent*, gpointer self) {
    // Focus changes from before this showing may still be on their way.
    if (gtk_widget_get_mapped(widget)) static_cast<WebWindow*>(self)->focus_armed_ = true;
    return FALSE;
}

gboolean WebWindow::on_focus_out(GtkWidget* widget, GdkEvent*, gpointer self) {
    auto* window = static_cast<WebWindow*>(self);
    // With the grab, only a click hides it: moving the focus by keyboard does
    // not. Under XWayland the grab never sees a click on a Wayland client
    // (the shell's desktop, its bar), but the focus does leave.
    const bool grab_rules = window->grabbed_ || window->grab_retry_ != 0;
    if (window->focus_armed_ && (!grab_rules || on_xwayland(gtk_widget_get_display(widget)))) (void)window->do_hide();
    return FALSE;
}

gboolean WebWindow::on_key_press(GtkWidget*, GdkEventKey* event, gpointer self) {
    if (event->keyval != GDK_KEY_Escape) return FALSE;
    (void)static_cast<WebWindow*>(self)->do_hide();
    return TRUE;
}

gboolean WebWindow::on_grab_broken(GtkWidget*, GdkEvent*, gpointer self) {
    static_cast<WebWindow*>(self)->grabbed_ = false;
    return FALSE;
}

// Moved or resized while it shows: the shield's hole follows.
gboolean WebWindow::on_configure(GtkWidget*, GdkEvent*, gpointer self) {
    static_cast<WebWindow*>(self)->cover_shield();
    return FALSE;
}

}  // namespace desktop::gtk
