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
    // How many clears had come when a command began, so that what it stores
    // at its end can tell whether the channel changed in between.
    using Mark = unsigned long;

    // Marks when an update was taken out.
    struct Taken {
        std::optional<Update> update;
        Mark mark = 0;
    };

    Mark mark();
    // Replaces what is pending, unless a clear came since `since`: a channel
    // change during a check or a download must not get the old channel's
    // update or package back. False when it was dropped.
    bool replace_since(Mark since, Pending pending);
    // Takes the update out, leaving the package where it is.
    Taken take_update();
    // Takes both parts out, leaving nothing.
    Pending take();
    void clear();

private:
    std::mutex mutex_;
    Pending pending_;
    Mark clears_ = 0;
};

}  // namespace updater
