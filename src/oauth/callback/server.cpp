#include "oauth/callback/server.hpp"

#include "oauth/callback/loopback_listeners.hpp"
#include "oauth/callback/request.hpp"
#include "support/utf8.hpp"

#include <fmt/format.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <deque>
#include <system_error>
#include <thread>
#include <vector>

namespace oauth::callback {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto busy_port_patience = 2s;
constexpr auto bind_retry = 100ms;
constexpr auto stop_check = 50ms;  // the longest the listener sleeps
constexpr auto wait_check = 100ms;
// A connection that has not sent a whole request head by then is answered
// with what it sent (browsers open idle speculative connections).
constexpr auto read_limit = 5s;
constexpr std::size_t read_size = 8192;
// Connections served at once; a new one past this ends the oldest, so idle
// ones held open by another program cannot keep the browser out.
constexpr std::size_t most_connections = 16;
// The ephemeral port may be taken on ::1 by someone else: another one then.
constexpr int ephemeral_attempts = 8;

struct Connection {
    int fd = -1;
    Clock::time_point deadline;
    std::string received;
    bool ended = false;  // the peer finished sending, or the read failed
};

bool has_whole_head(std::string_view received) {
    return received.find("\r\n\r\n") != std::string_view::npos || received.find("\n\n") != std::string_view::npos;
}

bool ready_to_answer(const Connection& connection, Clock::time_point now) {
    return connection.ended || connection.received.size() >= read_size || has_whole_head(connection.received) ||
           now >= connection.deadline;
}

// What has arrived; never more than 8192 bytes.
void read_some(Connection& connection) {
    std::array<char, read_size> buffer{};
    const std::size_t room = read_size - connection.received.size();
    ssize_t got = -1;
    do {
        got = ::recv(connection.fd, buffer.data(), room, MSG_DONTWAIT);
    } while (got < 0 && errno == EINTR);
    if (got > 0) {
        connection.received.append(buffer.data(), static_cast<std::size_t>(got));
    } else if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
        connection.ended = true;
    }
}

// The whole answer in one write; a browser that left is not our concern.
void respond(int fd, Answer answer) {
    const std::string bytes = answer_bytes(answer);
    (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

// Takes every waiting connection; past the limit the oldest is closed unanswered.
void accept_waiting(int listener, std::deque<Connection>& connections) {
    for (;;) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            // Out of descriptors, say: a pause, not a busy loop on a listener that stays readable.
            if (errno != EAGAIN && errno != EWOULDBLOCK) std::this_thread::sleep_for(stop_check);
            return;
        }
        if (connections.size() >= most_connections) {
            ::close(connections.front().fd);
            connections.pop_front();
        }
        connections.push_back({fd, Clock::now() + read_limit, {}, false});
    }
}

// Answers and closes each connection whose request is in (or whose time is
// up); true once one was the session's callback, which the inbox then holds.
bool answer_ready(std::deque<Connection>& connections, std::string_view path, std::string_view state, Inbox& inbox) {
    const auto now = Clock::now();
    for (auto it = connections.begin(); it != connections.end();) {
        if (!ready_to_answer(*it, now)) {
            ++it;
            continue;
        }
        const Handled handled = handle_request(support::utf8_lossy(it->received), path, state);
        respond(it->fd, handled.answer);
        if (handled.params) (void)inbox.send(*handled.params);
        ::close(it->fd);
        it = connections.erase(it);
        if (handled.params) return true;
    }
    return false;
}

int poll_timeout(const std::deque<Connection>& connections, Clock::time_point now) {
    auto timeout = std::chrono::duration_cast<std::chrono::milliseconds>(stop_check);
    for (const auto& connection : connections)
        timeout = std::min(timeout, std::chrono::ceil<std::chrono::milliseconds>(connection.deadline - now));
    return static_cast<int>(std::max(timeout, 0ms).count());
}

// All connections are watched at once, each with its own deadline: one that
// is idle or slow never holds up another that is ready.
void serve(std::vector<int> listeners, std::string path, std::string state, std::shared_ptr<Inbox> inbox,
           StopFlag stop, std::chrono::milliseconds lifetime) {
    const auto started = Clock::now();
    std::deque<Connection> connections;
    std::vector<pollfd> watched;
    while (!stop->load() && Clock::now() - started < lifetime) {
        watched.clear();
        for (const int listener : listeners) watched.push_back({listener, POLLIN, 0});
        for (const auto& connection : connections) watched.push_back({connection.fd, POLLIN, 0});
        const int ready = ::poll(watched.data(), watched.size(), poll_timeout(connections, Clock::now()));
        if (ready < 0 && errno != EINTR) std::this_thread::sleep_for(stop_check);
        if (stop->load()) break;

        for (std::size_t i = 0; i < connections.size(); ++i)
            if (watched[listeners.size() + i].revents != 0) read_some(connections[i]);
        if (answer_ready(connections, path, state, *inbox)) break;  // one callback per server

        for (std::size_t i = 0; i < listeners.size(); ++i)
            if (watched[i].revents != 0) accept_waiting(listeners[i], connections);
    }
    for (const auto& connection : connections) ::close(connection.fd);
    close_all(listeners);
    inbox->close();
}

}  // namespace

Result<CallbackServer> CallbackServer::start(std::uint16_t port, std::string path, std::string state,
                                             std::chrono::milliseconds lifetime) {
    auto listeners = listen_on_loopback(port);
    if (port == 0) {
        for (int attempt = 1; !listeners && attempt < ephemeral_attempts; ++attempt) listeners = listen_on_loopback(0);
        if (!listeners) return fail("The app could not start a local sign-in callback. Try again.");
    }
    const auto deadline = Clock::now() + busy_port_patience;
    while (!listeners) {
        if (Clock::now() >= deadline)
            return fail(fmt::format("Port {} is busy. Close the other program that uses it, then try again.", port));
        std::this_thread::sleep_for(bind_retry);
        listeners = listen_on_loopback(port);
    }

    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto inbox = std::make_shared<Inbox>();
    try {
        std::thread(serve, listeners->sockets, std::move(path), std::move(state), inbox, stop, lifetime).detach();
    } catch (const std::system_error& error) {
        close_all(listeners->sockets);
        return fail(error.what());
    }
    return CallbackServer(listeners->port, std::move(stop), std::move(inbox));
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
