// The loopback server on real sockets. Fixed ports here are ones the test
// itself found free, never the providers' ports.
#include "common/loopback_client.hpp"
#include "oauth/callback/answers.hpp"
#include "oauth/callback/server.hpp"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <thread>
#include <vector>
#include <variant>

using namespace std::chrono_literals;
using oauth::callback::Answer;
using oauth::callback::answer_bytes;
using oauth::callback::CallbackParams;
using oauth::callback::CallbackServer;
using testing_support::http_get;

namespace {

// Port 0 lets the system pick a free port, and "s1" is the state that a callback in these tests
// must carry. A failed start throws, because a function that returns a value cannot use a fatal
// assertion.
CallbackServer started(std::chrono::milliseconds lifetime = oauth::callback::listener_lifetime) {
    auto server = CallbackServer::start(0, "/callback", "s1", lifetime);
    if (!server) throw std::runtime_error(server.error());
    return std::move(*server);
}

// No arrival and a pasted code both give an empty result, so a comparison with expected parameters
// fails for either.
std::optional<CallbackParams> params_of(const std::optional<oauth::callback::Arrival>& arrival) {
    if (!arrival || !std::holds_alternative<CallbackParams>(*arrival)) return std::nullopt;
    return std::get<CallbackParams>(*arrival);
}

// A client may see a closed port as no answer at all or as an empty one, so both count as silence.
bool nothing(const std::optional<std::string>& answer) { return !answer || answer->empty(); }

}  // namespace

TEST(CallbackServer, AnswersStrayRequestsAndKeepsWaitingForTheCallback) {
    const CallbackServer server = started();
    ASSERT_NE(server.port(), 0);
    EXPECT_EQ(http_get(server.port(), "/favicon.ico"), answer_bytes(Answer::NotFound));
    EXPECT_EQ(testing_support::exchange(server.port(), "POST /callback HTTP/1.1\r\nContent-Length: 0\r\n\r\n"),
              answer_bytes(Answer::BadRequest));
    // The path without the session's state: another page, or an old tab reloaded.
    for (const char* target : {"/callback", "/callback?code=stray", "/callback?code=stray&state=s0",
                               "/callback?error=access_denied"})
        EXPECT_EQ(http_get(server.port(), target), answer_bytes(Answer::BadRequest)) << target;
    // None of the requests above may end the wait, although several used the callback's own path.
    EXPECT_FALSE(server.wait(200ms));  // nothing delivered yet

    EXPECT_EQ(http_get(server.port(), "/callback?code=a+b%2Fc&state=s1"), answer_bytes(Answer::SignedIn));
    EXPECT_EQ(params_of(server.wait(5s)), (CallbackParams{"a b/c", "s1", std::nullopt}));

    // One callback per server: the port is closed after it.
    ASSERT_TRUE(testing_support::port_frees_within(server.port(), 2000ms));
    EXPECT_TRUE(nothing(http_get(server.port(), "/callback?code=again&state=s1")));
}

TEST(CallbackServer, AProviderErrorShowsTheCancelledPage) {
    const CallbackServer server = started();
    EXPECT_EQ(http_get(server.port(), "/callback?error=access_denied&error_description=Denied+by+user&state=s1"),
              answer_bytes(Answer::Cancelled));
    // The description is passed on in place of the error's code, with each "+" decoded to a space.
    EXPECT_EQ(params_of(server.wait(5s)), (CallbackParams{std::nullopt, "s1", "Denied by user"}));
}

TEST(CallbackServer, ReadsOnlyTheFirst8192Bytes) {
    const CallbackServer server = started();
    // The code lies beyond the first read, so it never arrives.
    const std::string target = "/callback?state=s1&pad=" + std::string(9000, 'x') + "&code=c";
    (void)http_get(server.port(), target);
    // The 9000 filler characters alone go past the limit of 8192. The state stands before them and
    // is read, so the request still counts as a callback, only without its code.
    const auto params = params_of(server.wait(5s));
    ASSERT_TRUE(params);
    EXPECT_EQ(params->code, std::nullopt);
    EXPECT_EQ(params->state, "s1");
}

TEST(CallbackServer, ASilentConnectionIsAnsweredAfterFiveSeconds) {
    const CallbackServer server = started();
    const auto began = std::chrono::steady_clock::now();
    // Connects and sends nothing, as a browser's speculative connection does.
    EXPECT_EQ(testing_support::exchange(server.port(), ""), answer_bytes(Answer::BadRequest));
    // Slightly below five seconds, to leave room for the inexact timing of sockets and clocks.
    EXPECT_GE(std::chrono::steady_clock::now() - began, 4900ms);
    // The silent connection used up neither the listener nor its single callback.
    EXPECT_EQ(http_get(server.port(), "/callback?code=c&state=s1"), answer_bytes(Answer::SignedIn));
    EXPECT_TRUE(params_of(server.wait(5s)));
}

