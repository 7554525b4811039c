/*
 * Exercises net::HttpClient against servers on the loopback address: what goes out on the wire,
 * how answers come back and which conditions count as failures. Two outcomes are kept apart
 * throughout. A failed result means that no final answer arrived, while a response with
 * body_complete false means that the status is known but the body was not fully delivered. Tests
 * usually register routes, send through a client and then look at what the server recorded. The
 * proxy tests change variables of the whole process, so they restore them through
 * ProxyEnvironment.
 */
#include "net/builtin_roots.hpp"
#include "net/http_client.hpp"

#include "common/fake_server.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using testing_support::FakeResponse;
using testing_support::FakeServer;
using testing_support::SeenRequest;

// options is a copy, so trust can be overridden while the caller's limits are kept. Failure is
// reported by an exception because the fatal gtest assertions need a function that returns void.
net::HttpClient make_client(net::ClientOptions options = {}) {
    options.trust = net::Trust::System;  // the fake peers speak plain HTTP
    auto client = net::HttpClient::create(options);
    if (!client) throw std::runtime_error(client.error());
    return *client;
}

// Keeps the order and spelling of arrival, so a comparison also notices reordered or additional
// headers.
std::vector<std::string> header_names(const SeenRequest& request) {
    std::vector<std::string> names;
    for (const auto& [name, value] : request.headers) names.push_back(name);
    return names;
}

// A port that nothing listens on: bound once by us, then released.
std::uint16_t unused_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, which asks the system to choose a free one; getsockname then reads back
    // the choice.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // getsockname expects the size of the buffer here and overwrites it with the size of the
    // address.
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// gtest builds a new fixture for each test, so routes and recorded requests do not carry over.
// Members are destroyed in reverse order, which means that server outlives client.
class HttpClientTest : public ::testing::Test {
protected:
    FakeServer server;
    net::HttpClient client = make_client();

    std::string url(const std::string& path) const { return server.base_url() + path; }
};

TEST_F(HttpClientTest, SendsOnlyTheCallersHeadersInTheirOrder) {
    server.on("GET", "/h", FakeResponse{});
    server.on("POST", "/h", FakeResponse{});
    json::Ordered object;
    object["k"] = "v";
    struct Case {
        const char* name;
        net::Request request;
        std::vector<std::string> want;
    };
    // Host comes first, then the caller's headers, then those that describe the body. An empty
    // POST still announces its length. The large body holds 2 << 20, that is 2097152, characters
    // plus the JSON quotes, and shows that size does not bring in a further header such as Expect.
    const std::vector<Case> cases{
        {"bare GET", net::Request::get(url("/h")), {"Host"}},
        {"GET with headers",
         net::Request::get(url("/h"))
             .sensitive_header("Authorization", "Bearer t")
             .header("anthropic-beta", "oauth-2025-04-20")
             .header("User-Agent", "pelso-quota/0.2")
             .header("Accept", "application/json"),
         {"Host", "Authorization", "anthropic-beta", "User-Agent", "Accept"}},
        {"JSON POST", net::Request::post(url("/h")).header("X-One", "1").json(object),
         {"Host", "X-One", "Content-Type", "Content-Length"}},
        {"form POST", net::Request::post(url("/h")).form({{"a", "b"}}), {"Host", "Content-Type", "Content-Length"}},
        {"empty POST", net::Request::post(url("/h")), {"Host", "Content-Length"}},
        {"large POST", net::Request::post(url("/h")).json(json::Ordered(std::string(2 << 20, 'x'))),
         {"Host", "Content-Type", "Content-Length"}},
    };
    for (const auto& c : cases) {
        auto response = client.send(c.request);
        ASSERT_TRUE(response) << c.name << ": " << response.error();
        // The cases run one after another, so the last recorded request belongs to the current
        // case.
        const auto seen = server.requests().back();
        EXPECT_EQ(header_names(seen), c.want) << c.name;
        // Works in both directions: a GET must not carry a Content-Length, and the other requests
        // must.
        EXPECT_EQ(seen.header("Content-Length").empty(), c.request.method == "GET") << c.name;
        if (!c.request.body.empty()) {
            EXPECT_EQ(seen.header("Content-Length"), std::to_string(c.request.body.size())) << c.name;
        }
        EXPECT_EQ(seen.body, c.request.body) << c.name;
    }
}

