/*
 * Checks random URL-safe tokens, the PKCE values and the reading of JWT claims. One helper tests a
 * text against the URL-safe base64 alphabet, the other encodes plain text so that the JWT cases
 * can assemble their tokens by hand. Those cases pin down that the claims come from the second
 * piece and that a missing or malformed signature does not stop them from being read.
 */
#include "oauth/jwt_claims.hpp"
#include "oauth/pkce.hpp"
#include "oauth/random_token.hpp"
#include "support/base64url.hpp"
#include "support/sha256.hpp"

#include <gtest/gtest.h>

namespace {

// The padding sign is not in the list, so padded text fails. Empty text passes, which is why the
// callers check the length as well.
bool url_safe(const std::string& text) {
    return text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_") ==
           std::string::npos;
}

std::string b64(std::string_view text) {
    return support::base64url_encode(
        std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
}

}  // namespace

TEST(RandomToken, IsUrlSafeBase64WithoutPadding) {
    struct Case { std::size_t bytes; std::size_t length; };
    // Without padding, n bytes take 4n/3 characters, rounded up: 16 bytes give 21.33, so 22, where
    // padding would make it 24.
    for (const auto& c : std::vector<Case>{{1, 2}, {16, 22}, {32, 43}, {64, 86}}) {
        const std::string token = oauth::random_token(c.bytes);
        EXPECT_EQ(token.size(), c.length) << c.bytes;
        EXPECT_TRUE(url_safe(token)) << token;
    }
    EXPECT_NE(oauth::random_token(32), oauth::random_token(32));
}

TEST(Pkce, ChallengeIsTheS256OfTheVerifierAndStateIsIndependent) {
    const oauth::Pkce values = oauth::pkce();
    for (const std::string* text : {&values.verifier, &values.challenge, &values.state}) {
        EXPECT_EQ(text->size(), 43u) << *text;
        EXPECT_TRUE(url_safe(*text)) << *text;
    }
    // The hash runs over the verifier's 43 characters as text, not over the bytes they encode.
    EXPECT_EQ(values.challenge, support::base64url_encode(support::sha256(values.verifier)));
    EXPECT_NE(values.state, values.verifier);
    EXPECT_NE(oauth::pkce().verifier, values.verifier);
}

TEST(JwtClaims, DecodesThePayloadAndGivesNoneForAnyFault) {
    const std::string header = b64(R"({"alg":"none"})");
    struct Case { const char* name; std::string token; const char* want; };
    for (const auto& c : std::vector<Case>{
             {"three pieces", header + "." + b64(R"({"sub":"u1","n":1})") + ".sig", R"({"n":1,"sub":"u1"})"},
             {"padded payload", header + "." + b64(R"({"a":1})") + "==.sig", R"({"a":1})"},
             {"no signature", header + "." + b64(R"({"a":1})"), R"({"a":1})"},
             {"any JSON value", header + "." + b64("[1]") + ".sig", "[1]"},
             {"a claim given twice keeps its last value", header + "." + b64(R"({"sub":"u1","n":1,"sub":"u2"})") + ".sig",
              R"({"n":1,"sub":"u2"})"},
             {"signature ignored", header + "." + b64("{}") + ".@@@", "{}"},
             {"no dot", header, "none"},
             {"empty payload", header + "..sig", "none"},
             {"bad base64", header + ".@@@.sig", "none"},
             {"standard alphabet", header + ".ab+/.sig", "none"},
             {"impossible length", header + ".a.sig", "none"},
             {"not JSON", header + "." + b64("not json") + ".sig", "none"},
             {"invalid UTF-8", header + "." + b64("\"\xff\"") + ".sig", "none"},
         }) {
        const auto claims = oauth::decode_jwt_claims(c.token);
        // A JSON string is written with quotes, so a bare none cannot be mistaken for decoded
        // claims. Keys are expected in sorted order, hence n before sub.
        EXPECT_EQ(claims ? json::write_compact(*claims) : "none", c.want) << c.name;
    }
}
