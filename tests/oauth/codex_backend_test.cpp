/*
 * Runs the Codex backend calls against local servers and checks what goes over the wire and what
 * comes back. Tests register an answer for a method and path, make the call, then compare the
 * result with the expected value or error text and, in several tests, look at the requests the
 * server recorded. The lower layer is tested through `/x` alone; above it, read_usage joins a
 * mandatory usage request with an optional reset credit request. Registering a path again replaces
 * its answer, which the case loops rely on. The last test uses its own TLS server and client
 * instead of the fixture.
 */
#include "oauth/codex/backend.hpp"
#include "oauth/codex/read_usage.hpp"

#include "codex_test_support.hpp"
#include "common/tls_server.hpp"

#include <gtest/gtest.h>

namespace {

using codex_test::api_for;
using codex_test::Headers;
using codex_test::stored;
using testing_support::FakeResponse;
using testing_support::FakeServer;

constexpr const char* usage_path = "/backend-api/wham/usage";
constexpr const char* credits_path = "/backend-api/wham/rate-limit-reset-credits";
// One window at 20 percent is enough for a reading to succeed; an empty `rate_limit` object is
// refused as having no active windows.
constexpr const char* usage_answer = R"({"rate_limit":{"primary_window":{"used_percent":20}}})";

class CodexBackend : public ::testing::Test {
protected:
    FakeServer server;
    // Must stay below `server`: members are initialised in declaration order, and this initialiser
    // asks the server for its URL.
    oauth::ProviderApi api = api_for(server.base_url());

    // Replaces the answer for `/x` and fetches it once. The text passed last is the caller's own
    // error for a body that cannot be used, so a case expecting "Invalid test data." shows that
    // this text was chosen over a built-in one.
    oauth::Outcome<json::Value> send(const FakeResponse& response) {
        server.on("GET", "/x", response);
        return oauth::codex::backend_json(
            api, oauth::codex::backend_request(net::Request::get(server.base_url() + "/x"), stored()),
            "Invalid test data.");
    }
};

}  // namespace

TEST_F(CodexBackend, PresentsItselfAsTheCodexClient) {
    server.on("GET", "/x", FakeResponse{.status = 200, .body = "{}"});
    // One pass has an account id and one has none. Without an id the header must be missing
    // altogether, not sent empty, because the whole header list is compared.
    for (const auto& account : {std::optional<std::string>("acc-1"), std::optional<std::string>()}) {
        const auto request = oauth::codex::backend_request(net::Request::get(server.base_url() + "/x"), stored(account));
        ASSERT_TRUE(oauth::codex::backend_json(api, request, "Invalid test data."));
        const auto seen = server.requests().back();
        // Host is copied from the recorded request, as it depends on the server's address, so its
        // value is not really checked. Everything else must match in name, value and order.
        Headers want{{"Host", seen.header("Host")},
                     {"Authorization", "Bearer access-1"},
                     {"Accept", "application/json"},
                     {"User-Agent", "codex_cli_rs/0.50.0"},
                     {"originator", "codex_cli_rs"}};
        if (account) want.emplace_back("ChatGPT-Account-ID", *account);
        EXPECT_EQ(seen.headers, want);
        EXPECT_EQ(seen.method, "GET");
        EXPECT_EQ(seen.target, "/x");

        ASSERT_FALSE(request.headers.empty());
        // The bearer token is expected as the first header of the request and is the only one
        // marked sensitive. Putting another header in front of it breaks this check.
        EXPECT_TRUE(request.headers.front().sensitive);
        for (std::size_t i = 1; i < request.headers.size(); ++i) EXPECT_FALSE(request.headers[i].sensitive);
    }
}

TEST_F(CodexBackend, NamesEveryFailure) {
    struct Case { const char* name; FakeResponse response; Result<json::Value> want; };
    // 401 and 403 give the sign-in text whatever the body says. Other error statuses add a message
    // found under `error` or at the top level: the 500 body with `detail` and `message` gives
    // "Broken". Without a usable message the text ends after the status. A truncated 200 gets the
    // caller's text, while a truncated 500 keeps its status and loses its message.
    const std::vector<Case> cases{
        {"JSON answer", {.status = 200, .body = R"({"a":[1]})"}, json::Value::parse(R"({"a":[1]})")},
        {"dropped", {.drop = true}, fail("ChatGPT could not be reached.")},
        {"401", {.status = 401, .body = R"({"error":"token_expired"})"}, fail("The Codex login expired. Sign in again.")},
        {"403", {.status = 403, .body = "nope"}, fail("The Codex login expired. Sign in again.")},
        {"429", {.status = 429, .body = R"({"error":{"message":"Slow down"}})"}, fail("Codex returned HTTP 429: Slow down")},
        {"500 with a JSON error", {.status = 500, .body = R"({"detail":"x","message":"Broken"})"},
         fail("Codex returned HTTP 500: Broken")},
        {"502 without a body", {.status = 502, .body = ""}, fail("Codex returned HTTP 502.")},
        {"not JSON", {.status = 200, .body = "<!doctype html>"}, fail("Invalid test data.")},
        {"empty", {.status = 200, .body = ""}, fail("Invalid test data.")},
        {"cut short", {.status = 200, .body = R"({"rate_limit":{"primary":{}}})", .truncate = true},
         fail("Invalid test data.")},
        {"cut short error", {.status = 500, .body = R"({"message":"Broken"})", .truncate = true},
         fail("Codex returned HTTP 500.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(send(c.response), c.want);
    }
}

TEST_F(CodexBackend, ClosedPortIsUnreachable) {
    // Relies on nothing listening on loopback port 1, so the connection itself fails. The text is
    // the same as for a connection dropped after the request.
    const auto closed = api_for("http://127.0.0.1:1");
    EXPECT_EQ(oauth::codex::read_usage(closed, stored()),
              Result<model::QuotaReading>(fail("ChatGPT could not be reached.")));
}

TEST_F(CodexBackend, ReadsUsageThenResetCredits) {
    server.on("GET", usage_path, FakeResponse{.status = 200, .body = usage_answer});
    server.on("GET", credits_path,
              FakeResponse{.status = 200, .body = R"({"credits":[{"id":"c-1","title":"Reset","status":"available"}]})"});
    auto reading = oauth::codex::read_usage(api, stored("acc-1"));
    ASSERT_TRUE(reading) << reading.error();
    EXPECT_EQ(reading->source, "ChatGPT subscription API");
    ASSERT_EQ(reading->windows.size(), 1u);
    EXPECT_EQ(reading->windows[0].used_percent, 20);
    EXPECT_EQ(reading->reset_credits,
              (std::vector<model::ResetCredit>{{.id = "c-1", .title = "Reset", .granted_at = {}, .expires_at = {}}}));

    // Order matters here: usage is asked for first, and both requests must carry the same account
    // and token.
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].target, usage_path);
    EXPECT_EQ(seen[1].target, credits_path);
    for (const auto& request : seen) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.header("ChatGPT-Account-ID"), "acc-1");
        EXPECT_EQ(request.header("Authorization"), "Bearer access-1");
    }
}

