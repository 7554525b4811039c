#pragma once

#include "desktop/gtk/titled_icon.hpp"

#include <optional>

namespace desktop::gtk {

// The text colour that the GTK theme in use gives xfce4-panel's panels, in
// its dark variant or its own; empty without a theme. Main thread only.
std::optional<Rgb> theme_panel_text(bool dark);

}  // namespace desktop::gtk
