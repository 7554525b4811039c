#pragma once

#include "app/setup.hpp"
#include "desktop/backend.hpp"

#include <functional>

namespace app {

// The program put together on one desktop backend: the page's commands go to
// the command table, setup runs once the backend's loop is up (a failure is
// printed, shown and ends the program with status 1), then `started` runs on
// the main thread. Tasks still running when the loop has ended get a short
// grace, and the process ends at once if any outlives it. Returns the exit
// status.
int run(desktop::Backend& desktop, const SetupOptions& setup, const std::function<void()>& started = {});

}  // namespace app
