#include "common/loopback_client.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <thread>
#include <vector>

namespace testing_support {

namespace {

// The address and its length, for bind and connect alike.
struct Address {
    // Large enough and aligned for either family; length tells the system how much of it counts.
    // get() points into this object, which must outlive the call that uses it.
    sockaddr_storage storage{};
    socklen_t length = 0;
    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&storage); }
};

// Ports and INADDR_LOOPBACK are host-order numbers and need converting: port 1455 is 0x05AF and
// goes out as the bytes 05 AF. in6addr_loopback is already in network order.
Address loopback(std::uint16_t port, Loopback which) {
    Address address;
    if (which == Loopback::V6) {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&address.storage);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        v6->sin6_addr = in6addr_loopback;
        address.length = sizeof(sockaddr_in6);
    } else {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&address.storage);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.length = sizeof(sockaddr_in);
    }
    return address;
}

int family_of(Loopback which) { return which == Loopback::V6 ? AF_INET6 : AF_INET; }

// Binds without listening. Port 0 lets the system choose, and port_of then tells which port it
// was.
int bound_socket(std::uint16_t port, Loopback which) {
    const int fd = ::socket(family_of(which), SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // Without SO_REUSEADDR, old connections of the port still in TIME_WAIT could make the bind
    // fail although nobody listens.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (which == Loopback::V6) ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
    const Address address = loopback(port, which);
    if (::bind(fd, address.get(), address.length) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::uint16_t port_of(int fd) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
}

int connected_socket(std::uint16_t port, Loopback which) {
    const int fd = ::socket(family_of(which), SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const Address address = loopback(port, which);
    if (::connect(fd, address.get(), address.length) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

bool has_ipv6_loopback() {
    // Port 0 asks for any port, so one busy port is not mistaken for a missing IPv6 loopback.
    const int fd = bound_socket(0, Loopback::V6);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// A server that closes without a word gives an empty string, not nullopt.
std::optional<std::string> exchange(std::uint16_t port, const std::string& request, Loopback address) {
    const int fd = connected_socket(port, address);
    if (fd < 0) return std::nullopt;
    // The 20 seconds limit each recv, not the whole exchange; when they run out, what came so far
    // is returned.
    timeval limit{.tv_sec = 20, .tv_usec = 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    // MSG_NOSIGNAL turns a peer that has already closed into an error return, where SIGPIPE would
    // end the test process.
    if (!request.empty()) ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string answer;
    char chunk[4096];
    for (ssize_t got; (got = ::recv(fd, chunk, sizeof chunk, 0)) > 0;) answer.append(chunk, static_cast<std::size_t>(got));
    ::close(fd);
    return answer;
}

std::optional<std::string> http_get(std::uint16_t port, const std::string& target, Loopback address) {
    // An IPv6 address in a Host header needs brackets to set it apart from the port, as in
    // [::1]:1455.
    const std::string host = address == Loopback::V6 ? "[::1]" : "127.0.0.1";
    return exchange(port,
                    "GET " + target + " HTTP/1.1\r\nHost: " + host + ":" + std::to_string(port) +
                        "\r\nUser-Agent: test\r\nAccept: text/html\r\n\r\n",
                    address);
}

// The answer holds only for the moment: each trial socket is closed again, so another program may
// take the port afterwards.
bool port_is_free(std::uint16_t port) {
    for (const Loopback which : {Loopback::V4, Loopback::V6}) {
        if (which == Loopback::V6 && !has_ipv6_loopback()) continue;
        const int fd = bound_socket(port, which);
        if (fd < 0) return false;
        ::close(fd);
    }
    return true;
}

// The port is tried before the clock is read, so even a limit of 0 gives one check.
bool port_frees_within(std::uint16_t port, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!port_is_free(port)) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

PortHolder::PortHolder(std::uint16_t port, Loopback address) {
    fd_ = bound_socket(port, address);
    // Listening lets clients connect through the backlog, though nothing here accepts them.
    if (fd_ < 0 || ::listen(fd_, 4) != 0) throw std::runtime_error("the port could not be held");
    // Read back from the socket because the caller may have asked for port 0. It stays known after
    // release().
    port_ = port_of(fd_);
}

PortHolder::~PortHolder() { release(); }

void PortHolder::release() {
    if (fd_ >= 0) ::close(fd_);
    // Makes a second release, such as the destructor's, do nothing.
    fd_ = -1;
}

PortHolderOnBoth::PortHolderOnBoth() {
    // Ports busy on ::1 stay held on 127.0.0.1 meanwhile, so none comes twice.
    std::vector<std::unique_ptr<PortHolder>> busy_on_v6;
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto v4 = std::make_unique<PortHolder>(0, Loopback::V4);
        if (!has_ipv6_loopback()) {
            v4_ = std::move(v4);
            return;
        }
        try {
            v6_ = std::make_unique<PortHolder>(v4->port(), Loopback::V6);
            v4_ = std::move(v4);
            return;
        } catch (const std::runtime_error&) {
            busy_on_v6.push_back(std::move(v4));
        }
    }
    throw std::runtime_error("no port is free on both loopback addresses");
}

void PortHolderOnBoth::release() {
    v4_->release();
    // v6_ is null on a system without an IPv6 loopback.
    if (v6_) v6_->release();
}

IdleConnection::IdleConnection(std::uint16_t port, const std::string& text) {
    fd_ = connected_socket(port, Loopback::V4);
    if (fd_ < 0) throw std::runtime_error("no connection to the port");
    if (!text.empty()) ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL);
}

IdleConnection::~IdleConnection() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace testing_support
