/*
 * Checks how a raw callback request becomes an answer, on plain strings and without sockets. The
 * tables follow the way of a request: percent decoding, splitting the query into pairs, picking
 * code, state and error, deciding which answer a request gets, and writing out that answer's
 * bytes. The decision depends on the method, the exact path and the session's state, and
 * parameters are handed on only when all three fit.
 */
#include "oauth/callback/answers.hpp"
#include "oauth/callback/params.hpp"
#include "oauth/callback/request.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

using oauth::callback::Answer;
using oauth::callback::CallbackParams;

TEST(CallbackPercentDecode, DecodesPlusAndEscapesAndRefusesBrokenOnes) {
    // One bad escape refuses the whole text, with no partial result. The decoded bytes must also
    // be valid UTF-8 as a whole: "%C3%A9" passes, while "%C3" alone does not.
    struct Case { std::string text; std::optional<std::string> want; };
    for (const auto& c : std::vector<Case>{
             {"a+b%2Fc", "a b/c"},
             {"%C3%A9", "\xC3\xA9"},
             {"%c3%a9", "\xC3\xA9"},         // lower-case hex digits
             {"\xC3\xA9", "\xC3\xA9"},       // raw UTF-8 is copied
             {"100%25", "100%"},
             {"", ""},
             {"%G1", std::nullopt},
             {"abc%4", std::nullopt},        // fewer than two characters follow
             {"abc%", std::nullopt},
             {"%FF", std::nullopt},          // a byte that is no UTF-8
             {"%C3", std::nullopt},          // a sequence cut short
             {"%ED%A0%80", std::nullopt},    // a surrogate
         }) {
        EXPECT_EQ(oauth::callback::percent_decode(c.text), c.want) << c.text;
    }
}

TEST(CallbackParseParams, SkipsEmptyPiecesDropsBrokenPairsAndKeepsTheLastRepeat) {
    using Map = std::map<std::string, std::string>;
    // The query is cut at "&", and each piece at its first "=", so "a=b=c" gives the key "a" with
    // the value "b=c". A piece without "=" becomes a key with an empty value. The whole map is
    // compared, so an unexpected extra key fails as well.
    struct Case { const char* query; Map want; };
    for (const auto& c : std::vector<Case>{
             {"code=a+b%2Fc&state=s", {{"code", "a b/c"}, {"state", "s"}}},
             {"code=1&code=2", {{"code", "2"}}},
             {"code=%G1&state=s", {{"state", "s"}}},  // the broken pair goes, the code with it
             {"c%ZZ=1", {}},                          // a broken key drops the pair too
             {"&&flag&empty=", {{"flag", ""}, {"empty", ""}}},
             {"a=b=c", {{"a", "b=c"}}},
             {"=v", {{"", "v"}}},
             {"", {}},
         }) {
        EXPECT_EQ(oauth::callback::parse_params(c.query), c.want) << c.query;
    }
}

TEST(CallbackParams, PrefersTheErrorDescription) {
    // The wanted fields are code, state and error, in that order. A description that is present
    // but empty still wins over the error: the last case gives "" and not "x".
    struct Case { const char* query; CallbackParams want; };
    for (const auto& c : std::vector<Case>{
             {"code=c&state=s", {"c", "s", std::nullopt}},
             {"error=access_denied", {std::nullopt, std::nullopt, "access_denied"}},
             {"error=access_denied&error_description=User+said+no", {std::nullopt, std::nullopt, "User said no"}},
             {"error_description=&error=x", {std::nullopt, std::nullopt, ""}},
         }) {
        EXPECT_EQ(oauth::callback::callback_params(c.query), c.want) << c.query;
    }
}

TEST(CallbackRequest, OnlyAGetOfTheExactPathIsACallback) {
    // The path is compared as sent, before any decoding: "%62" is "b", yet "/call%62ack" is not
    // found. Two spaces after GET make the target empty, which is also a wrong path and not a
    // malformed request. A wrong path gives NotFound even with the right state, and a missing
    // version is accepted.
    struct Case { const char* name; std::string request; Answer answer; std::optional<CallbackParams> params; };
    for (const auto& c : std::vector<Case>{
             {"callback", "GET /callback?code=c&state=s1 HTTP/1.1\r\nHost: localhost\r\n\r\n", Answer::SignedIn,
              CallbackParams{"c", "s1", std::nullopt}},
             {"bare line feeds", "GET /callback?state=s1&code=c HTTP/1.1\nHost: x\n\n", Answer::SignedIn,
              CallbackParams{"c", "s1", std::nullopt}},
             {"no version", "GET /callback?code=c&state=s1", Answer::SignedIn, CallbackParams{"c", "s1", std::nullopt}},
             {"site icon", "GET /favicon.ico?state=s1 HTTP/1.1\r\n\r\n", Answer::NotFound, std::nullopt},
             {"trailing slash", "GET /callback/?code=c&state=s1 HTTP/1.1\r\n\r\n", Answer::NotFound, std::nullopt},
             {"other case", "GET /CALLBACK?code=c&state=s1 HTTP/1.1\r\n\r\n", Answer::NotFound, std::nullopt},
             {"encoded path", "GET /call%62ack?code=c&state=s1 HTTP/1.1\r\n\r\n", Answer::NotFound, std::nullopt},
             {"empty target", "GET  /callback?code=c&state=s1 HTTP/1.1\r\n\r\n", Answer::NotFound, std::nullopt},
             {"post", "POST /callback?code=c&state=s1 HTTP/1.1\r\nContent-Length: 0\r\n\r\n", Answer::BadRequest,
              std::nullopt},
             {"lower-case method", "get /callback?code=c&state=s1 HTTP/1.1\r\n\r\n", Answer::BadRequest, std::nullopt},
             {"no target", "GET\r\n\r\n", Answer::BadRequest, std::nullopt},
             {"nothing sent", "", Answer::BadRequest, std::nullopt},
         }) {
        const auto handled = oauth::callback::handle_request(c.request, "/callback", "s1");
        EXPECT_EQ(handled.answer, c.answer) << c.name;
        // Requests that are not callbacks must give no parameters at all, so a stray request
        // cannot pass for an arrival.
        EXPECT_EQ(handled.params, c.params) << c.name;
    }
}

