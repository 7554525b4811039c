/*
 * Checks the base64url codec, SHA-256, UUID generation and the wiping of secret text. The codec,
 * the digest and the name-based UUID are compared with fixed values, so a change of alphabet or
 * byte order shows at once. Random UUIDs have no fixed value and are checked by shape and by being
 * distinct.
 */
#include "support/base64url.hpp"
#include "support/secret_text.hpp"
#include "support/sha256.hpp"
#include "support/uuid.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> bytes(std::string_view text) { return {text.begin(), text.end()}; }

}  // namespace

TEST(Base64Url, EncodesWithoutPaddingAndDecodesBack) {
    struct Case { std::string plain; std::string encoded; };
    // The last row reaches the two characters that differ from standard base64: FB FF BF splits
    // into the six-bit values 62, 63, 62, 63, which are "-_-_" here and "+/+/" there.
    for (const auto& c : std::vector<Case>{
             {"", ""},
             {"f", "Zg"},
             {"fo", "Zm8"},
             {"foo", "Zm9v"},
             {"\xfb\xff\xbf", "-_-_"},
         }) {
        EXPECT_EQ(support::base64url_encode(bytes(c.plain)), c.encoded);
        EXPECT_EQ(support::base64url_decode(c.encoded), bytes(c.plain)) << c.encoded;
    }
}

TEST(Base64Url, RejectsTheStandardAlphabetPaddingAndImpossibleLengths) {
    // A lone "Z" carries six bits, too few for one byte.
    for (const char* text : {"+/+/", "Zg==", "Z", "Zm9v!", "Zm 9v"})
        EXPECT_FALSE(support::base64url_decode(text)) << text;
}

TEST(Sha256, MatchesTheKnownDigestOfAbc) {
    const auto digest = support::sha256("abc");
    EXPECT_EQ(support::base64url_encode(digest), "ungWv48Bz-pBQUDeXa4iI7ADYaOWF3qctBD_YfIAFa0");
}

TEST(Uuid, Version5OfTheUrlNamespaceMatchesTheKnownValue) {
    // Python: uuid.uuid5(uuid.NAMESPACE_URL, "http://python.org/")
    EXPECT_EQ(support::uuid_v5(support::uuid_url_namespace, "http://python.org/"),
              "4c565f0d-3f5a-5890-b41b-20cf47701c5e");
}

TEST(Uuid, Version4IsLowerCaseHyphenatedAndFresh) {
    const std::regex shape("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        const std::string id = support::uuid_v4();
        EXPECT_TRUE(std::regex_match(id, shape)) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 50u);
}

TEST(SecretText, WipeClearsTheWholeBuffer) {
    std::string token(64, 'x');
    // Pointer and capacity are taken before the wipe because the loop below reads the old storage.
    // That holds only while wipe keeps the allocation.
    const char* buffer = token.data();
    const std::size_t capacity = token.capacity();
    support::wipe(token);
    EXPECT_TRUE(token.empty());
    for (std::size_t i = 0; i < capacity; ++i) ASSERT_EQ(buffer[i], '\0') << i;
}

TEST(SecretText, CopiesAndMovesKeepTheValue) {
    // 40 characters exceed the inline buffer of the common std::string implementations, so the
    // text lies on the heap.
    support::SecretText a{std::string(40, 'a')};
    support::SecretText b = a;
    support::SecretText c = std::move(a);
    EXPECT_EQ(b.reveal(), std::string(40, 'a'));
    EXPECT_EQ(c, b);
    EXPECT_TRUE(a.empty());  // NOLINT(bugprone-use-after-move): moved-from is wiped
    b = support::SecretText{"short"};
    EXPECT_EQ(b.reveal(), "short");
}
