/*
 * Keeps track of sign-ins from their start to their end. A sign-in is inserted as pending, and
 * taking it moves it out to the caller; one with a callback is then also listed as active, so that
 * others can join it, wait for its outcome or stop it. One mutex guards both lists, while each
 * running login has its own for its outcome.
 */
#include "oauth/login_sessions.hpp"

#include <map>

namespace oauth {

// The result of the send is dropped, so the caller does not learn whether the code was delivered.
void RunningLogin::offer_code(std::string code) const { (void)inbox_->send(callback::PastedCode{std::move(code)}); }

void RunningLogin::settle(Result<model::DashboardState> outcome) {
    {
        std::lock_guard lock(mutex_);
        // The first outcome stands and later ones are ignored, so waiters cannot see different
        // results.
        if (outcome_) return;
        outcome_ = std::move(outcome);
    }
    // Notified after the lock is released, so a woken waiter does not run straight into a held
    // mutex.
    settled_.notify_all();
}

Result<model::DashboardState> RunningLogin::outcome() const {
    std::unique_lock lock(mutex_);
    // Returns at once if already settled, and the condition guards against spurious wake-ups.
    // There is no time limit: a login that is not settled blocks its waiters.
    settled_.wait(lock, [&] { return outcome_.has_value(); });
    return *outcome_;
}

struct LoginSessions::Registry {
    struct Active {
        callback::StopFlag stop;
        std::shared_ptr<RunningLogin> running;
        model::Provider provider;
    };

    std::mutex mutex;
    std::map<std::string, PendingLogin, std::less<>> pending;
    std::map<std::string, Active, std::less<>> active;
};

LoginSessions::LoginSessions() : registry_(std::make_shared<Registry>()) {}

void LoginSessions::insert(const std::string& session_id, PendingLogin login) const {
    std::lock_guard lock(registry_->mutex);
    // Only the newest sign-in survives: inserting one ends all others, pending or active.
    registry_->pending.clear();  // dropping a sign-in stops its listener
    for (auto& [id, active] : registry_->active) active.stop->store(true);
    registry_->active.clear();
    registry_->pending.insert_or_assign(session_id, std::move(login));
}

std::optional<TakenLogin> LoginSessions::take(const std::string& session_id) const {
    std::lock_guard lock(registry_->mutex);
    auto found = registry_->pending.find(session_id);
    if (found == registry_->pending.end()) return std::nullopt;
    // Moved out and erased under one lock, so of two callers with the same id only one gets the
    // login.
    TakenLogin taken{std::move(found->second), nullptr};
    registry_->pending.erase(found);
    // A login without a callback is not listed as active: its running part stays null and joining
    // it finds nothing.
    if (taken.login.callback) {
        taken.running = std::make_shared<RunningLogin>(taken.login.callback->inbox());
        registry_->active.insert_or_assign(
            session_id, Registry::Active{taken.login.callback->stop_flag(), taken.running, taken.login.provider});
    }
    return taken;
}

std::shared_ptr<RunningLogin> LoginSessions::join(const std::string& session_id) const {
    std::lock_guard lock(registry_->mutex);
    const auto found = registry_->active.find(session_id);
    return found == registry_->active.end() ? nullptr : found->second.running;
}

void LoginSessions::finish(const std::string& session_id) const {
    std::lock_guard lock(registry_->mutex);
    // Leaves the stop flag alone, unlike cancelling; an unknown id is no error.
    if (auto found = registry_->active.find(session_id); found != registry_->active.end()) registry_->active.erase(found);
}

void LoginSessions::cancel(const std::string& session_id) const {
    std::lock_guard lock(registry_->mutex);
    if (auto found = registry_->pending.find(session_id); found != registry_->pending.end())
        registry_->pending.erase(found);
    if (auto found = registry_->active.find(session_id); found != registry_->active.end()) {
        // The flag is raised before the entry goes, as the entry holds the registry's copy of it.
        // Waiters are not settled here.
        found->second.stop->store(true);
        registry_->active.erase(found);
    }
}

void LoginSessions::end_browser_sign_ins(model::Provider provider) const {
    std::lock_guard lock(registry_->mutex);
    // Pending logins without a callback are kept, even for this provider. Active ones need no such
    // test, since only logins with a callback are listed there.
    std::erase_if(registry_->pending,
                  [&](const auto& entry) { return entry.second.callback && entry.second.provider == provider; });
    std::erase_if(registry_->active, [&](const auto& entry) {
        if (entry.second.provider != provider) return false;
        entry.second.stop->store(true);
        return true;
    });
}

}  // namespace oauth
