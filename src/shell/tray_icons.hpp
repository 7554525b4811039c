#pragma once

#include "desktop/image.hpp"

#include <map>
#include <memory>
#include <string>

namespace tray_icons {

using Cache = std::map<std::string, std::shared_ptr<const desktop::Image>, std::less<>>;

// The rounded provider logos by provider key, decoded once on first use. A
// logo that is missing or fails to decode is simply not in the map.
const Cache& cache();

// Rounded, anti-aliased corners (radius 0.225 of the shorter side), alpha only.
desktop::Image rounded(desktop::Image image);

}  // namespace tray_icons
