#pragma once

#include <string_view>

namespace context {

// icons/32x32.png as embedded at build time.
std::string_view window_icon_png();

}  // namespace context
