#include "desktop/gtk/usable_area.hpp"

#include "desktop/gtk/monitor_area.hpp"
#include "desktop/gtk/popover_site.hpp"

#include <gdk/gdkwayland.h>
#include <gtk-layer-shell.h>

#include <algorithm>

namespace desktop::gtk {

namespace {

constexpr gint64 answer_limit_us = 500'000;

gboolean draw_nothing(GtkWidget*, cairo_t* cr, gpointer) {
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    return TRUE;
}

void allocated(GtkWidget*, GdkRectangle* allocation, gpointer data) {
    // Its own size is 1 x 1: a larger one is the compositor's.
    if (allocation->width > 1 && allocation->height > 1)
        *static_cast<std::optional<Size>*>(data) = Size{allocation->width, allocation->height};
}

}  // namespace

std::optional<Size> layer_shell_usable_size(GdkMonitor* monitor) {
    GdkDisplay* display = monitor != nullptr ? gdk_monitor_get_display(monitor) : nullptr;
    if (display == nullptr || !GDK_IS_WAYLAND_DISPLAY(display) || gtk_layer_is_supported() == FALSE)
        return std::nullopt;
    GtkWindow* probe = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_layer_init_for_window(probe);
    gtk_layer_set_namespace(probe, "usable-area");
    gtk_layer_set_layer(probe, GTK_LAYER_SHELL_LAYER_BACKGROUND);
    gtk_layer_set_keyboard_mode(probe, GTK_LAYER_SHELL_KEYBOARD_MODE_NONE);
    gtk_layer_set_exclusive_zone(probe, 0);
    gtk_layer_set_monitor(probe, monitor);
    for (const auto edge : {GTK_LAYER_SHELL_EDGE_TOP, GTK_LAYER_SHELL_EDGE_BOTTOM, GTK_LAYER_SHELL_EDGE_LEFT,
                            GTK_LAYER_SHELL_EDGE_RIGHT})
        gtk_layer_set_anchor(probe, edge, TRUE);
    GtkWidget* widget = GTK_WIDGET(probe);
    gtk_window_set_default_size(probe, 1, 1);
    if (GdkVisual* alpha = gdk_screen_get_rgba_visual(gtk_widget_get_screen(widget))) gtk_widget_set_visual(widget, alpha);
    gtk_widget_set_app_paintable(widget, TRUE);
    std::optional<Size> size;
    g_signal_connect(widget, "draw", G_CALLBACK(draw_nothing), nullptr);
    g_signal_connect(widget, "size-allocate", G_CALLBACK(allocated), &size);
    gtk_widget_realize(widget);
    // It takes no click meant for what lies below.
    cairo_region_t* nothing = cairo_region_create();
    gdk_window_input_shape_combine_region(gtk_widget_get_window(widget), nothing, 0, 0);
    cairo_region_destroy(nothing);
    gtk_widget_show(widget);
    const gint64 deadline = g_get_monotonic_time() + answer_limit_us;
    while (!size && g_get_monotonic_time() < deadline) {
        if (g_main_context_iteration(nullptr, FALSE) == FALSE) g_usleep(2'000);
    }
    g_signal_handlers_disconnect_by_data(widget, &size);
    gtk_widget_destroy(widget);
    return size;
}

std::optional<Rect> first_size_area(GdkDisplay* display) {
    GdkMonitor* monitor = display != nullptr ? main_monitor(display) : nullptr;
    if (monitor == nullptr) return std::nullopt;
    const MonitorArea area = area_of_monitor(display, monitor);
    if (!GDK_IS_WAYLAND_DISPLAY(display)) return area.work_area;
    // Wayland tells a client no work area: the bars' zones, and the panel's
    // reservation its XWayland window manager keeps (Plasma's panel has no
    // zone), narrow the output.
    Rect usable = area.monitor;
    if (const auto size = layer_shell_usable_size(monitor)) {
        usable.width = std::min(usable.width, size->width);
        usable.height = std::min(usable.height, size->height);
    }
    // Where the bars leave the whole output, a panel may still sit there
    // without a zone; asked only then, as it may start an XWayland.
    if (usable.width < area.monitor.width || usable.height < area.monitor.height) return usable;
    if (const auto site = layer_popover_site(display, std::nullopt, xwayland_work_area()); site && site->work_area) {
        usable.width = std::min(usable.width, site->work_area->width);
        usable.height = std::min(usable.height, site->work_area->height);
    }
    return usable;
}

}  // namespace desktop::gtk
