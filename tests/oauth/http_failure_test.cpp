/*
 * Checks the text shown when a provider answers with an HTTP error. describe_http_failure picks a
 * detail out of the body and cuts it to 120 characters. answer_failure builds the same kind of
 * text, but also hides the request's secrets and remembers which part was quoted from the answer.
 * own_words() then gives the text without that quoted part, so words sent by a server cannot pass
 * for the app's own.
 */
#include "oauth/http_failure.hpp"

#include <gtest/gtest.h>

using oauth::describe_http_failure;

// The detail is looked for in error_description, then message, then error, each either a text or
// an object with a message text. The first one that holds a text decides even when it is blank,
// which is why an empty error_description hides a filled message. A member of another type, such
// as the number 5, is passed over. When none fits, the raw body is quoted, and a blank body gives
// a sentence without a detail.
TEST(HttpFailure, TakesTheDetailFromTheBody) {
    struct Case { std::uint16_t status; std::string body; std::string want; };
    // Longer than the limit of 120, so the quoted text must lose its last 80 characters.
    const std::string long_message(200, 'm');
    for (const auto& c : std::vector<Case>{
             {400, "", "Codex returned HTTP 400."},
             {400, "   ", "Codex returned HTTP 400."},
             {400, "\n\t \r", "Codex returned HTTP 400."},
             {400, "\u00A0\u2003\u3000", "Codex returned HTTP 400."},
             {429, R"({"error":{"message":"Rate limited","type":"x"}})", "Codex returned HTTP 429: Rate limited"},
             {400, R"({"error_description":"","message":"ignored"})", "Codex returned HTTP 400."},
             {400, R"({"error_description":{"message":"  "},"error":"ignored"})", "Codex returned HTTP 400."},
             {400, R"({"message":"","error":"ignored"})", "Codex returned HTTP 400."},
             {400, R"({"error_description":"Bad grant","message":"ignored"})", "Codex returned HTTP 400: Bad grant"},
             {400, R"({"error_description":{"message":"Nested grant"}})", "Codex returned HTTP 400: Nested grant"},
             {400, R"({"error_description":5,"message":"Second"})", "Codex returned HTTP 400: Second"},
             {400, R"({"message":{"message":"Nested"},"error":"ignored"})", "Codex returned HTTP 400: Nested"},
             {400, R"({"message":{"text":"no"},"error":"invalid_grant"})", "Codex returned HTTP 400: invalid_grant"},
             {400, R"({"error_description":"  padded  "})", "Codex returned HTTP 400:   padded  "},
             // A quoted text is cut like a raw body.
             {400, R"({"message":")" + long_message + R"("})",
              "Codex returned HTTP 400: " + long_message.substr(0, 120)},
             {500, R"({"error":{"code":1}})", R"(Codex returned HTTP 500: {"error":{"code":1}})"},
             {500, "[1,2]", "Codex returned HTTP 500: [1,2]"},
             {500, R"("just text")", R"(Codex returned HTTP 500: "just text")"},
             // A member given twice does not lose the detail: the last one counts.
             {500, R"({"message":"a","message":"b"})", "Codex returned HTTP 500: b"},
             {400, R"({"error":{"message":"Bad request","type":"a","type":"b"}})", "Codex returned HTTP 400: Bad request"},
             {400, R"({"error_description":"first","error_description":"second"})", "Codex returned HTTP 400: second"},
             {400, R"({"error_description":"","error_description":"  "})", "Codex returned HTTP 400."},
             {503, "<html>Service Unavailable</html>", "Codex returned HTTP 503: <html>Service Unavailable</html>"},
         }) {
        EXPECT_EQ(describe_http_failure("Codex", c.status, c.body), c.want) << c.body;
    }
}

