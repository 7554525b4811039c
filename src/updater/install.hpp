#pragma once

#include "support/result.hpp"

#include <filesystem>
#include <string_view>

namespace updater {

// Puts the package in place of `executable` in one step: it is written to a
// new file beside it (same folder, same permissions), read back and compared,
// and only then renamed over it. On any failure the old file is untouched and
// the new one is gone. A symbolic link is followed: the file it names is
// replaced, the link stays.
Result<void> install_executable(std::string_view package, const std::filesystem::path& executable);

// Deletes what installs killed before their rename left beside the file
// `executable` names: regular files ".<name>.update-XXXXXX" exactly as an
// install makes them, never links, folders or other names, nor the file of an
// install still running (another data folder's instance), which holds its lock.
Result<void> remove_unfinished_installs(const std::filesystem::path& executable);

}  // namespace updater
