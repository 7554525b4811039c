#include "desktop/gtk/toplevel_move.hpp"

#include <gdk/gdkx.h>

namespace desktop::gtk {

void move_toplevel(GtkWindow* window, int x, int y) {
    gtk_window_move(window, x, y);
    // The place GTK asks for itself, so its own later requests agree with it.
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
    if (native != nullptr && GDK_IS_X11_WINDOW(native)) gdk_window_move(native, x, y);
}

}  // namespace desktop::gtk