TEST_F(HttpClientTest, SendsHeaderValuesAsGiven) {
    server.on("GET", "/h", FakeResponse{});
    auto response = client.send(net::Request::get(url("/h"))
                                    .header("X-Empty", "")
                                    .sensitive_header("Authorization", "Bearer abc.def")
                                    .header("ChatGPT-Account-ID", "acc-1"));
    ASSERT_TRUE(response) << response.error();
    const auto seen = server.requests().back();
    // header() gives an empty text for a missing header as well, so this list of names is what
    // proves that X-Empty was sent.
    EXPECT_EQ(header_names(seen), (std::vector<std::string>{"Host", "X-Empty", "Authorization", "ChatGPT-Account-ID"}));
    EXPECT_EQ(seen.header("X-Empty"), "");
    EXPECT_EQ(seen.header("Authorization"), "Bearer abc.def");
    EXPECT_EQ(seen.header("Host"), "127.0.0.1:" + std::to_string(server.port()));
}

TEST_F(HttpClientTest, RefusesHeadersThatWouldSplitTheRequest) {
    // A line break inside a value would begin a header of its own, and a blank is not allowed in a
    // name. A newline at the very end of a value is refused as well.
    for (const auto& request : {net::Request::get(url("/h")).header("X-Bad", "a\r\nInjected: 1"),
                                net::Request::get(url("/h")).header("Bad Name", "v"),
                                net::Request::get(url("/h")).sensitive_header("Authorization", "Bearer s3cret\n")}) {
        auto response = client.send(request);
        ASSERT_FALSE(response);
        // The refusal must not quote the value, as that would carry the token into the error text.
        EXPECT_EQ(response.error().find("s3cret"), std::string::npos);
    }
    // The check happens before anything is sent, so the server sees no part of these requests.
    EXPECT_EQ(server.requests().size(), 0u);
}

TEST_F(HttpClientTest, EncodesQueryValues) {
    server.on("GET", "/api/v1/status", FakeResponse{});
    // The accented letters are given as UTF-8 bytes. The t between them is not a hex digit, so the
    // escape before it ends where it should.
    auto response = client.send(net::Request::get(url("/api/v1/status"))
                                    .query({{"q", "a b&c=d"}, {"name", "\xC3\xA9t\xC3\xA9"}, {"keep", "-._~"}}));
    ASSERT_TRUE(response) << response.error();
    const auto seen = server.requests("/api/v1/status");
    ASSERT_EQ(seen.size(), 1u);
    // Escaping works byte by byte: a blank becomes %20 and not a plus sign, and each accented
    // letter becomes two escapes. The characters in -._~ need none.
    EXPECT_EQ(seen[0].query, "q=a%20b%26c%3Dd&name=%C3%A9t%C3%A9&keep=-._~");
    EXPECT_EQ(seen[0].target, "/api/v1/status?q=a%20b%26c%3Dd&name=%C3%A9t%C3%A9&keep=-._~");
}

TEST_F(HttpClientTest, PostsFormAndJsonBodiesWithTheirContentTypes) {
    server.on("POST", "/token", FakeResponse{});
    json::Ordered object;
    object["client_id"] = "id";
    object["grant_type"] = "refresh_token";
    ASSERT_TRUE(client.send(net::Request::post(url("/token")).json(object)));
    ASSERT_TRUE(client.send(net::Request::post(url("/token")).form({{"grant_type", "refresh_token"}, {"scope", "a b"}})));

    const auto seen = server.requests("/token");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].method, "POST");
    // Members are written in the order of insertion, so the expected text depends on the
    // assignments above.
    EXPECT_EQ(seen[0].body, R"({"client_id":"id","grant_type":"refresh_token"})");
    EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
    // Form values use the same escaping as the query, hence %20 between a and b.
    EXPECT_EQ(seen[1].body, "grant_type=refresh_token&scope=a%20b");
    EXPECT_EQ(seen[1].header("Content-Type"), "application/x-www-form-urlencoded");
}

