#include "support/file_mask.hpp"

#include <sys/stat.h>

namespace support {

namespace {

// Written once before any thread starts, read only after.
std::optional<mode_t> started_mask;

}  // namespace

void keep_created_files_private() {
    const mode_t started = ::umask(S_IRWXG | S_IRWXO);
    if (!started_mask) started_mask = started;
}

std::optional<mode_t> started_file_mask() { return started_mask; }

}  // namespace support
