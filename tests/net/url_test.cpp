/*
 * Checks URL parsing with its normalised text, and the wording of HTTP status codes. Each valid
 * URL is compared part by part and then as a whole, while the invalid ones need only be refused.
 * The two subjects share no state.
 */
#include "net/reason_phrase.hpp"
#include "net/url.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

TEST(Url, ReadsAndNormalisesAbsoluteUrls) {
    struct Case {
        std::string text;
        std::string scheme, host, user;
        std::optional<std::string> password;
        std::string normalised;
    };
    // Scheme and host are lowered in case, but path, query and fragment keep theirs. A port is
    // dropped only when it is the scheme's default: 443 goes and 8443 stays. In "0x7f.1" the first
    // part is 127 and the last fills the remaining three bytes, giving 127.0.0.1. The path
    // /a/./b/../c loses "." and then "b/..", leaving /a/c. No password is kept apart from a given
    // one by an empty optional.
    for (const auto& c : std::vector<Case>{
             {"https://example.com", "https", "example.com", "", std::nullopt, "https://example.com/"},
             {"HTTPS://EXAMPLE.COM/Path?Q=1#F", "https", "example.com", "", std::nullopt,
              "https://example.com/Path?Q=1#F"},
             {"https://user:pw@example.com/", "https", "example.com", "user", "pw", "https://user:pw@example.com/"},
             {"https://:pw@example.com/", "https", "example.com", "", "pw", "https://:pw@example.com/"},
             {"https://example.com:443/a", "https", "example.com", "", std::nullopt, "https://example.com/a"},
             {"http://example.com:80/a", "http", "example.com", "", std::nullopt, "http://example.com/a"},
             {"https://example.com:8443/a", "https", "example.com", "", std::nullopt, "https://example.com:8443/a"},
             {"https://example.com/a/./b/../c", "https", "example.com", "", std::nullopt, "https://example.com/a/c"},
             {"https://0x7f.1/", "https", "127.0.0.1", "", std::nullopt, "https://127.0.0.1/"},
             {"https://%65xample.com/", "https", "example.com", "", std::nullopt, "https://example.com/"},
             {"https://[::1]:9/", "https", "[::1]", "", std::nullopt, "https://[::1]:9/"},
         }) {
        const auto parsed = net::parse_url(c.text);
        // Must stop the test on failure, because the lines below dereference the result.
        ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
        EXPECT_EQ(parsed->scheme, c.scheme) << c.text;
        EXPECT_EQ(parsed->host, c.host) << c.text;
        EXPECT_EQ(parsed->user, c.user) << c.text;
        EXPECT_EQ(parsed->password, c.password) << c.text;
        EXPECT_EQ(parsed->text, c.normalised) << c.text;
    }
    // Nothing is repaired: missing slashes after "https:" and a leading blank are refused, though
    // browsers accept both. Port 70000 is above the largest possible, 65535.
    for (const char* invalid : {"", "example.com", "word", "https:example.com", "https://exa mple.com/",
                                "https://example.com:70000/", " https://example.com/"}) {
        EXPECT_FALSE(net::parse_url(invalid)) << invalid;
    }
}

TEST(ReasonPhrase, NamesTheStandardPhraseOrOnlyTheCode) {
    EXPECT_EQ(net::status_text(404), "404 Not Found");
    EXPECT_EQ(net::status_text(200), "200 OK");
    EXPECT_EQ(net::status_text(511), "511 Network Authentication Required");
    EXPECT_EQ(net::status_text(100), "100 Continue");
    // A code with no standard phrase gives the bare number, with no blank after it.
    EXPECT_EQ(net::status_text(299), "299");
    EXPECT_EQ(net::status_text(0), "0");
}

}  // namespace
