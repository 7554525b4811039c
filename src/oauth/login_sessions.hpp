#pragma once

#include "model/records.hpp"
#include "oauth/callback/server.hpp"
#include "oauth/copilot/device_code.hpp"
#include "oauth/cursor/deep_login.hpp"
#include "oauth/pkce.hpp"
#include "support/result.hpp"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace oauth {

// A started sign-in, between start_login and finish_login.
struct PendingLogin {
    std::optional<callback::CallbackServer> callback;  // Claude, Codex, Gemini CLI
    std::string redirect_uri;                          // sent to the provider; empty for Copilot and Cursor
    std::optional<Pkce> pkce;                          // Claude, Codex, Gemini CLI (Gemini uses its state)
    std::optional<copilot::DeviceCode> device;         // Copilot
    std::optional<cursor::DeepLogin> deep_login;       // Cursor
    model::Provider provider = model::Provider::Claude;
};

// A browser sign-in whose finish_login is running. A second finish_login
// carrying a pasted code joins it: the code goes to the browser wait (when it
// still waits) and the joining call answers with the sign-in's own outcome,
// so the sign-in completes once.
class RunningLogin {
public:
    explicit RunningLogin(std::shared_ptr<callback::Inbox> inbox) : inbox_(std::move(inbox)) {}

    // Hands the code to the browser wait; ignored once the wait has ended.
    void offer_code(std::string code) const;
    // Called once by the finish_login that runs the sign-in.
    void settle(Result<model::DashboardState> outcome);
    // Blocks until the sign-in is settled.
    Result<model::DashboardState> outcome() const;

private:
    std::shared_ptr<callback::Inbox> inbox_;
    mutable std::mutex mutex_;
    mutable std::condition_variable settled_;
    std::optional<Result<model::DashboardState>> outcome_;
};

// What `take` hands to finish_login.
struct TakenLogin {
    PendingLogin login;
    std::shared_ptr<RunningLogin> running;  // set when the sign-in has a callback server
};

// The registry of sign-ins in progress: one sign-in at a time. A shared
// handle; copies refer to the same registry. Its mutex is held only for map
// operations, never across a wait.
class LoginSessions {
public:
    LoginSessions();

    // Registers a sign-in and ends every other one: pending ones are dropped
    // (their listeners stop) and running browser waits are stopped.
    void insert(const std::string& session_id, PendingLogin login) const;
    // Removes a pending sign-in; one with a callback server is then running.
    std::optional<TakenLogin> take(const std::string& session_id) const;
    // The running browser sign-in of that id, for a second finish_login.
    std::shared_ptr<RunningLogin> join(const std::string& session_id) const;
    // Forgets a running sign-in once its outcome is known, without stopping it.
    void finish(const std::string& session_id) const;
    // Ends that sign-in, pending or running; an unknown id changes nothing.
    void cancel(const std::string& session_id) const;
    // Ends the provider's browser sign-ins, pending or running, and leaves
    // every other one: a new start of that provider needs the port they hold.
    void end_browser_sign_ins(model::Provider provider) const;

private:
    struct Registry;
    std::shared_ptr<Registry> registry_;
};

}  // namespace oauth
