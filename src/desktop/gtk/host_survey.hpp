#pragma once

#include "desktop/gtk/tray_hosts.hpp"

#include <gio/gio.h>

#include <functional>
#include <string>
#include <vector>

namespace desktop::gtk {

// Finds the processes behind the StatusNotifierWatcher and the registered
// hosts on `bus`, and for xfce4-panel whether its panels are dark. The bus
// calls run on a worker thread; `done` runs on the main context that was the
// calling thread's default. A question the bus does not answer leaves its
// part out of the survey.
void survey_hosts(GDBusConnection* bus, std::function<void(HostSurvey)> done);

// The command line of a process, from /proc; empty when it cannot be read.
std::vector<std::string> command_line_of(unsigned pid);

}  // namespace desktop::gtk
