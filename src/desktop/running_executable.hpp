#pragma once

#include <filesystem>

namespace desktop {

// The path the running program was started from. Read it at start: once a
// self-update has renamed a new file over it, the kernel's link names the
// old, deleted file, while this path names the new one, which a relaunch runs.
std::filesystem::path running_executable();

}  // namespace desktop