TEST_F(HttpClientTest, PassesStatusHeadersAndBodyThrough) {
    for (int status : {200, 201, 204, 400, 401, 403, 404, 429, 500, 503}) {
        // A 204 answer has no body by definition, so none is configured for it.
        const std::string body = status == 204 ? "" : "{\"status\":" + std::to_string(status) + "}";
        // Registering the route again has to take over from the previous round's answer; the loop
        // depends on that.
        server.on("GET", "/s", FakeResponse{.status = status,
                                            .body = body,
                                            .headers = {{"X-Second", "b"}, {"x-first", " a "}, {"X-Second", "c"}}});
        auto response = client.send(net::Request::get(url("/s")));
        ASSERT_TRUE(response) << status << ": " << response.error();
        EXPECT_EQ(response->status, status);
        // An error status is still a successful result of send; ok() is what tells the two apart.
        // Among these statuses, just 200, 201 and 204 lie below 300.
        EXPECT_EQ(response->ok(), status < 300);
        EXPECT_EQ(response->body, body);
        EXPECT_TRUE(response->body_complete);
        // A lower bound, because the server adds headers of its own, such as Content-Length, to
        // the three configured here.
        ASSERT_GE(response->headers.size(), 3u);
        EXPECT_EQ(response->headers[0].name, "X-Second");
        EXPECT_EQ(response->headers[1].name, "x-first");
        EXPECT_EQ(response->headers[1].value, "a");
        // Lookup ignores case and returns the first of several equal names, so b wins over c.
        EXPECT_EQ(*response->header("x-second"), "b");
    }
}

TEST_F(HttpClientTest, AnswersRedirectsUnlessAllowedToFollow) {
    server.on("GET", "/from", FakeResponse{.status = 302, .body = "moved", .headers = {{"Location", "/to"}}});
    server.on("GET", "/to", FakeResponse{.body = "landed"});
    server.on("GET", "/loop", FakeResponse{.status = 307, .headers = {{"Location", "/loop"}}});

    // The fixture's client has the default of no redirects, so the 302 itself is the answer, with
    // its body and Location intact.
    auto answered = client.send(net::Request::get(url("/from")));
    ASSERT_TRUE(answered) << answered.error();
    EXPECT_EQ(answered->status, 302);
    EXPECT_EQ(answered->body, "moved");
    EXPECT_EQ(*answered->header("Location"), "/to");
    EXPECT_EQ(server.count("/to"), 0u);

    const auto follower = make_client({.max_redirects = 3});
    auto followed = follower.send(net::Request::get(url("/from")).header("X-Keep", "1"));
    ASSERT_TRUE(followed) << followed.error();
    EXPECT_EQ(followed->status, 200);
    EXPECT_EQ(followed->body, "landed");
    // The headers belong to the final answer; the Location of the 302 on the way is not kept.
    EXPECT_EQ(followed->header("Location"), nullptr);
    ASSERT_EQ(server.count("/to"), 1u);
    EXPECT_EQ(server.requests("/to")[0].header("X-Keep"), "1");

    EXPECT_FALSE(follower.send(net::Request::get(url("/loop"))));
    // With a limit of 3, the first request and three followed redirects make four hits. The fourth
    // 307 would exceed the limit and turns into a failure rather than a response.
    EXPECT_EQ(server.count("/loop"), 4u);

    // The redirect's own answer is complete, but the request never got its final one.
    const auto nowhere = "http://127.0.0.1:" + std::to_string(unused_port()) + "/gone";
    server.on("GET", "/dead-end", FakeResponse{.status = 301, .headers = {{"Location", nowhere}}});
    EXPECT_FALSE(follower.send(net::Request::get(url("/dead-end"))));
}

