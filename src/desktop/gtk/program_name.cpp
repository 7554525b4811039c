/*
 * Sets GLib's program name and GDK's X11 window class, each from an identifier.
 */
#include "desktop/gtk/program_name.hpp"

#include <gdk/gdk.h>

namespace desktop::gtk {

void name_program(const std::string& identifier) { g_set_prgname(identifier.c_str()); }

void name_program_class(const std::string& identifier) { gdk_set_program_class(identifier.c_str()); }

}  // namespace desktop::gtk
