#pragma once

#include <mutex>
#include <string>
#include <string_view>

namespace desktop {

// The provider page that the running sign-in opened in the browser. The
// page links to it for a new window; a view opens exactly this address in
// the browser again and no other. May be used from any thread.
class SignInPage {
public:
    // The sign-in `session_id` opened `url`; it replaces any earlier one.
    void opened(std::string_view session_id, std::string_view url);
    // That sign-in is over; a later one's page stays.
    void ended(std::string_view session_id);
    // Whether `url` is, character for character, the running sign-in's page.
    bool is(std::string_view url) const;

private:
    mutable std::mutex mutex_;
    std::string session_id_;
    std::string url_;
};

}  // namespace desktop
