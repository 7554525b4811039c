#pragma once

#include <cstdint>
#include <expected>
#include <vector>

namespace oauth::callback {

// Listening sockets, non-blocking, on one port of both loopback addresses:
// 127.0.0.1, and ::1 where the system has an IPv6 loopback. The redirect
// address names "localhost", which may resolve to either, so a port held on
// only one would leave the other to any local program.
struct LoopbackListeners {
    std::vector<int> sockets;  // the caller closes them
    std::uint16_t port = 0;
};

// Port 0 takes an ephemeral port on 127.0.0.1 and the same port on ::1.
// Fails with the errno of the address that could not be bound; nothing is
// left listening then.
std::expected<LoopbackListeners, int> listen_on_loopback(std::uint16_t port);

void close_all(const std::vector<int>& sockets);

}  // namespace oauth::callback