// The limit counts characters, not bytes: 119 letters and one two-byte character make 120
// characters in 121 bytes, and all of them are kept. Cutting by bytes would split that character
// and leave broken UTF-8.
TEST(HttpFailure, CutsATextBodyAfter120CharactersNeverInsideOne) {
    struct Case { const char* name; std::string body; std::string detail; };
    for (const auto& c : std::vector<Case>{
             {"300 ASCII characters", std::string(300, 'x'), std::string(120, 'x')},
             {"two-byte character at the cut", std::string(119, 'x') + "\u00e9yyy", std::string(119, 'x') + "\u00e9"},
             {"three-byte characters", std::string(119, 'a') + "\u20ac\u20ac", std::string(119, 'a') + "\u20ac"},
             {"four-byte character after the cut", std::string(120, 'a') + "\U0001F600", std::string(120, 'a')},
             {"exactly 120 characters", std::string(120, 'z'), std::string(120, 'z')},
         }) {
        EXPECT_EQ(describe_http_failure("GitHub", 502, c.body), "GitHub returned HTTP 502: " + c.detail) << c.name;
    }
    std::string accents;
    for (int i = 0; i < 200; ++i) accents += "\u00e9";
    // 120 characters of two bytes each are 240 bytes, out of the 400 in the body.
    EXPECT_EQ(describe_http_failure("GitHub", 502, accents),
              "GitHub returned HTTP 502: " + accents.substr(0, 240));
}

// Secrets are replaced before the text is cut, and the mark counts towards the limit. In the last
// case 100 dots and the ten characters of [redacted] leave room for just ten more, which come from
// the text after the token.
TEST(AnswerFailure, HidesTheRequestsSecretsAndMarksTheDetailAsTheAnswers) {
    const std::string token = "tok_abcdefghijklmnopqrstuvwxyz0123456789";
    // Marking the header as sensitive is what tells answer_failure which value to look for in the
    // answer.
    const auto request = net::Request::get("https://h").sensitive_header("Authorization", "Bearer " + token);
    // 15 times 2^20 characters: a body far larger than the detail must still be read as JSON and
    // give its message.
    const std::string huge(15u << 20, 'q');
    struct Case { const char* name; net::Response response; std::string text; std::string own; };
    for (const auto& c : std::vector<Case>{
             {"an echo in a JSON detail", {.status = 400, .body = R"({"error":"bad header Bearer )" + token + R"("})"},
              "Codex returned HTTP 400: bad header Bearer [redacted]", "Codex returned HTTP 400: "},
             {"an echo cut at 120 characters", {.status = 400, .body = std::string(90, '.') + token},
              "Codex returned HTTP 400: " + std::string(90, '.') + "[redacted]", "Codex returned HTTP 400: "},
             // The cut would leave only the token's first ten characters, too few to know it by.
             {"an echo that the cut would shorten", {.status = 400, .body = std::string(110, '.') + token},
              "Codex returned HTTP 400: " + std::string(110, '.') + "[redacted]", "Codex returned HTTP 400: "},
             {"the answer's own words", {.status = 503, .body = "Sign in again: login expired"},
              "Codex returned HTTP 503: Sign in again: login expired", "Codex returned HTTP 503: "},
             {"no detail", {.status = 500, .body = ""}, "Codex returned HTTP 500.", "Codex returned HTTP 500."},
             {"a 15 MB message", {.status = 400, .body = R"({"message":")" + huge + R"("})"},
              "Codex returned HTTP 400: " + huge.substr(0, 120), "Codex returned HTTP 400: "},
             {"an echo in a message cut short",
              {.status = 400, .body = R"({"message":")" + std::string(100, '.') + token + huge + R"("})"},
              "Codex returned HTTP 400: " + std::string(100, '.') + "[redacted]" + huge.substr(0, 10),
              "Codex returned HTTP 400: "},
         }) {
        const auto failure = oauth::answer_failure("Codex", request, c.response);
        EXPECT_EQ(failure.text, c.text) << c.name;
        // With a detail, the app's own part ends at the colon and blank; without one, the whole
        // sentence is its own.
        EXPECT_EQ(failure.own_words(), c.own) << c.name;
    }
}

TEST(AnswerFailure, WordsAddedAfterTheDetailAreOurOwn) {
    auto failure = oauth::answer_failure("Claude", net::Request{}, net::Response{.status = 400, .body = "login"});
    // Callers may append to text directly, so own_words() has to leave out just the quoted stretch
    // and not everything after the prefix.
    failure.text += " Sign in again to renew the login.";
    // The two blanks are right: one closes the prefix and the other opens the added sentence, with
    // the quoted word login gone from between them.
    EXPECT_EQ(failure.own_words(), "Claude returned HTTP 400:  Sign in again to renew the login.");
    // A failure built from a plain text quotes nothing, so all of it counts as own words.
    EXPECT_EQ(oauth::Failure("The Claude login expired.").own_words(), "The Claude login expired.");
}
