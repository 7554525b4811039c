/*
 * Writes a panel configuration, hands the session's environment to the bus daemon and then runs
 * xfce4-panel as a child process. The order matters: the channel file and the daemon's environment
 * must be in place before the panel starts and asks for its settings. Each step that fails records
 * a reason in failure_ and leaves process_ null. The destructor relies on that null to know there
 * is nothing to stop.
 */
#include "gtk/xfce_panel.hpp"

#include <sys/prctl.h>

#include <csignal>
#include <fstream>

namespace gtk_test {

namespace {

// Runs in the child just before exec. The setting survives the exec, so the kernel sends the panel
// SIGTERM if the test dies without running the destructor.
void end_with_parent(gpointer) { prctl(PR_SET_PDEATHSIG, SIGTERM); }

// The xfconf channel the panel reads: panel 1 at the top edge, full width,
// with the systray plugin as its only plugin.
std::string panel_channel(const XfcePanel::Look& look) {
    // The raw string is broken wherever a Look value goes in; a default Look writes false, 32, 0
    // and false. Only booleans and integers are inserted, so nothing needs XML escaping.
    return std::string(R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="dark-mode" type="bool" value=")") +
           (look.dark_mode ? "true" : "false") + R"("/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value=")" +
           std::to_string(look.size) + R"("/>
      <property name="icon-size" type="uint" value=")" +
           std::to_string(look.icon_size) + R"("/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray">
      <property name="square-icons" type="bool" value=")" +
           (look.square_icons ? "true" : "false") + R"("/>
    </property>
  </property>
</channel>
)";
}

}  // namespace

XfcePanel::XfcePanel(GDBusConnection* bus, const std::map<std::string, std::string>& environment, Look look,
                     const std::filesystem::path& stderr_file) {
    const auto config = environment.find("XDG_CONFIG_HOME");
    if (config == environment.end()) {
        failure_ = "the session has no XDG_CONFIG_HOME";
        return;
    }
    const auto channels = std::filesystem::path(config->second) / "xfce4" / "xfconf" / "xfce-perchannel-xml";
    std::filesystem::create_directories(channels);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before any reader is started.
    std::ofstream(channels / "xfce4-panel.xml") << panel_channel(look);

    // The settings store is started by the bus daemon, with the daemon's
    // environment unless told the session's.
    GVariantBuilder variables;
    g_variant_builder_init(&variables, G_VARIANT_TYPE("a{ss}"));
    for (const auto& [name, value] : environment) g_variant_builder_add(&variables, "{ss}", name.c_str(), value.c_str());
    GError* error = nullptr;
    // The call blocks for at most 5 seconds. It consumes the floating parameters, and
    // g_variant_new has already used up the builder, so only the reply is left to release.
    GVariant* done = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                 "org.freedesktop.DBus", "UpdateActivationEnvironment",
                                                 g_variant_new("(a{ss})", &variables), nullptr,
                                                 G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (done == nullptr) {
        failure_ = std::string("the bus keeps its environment: ") + error->message;
        g_clear_error(&error);
        return;
    }
    g_variant_unref(done);

    GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDOUT_SILENCE);
    gchar* nothing[] = {nullptr};
    // Starting from an empty list gives the panel exactly the entries of `environment`, with
    // nothing inherited from the test process.
    g_subprocess_launcher_set_environ(launcher, nothing);
    for (const auto& [name, value] : environment) g_subprocess_launcher_setenv(launcher, name.c_str(), value.c_str(), TRUE);
    g_subprocess_launcher_set_stderr_file_path(launcher, stderr_file.c_str());
    g_subprocess_launcher_set_child_setup(launcher, end_with_parent, nullptr, nullptr);
    // No window manager runs, which the panel would otherwise wait for.
    process_ = g_subprocess_launcher_spawn(launcher, &error, "xfce4-panel", "--disable-wm-check", nullptr);
    g_object_unref(launcher);
    if (process_ == nullptr) {
        failure_ = std::string("xfce4-panel did not start (scripts/setup installs it): ") + error->message;
        g_clear_error(&error);
    }
}

XfcePanel::~XfcePanel() {
    if (process_ == nullptr) return;
    // Asked to quit, it ends its plugins' processes too.
    g_subprocess_send_signal(process_, SIGTERM);
    // Reaps the child, so the panel has ended before the destructor returns.
    g_subprocess_wait(process_, nullptr, nullptr);
    g_object_unref(process_);
}

}  // namespace gtk_test
