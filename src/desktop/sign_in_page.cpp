/*
 * Holds one session id and its address under a mutex. Ending a session that is no longer the
 * current one changes nothing, and once cleared no address matches.
 */
#include "desktop/sign_in_page.hpp"

namespace desktop {

void SignInPage::opened(std::string_view session_id, std::string_view url) {
    std::lock_guard lock(mutex_);
    session_id_ = session_id;
    url_ = url;
}

void SignInPage::ended(std::string_view session_id) {
    std::lock_guard lock(mutex_);
    if (session_id != session_id_) return;
    session_id_.clear();
    url_.clear();
}

bool SignInPage::is(std::string_view url) const {
    std::lock_guard lock(mutex_);
    return !url_.empty() && url == url_;
}

}  // namespace desktop
