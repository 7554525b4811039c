/*
 * Deletes the regular files in one folder whose names a caller's predicate accepts. Both public
 * functions share a single directory walk and differ only in the removal step they pass to it: a
 * plain unlink, or one that first takes the file's lock. The walk does not enter subfolders, and a
 * failure on one file does not stop it.
 */
#include "support/remove_files.hpp"

#include "support/file_descriptor.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace support {

namespace {

std::unexpected<std::string> os_failure(int error) { return fail(std::system_category().message(error)); }

Result<void> unlink_file(const std::filesystem::path& path) {
    if (::unlink(path.c_str()) != 0) return os_failure(errno);
    return {};
}

// Deleted only while we hold its lock, and only when the name still names
// the file we locked. A file locked elsewhere is left.
Result<void> unlink_unlocked_file(const std::filesystem::path& path) {
    FileDescriptor file{::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
    if (file.get() < 0) return errno == ENOENT ? Result<void>{} : os_failure(errno);
    // LOCK_NB returns at once instead of waiting for the holder. The lock lasts until `file` is
    // closed on return, so it still covers the unlink below.
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) return errno == EWOULDBLOCK ? Result<void>{} : os_failure(errno);
    struct stat locked {}, named {};
    if (::fstat(file.get(), &locked) != 0) return os_failure(errno);
    if (::lstat(path.c_str(), &named) != 0) return errno == ENOENT ? Result<void>{} : os_failure(errno);
    // Between open and flock the name may have been given to a new file, whose lock we do not
    // hold. Device and inode together identify a file, so a mismatch means leaving it.
    if (locked.st_dev != named.st_dev || locked.st_ino != named.st_ino || !S_ISREG(named.st_mode)) return {};
    return unlink_file(path);
}

Result<void> remove_matching(const std::filesystem::path& folder,
                             const std::function<bool(std::string_view name)>& matches,
                             Result<void> (*remove)(const std::filesystem::path&)) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::directory_iterator entry(folder, error);
    if (error == std::errc::no_such_file_or_directory) return {};
    if (error) return fail(error.message());

    Result<void> outcome;
    for (; entry != fs::directory_iterator(); entry.increment(error)) {
        if (!matches(entry->path().filename().native())) continue;
        std::error_code status_error;
        // symlink_status looks at the link and not its target. If the status cannot be read, the
        // type is not regular and the entry is skipped.
        if (entry->symlink_status(status_error).type() != fs::file_type::regular) continue;
        if (auto removed = remove(entry->path()); !removed && outcome) outcome = removed;
    }
    // A failed increment turns the iterator into the end iterator, so a broken listing shows only
    // here. An earlier failure on a file takes precedence.
    if (error && outcome) return fail(error.message());
    return outcome;
}

}  // namespace

Result<void> remove_files_named(const std::filesystem::path& folder,
                                const std::function<bool(std::string_view name)>& matches) {
    return remove_matching(folder, matches, unlink_file);
}

Result<void> remove_unlocked_files_named(const std::filesystem::path& folder,
                                         const std::function<bool(std::string_view name)>& matches) {
    return remove_matching(folder, matches, unlink_unlocked_file);
}

}  // namespace support
