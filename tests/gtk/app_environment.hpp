#pragma once

#include "common/temp_dir.hpp"

#include <map>
#include <string>

namespace gtk_test {

// What every run of the app gets: its own home, data and caches, the test's
// display and bus, and the inspector on a port of its own.
std::map<std::string, std::string> app_environment(const testing_support::TempDir& home, const std::string& display,
                                                   const std::string& bus, int inspector_port);

}  // namespace gtk_test
