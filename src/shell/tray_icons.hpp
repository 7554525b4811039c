#pragma once

#include "desktop/image.hpp"

#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace tray_icons {

using Cache = std::map<std::string, std::shared_ptr<const desktop::Image>, std::less<>>;

// The rounded provider logos by provider key, decoded once on first use. A
// logo that is missing or fails to decode is simply not in the map.
const Cache& cache();

// Rounded, anti-aliased corners (radius 0.225 of the shorter side), alpha only.
desktop::Image rounded(desktop::Image image);

// A provider logo as PNG bytes.
struct Logo {
    std::string_view key;  // "claude"
    std::string_view png;
};

// What cache() holds, built from any table of logos: each decoded and rounded;
// a logo that does not decode is left out.
Cache build_cache(std::span<const Logo> logos);

}  // namespace tray_icons
