/*
 * Checks percent-encoding of single values and the joining of pairs into a query string.
 */
#include "oauth/query.hpp"

#include <gtest/gtest.h>

#include <vector>

TEST(EncodeComponent, KeepsUnreservedBytesAndEscapesTheRestInUpperCase) {
    struct Case { std::string text; const char* want; };
    // A blank becomes %20, not a plus sign, and a plus becomes %2B. The text with a null byte
    // needs its length of 2, or it would end at that byte.
    for (const auto& c : std::vector<Case>{
             {" ", "%20"},
             {"/", "%2F"},
             {"\u00e9", "%C3%A9"},
             {"-._~", "-._~"},
             {"AZaz09", "AZaz09"},
             {"a+b=c&d?e#f%", "a%2Bb%3Dc%26d%3Fe%23f%25"},
             {"openid profile email", "openid%20profile%20email"},
             {std::string("\0\x7f", 2), "%00%7F"},
             {"", ""},
         }) {
        EXPECT_EQ(oauth::encode_component(c.text), c.want) << c.text;
    }
}

TEST(EncodeQuery, JoinsPairsInOrderEncodingOnlyValues) {
    EXPECT_EQ(oauth::encode_query({{"response_type", "code"},
                                   {"redirect_uri", "http://localhost:54545/callback"},
                                   {"scope", "a b"}}),
              "response_type=code&redirect_uri=http%3A%2F%2Flocalhost%3A54545%2Fcallback&scope=a%20b");
    // Pairs keep the given order, b before a, and an empty value keeps its equals sign.
    const std::vector<oauth::QueryPair> pairs{{"b", ""}, {"a", "1"}};
    EXPECT_EQ(oauth::encode_query(pairs), "b=&a=1");
    EXPECT_EQ(oauth::encode_query({}), "");
}
