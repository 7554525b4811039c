/*
 * Pins down the percent-encoding of single texts and of name and value lists, comparing each
 * result with its exact text.
 */
#include "net/percent_encoding.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(EncodeComponent, KeepsOnlyUnreservedCharacters) {
    struct Case {
        std::string text;
        std::string want;
    };
    // Encoding works byte by byte: the two UTF-8 bytes of one accented letter become %C3%A9. The
    // last text is given its length of 3, since a NUL would otherwise end it at once.
    for (const auto& c : std::vector<Case>{
             {"", ""},
             {"AZaz09-._~", "AZaz09-._~"},
             {"a b", "a%20b"},
             {"a+b=c&d", "a%2Bb%3Dc%26d"},
             {"/?#[]@!$'()*,;:", "%2F%3F%23%5B%5D%40%21%24%27%28%29%2A%2C%3B%3A"},
             {"%", "%25"},
             {"\xC3\xA9", "%C3%A9"},
             {std::string("\0\x7F\xFF", 3), "%00%7F%FF"},
         }) {
        EXPECT_EQ(net::encode_component(c.text), c.want) << c.text;
    }
}

TEST(EncodePairs, JoinsEncodedPairsInOrder) {
    EXPECT_EQ(net::encode_pairs({}), "");
    EXPECT_EQ(net::encode_pairs({{"b", "2"}, {"a", "1 1"}}), "b=2&a=1%201");
    EXPECT_EQ(net::encode_pairs({{"scope", "openid profile"}, {"redirect_uri", "http://localhost/cb"}}),
              "scope=openid%20profile&redirect_uri=http%3A%2F%2Flocalhost%2Fcb");
    // An empty value keeps its "=", and names are encoded like values.
    EXPECT_EQ(net::encode_pairs({{"empty", ""}, {"k&", "v="}}), "empty=&k%26=v%3D");
}

}  // namespace
