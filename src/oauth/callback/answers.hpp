#pragma once

#include <string>

namespace oauth::callback {

// The four answers the loopback server gives a browser.
enum class Answer {
    SignedIn,    // a callback without an error
    Cancelled,   // a callback carrying an error
    BadRequest,  // not a GET, or no target
    NotFound,    // another path
};

// The whole HTTP answer: status line, headers, the one-line page.
std::string answer_bytes(Answer answer);

}  // namespace oauth::callback
