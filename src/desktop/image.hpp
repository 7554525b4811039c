#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace desktop {

// 8-bit RGBA pixels, rows top to bottom, not premultiplied.
struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<unsigned char> rgba;
};

// An image for the tray item, with a name that says which one it is
// (a provider key, or "default" for the application icon).
struct TrayIcon {
    std::string name;
    std::shared_ptr<const Image> image;
};

}  // namespace desktop
