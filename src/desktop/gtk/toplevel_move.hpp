#pragma once

#include <gtk/gtk.h>

namespace desktop::gtk {

// Moves a toplevel to x, y (logical pixels on the screen), as gtk_window_move
// does, and on X11 its native window at once as well: GTK keeps a move back
// while the configure notify of an earlier one is unread and then forgets it,
// so a window shown and hidden again at once would show next where it was.
void move_toplevel(GtkWindow* window, int x, int y);

}  // namespace desktop::gtk
