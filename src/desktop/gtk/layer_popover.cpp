#include "desktop/gtk/layer_popover.hpp"

#include <gdk/gdkwayland.h>
#include <gtk-layer-shell.h>

namespace desktop::gtk {

namespace {

GtkLayerShellEdge layer_edge(Edge edge) {
    switch (edge) {
        case Edge::Top: return GTK_LAYER_SHELL_EDGE_TOP;
        case Edge::Bottom: return GTK_LAYER_SHELL_EDGE_BOTTOM;
        case Edge::Left: return GTK_LAYER_SHELL_EDGE_LEFT;
        case Edge::Right: return GTK_LAYER_SHELL_EDGE_RIGHT;
    }
    return GTK_LAYER_SHELL_EDGE_TOP;
}

}  // namespace

bool make_layer_popover(GtkWindow* window, const char* name_space) {
    if (!GDK_IS_WAYLAND_DISPLAY(gtk_widget_get_display(GTK_WIDGET(window))) || gtk_layer_is_supported() == FALSE)
        return false;
    gtk_layer_init_for_window(window);
    gtk_layer_set_namespace(window, name_space);
    gtk_layer_set_layer(window, GTK_LAYER_SHELL_LAYER_TOP);
    // Zero: the compositor moves it off the panels' exclusive zones, and it reserves none itself.
    gtk_layer_set_exclusive_zone(window, 0);
    // Before version 4 there is no on-demand keyboard, and a popover opened
    // with no activation token (from the menu) would never have it, so
    // neither Escape nor a click elsewhere could hide it. Exclusive while
    // shown: KWin still moves the focus to a surface clicked, which hides it.
    gtk_layer_set_keyboard_mode(window, gtk_layer_get_protocol_version() >= 4 ? GTK_LAYER_SHELL_KEYBOARD_MODE_ON_DEMAND
                                                                              : GTK_LAYER_SHELL_KEYBOARD_MODE_EXCLUSIVE);
    return true;
}

void place_layer_popover(GtkWindow* window, const EdgePlacement& placement, GdkMonitor* monitor) {
    const bool across = placement.edge == Edge::Top || placement.edge == Edge::Bottom;
    // Anchored at the panel's edge and at the start of the edge's other axis, offset along it.
    const GtkLayerShellEdge start = across ? GTK_LAYER_SHELL_EDGE_LEFT : GTK_LAYER_SHELL_EDGE_TOP;
    for (const auto edge : {GTK_LAYER_SHELL_EDGE_TOP, GTK_LAYER_SHELL_EDGE_BOTTOM, GTK_LAYER_SHELL_EDGE_LEFT,
                            GTK_LAYER_SHELL_EDGE_RIGHT}) {
        gtk_layer_set_anchor(window, edge, edge == layer_edge(placement.edge) || edge == start);
        gtk_layer_set_margin(window, edge, edge == start                          ? placement.offset
                                           : edge == layer_edge(placement.edge) ? placement.margin
                                                                                : 0);
    }
    gtk_layer_set_monitor(window, monitor);
}

}  // namespace desktop::gtk
