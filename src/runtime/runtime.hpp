#pragma once

#include "runtime/stop_token.hpp"
#include "support/result.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace runtime {

using Task = std::function<void(const StopToken&)>;

// Runs tasks on threads of their own. A shared handle: copies refer to the
// same runtime, and dropping every handle does not stop running tasks. A task
// must not be empty and must not throw; an escaping exception ends the process.
class Runtime {
public:
    Runtime();

    // Starts `task` on a new thread that the caller does not wait for. Fails
    // once shutdown has begun, or when no thread can be created.
    Result<void> spawn(Task task) const;

    // Requests stop for every task (waking the sleeps and lock waits that watch
    // its token), refuses new tasks and waits up to `grace` for the running ones
    // to end. Tasks still running then are detached and keep running until they
    // return or the process ends; their number is returned. Must not be called
    // from one of this runtime's tasks, which would wait for itself.
    std::size_t shutdown(std::chrono::milliseconds grace) const;

    // Tasks started and not yet returned, detached ones included.
    std::size_t live_tasks() const;

private:
    struct State;
    static void run_task(const std::shared_ptr<State>& state, std::uint64_t id, Task task) noexcept;

    std::shared_ptr<State> state_;
};

}  // namespace runtime