TEST_F(CodexBackend, AFailedCreditRequestLeavesTheListAbsent) {
    server.on("GET", usage_path, FakeResponse{.status = 200, .body = usage_answer});
    struct Case { const char* name; FakeResponse credits; std::optional<std::vector<model::ResetCredit>> want; };
    const std::vector<Case> cases{
        {"500", {.status = 500, .body = R"({"error":"boom"})"}, std::nullopt},
        {"401", {.status = 401}, std::nullopt},
        {"not JSON", {.status = 200, .body = "oops"}, std::nullopt},
        {"dropped", {.drop = true}, std::nullopt},
        // Unlike a failure, an answer without a list empties the stored one.
        {"no list in the answer", {.status = 200, .body = R"({"credits":null})"}, std::vector<model::ResetCredit>{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The usage answer registered above stays in place, so only the credit answer differs
        // between cases.
        server.on("GET", credits_path, c.credits);
        auto reading = oauth::codex::read_usage(api, stored());
        // Even a 401 on the credit request leaves the reading successful, although the same status
        // on the usage request ends it.
        ASSERT_TRUE(reading) << reading.error();
        EXPECT_EQ(reading->windows.size(), 1u);
        EXPECT_EQ(reading->reset_credits, c.want);
    }
}

TEST_F(CodexBackend, AFailedUsageRequestEndsTheRead) {
    // A valid credit answer is ready, so a stray credit request would go through and be counted at
    // the end.
    server.on("GET", credits_path, FakeResponse{.status = 200, .body = R"({"credits":[]})"});
    struct Case { const char* name; FakeResponse usage; std::string want; };
    const std::vector<Case> cases{
        {"401", {.status = 401}, "The Codex login expired. Sign in again."},
        {"not JSON", {.status = 200, .body = "oops"}, "Codex returned invalid quota data."},
        {"no windows", {.status = 200, .body = R"({"rate_limit":{}})"}, "Codex returned no active quota windows."},
        {"500", {.status = 500, .body = R"({"error":{"message":"down"}})"}, "Codex returned HTTP 500: down"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.on("GET", usage_path, c.usage);
        EXPECT_EQ(oauth::codex::read_usage(api, stored()), Result<model::QuotaReading>(fail(c.want)));
    }
    // Checked after the loop, so it covers all four usage failures at once.
    EXPECT_EQ(server.count(credits_path), 0u);
}

TEST(CodexBackendOverHttps, ARedirectToPlainHttpIsARequestThatCouldNotReachChatGpt) {
    // Holds a valid usage answer: following the redirect would give a successful reading, not an
    // error. It is declared before the TLS server because that server's handler refers to it and
    // must not outlive it.
    FakeServer plain;
    plain.on("GET", usage_path, FakeResponse{.status = 200, .body = usage_answer});
    testing_support::TlsServer server([&](const std::string&) {
        return "HTTP/1.1 302 Found\r\nLocation: " + plain.base_url() + usage_path +
               "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    });
    // The app's provider client, trusting only the test server's certificate.
    auto http = net::HttpClient::create(
        {.max_redirects = 10, .trust = net::Trust::Given, .given_roots = server.certificate_pem()});
    ASSERT_TRUE(http) << http.error();
    oauth::ProviderApi api{*http, {}};
    api.endpoints.chatgpt = server.base_url();

    // Ten redirects are allowed, so the limit does not explain the failure of this single hop; the
    // step from HTTPS down to plain HTTP does.
    const auto reading = oauth::codex::read_usage(api, stored());
    ASSERT_FALSE(reading);
    EXPECT_EQ(reading.error(), "ChatGPT could not be reached.");
    // One request in total: the refused redirect is not retried, and no credit request follows.
    EXPECT_EQ(server.count(), 1u);
    EXPECT_EQ(plain.count(usage_path), 0u);
}
