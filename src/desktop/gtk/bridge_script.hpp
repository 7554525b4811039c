#pragma once

#include <string_view>

namespace desktop::gtk {

// bridge.js, built into the executable.
std::string_view bridge_script();

}  // namespace desktop::gtk
