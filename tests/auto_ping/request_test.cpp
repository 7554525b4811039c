/*
 * Sends the optimizer's request to a loopback server and compares what arrives, down to the order
 * of headers and JSON keys. `stored` writes a login into a temporary folder and returns the
 * matching connection; `send` then reads that login by the connection's id and posts to the
 * provider's path on the server. The later tests turn to the answers: which count as success, how
 * an error text is put together, and which refusals come before any request.
 */
#include "auto_ping/request.hpp"

#include "common/fake_server.hpp"
#include "common/temp_dir.hpp"
#include "credentials/files.hpp"
#include "oauth/provider_test_support.hpp"
#include "optimizer_test_support.hpp"

#include <gtest/gtest.h>

using model::Provider;
using provider_test::Headers;
using testing_support::FakeResponse;

namespace {

constexpr const char* claude_path = "/v1/messages";
constexpr const char* codex_path = "/backend-api/codex/responses";

class OptimizerRequest : public ::testing::Test {
protected:
    // A connection with stored credentials (no expiry, so no renewal).
    model::ProviderConnection stored(Provider provider, std::optional<std::string> account = std::nullopt) {
        auto c = optimizer_test::connection(provider);
        // The id links three things: the saved login, the connection passed to `send`, and the
        // `session_id` header that Codex requests carry.
        c.id = "6f1c0e1e-5a57-5b6e-9d3c-1b2a3c4d5e6f";
        credentials::Credentials creds;
        creds.access_token = support::SecretText("access-1");
        creds.account_id = std::move(account);
        // Throws because GoogleTest's fatal assertions work only in functions that return nothing.
        // Saving again under the same id replaces the login, so an account id from an earlier call
        // does not linger.
        if (auto saved = credentials::save(dir.path(), c.id, creds); !saved) throw std::runtime_error(saved.error());
        return c;
    }

    Result<void> send(const model::ProviderConnection& c) { return auto_ping::send(c, dir.path(), api); }

    testing_support::TempDir dir;
    testing_support::FakeServer server;
    // Built from the address of `server`, which therefore has to be declared first.
    oauth::ProviderApi api = provider_test::api_for(server.base_url());
};

}  // namespace

TEST_F(OptimizerRequest, ClaudeSendsOneTokenAsItsCommandLineClient) {
    server.on("POST", claude_path, FakeResponse{.status = 200, .body = R"({"type":"message"})"});
    ASSERT_TRUE(send(stored(Provider::Claude)));
    // Exactly one request: no renewal of the login before it and no repeat after it.
    ASSERT_EQ(server.requests().size(), 1u);
    const auto seen = server.requests()[0];
    // The route is registered by path alone, while `target` also holds the query, so `beta=true`
    // is checked here.
    EXPECT_EQ(seen.target, "/v1/messages?beta=true");
    // Compared as text, so the order of the keys counts as well as their values.
    const std::string body = R"({"max_tokens":1,"messages":[{"content":"hi","role":"user"}],"model":"claude-haiku-4-5-20251001"})";
    EXPECT_EQ(seen.body, body);
    // The list is compared in order, so an extra, missing or moved header fails the test. `Host`
    // is copied from the request itself because it depends on the server's address, and the length
    // is taken from the expected body.
    EXPECT_EQ(seen.headers,
              (Headers{{"Host", seen.header("Host")},
                       {"Authorization", "Bearer access-1"},
                       {"anthropic-version", "2023-06-01"},
                       {"anthropic-beta", "claude-code-20250219,oauth-2025-04-20,interleaved-thinking-2025-05-14"},
                       {"anthropic-dangerous-direct-browser-access", "true"},
                       {"User-Agent", "claude-cli/2.1.92 (external, sdk-cli)"},
                       {"x-app", "cli"},
                       {"Content-Type", "application/json"},
                       {"Content-Length", std::to_string(body.size())}}));
}

