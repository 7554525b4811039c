#include "oauth/callback/server.hpp"

#include "oauth/callback/request.hpp"
#include "support/utf8.hpp"

#include <fmt/format.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

namespace oauth::callback {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto busy_port_patience = 2s;
constexpr auto bind_retry = 100ms;
constexpr auto accept_poll = 50ms;
constexpr auto stop_check = 50ms;  // while a connection is read
constexpr auto wait_check = 100ms;
constexpr auto read_limit = 5s;
constexpr std::size_t read_size = 8192;

std::string os_error() { return std::strerror(errno); }

// A listening socket on 127.0.0.1 only, or -1.
int open_listener(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // Lets a new sign-in bind while connections of the last one linger in
    // TIME_WAIT; a live listener on the port still makes the bind fail.
    const int one = 1;
    (void)::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

Result<std::uint16_t> bound_port(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return fail(os_error());
    return ntohs(address.sin_port);
}

Result<void> make_non_blocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return fail(os_error());
    return {};
}

// One read of at most 8192 bytes, waiting at most 5 s for it; a failed read
// is empty. None once the stop flag is raised: browsers open idle speculative
// connections, and a stopped listener must free its port at once.
std::optional<std::string> read_request(int fd, const std::atomic<bool>& stop) {
    const auto deadline = Clock::now() + read_limit;
    for (;;) {
        if (stop.load()) return std::nullopt;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left <= 0ms) return std::string();
        pollfd watched{fd, POLLIN, 0};
        const int ready = ::poll(&watched, 1, static_cast<int>(std::min(left, stop_check).count()));
        if (ready > 0) break;
        if (ready < 0 && errno != EINTR) return std::string();
    }
    std::array<char, read_size> buffer{};
    ssize_t got = -1;
    do {
        got = ::recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) return std::string();
    return support::utf8_lossy(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
}

// The whole answer in one write; a browser that left is not our concern.
void respond(int fd, Answer answer) {
    const std::string bytes = answer_bytes(answer);
    (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

void serve(int listener, std::string path, std::string state, std::shared_ptr<Inbox> inbox, StopFlag stop,
           std::chrono::milliseconds lifetime) {
    const auto started = Clock::now();
    while (!stop->load() && Clock::now() - started < lifetime) {
        const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            std::this_thread::sleep_for(accept_poll);
            continue;
        }
        const auto request = read_request(connection, *stop);
        if (!request) {
            ::close(connection);
            break;
        }
        const Handled handled = handle_request(*request, path, state);
        respond(connection, handled.answer);
        if (handled.params) (void)inbox->send(*handled.params);
        ::close(connection);
        if (handled.params) break;  // one callback per server
    }
    ::close(listener);
    inbox->close();
}

}  // namespace

Result<CallbackServer> CallbackServer::start(std::uint16_t port, std::string path, std::string state,
                                             std::chrono::milliseconds lifetime) {
    const auto deadline = Clock::now() + busy_port_patience;
    int listener = open_listener(port);
    if (port == 0 && listener < 0) return fail("The app could not start a local sign-in callback. Try again.");
    while (listener < 0) {
        if (Clock::now() >= deadline)
            return fail(fmt::format("Port {} is busy. Close the other program that uses it, then try again.", port));
        std::this_thread::sleep_for(bind_retry);
        listener = open_listener(port);
    }

    auto bound = bound_port(listener);
    auto non_blocking = bound ? make_non_blocking(listener) : Result<void>{};
    if (!bound || !non_blocking) {
        ::close(listener);
        return fail(bound ? non_blocking.error() : bound.error());
    }

    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto inbox = std::make_shared<Inbox>();
    try {
        std::thread(serve, listener, std::move(path), std::move(state), inbox, stop, lifetime).detach();
    } catch (const std::system_error& error) {
        ::close(listener);
        return fail(error.what());
    }
    return CallbackServer(*bound, std::move(stop), std::move(inbox));
}

CallbackServer& CallbackServer::operator=(CallbackServer&& other) noexcept {
    if (this != &other) {
        stop();
        port_ = other.port_;
        stop_ = std::move(other.stop_);
        inbox_ = std::move(other.inbox_);
    }
    return *this;
}

CallbackServer::~CallbackServer() { stop(); }

void CallbackServer::stop() const {
    if (stop_) stop_->store(true);
    if (inbox_) inbox_->close();
}

std::optional<Arrival> CallbackServer::wait(std::chrono::milliseconds limit) const {
    if (!stop_ || !inbox_) return std::nullopt;
    const auto deadline = Clock::now() + limit;
    while (!stop_->load()) {
        const auto remaining = deadline - Clock::now();
        if (remaining <= Clock::duration::zero()) return std::nullopt;
        auto received = inbox_->receive_for(std::min<Clock::duration>(remaining, wait_check));
        if (received.value) return std::move(received.value);
        if (received.closed) return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace oauth::callback
