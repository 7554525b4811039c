#pragma once

#include "desktop/image.hpp"
#include "support/result.hpp"

#include <string_view>

namespace desktop {

// Any PNG (palette, grey, RGB, with or without alpha, 1 to 16 bits) as 8-bit
// RGBA; images without alpha come out opaque.
Result<Image> decode_png(std::string_view bytes);

}  // namespace desktop
