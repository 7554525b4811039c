#pragma once

#include "gtk/app_process.hpp"

#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace gtk_test {

// A real desktop around the app on the test's display and bus: Debian's
// xfce4-panel, whose system tray is also the StatusNotifierWatcher, with its
// settings daemon, and optionally the openbox window manager, which keeps
// the panel's struts out of the work area.
class PanelDesktop {
public:
    enum class Edge { Top, Bottom };

    // `environment` is the one the app gets; the panel's settings go to its
    // XDG_CONFIG_HOME, and the programs' stderr to `logs`.
    PanelDesktop(const std::map<std::string, std::string>& environment, const std::filesystem::path& logs, Edge edge,
                 bool window_manager);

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
