#pragma once

#include "oauth/callback/inbox.hpp"
#include "support/result.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace oauth::callback {

using StopFlag = std::shared_ptr<std::atomic<bool>>;

// A browser that never comes back leaves the listener running this long.
inline constexpr std::chrono::milliseconds listener_lifetime{330'000};

// A one-shot HTTP server on one port of 127.0.0.1 and ::1 (where the system
// has an IPv6 loopback) that waits for the provider's redirect carrying the
// session's state: it answers the browser with a small page, hands the
// redirect's parameters to the wait and stops. Its listener thread watches
// every connection at once and wakes at least every 50 ms, so that the stop
// flag and the lifetime are noticed without a connection arriving.
// Move-only; dropping it raises the stop flag.
class CallbackServer {
public:
    // Port 0 asks for an ephemeral port, the same on both addresses. A fixed
    // port busy on either address is tried again for 2 s, then "Port {} is
    // busy. Close the other program that uses it, then try again.", with
    // nothing left listening. Only a request to `path` carrying `state` ends
    // the wait.
    static Result<CallbackServer> start(std::uint16_t port, std::string path, std::string state,
                                        std::chrono::milliseconds lifetime = listener_lifetime);

    CallbackServer(CallbackServer&& other) noexcept = default;
    CallbackServer& operator=(CallbackServer&& other) noexcept;
    CallbackServer(const CallbackServer&) = delete;
    CallbackServer& operator=(const CallbackServer&) = delete;
    ~CallbackServer();

    std::uint16_t port() const { return port_; }

    // Blocks for up to `limit`, checking the stop flag every 100 ms. None when
    // the time ran out, the flag was raised or the listener ended unheard.
    std::optional<Arrival> wait(std::chrono::milliseconds limit) const;

    // Raises the stop flag: the listener closes its port within about 50 ms
    // and the inbox takes nothing more.
    void stop() const;

    const StopFlag& stop_flag() const { return stop_; }
    const std::shared_ptr<Inbox>& inbox() const { return inbox_; }

private:
    CallbackServer(std::uint16_t port, StopFlag stop, std::shared_ptr<Inbox> inbox)
        : port_(port), stop_(std::move(stop)), inbox_(std::move(inbox)) {}

    std::uint16_t port_ = 0;
    StopFlag stop_;
    std::shared_ptr<Inbox> inbox_;
};

}  // namespace oauth::callback
