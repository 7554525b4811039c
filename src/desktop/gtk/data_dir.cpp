/*
 * Works out per-user folders from values the caller took from the environment. It reads no
 * variable and touches no disk itself, so a returned folder need not exist. Both public functions
 * go through xdg_base() and turn its empty answer into a failure text.
 */
#include "desktop/gtk/data_dir.hpp"

#include <optional>

namespace desktop::gtk {

namespace {

// An XDG base folder: the variable when it is an absolute path, else the
// default under the home folder.
std::optional<std::filesystem::path> xdg_base(const char* variable, const char* home,
                                              const std::filesystem::path& under_home) {
    if (variable != nullptr) {
        const std::filesystem::path base(variable);
        // An empty variable gives an empty path, which is not absolute, so it falls through like a
        // relative one.
        if (base.is_absolute()) return base;
    }
    if (home == nullptr || !std::filesystem::path(home).is_absolute()) return std::nullopt;
    return std::filesystem::path(home) / under_home;
}

}  // namespace

Result<std::filesystem::path> data_dir_for(std::string_view identifier, const char* xdg_data_home, const char* home) {
    const auto base = xdg_base(xdg_data_home, home, std::filesystem::path(".local") / "share");
    if (!base) return fail("The home folder is not known, so the app has no data folder.");
    return *base / identifier;
}

Result<std::filesystem::path> config_home(const char* xdg_config_home, const char* home) {
    const auto base = xdg_base(xdg_config_home, home, ".config");
    if (!base) return fail("The home folder is not known, so the app has no configuration folder.");
    return *base;
}

}  // namespace desktop::gtk
