/*
 * Checks the Copilot quota request at two levels, against a local fake server. entitlement sends
 * the request and returns the parsed JSON or a text for the failure; read_usage builds on it,
 * turning the answer into a reading with source, identity and windows, and passing request errors
 * through. The tests replace the answer for the same path between calls.
 */
#include "oauth/copilot/entitlement.hpp"

#include "provider_test_support.hpp"

#include <gtest/gtest.h>

namespace {

using provider_test::api_for;
using provider_test::Headers;
using testing_support::FakeResponse;
using testing_support::FakeServer;

constexpr const char* path = "/copilot_internal/user";
// Holds just enough for both levels: the plan becomes "Pro" in the identity, and the one snapshot
// becomes the window with key "chat".
constexpr const char* usable = R"({"copilot_plan":"pro","quota_snapshots":{"chat":{"unlimited":true}}})";

// Holds an access token and nothing else, so reading the usage must work without a refresh token
// or an expiry.
credentials::Credentials stored() {
    credentials::Credentials out;
    out.access_token = support::SecretText("gho_token");
    return out;
}

}  // namespace

class CopilotEntitlement : public ::testing::Test {
protected:
    FakeServer server;
    oauth::ProviderApi api = api_for(server.base_url());
};

TEST_F(CopilotEntitlement, AsksAsTheCopilotChatExtension) {
    server.on("GET", path, FakeResponse{.status = 200, .body = usable});
    auto answer = oauth::copilot::entitlement(api, support::SecretText("gho_token"));
    ASSERT_TRUE(answer) << answer.error();
    // Comparing parsed values shows that the answer is handed on whole, whatever its spacing or
    // member order.
    EXPECT_EQ(*answer, json::Value::parse(usable));
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].target, path);
    EXPECT_EQ(seen[0].body, "");
    // The scheme here is "token", unlike the Bearer of the profile request, and the editor headers
    // are part of what is sent. An added or lost header fails the comparison.
    EXPECT_EQ(seen[0].headers, (Headers{{"Host", seen[0].header("Host")},
                                        {"Accept", "application/json"},
                                        {"Authorization", "token gho_token"},
                                        {"User-Agent", "GitHubCopilotChat/0.26.7"},
                                        {"Editor-Version", "vscode/1.100.0"},
                                        {"Editor-Plugin-Version", "copilot-chat/0.26.7"},
                                        {"X-GitHub-Api-Version", "2022-11-28"}}));
}

// 401, 403 and 404 have fixed texts that leave out the server's message, and the last two share
// one. Other error statuses show the number with the message, found either at the top level or
// inside an error object: 429 uses the first form, 500 the second. A connection dropped without an
// answer counts as unreachable, but a body cut short after status 200 counts as invalid data.
TEST_F(CopilotEntitlement, NamesEachFailure) {
    struct Case { const char* name; FakeResponse response; const char* want; };
    const std::vector<Case> cases{
        {"dropped connection", {.drop = true}, "GitHub Copilot could not be reached."},
        {"403", {.status = 403, .body = R"({"message":"Resource not accessible"})"},
         "This GitHub account has no Copilot access."},
        {"404", {.status = 404, .body = R"({"message":"Not Found"})"}, "This GitHub account has no Copilot access."},
        {"401", {.status = 401, .body = R"({"message":"Bad credentials"})"}, "The GitHub login expired. Sign in again."},
        {"429", {.status = 429, .body = R"({"message":"API rate limit exceeded"})"},
         "GitHub Copilot returned HTTP 429: API rate limit exceeded"},
        {"500 with a JSON error", {.status = 500, .body = R"({"error":{"message":"boom"}})"},
         "GitHub Copilot returned HTTP 500: boom"},
        {"not JSON", {.status = 200, .body = "<html>"}, "GitHub Copilot returned invalid quota data."},
        {"cut short", {.status = 200, .body = usable, .truncate = true}, "GitHub Copilot returned invalid quota data."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.on("GET", path, c.response);
        EXPECT_EQ(oauth::copilot::entitlement(api, support::SecretText("t")), Result<json::Value>(fail(c.want)));
    }
    EXPECT_EQ(oauth::copilot::entitlement(provider_test::closed_api(), support::SecretText("t")),
              Result<json::Value>(fail("GitHub Copilot could not be reached.")));
}

TEST_F(CopilotEntitlement, ReadUsageNamesTheSourceAndTheAccount) {
    server.on("GET", path, FakeResponse{.status = 200, .body = usable});
    auto reading = oauth::copilot::read_usage(api, stored(), "github");
    ASSERT_TRUE(reading) << reading.error();
    EXPECT_EQ(reading->source, "GitHub Copilot API");
    // The account passed in fills both the user id and the display name, because the entitlement
    // answer names no user; just the plan comes from the JSON.
    EXPECT_EQ(reading->identity, (model::RemoteIdentity{"github", "github", "Pro"}));
    ASSERT_EQ(reading->windows.size(), 1u);
    EXPECT_EQ(reading->windows[0].key, "chat");
    EXPECT_EQ(server.requests()[0].header("Authorization"), "token gho_token");

    // An empty object is valid JSON, so entitlement accepts it and the error has to come from the
    // step that looks for snapshots.
    server.on("GET", path, FakeResponse{.status = 200, .body = "{}"});
    EXPECT_EQ(oauth::copilot::read_usage(api, stored(), "octo"),
              Result<model::QuotaReading>(fail("GitHub Copilot returned no quota snapshots.")));
    // The error of the request must arrive unchanged, even with an empty body.
    server.on("GET", path, FakeResponse{.status = 401, .body = ""});
    EXPECT_EQ(oauth::copilot::read_usage(api, stored(), "octo"),
              Result<model::QuotaReading>(fail("The GitHub login expired. Sign in again.")));
}
