#include "oauth/callback/loopback_listeners.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace oauth::callback {

namespace {

constexpr int backlog = 16;

// A listening socket on the family's loopback address, or the errno.
std::expected<int, int> listen_on(int family, std::uint16_t port) {
    const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return std::unexpected(errno);
    const int one = 1;
    // Lets a new sign-in bind while connections of the last one linger in
    // TIME_WAIT; a live listener on the port still makes the bind fail.
    (void)::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    int bound = -1;
    if (family == AF_INET6) {
        // ::1 only: 127.0.0.1 is the other socket's.
        (void)::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(port);
        address.sin6_addr = in6addr_loopback;
        bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } else {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    }
    if (bound != 0 || ::listen(fd, backlog) != 0) {
        const int error = errno;
        ::close(fd);
        return std::unexpected(error);
    }
    return fd;
}

std::expected<std::uint16_t, int> bound_port(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return std::unexpected(errno);
    return ntohs(address.sin_port);
}

// How a system without an IPv6 loopback refuses one: IPv6 switched off
// entirely, or on the loopback interface.
bool no_ipv6_loopback(int error) { return error == EAFNOSUPPORT || error == EADDRNOTAVAIL; }

}  // namespace

std::expected<LoopbackListeners, int> listen_on_loopback(std::uint16_t port) {
    const auto v4 = listen_on(AF_INET, port);
    if (!v4) return std::unexpected(v4.error());
    LoopbackListeners listeners{{*v4}, port};
    if (port == 0) {
        const auto ephemeral = bound_port(*v4);
        if (!ephemeral) {
            close_all(listeners.sockets);
            return std::unexpected(ephemeral.error());
        }
        listeners.port = *ephemeral;
    }
    const auto v6 = listen_on(AF_INET6, listeners.port);
    if (v6) {
        listeners.sockets.push_back(*v6);
    } else if (!no_ipv6_loopback(v6.error())) {
        close_all(listeners.sockets);
        return std::unexpected(v6.error());
    }
    return listeners;
}

void close_all(const std::vector<int>& sockets) {
    for (const int fd : sockets) ::close(fd);
}

}  // namespace oauth::callback