TEST(CallbackServer, StoppingEndsTheWaitAndFreesThePort) {
    CallbackServer server = started();
    const auto port = server.port();
    // The server must outlive this thread, which refers to it. It does, because the future is
    // destroyed first and its destructor waits for the thread to end.
    auto waiting = std::async(std::launch::async, [&] { return server.wait(60s); });
    // Gives the other thread time to be inside the wait, so that stop has something to interrupt.
    std::this_thread::sleep_for(150ms);
    server.stop();
    // Far below the 60 s of the wait, so only stop can have ended it in time.
    ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready);
    EXPECT_FALSE(waiting.get());
    EXPECT_TRUE(testing_support::port_frees_within(port, 2000ms));
    // A stopped server takes no pasted code either.
    EXPECT_FALSE(server.inbox()->send(oauth::callback::PastedCode{"late"}));
}

TEST(CallbackServer, StoppingFreesThePortWhileASilentConnectionIsOpen) {
    CallbackServer server = started();
    const auto port = server.port();
    // A browser's speculative connection: open, and nothing sent.
    auto silent = std::async(std::launch::async, [port] { return testing_support::exchange(port, ""); });
    std::this_thread::sleep_for(200ms);  // the listener is reading it
    server.stop();
    EXPECT_TRUE(testing_support::port_frees_within(port, 1000ms));  // not after the 5 s read limit
    // The client is released by the stop as well and does not hang on an open connection.
    ASSERT_EQ(silent.wait_for(5s), std::future_status::ready);
    EXPECT_TRUE(nothing(silent.get()));  // a stopped listener answers nothing
}

TEST(CallbackServer, DroppingItStopsTheListener) {
    // Kept outside the block, because the server is gone by the time the port is checked.
    std::uint16_t port = 0;
    {
        const CallbackServer server = started();
        port = server.port();
    }
    EXPECT_TRUE(testing_support::port_frees_within(port, 2000ms));
}

TEST(CallbackServer, TheWaitEndsAtItsLimitAndTheListenerAtItsLifetime) {
    // The listener lives 400 ms. The first wait takes 150 ms of that, so the second ends after
    // roughly another 250 ms and not after its own 60 s.
    const CallbackServer server = started(/*lifetime=*/400ms);
    const auto began = std::chrono::steady_clock::now();
    EXPECT_FALSE(server.wait(150ms));
    EXPECT_GE(std::chrono::steady_clock::now() - began, 150ms);
    // Once the listener ends unheard, the wait ends with it instead of running on.
    EXPECT_FALSE(server.wait(60s));
    // Half of the second wait's limit: wide enough for a slow machine, and still proof that the
    // wait did not run to its end.
    EXPECT_LT(std::chrono::steady_clock::now() - began, 30s);
    EXPECT_TRUE(testing_support::port_frees_within(server.port(), 2000ms));
}

TEST(CallbackServer, APastedCodeEndsTheWaitAndTheFirstArrivalWins) {
    const CallbackServer server = started();
    auto waiting = std::async(std::launch::async, [&] { return server.wait(60s); });
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(server.inbox()->send(oauth::callback::PastedCode{"pasted#state"}));
    // Refused because one arrival is already taken, whether or not the waiting thread has picked
    // it up yet.
    EXPECT_FALSE(server.inbox()->send(oauth::callback::PastedCode{"second"}));
    ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready);
    const auto arrival = waiting.get();
    ASSERT_TRUE(arrival);
    // The text arrives whole. The inbox does not split off the part behind "#".
    EXPECT_EQ(std::get<oauth::callback::PastedCode>(*arrival).code, "pasted#state");
}

