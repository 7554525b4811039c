/*
 * Builds the whole HTTP response, headers and small HTML page, that the browser gets for a request
 * to the callback address. The answer picks a status and texts, these fill the page, and the
 * finished page goes into the response, whose length header needs its size first.
 */
#include "oauth/callback/answers.hpp"

#include <fmt/format.h>

#include <string_view>

namespace oauth::callback {

namespace {

// The views point at string literals; text built at run time would dangle once `page_of` returns.
struct Page {
    std::string_view status;  // code and reason phrase
    std::string_view title;
    std::string_view message;
};

Page page_of(Answer answer) {
    switch (answer) {
        case Answer::SignedIn:
            return {"200 OK", "Signed in", "You can close this tab and return to Pelso AI Quota Tracker."};
        case Answer::Cancelled:
            return {"200 OK", "Sign-in cancelled", "The provider reported an error. You can close this tab."};
        case Answer::BadRequest:
            return {"400 Bad Request", "Bad request", "The request was not understood."};
        case Answer::NotFound:
            // Leaves the switch for the 404 below, which also serves a value outside the enum.
            break;
    }
    return {"404 Not Found", "Not found", "This address is not used by Pelso AI Quota Tracker."};
}

// Passed to the formatter as an argument, so its braces stay single; within the format string they
// would have to be doubled.
constexpr std::string_view style =
    "body{font-family:-apple-system,system-ui,sans-serif;display:grid;place-items:center;min-height:100vh;"
    "margin:0;background:#f5f5f7;color:#1d1d1f}main{text-align:center;padding:2rem}"
    "h1{font-size:1.25rem;font-weight:600}p{color:#6e6e73}";

}  // namespace

std::string answer_bytes(Answer answer) {
    const Page page = page_of(answer);
    // The title and message are fixed texts of ours, so nothing needs escaping.
    const std::string html = fmt::format(
        "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>{0}</title><style>{2}</style>"
        "</head><body><main><h1>{0}</h1><p>{1}</p></main>"
        "<script>setTimeout(()=>window.close(),1500)</script></body></html>",
        page.title, page.message, style);
    // Content-Length counts bytes, not characters, which is what `size()` gives for the UTF-8
    // page.
    return fmt::format(
        "HTTP/1.1 {}\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: {}\r\nConnection: close\r\n\r\n{}",
        page.status, html.size(), html);
}

}  // namespace oauth::callback
