/*
 * Treats a negative number as nothing to close, and writes whole buffers to a descriptor it does
 * not own.
 */
#include "support/file_descriptor.hpp"

#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace support {

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
}

int FileDescriptor::close() {
    const int result = ::close(fd_);
    // Keeps the destructor from closing the number again, when it may already belong to another
    // open file.
    fd_ = -1;
    return result;
}

Result<void> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return fail(std::system_category().message(errno));
        }
        // write may take only part of the bytes; the next round sends the rest.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

}  // namespace support
