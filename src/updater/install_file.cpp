/*
 * Creates the temporary files of an install and recognises their names later. Both sides build on
 * name_prefix, so a change to the naming reaches creation and clean-up together. A new file is
 * handed out only once it is locked and its path still leads to it; otherwise another one is made.
 */
#include "updater/install_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

namespace updater {

namespace {

constexpr std::size_t random_characters = 6;  // mkostemp's XXXXXX

std::string name_prefix(const std::filesystem::path& target) { return "." + target.filename().string() + ".update-"; }

bool is_ascii_letter_or_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Still the file at `path`: a clean-up may have locked and deleted it
// between its creation and our lock.
bool still_named(int fd, const std::filesystem::path& path) {
    struct stat opened {}, named {};
    // Device and inode together identify a file. lstat does not follow a link that has taken the
    // name.
    return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

}  // namespace

Result<InstallFile> create_install_file(const std::filesystem::path& target) {
    constexpr int attempts = 4;
    for (int attempt = 1;; ++attempt) {
        // mkostemp overwrites the X characters in place, so `name` then holds the real path. For a
        // target "app" the file name could be ".app.update-a1B2c3".
        std::string name = (target.parent_path() / (name_prefix(target) + std::string(random_characters, 'X'))).string();
        support::FileDescriptor file{::mkostemp(name.data(), O_CLOEXEC)};
        if (file.get() < 0) return fail(std::system_category().message(errno));
        // A clean-up holds its lock only to delete the file, so this wait is short.
        int locked = 0;
        while ((locked = ::flock(file.get(), LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (locked != 0) {
            // Saved first, because unlink may overwrite errno.
            const int error = errno;
            ::unlink(name.c_str());
            return fail(std::system_category().message(error));
        }
        if (still_named(file.get(), name)) return InstallFile{std::filesystem::path(name), std::move(file)};
        // The lost file is not unlinked: its name is gone or belongs to another file. The next
        // round closes this descriptor and starts with a new name.
        if (attempt == attempts) return fail(std::system_category().message(ENOENT));
    }
}

bool is_install_file_name(const std::filesystem::path& target, std::string_view name) {
    const std::string prefix = name_prefix(target);
    if (!name.starts_with(prefix)) return false;
    name.remove_prefix(prefix.size());
    return name.size() == random_characters && std::ranges::all_of(name, is_ascii_letter_or_digit);
}

}  // namespace updater
