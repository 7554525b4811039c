#include "gtk/page_inspector.hpp"

#include "json/json.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/rand.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <chrono>
#include <regex>
#include <thread>
#include <utility>

namespace gtk_test {

namespace {

// A loopback connection with just enough of HTTP and of RFC 6455 (text
// frames of one message each) to talk to the inspector.
class WebSocket {
public:
    ~WebSocket() {
        if (fd_ >= 0) ::close(fd_);
    }

    Result<void> connect_to(int port) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0) return fail("no socket");
        // A loaded machine's web process may take a while to answer one look.
        timeval timeout{30, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return fail("no connection");
        return {};
    }

    // A plain GET whose answer ends with the connection.
    Result<std::string> get(int port, const std::string& path) {
        if (auto connected = connect_to(port); !connected) return fail(connected.error());
        if (!send_all("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"))
            return fail("request not sent");
        while (receive()) {
        }
        if (!buffer_.starts_with("HTTP/1.1 200")) return fail("the inspector does not answer");
        return buffer_;
    }

    Result<void> open(int port, const std::string& path) {
        if (auto connected = connect_to(port); !connected) return fail(connected.error());
        const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                    "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
        if (!send_all(request)) return fail("handshake not sent");
        while (buffer_.find("\r\n\r\n") == std::string::npos)
            if (!receive()) return fail("no handshake answer");
        if (!buffer_.starts_with("HTTP/1.1 101")) return fail("handshake refused: " + buffer_.substr(0, 40));
        buffer_.erase(0, buffer_.find("\r\n\r\n") + 4);
        return {};
    }

    bool send_text(const std::string& text) {
        std::string frame(1, static_cast<char>(0x81));
        const std::size_t size = text.size();
        if (size < 126) {
            frame += static_cast<char>(0x80 | size);
        } else {
            frame += static_cast<char>(0x80 | 126);
            frame += static_cast<char>((size >> 8) & 0xff);
            frame += static_cast<char>(size & 0xff);
        }
        std::array<unsigned char, 4> mask{};
        RAND_bytes(mask.data(), 4);
        frame.append(reinterpret_cast<const char*>(mask.data()), 4);
        for (std::size_t i = 0; i < size; ++i) frame += static_cast<char>(text[i] ^ static_cast<char>(mask[i % 4]));
        return send_all(frame);
    }

    Result<std::string> read_text() {
        while (true) {
            if (!need(2)) return fail(ended());
            const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(buffer_[i]); };
            const unsigned opcode = byte(0) & 0x0f;
            std::size_t size = byte(1) & 0x7f;
            std::size_t header = 2;
            if (size == 126) {
                if (!need(4)) return fail(ended());
                size = (std::size_t{byte(2)} << 8) | byte(3);
                header = 4;
            } else if (size == 127) {
                if (!need(10)) return fail(ended());
                size = 0;
                for (std::size_t i = 2; i < 10; ++i) size = (size << 8) | byte(i);
                header = 10;
            }
            if (!need(header + size)) return fail(ended());
            std::string payload = buffer_.substr(header, size);
            buffer_.erase(0, header + size);
            if (opcode == 0x1) return payload;
            if (opcode == 0x8) return fail("closed by the inspector");
        }
    }

private:
    bool send_all(const std::string& data) {
        std::size_t sent = 0;
        while (sent < data.size()) {
            const ssize_t n = ::send(fd_, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }
    // Why the last read ended the message.
    std::string ended() const { return timed_out_ ? "no answer within 30 s" : "closed"; }
    bool receive() {
        char chunk[65536];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        timed_out_ = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        if (n <= 0) return false;
        buffer_.append(chunk, static_cast<std::size_t>(n));
        return true;
    }
    bool need(std::size_t size) {
        while (buffer_.size() < size)
            if (!receive()) return false;
        return true;
    }

    int fd_ = -1;
    std::string buffer_;
    bool timed_out_ = false;
};

// Each evaluation's own message id, across every inspector of the process
// and unlike another process's. The inspector answers only ids that fit a
// 32-bit int: a random start above that had half the test processes wait
// for answers that never came.
std::int64_t next_message_id() {
    static std::atomic<std::int64_t> next = [] {
        std::uint32_t start = 0;
        RAND_bytes(reinterpret_cast<unsigned char*>(&start), sizeof start);
        return std::int64_t{start % (1u << 30)} + 1;
    }();
    return next++;
}

// The inspector's target list is a page of HTML: each target names its
// address and the socket path that inspects it.
Result<std::string> socket_path_of(int port, const std::string& url) {
    WebSocket http;
    const auto listing = http.get(port, "/");
    if (!listing) return fail(listing.error());
    const std::regex target(R"re(targeturl">([^<]*)</div>[\s\S]*?'(/socket/[0-9]+/[0-9]+/WebPage)')re");
    std::string listed;
    for (auto it = std::sregex_iterator(listing->begin(), listing->end(), target);
         it != std::sregex_iterator(); ++it) {
        if ((*it)[1] == url) return (*it)[2].str();
        listed += (listed.empty() ? "" : ", ") + (*it)[1].str();
    }
    return fail("no page at " + url + " (listed: " + (listed.empty() ? "none" : listed) + ")");
}

}  // namespace

InspectorPort::InspectorPort() {
    constexpr int first = 20000, count = 12000;
    unsigned start = 0;
    RAND_bytes(reinterpret_cast<unsigned char*>(&start), sizeof start);
    for (int step = 0; step < count; ++step) {
        const int candidate = first + static_cast<int>((start + static_cast<unsigned>(step)) % count);
        auto lock = testing_support::PortLock::take_if_free(candidate);
        if (!lock.held()) continue;
        // Something outside the tests may listen there.
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(candidate));
        const bool free = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        if (!free) continue;
        number_ = candidate;
        lock_.emplace(std::move(lock));
        return;
    }
}

