// Redirects seen from an https address: over TLS to a loopback server whose
// own certificate is the client's only root.

#include "common/fake_server.hpp"
#include "common/tls_server.hpp"
#include "net/http_client.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using testing_support::FakeResponse;
using testing_support::FakeServer;
using testing_support::TlsServer;

// The stated length of 0 tells the client that the answer ends at the blank line, so it can go on
// to Location without waiting for a body.
std::string redirect_to(const std::string& location) {
    return "HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

std::string landed() { return "HTTP/1.1 200 OK\r\nContent-Length: 6\r\nConnection: close\r\n\r\nlanded"; }

net::HttpClient client_trusting(const TlsServer& server) {
    auto client = net::HttpClient::create(
        {.max_redirects = 3, .trust = net::Trust::Given, .given_roots = server.certificate_pem()});
    // A throw here fails the running test with the client's own message; the next line would
    // otherwise dereference a result that holds no client.
    if (!client) throw std::runtime_error(client.error());
    return *client;
}

}  // namespace

TEST(HttpsRedirects, AreFollowedOnlyToHttps) {
    FakeServer plain;
    plain.on("GET", "/landing", FakeResponse{.body = "plain"});
    struct Case { const char* name; std::string location; bool followed; };
    // A bare path is resolved against the address that sent it, so the second case stays on https
    // and comes back to the same server.
    const std::vector<Case> cases{
        {"to plain http", plain.base_url() + "/landing", false},
        {"to https", "/landing", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so that its count starts from nothing and its handler sends
        // this case's location.
        TlsServer server([&](const std::string& target) { return target == "/start" ? redirect_to(c.location) : landed(); });
        const auto client = client_trusting(server);

        auto answer = client.send(net::Request::get(server.base_url() + "/start"));
        if (c.followed) {
            ASSERT_TRUE(answer) << answer.error();
            EXPECT_EQ(answer->status, 200);
            EXPECT_EQ(answer->body, "landed");
            // One request for /start and one for the redirect's target.
            EXPECT_EQ(server.count(), 2u);
        } else {
            EXPECT_FALSE(answer) << answer->status << " " << answer->body;
            EXPECT_EQ(server.count(), 1u);
        }
    }
    // Checked after both cases: the refusal must come before the plain server is asked, not after
    // its answer was read.
    EXPECT_EQ(plain.count("/landing"), 0u);
}

TEST(HttpsRedirects, AnHttpAddressMayStillBeRedirectedToHttps) {
    TlsServer server([](const std::string&) { return landed(); });
    FakeServer plain;
    plain.on("GET", "/start", FakeResponse{.status = 302, .headers = {{"Location", server.base_url() + "/landing"}}});

    auto answer = client_trusting(server).send(net::Request::get(plain.base_url() + "/start"));
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer->body, "landed");
}