TEST(HttpClientRedirects, ARequestWithSecretFieldsStaysAtItsOriginAndOthersGoWithoutTheirCredentials) {
    // Names the fields whose values are secret. The body and query builders receive this list, and
    // the cases that pass it along with such a field must not leave their origin.
    constexpr std::string_view secret[] = {"refresh_token"};
    json::Ordered body = json::Ordered::object();
    body["refresh_token"] = "rt-0123456789abcdef";
    struct Case { const char* name; net::Request request; bool followed; };
    // The URLs start out empty because the servers are created anew in each round. A query call
    // leaves its query string in the URL, and the address is put in front of it later.
    const std::vector<Case> cases{
        {"a quota read with a token and a cookie",
         net::Request::get("").sensitive_header("Authorization", "Bearer at-0123456789abcdef")
             .sensitive_header("Cookie", "Session=ck-0123456789abcdef"),
         true},
        {"a form without secrets", net::Request::post("").form({{"client_id", "c"}}), true},
        {"a secret form field", net::Request::post("").form({{"refresh_token", "rt-0123456789abcdef"}}, secret), false},
        {"a secret JSON member", net::Request::post("").json(body, secret), false},
        {"a secret query field", net::Request::get("").query({{"refresh_token", "rt-0123456789abcdef"}}, secret), false},
    };
    const auto follower = make_client({.max_redirects = 3});
    for (const int status : {301, 302, 303, 307, 308}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(status));
            FakeServer elsewhere;
            // Both methods are routed because clients commonly turn a POST into a GET after 301,
            // 302 or 303, whereas 307 and 308 keep the method. Either way, the followed request
            // finds a route.
            elsewhere.on(c.request.method, "/to", FakeResponse{.body = "landed"});
            elsewhere.on("GET", "/to", FakeResponse{.body = "landed"});
            // The second server differs from the first by its port, and that is enough to make it
            // another origin.
            FakeServer origin;
            origin.on(c.request.method, "/from",
                      FakeResponse{.status = status, .headers = {{"Location", elsewhere.base_url() + "/to"}}});
            net::Request request = c.request;
            // request.url holds nothing or just the query at this point, so the path has to go
            // between the address and it.
            request.url = origin.base_url() + "/from" + request.url;

            auto answer = follower.send(request);
            // The first hop happens in all cases; what is refused is the second one.
            EXPECT_EQ(origin.count("/from"), 1u);
            if (!c.followed) {
                // The status is read just when the expectation fails, which is when answer does
                // hold a response.
                EXPECT_FALSE(answer) << answer->status;
                EXPECT_TRUE(elsewhere.requests().empty());
                continue;
            }
            ASSERT_TRUE(answer) << answer.error();
            EXPECT_EQ(answer->body, "landed");
            ASSERT_EQ(elsewhere.count("/to"), 1u);
            const auto seen = elsewhere.requests("/to")[0];
            // header() yields an empty text for an absent header, so these lines show that the
            // credentials were dropped on the way to the other origin.
            EXPECT_EQ(seen.header("Authorization"), "");
            EXPECT_EQ(seen.header("Cookie"), "");
        }
    }
}

TEST_F(HttpClientTest, TimeLimitEndsAHangingRequestAsATransportFailure) {
    server.on("GET", "/hang", FakeResponse{.hang = true});
    server.on("GET", "/slow", FakeResponse{.delay = std::chrono::milliseconds(5000)});
    // The limit of 300 milliseconds is far below the 5 seconds that /slow waits before it answers.
    const auto quick = make_client({.total_timeout = std::chrono::milliseconds(300)});
    for (const char* path : {"/hang", "/slow"}) {
        const auto start = std::chrono::steady_clock::now();
        auto response = quick.send(net::Request::get(url(path)));
        const auto took = std::chrono::steady_clock::now() - start;
        ASSERT_FALSE(response) << path;
        EXPECT_FALSE(response.error().empty());
        // The bound is generous for a busy machine but stays under the default limit of 20
        // seconds, so a client that ignored its option would be noticed on /hang. On /slow such a
        // client would get an answer after 5 seconds and fail the assertion above.
        EXPECT_LT(took, std::chrono::seconds(10)) << path;
    }
}

