#pragma once

#include "desktop/image.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace gtk_test {

// A rectangle of the screen as another X client sees it, in RGBA.
std::optional<desktop::Image> capture_screen(const std::string& display, int x, int y, int width, int height);

// For a person to look at what a test saw.
bool save_png(const desktop::Image& image, const std::filesystem::path& path);

// The colour at a point, as red, green and blue from 0 to 1, and its lightness.
struct Colour {
    double red = 0, green = 0, blue = 0;
    double lightness() const { return 0.2126 * red + 0.7152 * green + 0.0722 * blue; }
};
Colour colour_at(const desktop::Image& image, int x, int y);

}  // namespace gtk_test
