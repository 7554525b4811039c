/*
 * Swaps a program file for a package held in memory, and clears away what interrupted swaps left
 * behind. Both entry points resolve the path through replaced_file, so the clean-up searches the
 * same folder for the same name the install used. An install fills a locked temporary file, reads
 * it back and renames it over the target; the rename is the point of no return. Failures before it
 * remove the temporary file, and nothing after it is reported as an error.
 */
#include "updater/install.hpp"

#include "support/file_descriptor.hpp"
#include "support/remove_files.hpp"
#include "updater/install_file.hpp"
#include "updater/program_format.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

namespace updater {

namespace {

constexpr const char* not_installed = "The update could not be installed: ";

// Takes the code as an argument, so errno is read before building the message can change it.
std::unexpected<std::string> os_failure(int error) {
    return fail(not_installed + std::system_category().message(error) + ".");
}

// The file holds exactly these bytes: what reached the disk is what was verified.
Result<void> read_back(const std::filesystem::path& path, std::string_view expected) {
    support::FileDescriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)};
    if (file.get() < 0) return os_failure(errno);
    std::array<char, 1 << 16> buffer{};
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            return os_failure(errno);
        }
        if (got == 0) break;
        const auto size = static_cast<std::size_t>(got);
        // The size test comes first so that memcmp cannot read past the end of the package. Short
        // reads are fine, since `expected` shrinks by what was matched: 100,000 bytes may arrive
        // as 65,536 and 34,464, then 0 ends the loop with nothing left.
        if (size > expected.size() || std::memcmp(buffer.data(), expected.data(), size) != 0)
            return fail(std::string(not_installed) + "the written file differs from the package.");
        expected.remove_prefix(size);
    }
    if (!expected.empty()) return fail(std::string(not_installed) + "the written file is shorter than the package.");
    return {};
}

Result<void> fill(const support::FileDescriptor& file, std::string_view package, mode_t mode) {
    // The creation mode is reduced by the umask; take the old file's exactly.
    if (::fchmod(file.get(), mode) != 0) return os_failure(errno);
    if (auto written = support::write_all(file.get(), package); !written)
        return fail(not_installed + written.error() + ".");
    // Must precede the rename, or a power loss could leave the program's name on a file whose
    // contents never reached the disk.
    if (::fsync(file.get()) != 0) return os_failure(errno);
    return {};
}

// The file an install replaces: the one a link names, else the path itself.
std::expected<std::filesystem::path, std::error_code> replaced_file(const std::filesystem::path& executable) {
    std::error_code error;
    // An error here also counts as "not a link", so a missing path is returned as it stands and
    // install_executable's stat decides. A link whose target is missing fails in canonical
    // instead.
    if (!std::filesystem::is_symlink(executable, error)) return executable;
    auto target = std::filesystem::canonical(executable, error);
    if (error) return std::unexpected(error);
    return target;
}

}  // namespace

Result<void> remove_unfinished_installs(const std::filesystem::path& executable) {
    auto target = replaced_file(executable);
    if (!target) return fail(std::system_category().message(target.error().value()));
    return support::remove_unlocked_files_named(
        target->parent_path(), [&](std::string_view name) { return is_install_file_name(*target, name); });
}

Result<void> install_executable(std::string_view package, const std::filesystem::path& executable) {
    if (!is_program_for_this_system(package))
        return fail(std::string(not_installed) + "the package is not a program for this system.");

    auto replaced = replaced_file(executable);
    if (!replaced) return os_failure(replaced.error().value());
    const std::filesystem::path& target = *replaced;
    // Used only when there is no file to replace yet.
    mode_t mode = 0755;
    if (struct stat info {}; ::stat(target.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode)) return fail(std::string(not_installed) + target.string() + " is not a file.");
        // Drops the file type and keeps the permission, setuid, setgid and sticky bits: 0100755
        // becomes 0755.
        mode = info.st_mode & 07777;
    } else if (errno != ENOENT) {
        return os_failure(errno);
    }

    auto created = create_install_file(target);
    if (!created) return fail(not_installed + created.error() + ".");
    const std::filesystem::path& temporary = created->path;

    // The file stays open, and so locked, until its rename; fsync has
    // reported what a close could.
    auto done = fill(created->file, package, mode);
    // Each step runs only if the ones before it succeeded, so `done` keeps the first failure.
    if (done) done = read_back(temporary, package);
    // Both names are in one folder, so the rename replaces the old file atomically, and a process
    // still running it keeps the old contents.
    if (done && ::rename(temporary.c_str(), target.c_str()) != 0) done = os_failure(errno);
    if (!done) {
        ::unlink(temporary.c_str());
        return done;
    }
    // The rename is durable once the folder is on disk too; a failure here changes nothing.
    if (support::FileDescriptor folder{::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
        folder.get() >= 0)
        (void)::fsync(folder.get());
    return {};
}

}  // namespace updater
