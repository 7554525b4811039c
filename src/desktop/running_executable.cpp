/*
 * Resolves the kernel's link to the running program; when that fails, the link's own path stands
 * in.
 */
#include "desktop/running_executable.hpp"

#include <system_error>

namespace desktop {

std::filesystem::path running_executable() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path("/proc/self/exe") : path;
}

}  // namespace desktop
