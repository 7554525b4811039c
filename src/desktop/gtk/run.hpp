#pragma once

#include "app/setup.hpp"

namespace desktop::gtk {

// The process's entry point: builds the app on GTK, runs setup (which
// registers the handlers and builds the windows and the tray) when the loop
// is up, and returns the exit status.
int run(int argc, char** argv);
// The same with the setup's clients pointed elsewhere (test builds only).
int run(int argc, char** argv, app::SetupOptions setup);

}  // namespace desktop::gtk
