#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>

namespace testing_support {

// The permission bits of the file itself, a link not followed.
inline unsigned file_mode(const std::filesystem::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) throw std::runtime_error("no file " + path.string());
    return info.st_mode & 07777;
}

// The process's file-creation mask while this lives.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(old_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t old_;
};

}  // namespace testing_support