Result<std::string> PageInspector::evaluate(const std::string& url, const std::string& expression) const {
    // Until the expression is sent nothing has happened, and the inspector
    // takes a moment to let go of the last session: those failures say so.
    const auto unsent = [](const std::string& why) { return fail(std::string(not_sent) + why); };
    auto path = socket_path_of(port_, url);
    if (!path) return unsent(path.error());
    WebSocket socket;
    if (auto opened = socket.open(port_, *path); !opened) return unsent(opened.error());

    // The page's own target announces itself first; messages for it go wrapped.
    auto created = socket.read_text();
    if (!created) return unsent(created.error());
    auto announcement = json::Value::parse(*created, nullptr, false);
    const auto target_id = announcement.is_object() ? announcement.value("/params/targetInfo/targetId"_json_pointer, "")
                                                    : std::string();
    if (target_id.empty()) return unsent("unexpected first message: " + *created);
    const std::string& target = target_id;
    // An answer the last session never read may still come, on this one: only ours counts.
    const std::int64_t id = next_message_id();
    const json::Value evaluate{{"id", id},
                               {"method", "Runtime.evaluate"},
                               {"params", {{"expression", expression}, {"returnByValue", true}}}};
    const json::Value wrapped{{"id", id},
                              {"method", "Target.sendMessageToTarget"},
                              {"params", {{"targetId", target}, {"message", evaluate.dump()}}}};
    if (!socket.send_text(wrapped.dump())) return unsent("the socket closed");
    while (true) {
        auto text = socket.read_text();
        if (!text) return fail(text.error());
        auto message = json::Value::parse(*text, nullptr, false);
        if (!message.is_object()) continue;
        // Refused on the way (the page's target went while we spoke to it):
        // it never reached the page.
        if (message.value("id", std::int64_t{0}) == id && message.contains("error"))
            return unsent("the inspector refused it: " + *text);
        if (message.value("method", "") != "Target.dispatchMessageFromTarget") continue;
        auto inner = json::Value::parse(message.value("/params/message"_json_pointer, ""), nullptr, false);
        if (!inner.is_object() || inner.value("id", std::int64_t{0}) != id) continue;
        if (!inner.contains("result") || !inner["result"].contains("result")) return fail("no result: " + *text);
        const auto& result = inner["result"]["result"];
        if (!result.contains("value")) return std::string(result.value("type", "undefined"));
        return result["value"].is_string() ? result["value"].get<std::string>() : result["value"].dump();
    }
}

Result<std::string> PageInspector::evaluate_once_sent(const std::string& url, const std::string& expression) const {
    for (int attempt = 0;; ++attempt) {
        auto result = evaluate(url, expression);
        if (result || !result.error().starts_with(not_sent) || attempt == 50) return result;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

}  // namespace gtk_test
