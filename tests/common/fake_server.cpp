/*
 * Runs a small HTTP/1.1 server on the loopback address that gives tests the answers they register,
 * including broken, late and unfinished ones. One thread accepts connections and starts a thread
 * for each; that thread reads one request, logs it, looks up the handler by method and path,
 * answers and closes. A mutex guards the routes, the log, the connection list and the stop flag,
 * so tests may change routes while the server runs. The destructor sets the flag, wakes whatever
 * is waiting and joins the threads before it closes the shared descriptors.
 */
#include "common/fake_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <list>
#include <map>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <thread>

namespace testing_support {
namespace {

// Header names ignore case. Only ASCII letters are folded, so the process locale has no influence.
bool same_name(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    // Text of blanks alone gives an empty view; without this check substr would throw on npos. The
    // result points into the caller's text and must not outlive it.
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

const char* reason_phrase(int status) {
    switch (status) {
        case 200: return "OK";
        case 201: return "Created";
        case 204: return "No Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 303: return "See Other";
        case 307: return "Temporary Redirect";
        case 308: return "Permanent Redirect";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 429: return "Too Many Requests";
        case 500: return "Internal Server Error";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        default: return "Status";
    }
}

// Reads errno, so it has to be called right after the failed call, before anything else can change
// it.
[[noreturn]] void throw_errno(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

// Buffered reads from one connection; empty results mean the peer went away.
class Reader {
public:
    explicit Reader(int fd) : fd_(fd) {}

    // Returns the text before the delimiter and drops the delimiter itself. Whatever was received
    // after it stays in the buffer, because one read may bring the head and part of the body
    // together.
    std::optional<std::string> until(std::string_view delimiter, std::size_t limit) {
        for (;;) {
            if (const auto at = buffer_.find(delimiter); at != std::string::npos) {
                std::string text = buffer_.substr(0, at);
                buffer_.erase(0, at + delimiter.size());
                return text;
            }
            // The limit is checked before each read, so the buffer can pass it by at most one
            // chunk of 16384 bytes.
            if (buffer_.size() > limit || !fill()) return std::nullopt;
        }
    }

    std::optional<std::string> bytes(std::size_t count) {
        while (buffer_.size() < count) {
            if (!fill()) return std::nullopt;
        }
        std::string text = buffer_.substr(0, count);
        buffer_.erase(0, count);
        return text;
    }

private:
    // Blocks until something arrives. A result of 0 means the stream has ended, which is also what
    // a waiting read gets when the destructor shuts the socket down; a signal merely repeats the
    // call.
    bool fill() {
        char chunk[16384];
        for (;;) {
            const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
            if (got > 0) {
                buffer_.append(chunk, static_cast<std::size_t>(got));
                return true;
            }
            if (got < 0 && errno == EINTR) continue;
            return false;
        }
    }

    int fd_;
    std::string buffer_;
};

std::optional<std::size_t> parse_size(std::string_view text, int base) {
    std::size_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // The whole text has to be a number: "1e" in base 16 gives 30, while "12x", a sign, an empty
    // text or a value too large for size_t gives nothing.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<std::string> read_chunked(Reader& reader) {
    std::string body;
    for (;;) {
        auto size_line = reader.until("\r\n", 1024);
        if (!size_line) return std::nullopt;
        // Cuts off a chunk extension: "1e;x=1" is read as 1e, 30 bytes. Without a semicolon, find
        // returns npos and the whole line is used.
        const auto size = parse_size(trim(std::string_view(*size_line).substr(0, size_line->find(';'))), 16);
        if (!size) return std::nullopt;
        if (*size == 0) break;
        // The two extra bytes are the line end after the chunk's data. They must be taken from the
        // buffer here, or the next size line would appear empty; append leaves them out.
        auto data = reader.bytes(*size + 2);
        if (!data) return std::nullopt;
        body.append(*data, 0, *size);
    }
    for (;;) {  // trailers up to the empty line
        auto line = reader.until("\r\n", 65536);
        if (!line) return std::nullopt;
        if (line->empty()) return body;
    }
}

bool send_all(int fd, std::string_view data) {
    while (!data.empty()) {
        // send may take only part of the data, so the loop goes on with the rest. MSG_NOSIGNAL
        // turns a closed peer into an error, where SIGPIPE would by default end the whole test
        // process.
        const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

void split_target(SeenRequest& request) {
    std::string_view rest = request.target;
    if (const auto scheme = rest.find("://"); scheme != std::string_view::npos && !rest.starts_with("/")) {
        rest.remove_prefix(scheme + 3);
        const auto slash = rest.find_first_of("/?");
        rest = slash == std::string_view::npos ? std::string_view("/") : rest.substr(slash);
    }
    const auto question = rest.find('?');
    request.path = std::string(rest.substr(0, question));
    request.query = question == std::string_view::npos ? std::string() : std::string(rest.substr(question + 1));
}

std::optional<SeenRequest> read_request(Reader& reader, int fd) {
    // Allows about 1 MiB for the request line and headers. The blank line that ends them is
    // consumed, so the body comes next in the reader.
    auto head = reader.until("\r\n\r\n", 1 << 20);
    if (!head) return std::nullopt;
    std::string_view text = *head;
    // The last line of the head has lost its line end, so find may return npos; min then takes the
    // rest of the text. The same guard is used for each header line below.
    const auto line_end = std::min(text.find("\r\n"), text.size());
    const std::string_view request_line = text.substr(0, line_end);
    const auto first_space = request_line.find(' ');
    // The target lies between the first and the last space. If there is only one space, both
    // positions are equal and the request is refused.
    const auto second_space = request_line.rfind(' ');
    if (first_space == std::string_view::npos || second_space == first_space) return std::nullopt;

    SeenRequest request;
    request.method = std::string(request_line.substr(0, first_space));
    request.target = std::string(request_line.substr(first_space + 1, second_space - first_space - 1));
    split_target(request);
    text.remove_prefix(std::min(line_end + 2, text.size()));
    while (!text.empty()) {
        const auto end = std::min(text.find("\r\n"), text.size());
        const auto line = text.substr(0, end);
        if (const auto colon = line.find(':'); colon != std::string_view::npos)
            request.headers.emplace_back(std::string(line.substr(0, colon)), std::string(trim(line.substr(colon + 1))));
        text.remove_prefix(std::min(end + 2, text.size()));
    }

    // A client that sends this header may hold its body back until it gets the interim answer, so
    // it has to go out before the body is read.
    if (same_name(request.header("Expect"), "100-continue")) send_all(fd, "HTTP/1.1 100 Continue\r\n\r\n");
    // Chunked framing goes before Content-Length, as HTTP/1.1 demands. With neither header the
    // body stays empty.
    if (same_name(request.header("Transfer-Encoding"), "chunked")) {
        auto body = read_chunked(reader);
        if (!body) return std::nullopt;
        request.body = std::move(*body);
    } else if (const auto length_text = request.header("Content-Length"); !length_text.empty()) {
        const auto length = parse_size(length_text, 10);
        if (!length) return std::nullopt;
        auto body = reader.bytes(*length);
        if (!body) return std::nullopt;
        request.body = std::move(*body);
    }
    return request;
}

std::string response_head(const FakeResponse& response) {
    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + reason_phrase(response.status) + "\r\n";
    // A response that brings its own framing header gets no second one. Otherwise the full body
    // size is announced, even if the body is to be truncated, and that is how the client notices
    // the missing part.
    bool framed = false;
    for (const auto& [name, value] : response.headers) {
        head += name + ": " + value + "\r\n";
        framed = framed || same_name(name, "Content-Length") || same_name(name, "Transfer-Encoding");
    }
    if (!framed) head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    // Each connection carries one request, so the client is told not to reuse it.
    head += "Connection: close\r\n\r\n";
    return head;
}

}  // namespace

std::string SeenRequest::header(const std::string& name) const {
    // The first header of that name wins. A missing header and an empty one both give an empty
    // text.
    const auto found = std::ranges::find_if(headers, [&](const auto& h) { return same_name(h.first, name); });
    return found == headers.end() ? std::string() : found->second;
}

struct FakeServer::State {
    struct Connection {
        int fd = -1;  // -1 once closed; guarded by the mutex
        // Set under the mutex as the thread's last step, so whoever sees it there knows the thread
        // no longer needs the lock.
        bool done = false;
        std::thread thread;
    };

    int listen_fd = -1;
    // The two ends of a pipe. The destructor writes a byte into it to get the accepting thread out
    // of poll.
    int wake_read = -1;
    int wake_write = -1;
    std::uint16_t port = 0;
    std::thread acceptor;

    mutable std::mutex mutex;
    std::condition_variable stop_signal;
    bool stopping = false;
    std::map<std::pair<std::string, std::string>, Handler> routes;
    std::vector<SeenRequest> log;
    // A list, because each thread keeps a reference to its entry, and adding, erasing others or
    // swapping the list leaves that reference valid.
    std::list<Connection> connections;

    void accept_loop() {
        for (;;) {
            pollfd waits[2] = {{listen_fd, POLLIN, 0}, {wake_read, POLLIN, 0}};
            if (::poll(waits, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            // Looked at before the listening socket, so a stop wins over a client that is also
            // waiting.
            if (waits[1].revents != 0) return;
            const int fd = ::accept(listen_fd, nullptr, nullptr);
            if (fd < 0) continue;
            std::lock_guard lock(mutex);
            reap_finished();
            // The destructor may have gone through the list before this connection was added. Its
            // thread would then miss the shutdown and could block for good, so the socket is
            // closed here.
            if (stopping) {
                ::close(fd);
                return;
            }
            auto& connection = connections.emplace_back();
            connection.fd = fd;
            connection.thread = std::thread([this, &connection] { serve(connection); });
        }
    }

    // Joins connection threads that have ended, so a long run keeps few threads.
    void reap_finished() {
        // The caller holds the mutex. Joining under it cannot deadlock, since a thread marked done
        // has already released it.
        for (auto it = connections.begin(); it != connections.end();) {
            if (!it->done) {
                ++it;
                continue;
            }
            it->thread.join();  // it has only its return left to do
            it = connections.erase(it);
        }
    }

    // Waits until the server stops or the time passes; true when stopping.
    bool wait_for_stop(std::optional<std::chrono::milliseconds> limit) {
        // The wait gives up the mutex, so other connections go on meanwhile. The flag is tested
        // before sleeping, so a stop set earlier is not missed.
        std::unique_lock lock(mutex);
        const auto stopped = [this] { return stopping; };
        if (!limit) {
            stop_signal.wait(lock, stopped);
            return true;
        }
        // The result is the flag's state at the end, so false means that the time has passed
        // without a stop.
        return stop_signal.wait_for(lock, *limit, stopped);
    }

    void serve(Connection& connection) {
        const int fd = connection.fd;  // only this thread closes it
        answer(fd);
        // Closing shares the lock with the destructor's shutdown. Otherwise the number could be
        // closed and given to another socket just before the destructor uses it.
        std::lock_guard lock(mutex);
        ::close(fd);
        connection.fd = -1;
        connection.done = true;
    }

    void answer(int fd) {
        Reader reader(fd);
        auto request = read_request(reader, fd);
        // An unreadable or incomplete request is neither logged nor answered; the connection is
        // simply closed.
        if (!request) return;
        // The handler is copied under the lock but called after it is released, so it may be slow
        // or register routes itself without blocking the server.
        Handler handler;
        {
            std::lock_guard lock(mutex);
            // Logged before anything is sent, so a test that has its answer will find the request
            // in the log. Dropped and unknown requests are counted too.
            log.push_back(*request);
            if (const auto route = routes.find({request->method, request->path}); route != routes.end())
                handler = route->second;
        }
        FakeResponse response;
        if (handler) {
            response = handler(*request);
        } else {
            response.status = 404;
        }

        if (response.drop) return;
        // Hanging alone sends nothing at all, not even the head. Together with truncate it sends
        // the head and half the body first and then falls silent.
        if (response.hang && !response.truncate) {
            wait_for_stop(std::nullopt);
            return;
        }
        // The delay is also a wait for the stop, so a long one does not hold up the destructor.
        if (response.delay.count() > 0 && wait_for_stop(response.delay)) return;
        if (!send_all(fd, response_head(response))) return;
        if (!response.truncate) {
            send_all(fd, response.body);
            return;
        }
        // Of a 30-byte body 15 bytes are sent, while the head has announced 30 unless the test set
        // its own framing.
        send_all(fd, std::string_view(response.body).substr(0, response.body.size() / 2));
        if (response.hang) wait_for_stop(std::nullopt);
    }
};

FakeServer::FakeServer() : state_(std::make_unique<State>()) {
    auto& s = *state_;
    s.listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s.listen_fd < 0) throw_errno("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, so several servers can run side by side.
    // getsockname below reads the choice back.
    address.sin_port = 0;
    if (::bind(s.listen_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) throw_errno("bind");
    // The socket listens before the constructor returns, so a test can connect at once; early
    // clients wait in the queue.
    if (::listen(s.listen_fd, 128) != 0) throw_errno("listen");
    socklen_t length = sizeof address;
    if (::getsockname(s.listen_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) throw_errno("getsockname");
    s.port = ntohs(address.sin_port);
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC) != 0) throw_errno("pipe");
    s.wake_read = wake[0];
    s.wake_write = wake[1];
    // Started last, since the loop uses the listening socket and the pipe from its first step.
    s.acceptor = std::thread([&s] { s.accept_loop(); });
}

FakeServer::~FakeServer() {
    auto& s = *state_;
    {
        std::lock_guard lock(s.mutex);
        s.stopping = true;
        // Wakes connections blocked in a read; hanging answers wake on the signal.
        for (auto& connection : s.connections) {
            // Only shuts the connection down, which ends a blocked read or send; closing is left
            // to its own thread. Entries already closed hold -1.
            if (connection.fd >= 0) ::shutdown(connection.fd, SHUT_RDWR);
        }
    }
    s.stop_signal.notify_all();
    const char wake = 1;
    (void)!::write(s.wake_write, &wake, 1);
    // Once the accepting thread has ended, no connection can be added, so the list taken below is
    // complete.
    s.acceptor.join();

    std::list<State::Connection> remaining;
    {
        std::lock_guard lock(s.mutex);
        // The list is moved out so that the joins can run without the lock. Each thread needs the
        // mutex to finish, and joining while holding it would deadlock.
        remaining.swap(s.connections);
    }
    for (auto& connection : remaining) connection.thread.join();
    ::close(s.listen_fd);
    ::close(s.wake_read);
    ::close(s.wake_write);
}

void FakeServer::on(const std::string& method, const std::string& path, Handler handler) {
    std::lock_guard lock(state_->mutex);
    // A second call for the same method and path replaces the handler, which lets a test change
    // the answer between requests. The path is matched without its query.
    state_->routes[{method, path}] = std::move(handler);
}

void FakeServer::on(const std::string& method, const std::string& path, FakeResponse response) {
    // The handler keeps its own response and hands out a copy for each request, so the route can
    // be used again and again.
    on(method, path, [response = std::move(response)](const SeenRequest&) { return response; });
}

// Needs no lock: the port is set in the constructor, before the accepting thread starts, and does
// not change afterwards.
std::uint16_t FakeServer::port() const { return state_->port; }

std::string FakeServer::base_url() const { return "http://127.0.0.1:" + std::to_string(state_->port); }

std::vector<SeenRequest> FakeServer::requests() const {
    std::lock_guard lock(state_->mutex);
    // Returns a copy, so the caller can read it while further requests are logged.
    return state_->log;
}

std::vector<SeenRequest> FakeServer::requests(const std::string& path) const {
    std::vector<SeenRequest> matching;
    std::lock_guard lock(state_->mutex);
    // Compares the path without its query and takes any method, so count() includes each of them
    // too.
    std::ranges::copy_if(state_->log, std::back_inserter(matching),
                         [&](const SeenRequest& request) { return request.path == path; });
    return matching;
}

std::size_t FakeServer::count(const std::string& path) const { return requests(path).size(); }

}  // namespace testing_support
