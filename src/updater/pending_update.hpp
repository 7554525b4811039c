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
    // Marks when an update was taken out, so that putting it back can tell
    // whether a clear came in between.
    struct Taken {
        std::optional<Update> update;
        unsigned long clears = 0;
    };

    void replace(Pending pending);
    // Takes the update out, leaving the package where it is.
    Taken take_update();
    // Puts back what `taken` held, unless a clear came since: a channel
    // change during a download must not get the old channel's package back.
    void put_back(const Taken& taken, Pending pending);
    // Takes both parts out, leaving nothing.
    Pending take();
    void clear();

private:
    std::mutex mutex_;
    Pending pending_;
    unsigned long clears_ = 0;
};

}  // namespace updater
