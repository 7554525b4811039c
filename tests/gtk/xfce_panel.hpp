#pragma once

#include <gio/gio.h>

#include <filesystem>
#include <map>
#include <string>

namespace gtk_test {

// Debian's xfce4-panel on the test's display and bus: one panel along the top
// edge that holds only the system tray (which shows StatusNotifierItems),
// from a configuration of the test's own. It ends with this object, or with
// the test process.
class XfcePanel {
public:
    struct Look {
        bool dark_mode = false;  // the panel's "Dark mode": the theme's dark variant
        int size = 32;           // the panel's height
        int icon_size = 0;       // 0: fitted to the panel's size
        bool square_icons = false;
    };

    // `environment` is the session's: display, bus, home and XDG folders; the
    // configuration goes under its XDG_CONFIG_HOME. `bus` is a connection to
    // that session bus, whose daemon starts the panel's settings store.
    XfcePanel(GDBusConnection* bus, const std::map<std::string, std::string>& environment, Look look,
              const std::filesystem::path& stderr_file);
    ~XfcePanel();
    XfcePanel(const XfcePanel&) = delete;
    XfcePanel& operator=(const XfcePanel&) = delete;

    // Empty once it runs; otherwise why it does not.
    const std::string& failure() const { return failure_; }

private:
    GSubprocess* process_ = nullptr;
    std::string failure_;
};

}  // namespace gtk_test
