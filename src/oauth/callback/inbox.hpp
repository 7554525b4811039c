#pragma once

#include "oauth/callback/params.hpp"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

namespace oauth::callback {

// A code the user pasted while the browser wait was running.
struct PastedCode {
    std::string code;
    bool operator==(const PastedCode&) const = default;
};

// What ends a browser wait: the redirect's parameters, or a pasted code.
using Arrival = std::variant<CallbackParams, PastedCode>;

// The one-shot channel into a browser wait. The listener sends the callback;
// a second finish_login may send a pasted code. The first value wins and is
// received once; later sends are refused, as are sends after `close`.
class Inbox {
public:
    // False when a value was already sent or the inbox is closed.
    bool send(Arrival arrival);
    // No value will come any more (the listener ended, the wait is over).
    void close();

    struct Received {
        std::optional<Arrival> value;
        bool closed = false;  // no value and none will come
    };
    // Waits up to `limit` for the value.
    Received receive_for(std::chrono::steady_clock::duration limit);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Arrival> value_;
    bool sent_ = false;
    bool closed_ = false;
};

}  // namespace oauth::callback
