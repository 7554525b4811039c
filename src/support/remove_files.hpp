#pragma once

#include "support/result.hpp"

#include <filesystem>
#include <functional>
#include <string_view>

namespace support {

// Deletes the regular files of `folder` whose names `matches` accepts; links
// and folders are never touched, whatever their names. No folder is no
// failure; otherwise the first of the operating system's failures, after
// trying every file.
Result<void> remove_files_named(const std::filesystem::path& folder,
                                const std::function<bool(std::string_view name)>& matches);

// As remove_files_named, but a file that another open holds an flock on is
// left (and is no failure): whoever holds it is still writing it.
Result<void> remove_unlocked_files_named(const std::filesystem::path& folder,
                                         const std::function<bool(std::string_view name)>& matches);

}  // namespace support