TEST(CallbackServer, ABusyFixedPortFailsAfterTwoSecondsOfRetries) {
    using testing_support::Loopback;
    // "localhost" may reach either address: a program on ::1 alone would catch the browser.
    struct Case { const char* name; Loopback held; Loopback other; };
    for (const auto& c : std::vector<Case>{{"127.0.0.1 taken", Loopback::V4, Loopback::V6},
                                           {"::1 taken", Loopback::V6, Loopback::V4}}) {
        SCOPED_TRACE(c.name);
        if (!testing_support::has_ipv6_loopback() && c.held == Loopback::V6) continue;
        testing_support::PortHolder other_program(0, c.held);
        const auto port = other_program.port();
        const auto began = std::chrono::steady_clock::now();
        // Blocks while it keeps retrying the port, which is why the call itself is timed.
        auto server = CallbackServer::start(port, "/callback", "s1");
        const auto took = std::chrono::steady_clock::now() - began;
        ASSERT_FALSE(server);
        EXPECT_EQ(server.error(), "Port " + std::to_string(port) +
                                      " is busy. Close the other program that uses it, then try again.");
        // The lower bound shows that start did not give up at the first failure. The upper one
        // only catches a start that hangs.
        EXPECT_GE(took, 1900ms);
        EXPECT_LT(took, 10s);
        // Nothing of the failed start listens on the address that was free.
        EXPECT_FALSE(testing_support::exchange(port, "", c.other));
    }
}

TEST(CallbackServer, ListensOnBothLoopbackAddresses) {
    if (!testing_support::has_ipv6_loopback()) GTEST_SKIP() << "no IPv6 loopback";
    using testing_support::Loopback;
    for (const bool fixed : {false, true}) {
        SCOPED_TRACE(fixed ? "a fixed port" : "an ephemeral port");
        // Free on both addresses until the start: another program may take
        // a port of one address at any time.
        std::uint16_t port = 0;
        if (fixed) {
            // Finds a port that is free on both addresses and lets go of it at the end of this
            // block, just before start asks for it.
            testing_support::PortHolderOnBoth free;
            port = free.port();
        }
        auto server = CallbackServer::start(port, "/callback", "s1");
        ASSERT_TRUE(server) << server.error();
        EXPECT_EQ(http_get(server->port(), "/favicon.ico", Loopback::V4), answer_bytes(Answer::NotFound));
        // The IPv4 request before this was a stray one, so the single callback is still open. It
        // now comes in over IPv6 and must reach the same wait.
        EXPECT_EQ(http_get(server->port(), "/callback?code=c6&state=s1", Loopback::V6), answer_bytes(Answer::SignedIn));
        EXPECT_EQ(params_of(server->wait(5s)), (CallbackParams{"c6", "s1", std::nullopt}));
        EXPECT_TRUE(testing_support::port_frees_within(server->port(), 2000ms));  // on both
    }
}

TEST(CallbackServer, IdleConnectionsDoNotHoldUpTheCallback) {
    struct Case { const char* name; int connections; std::string sent; };
    // The cut-off request ends inside the query without a line end, so it has to count as
    // unfinished and not as a callback. The 40 connections are there to exceed what is served at
    // once.
    for (const auto& c : std::vector<Case>{{"five silent ones", 5, ""},
                                           {"five that stopped inside the request", 5, "GET /callback?code=x&st"},
                                           {"more than the listener serves at once", 40, ""}}) {
        SCOPED_TRACE(c.name);
        const CallbackServer server = started();
        // Keeps the connections open for the whole case. The list is declared after the server, so
        // they close before it is destroyed.
        std::vector<std::unique_ptr<testing_support::IdleConnection>> idle;
        for (int i = 0; i < c.connections; ++i)
            idle.push_back(std::make_unique<testing_support::IdleConnection>(server.port(), c.sent));

        // Started only once the idle connections are open, so making them does not count. Five of
        // them served one after another would take 5 * 5 = 25 s.
        const auto began = std::chrono::steady_clock::now();
        EXPECT_EQ(http_get(server.port(), "/callback?code=c&state=s1"), answer_bytes(Answer::SignedIn));
        EXPECT_EQ(params_of(server.wait(5s)), (CallbackParams{"c", "s1", std::nullopt}));
        // Each idle one would be waited on for 5 s: the callback comes long before.
        EXPECT_LT(std::chrono::steady_clock::now() - began, 3s);
    }
}

TEST(CallbackServer, APortFreedDuringTheRetriesIsTaken) {
    testing_support::PortHolderOnBoth other;
    const auto port = other.port();
    // Lets go of the port after half a second, well within the two seconds of retries. The lambda
    // refers to the holder, which stays alive until the join.
    std::thread releaser([&] {
        std::this_thread::sleep_for(500ms);
        other.release();
    });
    auto server = CallbackServer::start(port, "/callback", "s1");
    // Comes before the fatal assertion, since leaving the test with a joinable thread would end
    // the program.
    releaser.join();
    ASSERT_TRUE(server) << server.error();
    // The server must hold the very port it was asked for and not fall back to another free one.
    EXPECT_EQ(server->port(), port);
    EXPECT_EQ(http_get(port, "/callback?code=c&state=s1"), answer_bytes(Answer::SignedIn));
}
