#pragma once

#include "desktop/popover_placement.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace desktop::gtk {

// waybar passes a point inside the clicked icon, so only its configuration
// tells where on the output its tray sits.

// The place of the tray in a waybar configuration (JSON with comments: one
// bar or a list of bars): the first bar whose modules include "tray" (else
// the first bar, its tray at the end), at its "position" ("top" when it gives
// none), on the side of the module group naming it, with its "height" (its
// "width" at a side) where it gives one. None for text that is no
// configuration.
std::optional<TrayPlace> tray_place_of(std::string_view config);

// The file a waybar reads: the one its command line names (-c, --config),
// else the first of `defaults` that exists. None when there is no such file.
std::optional<std::filesystem::path> waybar_config_file(const std::vector<std::string>& command_line,
                                                        const std::vector<std::filesystem::path>& defaults);

// waybar's own places for its configuration under these folders.
std::vector<std::filesystem::path> waybar_default_configs(const std::filesystem::path& config_home);

}  // namespace desktop::gtk
