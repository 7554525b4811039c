#include "desktop/gtk/toplevel_move.hpp"
#include "gtk/app_process.hpp"
#include "gtk/own_display.hpp"
#include "gtk/x_client.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
// After gtest: Xlib's macros (None, Bool) break its headers.
#include <gdk/gdkx.h>

#include <sstream>
#include <string>

namespace gtk_test {
namespace {

// A window shown and hidden again before its events were read (a double
// click on the tray item) shows next where it was moved since, not where
// that brief showing was.
TEST(ToplevelMove, AWindowShownAndHiddenAtOnceShowsNextWhereItWasMoved) {
    ASSERT_EQ(gtk_on_own_display(), "");
    XClient x(gdk_display_get_name(gdk_display_get_default()));
    ASSERT_TRUE(x.connected());
    GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    GtkWidget* widget = GTK_WIDGET(window);
    gtk_window_set_decorated(window, FALSE);
    gtk_window_set_default_size(window, 440, 120);
    gtk_widget_realize(widget);
    const unsigned long id = GDK_WINDOW_XID(gtk_widget_get_window(widget));
    const auto shown_at = [&](int want_x, int want_y) {
        return wait_until([&] {
            const auto at = x.geometry(id);
            return x.viewable(id) && at && at->x == want_x && at->y == want_y;
        });
    };
    const auto where = [&] {
        std::ostringstream text;
        const auto at = x.geometry(id);
        text << "shown: " << x.viewable(id) << ", at " << (at ? std::to_string(at->x) + "," + std::to_string(at->y) : "?");
        return text.str();
    };
    const auto hidden = [&] { return wait_until([&] { return !x.viewable(id); }); };

    desktop::gtk::move_toplevel(window, 840, 0);
    gtk_widget_show(widget);
    ASSERT_TRUE(shown_at(840, 0)) << where();
    gtk_widget_hide(widget);
    ASSERT_TRUE(hidden()) << where();

    // Moved and shown, and hidden once the server has it, before any of its events are read.
    desktop::gtk::move_toplevel(window, 0, 680);
    gtk_widget_show(widget);
    XSync(GDK_WINDOW_XDISPLAY(gtk_widget_get_window(widget)), False);
    gtk_widget_hide(widget);
    ASSERT_TRUE(hidden()) << where();

    desktop::gtk::move_toplevel(window, 840, 0);
    gtk_widget_show(widget);
    EXPECT_TRUE(shown_at(840, 0)) << where();
    gtk_widget_destroy(widget);
}

}  // namespace
}  // namespace gtk_test