TEST_F(OptimizerRequest, CodexStreamsOneLineWithTheSessionAndAccountWhenThereIsOne) {
    server.on("POST", codex_path, FakeResponse{.status = 200, .body = "event: response.completed\ndata: {}\n\n"});
    const std::string body =
        R"({"input":[{"content":[{"text":"hi","type":"input_text"}],"role":"user","type":"message"}],)"
        R"("instructions":"Reply with OK.","model":"gpt-5.5","reasoning":{"effort":"none","summary":"auto"},)"
        R"("store":false,"stream":true})";
    // The same connection is sent with an account id and then without one. The second round shows
    // that the header is left out entirely, not sent empty.
    for (const auto& account : {std::optional<std::string>("acct-9"), std::optional<std::string>()}) {
        const auto c = stored(Provider::Codex, account);
        ASSERT_TRUE(send(c));
        // Requests add up over both rounds, so the last one is this round's.
        const auto seen = server.requests().back();
        EXPECT_EQ(seen.target, codex_path);
        EXPECT_EQ(seen.body, body);
        Headers want{{"Host", seen.header("Host")},
                     {"Authorization", "Bearer access-1"},
                     {"Accept", "text/event-stream"},
                     {"User-Agent", "codex_cli_rs/0.136.0"},
                     {"originator", "codex_cli_rs"},
                     {"session_id", c.id},
                     {"Content-Type", "application/json"}};
        // Appended in two steps because the account header belongs between the content type and
        // the length, and the comparison respects that place.
        if (account) want.emplace_back("ChatGPT-Account-ID", *account);
        want.emplace_back("Content-Length", std::to_string(body.size()));
        EXPECT_EQ(seen.headers, want);
    }
}

// The status decides: a 2xx is a success even with no body or with a stream that breaks off. For
// other statuses the text is built from what the body offers: the `message` of a JSON error, else
// the plain text, each after a colon. An empty body leaves the bare status with a full stop. A
// dropped connection has no status and gets a text of its own.
TEST_F(OptimizerRequest, AnswersAndTheirTexts) {
    struct Case { const char* name; Provider provider; FakeResponse response; Result<void> want; };
    for (const auto& c : std::vector<Case>{
             {"204 without a body", Provider::Claude, {.status = 204}, {}},
             {"2xx cut short while streaming", Provider::Codex,
              {.status = 200, .body = "data: one\n\ndata: two\n\n", .truncate = true}, {}},
             {"429 with a JSON error", Provider::Claude,
              {.status = 429, .body = R"({"type":"error","error":{"type":"rate_limit_error","message":"Slow down"}})"},
              fail("Claude returned HTTP 429: Slow down")},
             {"500 without a body", Provider::Codex, {.status = 500}, fail("Codex returned HTTP 500.")},
             {"401 is just another status", Provider::Codex, {.status = 401, .body = "Unauthorized"},
              fail("Codex returned HTTP 401: Unauthorized")},
             {"dropped", Provider::Claude, {.drop = true}, fail("Claude could not receive the Quota Optimizer request.")},
             {"dropped", Provider::Codex, {.drop = true}, fail("Codex could not receive the Quota Optimizer request.")},
         }) {
        // Both paths get the same answer, so a row does not have to say which one its provider
        // uses.
        server.on("POST", claude_path, c.response);
        server.on("POST", codex_path, c.response);
        EXPECT_EQ(send(stored(c.provider)), c.want) << c.name;
    }
}

// Fixes the order of two checks: the login is read first, then the provider is judged. An
// unsupported provider without a login is thus told to sign in again.
TEST_F(OptimizerRequest, CredentialsComeFirstThenOtherProvidersAreRefused) {
    auto missing = optimizer_test::connection(Provider::Claude);
    missing.id = "no-file";
    const Result<void> result = fail("The saved login for this account is missing. Sign in again.");
    EXPECT_EQ(send(missing), result);

    struct Case { Provider provider; const char* want; };
    for (const auto& c : std::vector<Case>{
             {Provider::GeminiCli, "The Quota Optimizer does not support Gemini CLI."},
             {Provider::Copilot, "The Quota Optimizer does not support Copilot."},
             {Provider::Cursor, "The Quota Optimizer does not support Cursor."},
         }) {
        // With a login in place the first check passes, and the refusal of the provider comes
        // through.
        EXPECT_EQ(send(stored(c.provider)), fail(c.want));
        auto unsigned_in = optimizer_test::connection(c.provider);
        unsigned_in.id = "no-file";
        EXPECT_EQ(send(unsigned_in), result);  // the missing file is what is reported
    }
    // Covers all the calls above: neither kind of refusal got as far as the network.
    EXPECT_TRUE(server.requests().empty());
}
