#pragma once

#include "runtime/stop_token.hpp"

#include <condition_variable>
#include <mutex>
#include <optional>

namespace runtime {

// A lock meant to be held across blocking work on task threads (a refresh, an
// HTTP request). Its wait can be abandoned through a stop token. Not recursive.
// A guard may be moved to, and released on, another thread; the Mutex must
// outlive its guards.
class Mutex {
public:
    class [[nodiscard]] Guard {
    public:
        Guard(Guard&& other) noexcept;
        Guard& operator=(Guard&& other) noexcept;
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard();

    private:
        friend class Mutex;
        explicit Guard(Mutex& owner) noexcept : owner_(&owner) {}

        Mutex* owner_;
    };

    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    // Waits as long as it takes.
    [[nodiscard]] Guard lock();
    // Gives none when stop is requested before or while waiting.
    [[nodiscard]] std::optional<Guard> lock(const StopToken& stop);

private:
    void unlock() noexcept;

    std::mutex state_mutex_;
    std::condition_variable_any released_;
    bool held_ = false;
};

}  // namespace runtime
