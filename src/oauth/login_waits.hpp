#pragma once

#include "oauth/callback/server.hpp"

#include <chrono>
#include <memory>

namespace oauth {

// How a sign-in tells time and waits between polls (the GitHub and Cursor
// polls, the Gemini onboarding checks). Tests pass one that does not sleep.
class Pacer {
public:
    using time_point = std::chrono::steady_clock::time_point;
    using duration = std::chrono::steady_clock::duration;

    virtual ~Pacer() = default;
    virtual time_point now() const = 0;
    virtual void sleep(duration length) = 0;
};

// Real time.
class SteadyPacer final : public Pacer {
public:
    time_point now() const override;
    void sleep(duration length) override;
};

// The waits of every sign-in; shared by all copies of Core.
struct LoginWaits {
    std::shared_ptr<Pacer> pacer = std::make_shared<SteadyPacer>();
    // The browser wait of finish_login, and how long a listener lives unheard.
    std::chrono::milliseconds browser_wait{300'000};
    std::chrono::milliseconds listener_lifetime = callback::listener_lifetime;
};

}  // namespace oauth