TEST_F(HttpClientTest, BodyCutOffAfterTheStatusIsIncompleteNotAFailure) {
    const std::string body(4000, 'b');
    // Both routes deliver a status and then too little body. /stall also hangs, so there the time
    // limit has to end the wait.
    server.on("GET", "/cut", FakeResponse{.status = 500, .body = body, .truncate = true});
    server.on("GET", "/stall", FakeResponse{.body = body, .hang = true, .truncate = true});
    const auto quick = make_client({.total_timeout = std::chrono::milliseconds(300)});
    for (const auto& [path, status] : {std::pair{"/cut", 500}, std::pair{"/stall", 200}}) {
        auto response = quick.send(net::Request::get(url(path)));
        ASSERT_TRUE(response) << path << ": " << response.error();
        EXPECT_EQ(response->status, status) << path;
        // The part that did arrive is dropped, so a caller cannot take a fragment for the whole
        // body.
        EXPECT_EQ(response->body, "") << path;
        EXPECT_FALSE(response->body_complete) << path;
        // Separates a body that was cut off from one that exceeded max_body_bytes, which is the
        // subject of the next test.
        EXPECT_FALSE(response->body_too_large) << path;
    }
}

TEST_F(HttpClientTest, BodyOverTheLimitIsIncomplete) {
    const std::size_t limit = 1000;
    const auto small = make_client({.max_body_bytes = limit});
    // Wraps a body as a single chunk followed by the closing chunk of size 0. The size is
    // hexadecimal, so 1001 bytes are announced as 3e9.
    const auto chunked = [](const std::string& body) {
        char size[32];
        std::snprintf(size, sizeof size, "%zx", body.size());
        return std::string(size) + "\r\n" + body + "\r\n0\r\n\r\n";
    };
    // The limit is inclusive: 1000 bytes pass and 1001 do not.
    server.on("GET", "/exact", FakeResponse{.body = std::string(limit, 'e')});
    server.on("GET", "/big", FakeResponse{.status = 404, .body = std::string(limit + 1, 'b')});
    // A chunked answer declares no total length, so the client has to notice the excess while it
    // receives.
    server.on("GET", "/big-chunked", FakeResponse{.body = chunked(std::string(limit + 1, 'c')),
                                                  .headers = {{"Transfer-Encoding", "chunked"}}});

    auto exact = small.send(net::Request::get(url("/exact")));
    ASSERT_TRUE(exact) << exact.error();
    EXPECT_EQ(exact->body.size(), limit);
    EXPECT_TRUE(exact->body_complete);

    for (const auto& [path, status] : {std::pair{"/big", 404}, std::pair{"/big-chunked", 200}}) {
        auto response = small.send(net::Request::get(url(path)));
        ASSERT_TRUE(response) << path << ": " << response.error();
        EXPECT_EQ(response->status, status) << path;
        // As with a body that was cut off, nothing of the oversized one is handed over, but the
        // status remains usable.
        EXPECT_EQ(response->body, "") << path;
        EXPECT_FALSE(response->body_complete) << path;
        EXPECT_TRUE(response->body_too_large) << path;
    }
}

TEST_F(HttpClientTest, NoAnswerIsATransportFailureWithoutSecrets) {
    server.on("GET", "/drop", FakeResponse{.drop = true});
    // Three ways to get no answer: a server that drops the connection, a port without a listener
    // and a scheme that the client does not accept.
    const std::vector<std::string> urls{url("/drop"), "http://127.0.0.1:" + std::to_string(unused_port()) + "/x",
                                        "ftp://127.0.0.1/x"};
    for (const auto& target : urls) {
        auto response = client.send(net::Request::get(target).sensitive_header("Authorization", "Bearer s3cret"));
        ASSERT_FALSE(response) << target;
        EXPECT_FALSE(response.error().empty());
        EXPECT_EQ(response.error().find("s3cret"), std::string::npos) << response.error();
    }
}

