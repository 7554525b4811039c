#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// What a fake peer saw: the request exactly as it arrived on the wire.
struct SeenRequest {
    std::string method;
    std::string target;  // as sent: path with its query, or the absolute URL a proxy gets
    std::string path;    // without the query (and without scheme and host)
    std::string query;   // after "?", empty when none
    std::vector<std::pair<std::string, std::string>> headers;  // in wire order, names as sent
    std::string body;

    // First header of that name, compared without case; empty when missing.
    std::string header(const std::string& name) const;
};

struct FakeResponse {
    int status = 200;
    std::string body;
    // Content-Length is added unless these give Content-Length or Transfer-Encoding.
    std::vector<std::pair<std::string, std::string>> headers;
    std::chrono::milliseconds delay{0};  // before the status line is sent
    bool hang = false;                   // never answer (until the server stops)
    bool drop = false;                   // close the connection without answering
    bool truncate = false;               // send the head and half the body, then close
                                         // (with hang: then hold the connection instead)
};

// A loopback HTTP/1.1 server on 127.0.0.1 with a free port, one connection per
// request (answers carry "Connection: close"). Handlers run on the server's
// threads; several requests may be served at once. Every request is logged
// before its handler runs, so a test can see a request that hangs.
class FakeServer {
public:
    using Handler = std::function<FakeResponse(const SeenRequest&)>;

    FakeServer();
    ~FakeServer();  // stops, releasing requests that hang
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    // Route by exact method and path; unrouted requests get 404.
    void on(const std::string& method, const std::string& path, Handler handler);
    void on(const std::string& method, const std::string& path, FakeResponse response);

    std::uint16_t port() const;
    std::string base_url() const;  // "http://127.0.0.1:PORT"

    std::vector<SeenRequest> requests() const;          // all, in arrival order
    std::vector<SeenRequest> requests(const std::string& path) const;
    std::size_t count(const std::string& path) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace testing_support
