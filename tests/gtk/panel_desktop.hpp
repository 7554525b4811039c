#pragma once

#include "gtk/app_process.hpp"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace gtk_test {

// A real desktop around the app on the test's display and bus: Debian's
// xfce4-panel, whose system tray is also the StatusNotifierWatcher, with its
// settings daemon, and optionally the openbox window manager, which keeps
// the panel's struts out of the work area. It ends with this object, or with
// the test process.
class PanelDesktop {
public:
    enum class Edge { Top, Bottom };

    // One full-width panel holding the system tray.
    struct Options {
        Edge edge = Edge::Top;
        bool window_manager = false;  // openbox
        bool dark_mode = false;       // the panel's "Dark mode": the theme's dark variant
        int size = 32;                // the panel's height
        int icon_size = 0;            // 0: fitted to the panel's size
        bool square_icons = false;
        // An expanding separator before the tray pushes it to the panel's
        // right end; without it the tray starts at the left.
        bool tray_at_right_end = false;
    };

    // `environment` is the one the app gets; the panel's settings go to its
    // XDG_CONFIG_HOME, and the programs' stderr to `logs`.
    PanelDesktop(const std::map<std::string, std::string>& environment, const std::filesystem::path& logs,
                 const Options& options);

    // Empty when every program started; else what did not.
    const std::string& failure() const { return failure_; }
    // What the programs wrote to stderr, for a failure's message.
    std::string logs() const;

private:
    std::unique_ptr<AppProcess> start(const std::string& program, const std::string& name,
                                      const std::vector<std::string>& arguments = {});

    const std::map<std::string, std::string> environment_;
    const std::filesystem::path logs_;
    std::string failure_;
    std::unique_ptr<AppProcess> settings_;
    std::unique_ptr<AppProcess> window_manager_;
    std::unique_ptr<AppProcess> panel_;
};

}  // namespace gtk_test
