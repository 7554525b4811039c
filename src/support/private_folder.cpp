/*
 * Restricts folders and files to their owner. For a folder, the missing part of the path is
 * created from the top down, then the folder itself is looked at again and narrowed if it was
 * already there with wider access. A file is opened once, then checked and changed through that
 * descriptor.
 */
#include "support/private_folder.hpp"

#include "support/file_descriptor.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

namespace support {

namespace {

constexpr mode_t others_bits = S_IRWXG | S_IRWXO;

std::unexpected<std::string> os_failure(int error) { return fail(std::system_category().message(error)); }

// Missing folders are made 0700: mkdir's mode is reduced by the umask, the
// chmod sets it exactly. Existing ones, ancestors above all, are left alone.
Result<void> make_missing(const std::filesystem::path& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0) return S_ISDIR(info.st_mode) ? Result<void>{} : os_failure(ENOTDIR);
    if (errno != ENOENT) return os_failure(errno);
    // The recursion ends at the root, which is its own parent, and at a bare relative name, which
    // has none.
    if (folder.has_parent_path() && folder.parent_path() != folder) {
        if (auto parent = make_missing(folder.parent_path()); !parent) return parent;
    }
    if (::mkdir(folder.c_str(), S_IRWXU) != 0) return errno == EEXIST ? make_missing(folder) : os_failure(errno);
    if (::chmod(folder.c_str(), S_IRWXU) != 0) return os_failure(errno);
    return {};
}

}  // namespace

Result<void> make_private_folder(const std::filesystem::path& folder) {
    // "a/b/" names the same folder as "a/b".
    const std::filesystem::path path = folder.has_filename() ? folder : folder.parent_path();
    if (auto made = make_missing(path); !made) return made;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return os_failure(errno);
    // Masking with the owner's bits turns 0755 into 0700 and 0550 into 0500, so no permission is
    // ever added.
    if ((info.st_mode & others_bits) != 0 && ::chmod(path.c_str(), info.st_mode & S_IRWXU) != 0)
        return os_failure(errno);
    return {};
}

Result<void> narrow_private_file(const std::filesystem::path& file) {
    // O_NONBLOCK keeps the open from waiting for a writer on a FIFO. Checking and changing through
    // the descriptor acts on one file even if its name is moved meanwhile.
    FileDescriptor opened{::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK)};
    if (opened.get() < 0) return errno == ENOENT ? Result<void>{} : os_failure(errno);
    struct stat info {};
    if (::fstat(opened.get(), &info) != 0) return os_failure(errno);
    if ((info.st_mode & others_bits) != 0 && ::fchmod(opened.get(), info.st_mode & S_IRWXU) != 0)
        return os_failure(errno);
    return {};
}

}  // namespace support
