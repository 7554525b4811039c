#pragma once

#include "app/setup.hpp"
#include "support/file_descriptor.hpp"

#include <expected>
#include <filesystem>
#include <memory>

namespace app {

inline constexpr const char* instance_lock_file_name = "pelso-quota.lock";

// One instance per data folder, whatever session started it: an exclusive
// lock on a file in the folder, held while this lives. The file (0600) is
// opened without following a link and closed on exec, so a relaunch takes the
// lock again. A folder already locked fails with "Pelso AI Quota Tracker is
// already running for this data folder." naming the folder; any other
// failure with the system's message, naming the file.
class InstanceLock {
public:
    static std::expected<std::shared_ptr<InstanceLock>, SetupFailure> take(const std::filesystem::path& data_dir);

    explicit InstanceLock(int fd) : file_(fd) {}

private:
    support::FileDescriptor file_;
};

}  // namespace app
