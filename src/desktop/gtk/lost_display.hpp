#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <glib.h>

struct wl_display;

namespace desktop::gtk {

// Notices that the connection to the display server is gone: the compositor
// ended it for a protocol error, or went away. GDK's event source ends the
// process at once when it sees that, with no time for the app's tasks, and
// GTK's wait for an activation token spins on a dead connection for ever.
// So the connection's socket is watched twice: in the main loop, ahead of
// GDK's source, and on a thread of its own for when the main loop does not
// come round (that wait) within `patience`. `end` runs once, on whichever
// noticed it, with the reason; it is meant to end the process.
class LostDisplayWatch {
public:
    struct Display {
        int fd = -1;
        // The connection's own failure, where it knows one.
        std::function<std::optional<std::string>()> failure;
    };

    LostDisplayWatch(Display display, std::function<void(const std::string& reason)> end,
                     std::chrono::milliseconds patience);
    ~LostDisplayWatch();
    LostDisplayWatch(const LostDisplayWatch&) = delete;
    LostDisplayWatch& operator=(const LostDisplayWatch&) = delete;

    // Before a call that waits on the display: ends on this thread, and
    // answers true, when the connection is gone already.
    bool end_if_lost();

private:
    bool gone() const;
    std::string reason() const;
    // Runs `end` unless the other side took it first; false when it had.
    bool take_end();
    void end_here();
    void guard();
    static gboolean on_hang_up(gpointer self);

    Display display_;
    std::function<void(const std::string&)> end_;
    std::chrono::milliseconds patience_;
    int wake_ = -1;  // an eventfd that stops the guard
    GSource* source_ = nullptr;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool taken_ = false;
    bool stopping_ = false;
    bool ended_ = false;  // `end` returned, which only a test's does
    std::thread guard_;
};

// What went wrong with a Wayland connection, where libwayland knows it.
std::optional<std::string> wayland_failure(wl_display* display);

}  // namespace desktop::gtk