TEST_F(HttpClientTest, ServesManyThreadsAtOnce) {
    // The handler answers with a value from the request itself, so each caller can recognise its
    // own response.
    server.on("GET", "/echo", [](const SeenRequest& request) { return FakeResponse{.body = request.header("X-N")}; });
    constexpr int threads = 8;
    constexpr int per_thread = 10;
    std::atomic<int> good{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // t is captured by value because the loop goes on changing it. The other captures are
        // references, which stay valid because the threads are joined before the test ends.
        workers.emplace_back([&, t] {
            for (int i = 0; i < per_thread; ++i) {
                // The numbers are unique because i stays below 100: thread 3 sends 300 to 309. A
                // response delivered to the wrong thread would therefore not match.
                const auto n = std::to_string(t * 100 + i);
                auto response = client.send(net::Request::get(url("/echo")).header("X-N", n));
                // Threads count successes in an atomic, and the comparison is made once after the
                // join.
                if (response && response->body == n) ++good;
            }
        });
    }
    for (auto& worker : workers) worker.join();
    EXPECT_EQ(good.load(), threads * per_thread);
    EXPECT_EQ(server.count("/echo"), static_cast<std::size_t>(threads * per_thread));
}

TEST_F(HttpClientTest, StreamsSuccessfulBodiesToTheSink) {
    const std::string body(100'000, 's');
    server.on("GET", "/file", FakeResponse{.body = body});
    server.on("GET", "/chunked", FakeResponse{.body = "5\r\nhello\r\n0\r\n\r\n", .headers = {{"Transfer-Encoding", "chunked"}}});
    server.on("GET", "/missing", FakeResponse{.status = 404, .body = "not here"});

    std::string received;
    // Both callbacks write to this list, so it shows their order as well as their calls.
    std::vector<std::string> events;
    const net::ChunkSink sink = [&](std::string_view chunk) {
        events.push_back("chunk");
        received.append(chunk);
        return true;
    };
    // The sink receives nullopt when the answer declares no length, and returning false ends the
    // transfer.
    const net::LengthSink length = [&](std::optional<std::uint64_t> n) {
        events.push_back(n ? std::to_string(*n) : "none");
        return true;
    };

    auto file = client.stream(net::Request::get(url("/file")), sink, length);
    ASSERT_TRUE(file) << file.error();
    EXPECT_TRUE(file->body_complete);
    // The data went to the sink, so the response itself keeps no second copy.
    EXPECT_EQ(file->body, "");
    EXPECT_EQ(received, body);
    // The body may arrive in any number of chunks, so the test asks for the length followed by at
    // least one of them.
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0], "100000");

    received.clear();
    events.clear();
    auto chunked = client.stream(net::Request::get(url("/chunked")), sink, length);
    ASSERT_TRUE(chunked) << chunked.error();
    EXPECT_EQ(received, "hello");
    // The length sink is called even without a declared length, and the chunk framing is removed
    // before the data reaches the sink.
    EXPECT_EQ(events, (std::vector<std::string>{"none", "chunk"}));

    received.clear();
    events.clear();
    auto missing = client.stream(net::Request::get(url("/missing")), sink, length);
    ASSERT_TRUE(missing) << missing.error();
    EXPECT_EQ(missing->status, 404);
    // The body of an error status is collected in the response and neither callback runs, so an
    // error page does not end up in the caller's output.
    EXPECT_EQ(missing->body, "not here");
    EXPECT_TRUE(events.empty());

    // A sink that returns false stops the transfer, but that is not a transport failure: the
    // status is kept and the body counts as incomplete.
    auto stopped = client.stream(net::Request::get(url("/file")), [](std::string_view) { return false; });
    ASSERT_TRUE(stopped) << stopped.error();
    EXPECT_EQ(stopped->status, 200);
    EXPECT_FALSE(stopped->body_complete);

    events.clear();
    auto refused = client.stream(net::Request::get(url("/file")), sink, [](std::optional<std::uint64_t>) { return false; });
    ASSERT_TRUE(refused) << refused.error();
    EXPECT_EQ(refused->status, 200);
    EXPECT_FALSE(refused->body_complete);
    EXPECT_TRUE(events.empty()) << "no chunk after a refused length";
}

