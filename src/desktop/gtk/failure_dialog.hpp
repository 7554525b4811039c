#pragma once

#include <string_view>

namespace desktop::gtk {

// A modal error message with a Close button, titled by its heading; returns
// once the person has closed it. Main thread, with GTK initialised.
void show_failure_dialog(std::string_view heading, std::string_view details);

}  // namespace desktop::gtk
