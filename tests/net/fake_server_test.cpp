/*
 * Tests the loopback server of the network tests by talking to it over a plain socket. Each test
 * sends prepared bytes, then compares the answer and the request as the server recorded it. Raw
 * bytes give control over header spelling, spacing and chunk framing, which an HTTP client would
 * normally choose itself.
 */
#include "common/fake_server.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace {

using testing_support::FakeResponse;
using testing_support::FakeServer;

// Sends raw bytes to the server and reads until it closes the connection.
std::string exchange(const FakeServer& server, const std::string& raw) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(server.port());
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return "connect failed";
    }
    (void)!::send(fd, raw.data(), raw.size(), MSG_NOSIGNAL);
    std::string answer;
    char buffer[4096];
    // recv returns 0 once the server closes the connection, and that ends the loop; a negative
    // result ends it too.
    for (ssize_t got; (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<std::size_t>(got));
    ::close(fd);
    return answer;
}

TEST(FakeServer, RecordsTheRequestAsItArrivedOnTheWire) {
    FakeServer server;
    server.on("POST", "/c", FakeResponse{.status = 201, .body = "made", .headers = {{"X-Id", "7"}}});
    // The chunks of 5 and 6 bytes join to "hello world". The extension after the second size must
    // be ignored, and the chunk of size 0 ends the body.
    const auto answer = exchange(server,
                                 "POST /c?x=1&y=%20 HTTP/1.1\r\nhost: here\r\nX-Mixed-Case:  v  \r\n"
                                 "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6;ext=1\r\n world\r\n0\r\n\r\n");
    EXPECT_EQ(answer, "HTTP/1.1 201 Created\r\nX-Id: 7\r\nContent-Length: 4\r\nConnection: close\r\n\r\nmade");

    const auto seen = server.requests("/c");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].target, "/c?x=1&y=%20");
    // The query stays percent-encoded, and the route was found by path alone.
    EXPECT_EQ(seen[0].query, "x=1&y=%20");
    EXPECT_EQ(seen[0].body, "hello world");
    ASSERT_EQ(seen[0].headers.size(), 3u);
    EXPECT_EQ(seen[0].headers[0].first, "host");
    // Spelling and order of names survive, but blanks around the value are removed.
    EXPECT_EQ(seen[0].headers[1], (std::pair<std::string, std::string>{"X-Mixed-Case", "v"}));
    EXPECT_EQ(seen[0].header("x-mixed-case"), "v");
    EXPECT_EQ(seen[0].header("Missing"), "");
}

TEST(FakeServer, AnswersUnroutedRequestsWithNotFound) {
    FakeServer server;
    // This is the form of target a client sends to a proxy. The server reduces it to the path /p
    // and records the request although no route matches.
    const auto answer = exchange(server, "GET http://elsewhere:1/p?q HTTP/1.1\r\nHost: elsewhere\r\n\r\n");
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 404 Not Found\r\n")) << answer;
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].path, "/p");
    EXPECT_EQ(server.count("/p"), 1u);
}

}  // namespace
