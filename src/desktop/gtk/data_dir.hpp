#pragma once

#include "support/result.hpp"

#include <filesystem>
#include <string_view>

namespace desktop::gtk {

// The per-user data folder of the app: $XDG_DATA_HOME/<identifier>, or
// ~/.local/share/<identifier> when XDG_DATA_HOME is unset, empty or relative
// (the XDG rules ignore a relative one). Null stands for an unset variable.
Result<std::filesystem::path> data_dir_for(std::string_view identifier, const char* xdg_data_home, const char* home);

// The per-user configuration folder: $XDG_CONFIG_HOME, or ~/.config, by the same rules.
Result<std::filesystem::path> config_home(const char* xdg_config_home, const char* home);

}  // namespace desktop::gtk
