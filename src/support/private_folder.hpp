#pragma once

#include "support/result.hpp"

#include <filesystem>

namespace support {

// The folder, owner-only whatever the umask: a missing one is made, with its
// missing ancestors, mode 0700; one found open to others is narrowed to its
// owner's part of the mode. Fails with the operating system's message.
Result<void> make_private_folder(const std::filesystem::path& folder);

// Narrows an existing file to its owner's part of the mode without following
// a link planted in its place (that fails with the system's "Too many levels
// of symbolic links"). No file is no failure.
Result<void> narrow_private_file(const std::filesystem::path& file);

}  // namespace support
