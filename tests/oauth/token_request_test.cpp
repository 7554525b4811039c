// The token requests of Claude (JSON), Codex and Gemini (forms): one way of
// sending and judging, each provider's address, headers and failure names.

#include "oauth/claude/token.hpp"
#include "oauth/codex/token.hpp"
#include "oauth/gemini/token.hpp"

#include "provider_test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace {

using provider_test::api_for;
using provider_test::Headers;
using testing_support::FakeResponse;
using testing_support::FakeServer;
using testing_support::SeenRequest;

using Post = std::function<oauth::Outcome<json::Value>(const oauth::ProviderApi&)>;

// Failures use two names: label when the provider answered with something unusable, service when
// no answer came.
struct Endpoint {
    const char* label;
    const char* path;
    const char* service;
    Post post;  // with a body of no interest
};

// One harmless request per provider, for tests that care about the answer and not about the body.
const std::vector<Endpoint> endpoints{
    {"Claude", "/v1/oauth/token", "Anthropic",
     [](const auto& api) { return oauth::claude::post_json(api, json::Ordered::object()); }},
    {"Codex", "/oauth/token", "OpenAI", [](const auto& api) { return oauth::codex::post_form(api, {{"a", "b"}}); }},
    {"Gemini", "/token", "Google", [](const auto& api) { return oauth::gemini::post_token(api, {{"a", "b"}}); }},
};

// An ordered object keeps client_id before code, so the sent text can be compared exactly. The
// accented letter shows that it goes out as plain UTF-8, not as an escape.
json::Ordered claude_body() {
    json::Ordered body = json::Ordered::object();
    body["client_id"] = "id";
    body["code"] = "c é";
    return body;
}

}  // namespace

// Claude posts JSON, while the other two post a form and also ask for JSON with an Accept header.
// In a form the values are percent-encoded: a blank becomes %20 and a slash %2F.
TEST(TokenRequest, PostsTheBodyWithItsHeaders) {
    struct Case {
        const char* label;
        const char* path;
        Post post;
        std::string sent;
        Headers headers;  // after Host, before Content-Length
    };
    const std::vector<Case> cases{
        {"Claude", "/v1/oauth/token", [](const auto& api) { return oauth::claude::post_json(api, claude_body()); },
         R"({"client_id":"id","code":"c é"})", {{"User-Agent", "pelso-quota/0.2"}, {"Content-Type", "application/json"}}},
        {"Codex", "/oauth/token",
         [](const auto& api) { return oauth::codex::post_form(api, {{"grant_type", "authorization_code"}, {"code", "c d/é"}}); },
         "grant_type=authorization_code&code=c%20d%2F%C3%A9",
         {{"User-Agent", "pelso-quota/0.2"}, {"Accept", "application/json"}, {"Content-Type", "application/x-www-form-urlencoded"}}},
        {"Gemini", "/token",
         [](const auto& api) { return oauth::gemini::post_token(api, {{"grant_type", "authorization_code"}, {"code", "4/x y"}}); },
         "grant_type=authorization_code&code=4%2Fx%20y",
         {{"User-Agent", "pelso-quota/0.2"}, {"Accept", "application/json"}, {"Content-Type", "application/x-www-form-urlencoded"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        FakeServer server;
        server.on("POST", c.path, FakeResponse{.status = 200, .body = R"({"access_token":"a"})"});
        auto answer = c.post(api_for(server.base_url()));
        ASSERT_TRUE(answer) << answer.error();
        EXPECT_EQ(*answer, json::Value({{"access_token", "a"}}));
        const auto seen = server.requests();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].method, "POST");
        EXPECT_EQ(seen[0].target, c.path);
        // The host contains the fake server's port, which is not known beforehand, so it is copied
        // from the request. The rest is spelled out.
        Headers want{{"Host", seen[0].header("Host")}};
        want.insert(want.end(), c.headers.begin(), c.headers.end());
        // Counts bytes, not characters: the Claude body has 31 characters but 32 bytes, because
        // the accented letter takes two.
        want.emplace_back("Content-Length", std::to_string(c.sent.size()));
        // Compares the full list, so an extra, missing or reordered header fails the test.
        EXPECT_EQ(seen[0].headers, want);
        EXPECT_EQ(seen[0].body, c.sent);
    }
}

// Sending and judging stop at valid JSON with a success status; whether it holds a token is not
// asked here, so even [1] passes. A 200 answer with an empty, broken or truncated body is an
// invalid token response, not an unreachable service.
TEST(TokenRequest, AcceptsAnyJsonValueAndNamesEachFailure) {
    struct Case {
        const char* name;
        FakeResponse response;
        std::optional<json::Value> answer;
        std::string failure;  // after the label, or after the service for "could not be reached."
    };
    // The failure texts leave out the leading name, because the same cases run for each endpoint.
    const std::vector<Case> cases{
        {"a JSON array", {.status = 200, .body = "[1]"}, json::Value::parse("[1]"), ""},
        {"created", {.status = 201, .body = "{}"}, json::Value::object(), ""},
        {"dropped connection", {.drop = true}, std::nullopt, " could not be reached."},
        {"bad grant", {.status = 400, .body = R"({"error":"invalid_grant","error_description":"Refresh token revoked"})"},
         std::nullopt, " returned HTTP 400: Refresh token revoked"},
        {"bad grant without a description", {.status = 400, .body = R"({"error":"invalid_grant"})"}, std::nullopt,
         " returned HTTP 400: invalid_grant"},
        {"401 is no expired login here", {.status = 401, .body = ""}, std::nullopt, " returned HTTP 401."},
        {"server error", {.status = 500, .body = R"({"error":{"message":"overloaded"}})"}, std::nullopt,
         " returned HTTP 500: overloaded"},
        {"a 15 MB message", {.status = 400, .body = R"({"error_description":")" + std::string(15u << 20, 'x') + R"("})"},
         std::nullopt, " returned HTTP 400: " + std::string(120, 'x')},
        {"not JSON", {.status = 200, .body = "<html>"}, std::nullopt, " returned an invalid token response."},
        {"empty body", {.status = 200, .body = ""}, std::nullopt, " returned an invalid token response."},
        {"cut short", {.status = 200, .body = R"({"access_token":"abcdefghij"})", .truncate = true}, std::nullopt,
         " returned an invalid token response."},
    };
    for (const auto& endpoint : endpoints) {
        // One server serves all cases of an endpoint; the route's answer is set anew before each
        // post.
        FakeServer server;
        const auto api = api_for(server.base_url());
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(endpoint.label) + ": " + c.name);
            server.on("POST", endpoint.path, c.response);
            const auto got = endpoint.post(api);
            if (c.answer) {
                ASSERT_TRUE(got) << got.error();
                EXPECT_EQ(*got, *c.answer);
                // A case with an expected answer is done; what follows is for failures.
                continue;
            }
            ASSERT_FALSE(got);
            // Only a failed connection is reported under the service's name. For Claude that gives
            // Anthropic could not be reached, but Claude returned HTTP 401.
            const bool unreachable = c.failure == " could not be reached.";
            EXPECT_EQ(got.error(), (unreachable ? endpoint.service : endpoint.label) + c.failure);
        }
        // A refused connection must read the same as the dropped one in the table.
        EXPECT_EQ(endpoint.post(provider_test::closed_api()).error(), std::string(endpoint.service) + " could not be reached.");
    }
}

