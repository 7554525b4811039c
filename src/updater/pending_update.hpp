#pragma once

#include "updater/records.hpp"

#include <mutex>
#include <optional>
#include <string>

namespace updater {

// What lives between the update commands: the update the last check found
// and the package its download verified.
struct Pending {
    std::optional<Update> update;
    std::optional<std::string> package;
};

// The managed holder of `Pending`. Its mutex is held only to read or replace
// it, never across a request or the installation.
class PendingUpdate {
public:
    void replace(Pending pending);
    // Takes the update out, leaving the package where it is.
    std::optional<Update> take_update();
    // Takes both parts out, leaving nothing.
    Pending take();
    void clear();

private:
    std::mutex mutex_;
    Pending pending_;
};

}  // namespace updater
