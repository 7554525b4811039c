#pragma once

#include <gio/gio.h>

#include <filesystem>
#include <string>
#include <vector>

namespace desktop::gtk {

// Replaces the process with a new run of the executable at `executable` (the
// path it was started from, so a self-update's new file is the one that runs),
// with the same arguments. The app's name on the bus is given up first, so
// the new run becomes the one instance. Returns only when the exec failed.
void relaunch_process(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                      GDBusConnection* bus, const std::string& application_id);

}  // namespace desktop::gtk
