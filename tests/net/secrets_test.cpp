/*
 * Covers both halves of keeping credentials out of messages: which texts a request records as
 * secret while it is built, and how those texts are then replaced in a message. The first test
 * calls the replacement directly, the second reads the recorded list, and the last runs both
 * together through one request.
 */
#include "net/http_client.hpp"
#include "net/secrets.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// 40 characters, none of which percent-encoding changes, so its form in a query or form is the
// same as the plain one.
const std::string token = "tok_abcdefghijklmnopqrstuvwxyz0123456789";

std::vector<support::SecretText> secrets_of(std::initializer_list<std::string> values) {
    std::vector<support::SecretText> out;
    for (const auto& value : values) out.emplace_back(value);
    return out;
}

}  // namespace

TEST(HideSecrets, HidesEachSecretWholeOrByAPrefixOf16OrMore) {
    const std::string refresh = "1//0gRefreshTokenValue-0123456789";
    const auto secrets = secrets_of({token, refresh, "short"});
    struct Case { const char* name; std::string text; std::string want; };
    // A match runs as far as the text agrees with the secret and becomes one mark: 20 characters
    // of the token followed by XYZ leave "[redacted]XYZ". With 15 matching characters the text
    // stays. The five-letter secret "short" is below the limit too, so "a short answer" is left
    // alone although it contains it.
    for (const auto& c : std::vector<Case>{
             {"whole", "Authorization: Bearer " + token + ".", "Authorization: Bearer [redacted]."},
             {"twice, and two secrets", token + " " + refresh + " " + token, "[redacted] [redacted] [redacted]"},
             {"cut after 16 characters", "echo " + token.substr(0, 16), "echo [redacted]"},
             {"cut after 15 characters stays", "echo " + token.substr(0, 15), "echo " + token.substr(0, 15)},
             {"a prefix followed by other text", token.substr(0, 20) + "XYZ", "[redacted]XYZ"},
             {"a text shorter than a token is none", "a short answer", "a short answer"},
             {"nothing to hide", "invalid_grant", "invalid_grant"},
             {"empty", "", ""},
         }) {
        EXPECT_EQ(net::hide_secrets(c.text, secrets), c.want) << c.name;
    }
}

TEST(RequestSecrets, AreTheSensitiveHeadersCredentialsAndTheSecretFields) {
    constexpr std::string_view secret_fields[] = {"refresh_token", "code"};
    const std::string refresh = "refresh/with+marks=0123456789";
    struct Case { const char* name; net::Request request; std::vector<std::string> want; };
    // Only the credential is recorded, without "Bearer " or the cookie's name. A form field is
    // listed twice when encoding changes it, here "/", "+" and "=", since a server may echo either
    // form; the token in the query is listed once. Fields are picked by name, so grant_type's
    // value "refresh_token" is no secret, and the JSON number 5 is passed over because it is not
    // text.
    for (const auto& c : std::vector<Case>{
             {"a scheme and a credential", net::Request::get("https://h").sensitive_header("Authorization", "Bearer " + token),
              {token}},
             {"a cookie", net::Request::get("https://h").sensitive_header("Cookie", "Session=" + token), {token}},
             {"a bare value", net::Request::get("https://h").sensitive_header("X-Key", token), {token}},
             {"a plain header", net::Request::get("https://h").header("User-Agent", "agent/1.0"), {}},
             {"form fields, as given and as sent",
              net::Request::post("https://h").form({{"grant_type", "refresh_token"}, {"refresh_token", refresh}}, secret_fields),
              {refresh, "refresh%2Fwith%2Bmarks%3D0123456789"}},
             {"query fields", net::Request::get("https://h").query({{"code", token}, {"state", "s"}}, secret_fields),
              {token}},
             {"top-level JSON texts",
              net::Request::post("https://h").json({{"code", token}, {"refresh_token", 5}, {"client_id", "id"}},
                                                   secret_fields),
              {token}},
         }) {
        // The order is compared as well: the given form comes before the encoded one.
        std::vector<std::string> seen;
        for (const auto& secret : c.request.secrets) seen.push_back(secret.reveal());
        EXPECT_EQ(seen, c.want) << c.name;
    }
}

TEST(RequestSecrets, AreHiddenInATextAboutTheAnswer) {
    constexpr std::string_view secret_fields[] = {"refresh_token"};
    const auto request = net::Request::post("https://h")
                             .sensitive_header("Authorization", "Bearer " + token)
                             .form({{"refresh_token", "r/0123456789abcdef"}}, secret_fields);
    // The header's token and the form's field are hidden by the same call, so secrets add up over
    // the chained calls. The field appears here as it was sent, with %2F for the slash.
    EXPECT_EQ(request.without_secrets("saw Bearer " + token + " and refresh_token=r%2F0123456789abcdef"),
              "saw Bearer [redacted] and refresh_token=[redacted]");
}