// Any page or program on this machine can reach the port: only the session's
// own state makes a request to the path a callback.
TEST(CallbackRequest, OnlyTheSessionsStateMakesACallback) {
    // The state must match in full, so both "s" and "s12" fail against "s1". With "s1%G1" the
    // broken pair is dropped and the request counts as having no state. A matching state is enough
    // even without a code: the page says signed in, and the missing code is left for the receiver
    // of the parameters to report.
    struct Case { const char* target; Answer answer; std::optional<CallbackParams> params; };
    for (const auto& c : std::vector<Case>{
             {"/callback?state=s1", Answer::SignedIn, CallbackParams{std::nullopt, "s1", std::nullopt}},
             {"/callback?error=access_denied&state=s1", Answer::Cancelled,
              CallbackParams{std::nullopt, "s1", "access_denied"}},
             {"/callback", Answer::BadRequest, std::nullopt},
             {"/callback?code=c", Answer::BadRequest, std::nullopt},
             {"/callback?error=access_denied", Answer::BadRequest, std::nullopt},
             {"/callback?code=c&state=s2", Answer::BadRequest, std::nullopt},
             {"/callback?code=c&state=s", Answer::BadRequest, std::nullopt},    // cut short
             {"/callback?code=c&state=s12", Answer::BadRequest, std::nullopt},  // run on
             {"/callback?code=c&state=", Answer::BadRequest, std::nullopt},
             {"/callback?code=c&state=s1%G1", Answer::BadRequest, std::nullopt},  // does not decode
         }) {
        // The target goes into an otherwise valid GET, so only the query decides the answer.
        const auto handled = oauth::callback::handle_request(std::string("GET ") + c.target + " HTTP/1.1\r\n\r\n",
                                                             "/callback", "s1");
        EXPECT_EQ(handled.answer, c.answer) << c.target;
        EXPECT_EQ(handled.params, c.params) << c.target;
    }
}

TEST(CallbackAnswers, SignedInPageIsExact) {
    // Written out in full, so a change to the page's text, style or script has to be repeated
    // here.
    const std::string page =
        "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Signed in</title><style>"
        "body{font-family:-apple-system,system-ui,sans-serif;display:grid;place-items:center;min-height:100vh;"
        "margin:0;background:#f5f5f7;color:#1d1d1f}main{text-align:center;padding:2rem}h1{font-size:1.25rem;"
        "font-weight:600}p{color:#6e6e73}</style></head><body><main><h1>Signed in</h1><p>You can close this tab "
        "and return to Pelso AI Quota Tracker.</p></main><script>setTimeout(()=>window.close(),1500)</script>"
        "</body></html>";
    // The length is taken from the expected page in bytes, and the headers are compared with it in
    // one piece, so their order counts too.
    EXPECT_EQ(oauth::callback::answer_bytes(Answer::SignedIn),
              "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                  std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + page);
}

TEST(CallbackAnswers, EachAnswerHasItsStatusTitleAndMessage) {
    // These three pages are checked by their parts, not byte for byte, so their style may change
    // without touching this table.
    struct Case { Answer answer; const char* status; const char* title; const char* message; };
    for (const auto& c : std::vector<Case>{
             {Answer::Cancelled, "HTTP/1.1 200 OK\r\n", "Sign-in cancelled",
              "The provider reported an error. You can close this tab."},
             {Answer::BadRequest, "HTTP/1.1 400 Bad Request\r\n", "Bad request", "The request was not understood."},
             {Answer::NotFound, "HTTP/1.1 404 Not Found\r\n", "Not found",
              "This address is not used by Pelso AI Quota Tracker."},
         }) {
        const std::string bytes = oauth::callback::answer_bytes(c.answer);
        SCOPED_TRACE(c.title);
        EXPECT_TRUE(bytes.starts_with(c.status));
        // The four bytes skipped are the blank line that ends the headers, which leaves the body
        // alone.
        const auto body_at = bytes.find("\r\n\r\n") + 4;
        const std::string body = bytes.substr(body_at);
        // The length must be that of the body actually sent, since a wrong one would make a
        // browser cut the page short or wait for more. The search text ends with the blank line,
        // so "Connection: close" must also be the last header.
        EXPECT_NE(bytes.find("\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n"),
                  std::string::npos);
        EXPECT_NE(body.find(std::string("<title>") + c.title + "</title>"), std::string::npos);
        // The message has to follow the heading directly, so a page that pairs the title with
        // another answer's message fails.
        EXPECT_NE(body.find(std::string("<h1>") + c.title + "</h1><p>" + c.message + "</p>"), std::string::npos);
    }
}