// Restores the proxy variables of the environment when the test ends.
class ProxyEnvironment {
public:
    // Must be constructed before the test changes a variable, since the values to restore are read
    // here.
    ProxyEnvironment() {
        for (const char* name : names) {
            const char* value = std::getenv(name);
            // The text is copied because the pointer from getenv may become invalid when the
            // variable is changed.
            saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    ~ProxyEnvironment() {
        // saved_ runs parallel to names. A variable that did not exist is removed again instead of
        // being left behind with some value.
        for (std::size_t i = 0; i < std::size(names); ++i) {
            if (saved_[i]) {
                ::setenv(names[i], saved_[i]->c_str(), 1);
            } else {
                ::unsetenv(names[i]);
            }
        }
    }
    // A test that sets a further variable has to add it here, or its change would last beyond the
    // test.
    static constexpr const char* names[] = {"http_proxy", "https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY"};

private:
    std::vector<std::optional<std::string>> saved_;
};

TEST_F(HttpClientTest, UsesTheProxyFromTheEnvironment) {
    FakeServer proxy;
    proxy.on("GET", "/via", FakeResponse{.body = "from proxy"});
    server.on("GET", "/via", FakeResponse{.body = "direct"});
    ProxyEnvironment restore;
    ::setenv("http_proxy", proxy.base_url().c_str(), 1);
    ::setenv("no_proxy", "", 1);
    ::unsetenv("NO_PROXY");

    // The fixture built client before the variables were set, so the proxy has to be picked up
    // after creation.
    auto response = client.send(net::Request::get(url("/via")));
    ASSERT_TRUE(response) << response.error();
    EXPECT_EQ(response->body, "from proxy");
    ASSERT_EQ(proxy.count("/via"), 1u);
    // A proxy is sent the absolute URL as target, not just the path.
    EXPECT_EQ(proxy.requests("/via")[0].target, url("/via"));
    EXPECT_EQ(server.count("/via"), 0u);
}

TEST_F(HttpClientTest, TunnelAnswerOfAProxyIsNotTheServersAnswer) {
    FakeServer proxy;
    // CONNECT names a host and port instead of a path, so this text serves as the route.
    const std::string authority = "127.0.0.1:" + std::to_string(server.port());
    proxy.on("CONNECT", authority, FakeResponse{});  // agrees, then closes the tunnel
    ProxyEnvironment restore;
    ::setenv("https_proxy", proxy.base_url().c_str(), 1);
    ::unsetenv("HTTPS_PROXY");
    ::setenv("no_proxy", "", 1);
    ::unsetenv("NO_PROXY");

    auto response = client.send(net::Request::get("https://" + authority + "/x"));
    // The proxy's 200 concerns the tunnel alone. Passing it on as a response would make an HTTPS
    // request look answered although the server never replied.
    EXPECT_FALSE(response) << response->status;
    ASSERT_EQ(proxy.requests().size(), 1u);
    // The proxy sees the CONNECT and nothing else, so the request for /x was not sent to it in
    // plain form.
    EXPECT_EQ(proxy.requests()[0].method, "CONNECT");
}

TEST(HttpClientCreate, BuildsWithEitherTrustAndRefusesNoTimeLimit) {
    EXPECT_TRUE(net::builtin_roots_pem().starts_with("-----BEGIN CERTIFICATE-----"));
    // A rough lower bound, which would expose a truncated or nearly empty bundle.
    EXPECT_GT(net::builtin_roots_pem().size(), 100'000u);
    EXPECT_TRUE(net::builtin_root_store());
    EXPECT_FALSE(net::parse_root_store("not a certificate"));

    for (auto trust : {net::Trust::BuiltIn, net::Trust::System}) {
        auto client = net::HttpClient::create({.trust = trust});
        ASSERT_TRUE(client) << client.error();
        // Pins the defaults that other tests build on, such as redirects being answered rather
        // than followed.
        EXPECT_EQ(client->options().total_timeout, std::chrono::seconds(20));
        EXPECT_EQ(client->options().max_redirects, 0);
    }
    // Zero is refused at creation rather than being taken to mean no limit, so a client with an
    // endless wait cannot be built this way.
    EXPECT_FALSE(net::HttpClient::create({.total_timeout = std::chrono::milliseconds(0)}));
    EXPECT_FALSE(net::HttpClient::create({.max_redirects = -1}));
}

}  // namespace
