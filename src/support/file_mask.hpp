#pragma once

#include <sys/types.h>

#include <optional>

namespace support {

// Narrows the process's file-creation mask to owner-only (077), keeping the
// one it was started with. Called first in main, before any thread: what the
// app and its web engine's processes create (caches, stores, their folders)
// is then its user's alone, whatever the session's umask.
void keep_created_files_private();

// The mask the process was started with, once keep_created_files_private ran:
// the programs started on the user's behalf (the browser, the relaunched app)
// get it back. Only async-signal-safe work, so a child may ask between fork and exec.
std::optional<mode_t> started_file_mask();

}  // namespace support
