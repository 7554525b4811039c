// Provider answers nested far deeper than any answer's form count as not JSON:
// each reader answers with its invalid-data text, and nothing that deep is
// built, copied or written on the way.
#include "oauth/claude/token.hpp"
#include "oauth/codex/token.hpp"
#include "oauth/gemini/token.hpp"
#include "oauth/read_quota.hpp"

#include "provider_test_support.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using provider_test::api_for;
using testing_support::FakeResponse;

// Sets both tokens, the account id and the project id, so this one login serves all the readers in
// the table.
credentials::Credentials stored() {
    credentials::Credentials out;
    out.access_token = support::SecretText("deep-access");
    out.refresh_token = support::SecretText("deep-refresh");
    out.account_id = "user_deep";
    out.project_id = "project-deep";
    return out;
}

// The connection names nothing but the provider. The login goes in beside it as a separate
// argument.
oauth::Outcome<model::QuotaReading> read(const oauth::ProviderApi& api, model::Provider provider) {
    model::ProviderConnection connection;
    connection.provider = provider;
    return oauth::read_quota(api, connection, stored(), /*force=*/true);
}

// Turns any outcome into a text, so that quota readings and renewed credentials can share one
// table. A success becomes "read", which equals none of the wanted texts, so a reader that accepts
// a deep answer fails its case.
template <class T>
std::string failure(const oauth::Outcome<T>& result) {
    return result ? std::string("read") : result.error().text;
}

}  // namespace

// The deep body is balanced, 200,000 opening and 200,000 closing brackets, so its depth is the one
// thing that can make it invalid. The renewal cases hide the same text in a member called "extra"
// beside a good access token: skipping the deep part and using the rest would count as a failure
// here.
TEST(DeepAnswers, EachReaderCallsThemInvalid) {
    // Far deeper than a copy that recursed once per level could go on a thread's stack.
    const std::string deep = std::string(200'000, '[') + std::string(200'000, ']');
    // A usable answer but for one deep member.
    const std::string token_answer = R"({"extra":)" + deep + R"(,"access_token":"a-deep","expires_in":60})";
    using model::Provider;
    // The run member hides the differing return types of the readers behind a text, and body is
    // held by value because two different bodies are used.
    struct Case {
        const char* reader;
        const char* method;
        const char* path;
        std::string body;
        std::function<std::string(const oauth::ProviderApi&)> run;
        const char* want;
    };
    for (const auto& c : std::vector<Case>{
             {"Claude usage", "GET", "/api/oauth/usage", deep,
              [](const auto& api) { return failure(read(api, Provider::Claude)); }, "Claude returned invalid quota data."},
             {"Codex usage", "GET", "/backend-api/wham/usage", deep,
              [](const auto& api) { return failure(read(api, Provider::Codex)); }, "Codex returned invalid quota data."},
             {"Gemini quota", "POST", "/v1internal:retrieveUserQuota", deep,
              [](const auto& api) { return failure(read(api, Provider::GeminiCli)); },
              "Gemini Code Assist returned invalid data."},
             {"Copilot entitlement", "GET", "/copilot_internal/user", deep,
              [](const auto& api) { return failure(read(api, Provider::Copilot)); },
              "GitHub Copilot returned invalid quota data."},
             {"Cursor usage summary", "GET", "/api/usage-summary", deep,
              [](const auto& api) { return failure(read(api, Provider::Cursor)); }, "Cursor returned invalid quota data."},
             {"Claude renewal", "POST", "/v1/oauth/token", token_answer,
              [](const auto& api) { return failure(oauth::claude::renew_tokens(api, stored())); },
              "Claude returned an invalid token response."},
             {"Codex renewal", "POST", "/oauth/token", token_answer,
              [](const auto& api) { return failure(oauth::codex::renew_tokens(api, stored())); },
              "Codex returned an invalid token response."},
             {"Gemini renewal", "POST", "/token", token_answer,
              [](const auto& api) { return failure(oauth::gemini::renew_tokens(api, stored())); },
              "Gemini returned an invalid token response."},
         }) {
        // A new server for each case keeps the request count below at that case's own and leaves
        // no route over from the one before.
        testing_support::FakeServer server;
        // The status is 200, so the wanted text can come from the body alone and not from an HTTP
        // error.
        server.on(c.method, c.path, FakeResponse{.status = 200, .body = c.body});
        EXPECT_EQ(c.run(api_for(server.base_url())), c.want) << c.reader;
        // Exactly one request: an invalid answer is neither asked for again nor followed by
        // another call to the same path.
        EXPECT_EQ(server.requests(c.path).size(), 1u) << c.reader;
    }
}
