#include "desktop/gtk/data_dir.hpp"

namespace desktop::gtk {

Result<std::filesystem::path> data_dir_for(std::string_view identifier, const char* xdg_data_home, const char* home) {
    if (xdg_data_home != nullptr) {
        const std::filesystem::path base(xdg_data_home);
        if (base.is_absolute()) return base / identifier;
    }
    if (home == nullptr || !std::filesystem::path(home).is_absolute())
        return fail("The home folder is not known, so the app has no data folder.");
    return std::filesystem::path(home) / ".local" / "share" / identifier;
}

}  // namespace desktop::gtk
