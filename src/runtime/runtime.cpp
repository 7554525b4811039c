#include "runtime/runtime.hpp"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

namespace runtime {

struct Runtime::State {
    std::mutex mutex;
    std::condition_variable all_ended;
    std::stop_source stop;
    bool shutting_down = false;
    std::uint64_t next_id = 0;
    // Threads of running tasks; a detached one stays listed (not joinable)
    // until its task returns.
    std::unordered_map<std::uint64_t, std::thread> running;
    // The thread of the task that ended last. The next task to end joins it, so
    // at most one ended thread waits to be reclaimed at any time.
    std::thread last_ended;

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    ~State() {
        if (!last_ended.joinable()) return;
        // The last reference may be dropped by that very thread on its way out.
        if (last_ended.get_id() == std::this_thread::get_id()) {
            last_ended.detach();
        } else {
            last_ended.join();
        }
    }
};

void Runtime::run_task(const std::shared_ptr<State>& state, std::uint64_t id, Task task) noexcept {
    task(state->stop.get_token());
    // Drop what the task captured before it counts as ended.
    task = nullptr;

    std::thread previous;
    {
        std::lock_guard lock(state->mutex);
        if (auto entry = state->running.find(id); entry != state->running.end()) {
            std::thread self = std::move(entry->second);
            state->running.erase(entry);
            if (self.joinable()) previous = std::exchange(state->last_ended, std::move(self));
        }
        if (state->running.empty()) state->all_ended.notify_all();
    }
    if (previous.joinable()) previous.join();
}

Runtime::Runtime() : state_(std::make_shared<State>()) {}

Result<void> Runtime::spawn(Task task) const {
    std::lock_guard lock(state_->mutex);
    if (state_->shutting_down) return fail("The application is shutting down.");
    const std::uint64_t id = state_->next_id++;
    // The entry exists before the thread starts; the thread cannot look for it
    // before this lock is released.
    auto& slot = state_->running[id];
    try {
        slot = std::thread(run_task, state_, id, std::move(task));
    } catch (const std::system_error& error) {
        state_->running.erase(id);
        return fail(std::string("Could not start a background task: ") + error.what());
    }
    return {};
}

std::size_t Runtime::shutdown(std::chrono::milliseconds grace) const {
    {
        std::lock_guard lock(state_->mutex);
        state_->shutting_down = true;
    }
    // Outside the lock: stop callbacks run here and take the waiters' locks.
    state_->stop.request_stop();

    std::thread last;
    std::size_t left = 0;
    {
        std::unique_lock lock(state_->mutex);
        state_->all_ended.wait_for(lock, grace, [&] { return state_->running.empty(); });
        for (auto& [id, thread] : state_->running) {
            if (thread.joinable()) thread.detach();
        }
        left = state_->running.size();
        last = std::move(state_->last_ended);
    }
    if (last.joinable()) last.join();
    return left;
}

std::size_t Runtime::live_tasks() const {
    std::lock_guard lock(state_->mutex);
    return state_->running.size();
}

}  // namespace runtime
