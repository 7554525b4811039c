#pragma once

#include "support/file_descriptor.hpp"
#include "support/result.hpp"

#include <filesystem>
#include <string_view>

namespace updater {

// The file an install writes the new program to, beside the one it replaces:
// ".<name>.update-XXXXXX" (six letters or digits), made owner-only. It is
// locked (flock) from its creation until `file` is closed: every data folder's
// instance starts beside the same executable, and its start-up clean-up
// leaves a file it cannot lock.
struct InstallFile {
    std::filesystem::path path;
    support::FileDescriptor file;
};

// Fails with the operating system's message.
Result<InstallFile> create_install_file(const std::filesystem::path& target);

// Whether `name` has the form of an install file's name for `target`.
bool is_install_file_name(const std::filesystem::path& target, std::string_view name);

}  // namespace updater
