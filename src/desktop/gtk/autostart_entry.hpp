#pragma once

#include "desktop/login_item.hpp"
#include "support/result.hpp"

#include <filesystem>
#include <functional>
#include <string>

namespace desktop::gtk {

// The Exec value that starts `executable` with no arguments: the path as one
// quoted argument, escaped by the Desktop Entry rules (before the key file's
// own escaping of backslashes). Fails for a path no entry can hold (not
// UTF-8, or with control characters).
Result<std::string> exec_value(const std::filesystem::path& executable);

// What the entry says.
struct AutostartApp {
    std::string identifier;  // the entry is <identifier>.desktop
    std::string name;
    std::string comment;
    std::filesystem::path executable;  // started with no arguments
};

// The login item as an XDG autostart entry in <config>/autostart. It is on
// while our entry is there, starts this executable, and is neither hidden
// nor switched off by the desktop's own key.
class AutostartLoginItem final : public LoginItem {
public:
    using ConfigFolder = std::function<Result<std::filesystem::path>()>;
    AutostartLoginItem(AutostartApp app, ConfigFolder config_folder)
        : app_(std::move(app)), config_folder_(std::move(config_folder)) {}

    Result<bool> is_enabled() override;
    Result<void> set_enabled(bool enabled) override;

    Result<std::filesystem::path> entry_path() const;

private:
    Result<void> write_entry(const std::filesystem::path& path) const;

    AutostartApp app_;
    ConfigFolder config_folder_;
};

}  // namespace desktop::gtk
