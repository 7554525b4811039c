/*
 * Loads the provider logos, decodes them and rounds their corners once, then serves them from a
 * shared map. The first call to cache gathers the PNG bytes, and build_cache turns them into
 * images.
 */
#include "shell/tray_icons.hpp"

#include "context/context.hpp"
#include "desktop/decode_png.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace tray_icons {
namespace {

constexpr std::array<std::string_view, 5> provider_keys = {"claude", "codex", "gemini-cli", "copilot", "cursor"};

}  // namespace

desktop::Image rounded(desktop::Image image) {
    const std::size_t width = image.width;
    const std::size_t height = image.height;
    // A buffer that does not match its size is left alone rather than overrun.
    if (width == 0 || height == 0 || image.rgba.size() != width * height * 4) return image;

    const double w = static_cast<double>(width);
    const double h = static_cast<double>(height);
    // Well below half the shorter side, so the lower bound of each clamp below stays under its
    // upper one.
    const double r = std::min(w, h) * 0.225;
    for (std::size_t y = 0; y < height; ++y) {
        const double cy = static_cast<double>(y) + 0.5;
        // Distance to the nearest row between the corner centres; zero for rows outside the corner
        // bands.
        const double dy = cy - std::clamp(cy, r, h - r);
        for (std::size_t x = 0; x < width; ++x) {
            const double cx = static_cast<double>(x) + 0.5;
            const double dx = cx - std::clamp(cx, r, w - r);
            // Pixels fade over one pixel around the arc. In a 16 by 16 image r is 3.6: pixel (0,
            // 0) lies about 4.38 from the corner centre and gets 0, while pixel (1, 0) lies about
            // 3.74 away and gets about 0.36, turning alpha 255 into 91.
            const double coverage = std::clamp(r - std::sqrt(dx * dx + dy * dy) + 0.5, 0.0, 1.0);
            if (coverage >= 1.0) continue;
            unsigned char& alpha = image.rgba[(y * width + x) * 4 + 3];
            alpha = static_cast<unsigned char>(std::min(255.0, std::round(coverage * alpha)));
        }
    }
    return image;
}

Cache build_cache(std::span<const Logo> logos) {
    Cache icons;
    for (const auto& logo : logos) {
        auto image = desktop::decode_png(logo.png);
        if (!image) continue;  // the tray keeps its current image for this provider
        icons.emplace(std::string(logo.key), std::make_shared<const desktop::Image>(rounded(std::move(*image))));
    }
    return icons;
}

const Cache& cache() {
    // A function-local static: built once, thread-safe, read-only afterwards.
    static const Cache icons = [] {
        std::vector<std::pair<std::string_view, std::string>> found;
        for (const auto key : provider_keys)
            if (auto bytes = context::asset("/providers/" + std::string(key) + ".png"))
                found.emplace_back(key, std::move(*bytes));
        std::vector<Logo> logos;
        // Each Logo only views the strings in found, so this waits until found is complete;
        // growing it could move the strings and leave views dangling.
        for (const auto& [key, bytes] : found) logos.push_back({key, bytes});
        return build_cache(logos);
    }();
    return icons;
}

}  // namespace tray_icons
