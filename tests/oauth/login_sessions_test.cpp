/*
 * Checks the registry that holds a sign-in between its start and its end. insert() stores a
 * pending login under an id, take() hands it out once, and from then on join() lets a second call
 * reach the running wait until finish() or cancel() forgets it. Registering a new sign-in ends the
 * others, whether pending or running. The tests watch this from outside, through a callback
 * server's stop flag and its port.
 */
#include "common/loopback_client.hpp"
#include "oauth/login_sessions.hpp"

#include <gtest/gtest.h>

#include <future>
#include <variant>

using namespace std::chrono_literals;
using oauth::LoginSessions;
using oauth::PendingLogin;

namespace {

// Port 0 lets the system choose a free port, so tests do not collide. It throws because a
// GoogleTest ASSERT cannot be used in a function that returns a value.
PendingLogin browser_login() {
    PendingLogin login;
    login.pkce = oauth::pkce();
    auto server = oauth::callback::CallbackServer::start(0, "/callback", login.pkce->state);
    if (!server) throw std::runtime_error(server.error());
    login.callback = std::move(*server);
    return login;
}

// Has no callback server, so there is no port to hold and no wait to stop.
PendingLogin device_login() {
    PendingLogin login;
    login.provider = model::Provider::Copilot;
    login.device = oauth::copilot::DeviceCode{"dev", "ABCD-1234", "https://github.com/login/device"};
    return login;
}

}  // namespace

TEST(LoginSessions, RegisteringASignInEndsEveryOther) {
    const LoginSessions sessions;
    PendingLogin waiting = browser_login();
    // Fetched before the move below, since afterwards the registry owns the callback server.
    const auto waiting_flag = waiting.callback->stop_flag();
    sessions.insert("a", std::move(waiting));
    auto taken = sessions.take("a");
    ASSERT_TRUE(taken);
    // Taking a login starts its run and must not raise the stop flag itself.
    EXPECT_FALSE(waiting_flag->load());

    PendingLogin pending = browser_login();
    const auto pending_port = pending.callback->port();
    sessions.insert("b", std::move(pending));
    EXPECT_TRUE(waiting_flag->load());  // the running wait is stopped
    EXPECT_FALSE(sessions.join("a"));
    // Nobody has taken b yet, but its listener must already hold the port for the browser.
    EXPECT_FALSE(testing_support::port_is_free(pending_port));

    sessions.insert("c", device_login());
    EXPECT_TRUE(testing_support::port_frees_within(pending_port, 2000ms));  // the pending listener is dropped
    EXPECT_FALSE(sessions.take("b"));
    EXPECT_TRUE(sessions.take("c"));
}

TEST(LoginSessions, ASignInIsTakenOnce) {
    const LoginSessions sessions;
    sessions.insert("a", device_login());
    auto taken = sessions.take("a");
    ASSERT_TRUE(taken);
    EXPECT_TRUE(taken->login.device);
    EXPECT_FALSE(taken->running);  // no callback: nothing can join or stop it
    EXPECT_FALSE(sessions.take("a"));
    EXPECT_FALSE(sessions.join("a"));
}

TEST(LoginSessions, FinishForgetsWithoutStoppingAndCancelStops) {
    const LoginSessions sessions;
    sessions.insert("a", browser_login());
    auto first = sessions.take("a");
    ASSERT_TRUE(first && first->running);
    const auto flag = first->login.callback->stop_flag();
    // A joining call gets the very handle that the taker holds, which is how both see one outcome.
    EXPECT_EQ(sessions.join("a"), first->running);
    sessions.finish("a");
    // finish() is for a sign-in that ended by itself, so unlike cancel() it leaves the flag alone.
    EXPECT_FALSE(flag->load());
    EXPECT_FALSE(sessions.join("a"));

    sessions.insert("b", browser_login());
    auto second = sessions.take("b");
    ASSERT_TRUE(second);
    const auto second_flag = second->login.callback->stop_flag();
    sessions.cancel("b");
    EXPECT_TRUE(second_flag->load());
    EXPECT_FALSE(sessions.join("b"));
}

TEST(LoginSessions, CancellingAPendingOrUnknownSignIn) {
    const LoginSessions sessions;
    PendingLogin pending = browser_login();
    const auto port = pending.callback->port();
    sessions.insert("a", std::move(pending));
    // An unknown id is ignored and leaves the pending sign-in a untouched.
    sessions.cancel("never-issued");
    EXPECT_FALSE(testing_support::port_is_free(port));
    sessions.cancel("a");
    EXPECT_TRUE(testing_support::port_frees_within(port, 2000ms));
    EXPECT_FALSE(sessions.take("a"));
}

TEST(LoginSessions, AJoiningCallHandsItsCodeToTheWaitAndSharesTheOutcome) {
    const LoginSessions sessions;
    sessions.insert("a", browser_login());
    auto taken = sessions.take("a");
    ASSERT_TRUE(taken);
    // The lambda borrows taken by reference, so taken has to outlive this thread.
    auto wait = std::async(std::launch::async, [&] { return taken->login.callback->wait(60s); });

    auto running = sessions.join("a");
    ASSERT_TRUE(running);
    // The handle is captured by copy; outcome() then blocks until settle() is called.
    auto joined = std::async(std::launch::async, [running] {
        running->offer_code("code#state");
        return running->outcome();
    });
    const auto arrival = wait.get();
    ASSERT_TRUE(arrival);
    EXPECT_EQ(std::get<oauth::callback::PastedCode>(*arrival).code, "code#state");
    EXPECT_EQ(joined.wait_for(100ms), std::future_status::timeout);  // not before the sign-in is settled

    model::DashboardState state;
    state.refreshed_at = "2025-01-01T00:00:00+00:00";
    taken->running->settle(state);
    // The first outcome stands: the joined call must still return state, not this failure.
    taken->running->settle(fail("a second settle changes nothing"));
    ASSERT_EQ(joined.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(joined.get(), Result<model::DashboardState>(state));
}
