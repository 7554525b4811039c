/*
 * Takes an exclusive flock on a file in the data folder, so a second instance on the same folder
 * is turned away. The lock goes with the open descriptor, not with the file's existence: a file
 * left behind by a crash does not block the next start.
 */
#include "app/instance_lock.hpp"

#include "build_settings.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace app {

std::expected<std::shared_ptr<InstanceLock>, SetupFailure> InstanceLock::take(const std::filesystem::path& data_dir) {
    const auto path = data_dir / instance_lock_file_name;
    const auto failed = [&](int error) {
        return std::unexpected(SetupFailure{std::system_category().message(error), path, false});
    };
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) return failed(errno);
    auto lock = std::make_shared<InstanceLock>(fd);
    // LOCK_NB makes a held lock fail at once instead of waiting. An interrupted call is repeated,
    // and EWOULDBLOCK alone means another holder.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return failed(errno);
        return std::unexpected(SetupFailure{
            std::string(build_settings::product_name) + " is already running for this data folder.", data_dir, true});
    }
    // Ours now. The creation mode is reduced by the umask, and an older file may be wider.
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0) return failed(errno);
    return lock;
}

}  // namespace app
