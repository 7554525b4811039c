/*
 * Sets up a real panel session for a test by writing the panel's xfconf channel as XML, then
 * starting the settings daemon, optionally openbox, and the panel as child processes. The
 * constructor does all of this in a fixed order, because the settings must be on disk before the
 * daemon reads them and the daemon must be launched before the panel asks for them. Nothing throws
 * when a program fails to start: the first failure is kept as text, which a test checks before
 * going on.
 */
#include "gtk/panel_desktop.hpp"

#include <fstream>
#include <sstream>

namespace gtk_test {

namespace {

const char* flag(bool on) { return on ? "true" : "false"; }

// The xfconf channel the panel reads: panel 1 along the chosen edge, locked,
// full width, with the system tray as its only item or after a separator.
std::string panel_settings(const PanelDesktop::Options& options) {
    const char* position = options.edge == PanelDesktop::Edge::Top ? "p=6;x=0;y=0" : "p=10;x=0;y=0";
    // The tray's plugin id, which is also the number of plugins: with the separator the ids are 1
    // (separator) and 2 (tray), without it the tray is 1. The id list and the plugin-N property
    // names below both follow from it and must agree.
    const int tray = options.tray_at_right_end ? 2 : 1;
    std::ostringstream xml;
    xml << R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="dark-mode" type="bool" value=")"
        << flag(options.dark_mode) << R"("/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value=")"
        << position << R"("/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value=")"
        << options.size << R"("/>
      <property name="icon-size" type="uint" value=")"
        << options.icon_size << R"("/>
      <property name="plugin-ids" type="array">
)";
    for (int id = 1; id <= tray; ++id) xml << R"(        <value type="int" value=")" << id << "\"/>\n";
    xml << R"(      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
)";
    if (options.tray_at_right_end)
        xml << R"(    <property name="plugin-1" type="string" value="separator">
      <property name="expand" type="bool" value="true"/>
      <property name="style" type="uint" value="0"/>
    </property>
)";
    xml << R"(    <property name="plugin-)" << tray << R"(" type="string" value="systray">
      <property name="square-icons" type="bool" value=")"
        << flag(options.square_icons) << R"("/>
    </property>
  </property>
</channel>
)";
    return xml.str();
}

// The settings daemon lives in the architecture's library folder.
std::filesystem::path settings_daemon() {
    std::error_code error;
    // With the error code, a missing /usr/lib yields an empty range instead of an exception, and
    // the function returns an empty path.
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib", error)) {
        const auto candidate = entry.path() / "xfce4" / "xfconf" / "xfconfd";
        if (std::filesystem::exists(candidate, error)) return candidate;
    }
    return {};
}

}  // namespace

PanelDesktop::PanelDesktop(const std::map<std::string, std::string>& environment, const std::filesystem::path& logs,
                           const Options& options)
    : environment_(environment), logs_(logs) {
    // at() throws std::out_of_range when the environment has no XDG_CONFIG_HOME, so the caller
    // must set it.
    const std::filesystem::path channels =
        std::filesystem::path(environment_.at("XDG_CONFIG_HOME")) / "xfce4" / "xfconf" / "xfce-perchannel-xml";
    std::filesystem::create_directories(channels);
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // daemon starts.
    std::ofstream(channels / "xfce4-panel.xml") << panel_settings(options);
    std::filesystem::create_directories(logs_);

    // Started here, not by the bus, so it reads the test's settings.
    const auto daemon = settings_daemon();
    // Without the daemon nothing else is started, and all three process pointers stay null.
    if (daemon.empty()) {
        failure_ = "xfconfd is not installed";
        return;
    }
    settings_ = start(daemon.string(), "xfconfd");
    if (options.window_manager) window_manager_ = start("/usr/bin/openbox", "openbox");
    // Without --disable-wm-check the panel would wait a while for a window manager.
    panel_ = start("/usr/bin/xfce4-panel", "xfce4-panel", {"--disable-wm-check"});
}

std::unique_ptr<AppProcess> PanelDesktop::start(const std::string& program, const std::string& name,
                                                const std::vector<std::string>& arguments) {
    auto process = std::make_unique<AppProcess>(program, environment_, logs_ / (name + ".stderr"), arguments);
    // Only the first failure is kept; later programs are still started and their process objects
    // returned, so logs() can include their stderr.
    if (!process->started() && failure_.empty()) failure_ = name + ": " + process->failure();
    return process;
}

std::string PanelDesktop::logs() const {
    std::string text;
    // Null entries are expected: the window manager is optional, and a missing daemon leaves all
    // three unset.
    for (const auto* process : {settings_.get(), window_manager_.get(), panel_.get()})
        if (process != nullptr) text += process->stderr_text();
    return text;
}

}  // namespace gtk_test
