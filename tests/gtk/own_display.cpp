/*
 * Starts GTK on an X server of its own, unless the process already has a default display. The
 * environment is set first because GTK reads it while starting.
 */
#include "gtk/own_display.hpp"

#include "gtk/xvfb.hpp"

#include <gtk/gtk.h>

namespace gtk_test {

std::string gtk_on_own_display() {
    if (gdk_display_get_default() != nullptr) return {};
    static Xvfb* xvfb = new Xvfb();
    if (xvfb->display().empty()) return xvfb->failure();
    g_setenv("DISPLAY", xvfb->display().c_str(), TRUE);
    g_setenv("GDK_BACKEND", "x11", TRUE);
    g_setenv("NO_AT_BRIDGE", "1", TRUE);
    if (!gtk_init_check(nullptr, nullptr)) return "GTK did not start on " + xvfb->display();
    return {};
}

}  // namespace gtk_test
