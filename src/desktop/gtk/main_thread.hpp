#pragma once

#include "support/result.hpp"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace desktop::gtk {

namespace detail {
// Shared with the queued work, which may outlive its MainThread in GLib's queue.
struct MainThreadState {
    std::mutex mutex;
    std::condition_variable done;
    bool closed = false;
};
}  // namespace detail

// The thread of the GTK main loop, and the way other threads get work done
// on it. Made on that thread.
class MainThread {
public:
    MainThread();

    bool is_current() const { return std::this_thread::get_id() == id_; }

    // Queues work for the main loop and returns at once. Work that has not
    // run when close() is called never runs.
    void post(std::function<void()> work);

    // Runs work on the main thread and returns its result: at once on that
    // thread, else after the loop ran it. Fails once the loop has ended.
    template <class T>
    Result<T> call(std::function<Result<T>()> work) {
        if (is_current()) return work();
        auto slot = std::make_shared<std::optional<Result<T>>>();
        post([state = state_, slot, work = std::move(work)] {
            auto result = work();
            std::lock_guard lock(state->mutex);
            *slot = std::move(result);
            state->done.notify_all();
        });
        std::unique_lock lock(state_->mutex);
        state_->done.wait(lock, [&] { return slot->has_value() || state_->closed; });
        if (slot->has_value()) return std::move(**slot);
        return fail("The app is shutting down.");
    }

    // The main loop has ended: waiting callers get a failure, later ones fail at once.
    void close();

private:
    const std::thread::id id_;
    std::shared_ptr<detail::MainThreadState> state_ = std::make_shared<detail::MainThreadState>();
};

}  // namespace desktop::gtk
