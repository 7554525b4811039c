#pragma once

#include "desktop/gtk/gtk_app.hpp"
#include "support/result.hpp"

#include <memory>

namespace desktop::gtk {

// Prepares the process for GTK and WebKitGTK and makes the desktop on its
// display; fails, with the text to print, when there is no display or GTK
// cannot open the one named.
Result<std::unique_ptr<GtkApp>> make_desktop(int argc, char** argv);

}  // namespace desktop::gtk
