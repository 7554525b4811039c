#pragma once

#include "support/result.hpp"

#include <string_view>

namespace support {

// An open file descriptor, closed when this ends.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    // Closing can report a delayed write error, so writers call this and check it.
    int close();

private:
    int fd_;
};

// Writes every byte, retrying after signals; fails with the system's message.
Result<void> write_all(int fd, std::string_view bytes);

}  // namespace support