// A server may repeat the request in its error text, and that text is shown to the user. The
// secrets must be gone from it, while harmless fields stay readable.
TEST(TokenRequest, AnEchoOfTheBodyShowsNoneOfItsSecrets) {
    // Long, distinct values, so that each can be recognised in the failure text by its beginning.
    const std::string code = "code-0123456789abcdefghij", verifier = "verifier-0123456789abcdefghij",
                      refresh = "1//refresh-0123456789abcdefghij", secret = "GOCSPX-secret-0123456789abcdef";
    // Builds the answer from the request it has just seen, which makes the echo hold exactly what
    // was sent.
    const auto echo = [](const SeenRequest& seen) {
        return FakeResponse{.status = 400, .body = json::Value({{"error", "bad request: " + seen.body}}).dump()};
    };
    json::Ordered claude = json::Ordered::object();
    claude["code"] = code;
    claude["code_verifier"] = verifier;
    claude["state"] = "state-is-no-secret";
    // The plain field first: the quoted echo is cut after 120 characters.
    const net::Pairs form{{"client_id", "client-is-no-secret"}, {"code", code}, {"code_verifier", verifier},
                          {"refresh_token", refresh}, {"client_secret", secret}};
    // Captures by reference: the bodies above must live as long as this list, which they do within
    // the test.
    const std::vector<Endpoint> posting_secrets{
        {"Claude", "/v1/oauth/token", "Anthropic", [&](const auto& api) { return oauth::claude::post_json(api, claude); }},
        {"Codex", "/oauth/token", "OpenAI", [&](const auto& api) { return oauth::codex::post_form(api, form); }},
        {"Gemini", "/token", "Google", [&](const auto& api) { return oauth::gemini::post_token(api, form); }},
    };
    for (const auto& endpoint : posting_secrets) {
        SCOPED_TRACE(endpoint.label);
        FakeServer server;
        server.on("POST", endpoint.path, echo);
        const auto got = endpoint.post(api_for(server.base_url()));
        ASSERT_FALSE(got);
        EXPECT_THAT(got.error().text, ::testing::StartsWith(std::string(endpoint.label) + " returned HTTP 400: bad request: "));
        // Proves that the echo really was quoted; hiding the whole detail would otherwise pass the
        // checks below as well.
        EXPECT_THAT(got.error().text, ::testing::HasSubstr("no-secret"));
        // Looking for the first 16 characters also catches a secret that was cut short and not
        // replaced.
        for (const auto& hidden : {code, verifier, refresh, secret})
            EXPECT_THAT(got.error().text, ::testing::Not(::testing::HasSubstr(hidden.substr(0, 16))));
    }
}
