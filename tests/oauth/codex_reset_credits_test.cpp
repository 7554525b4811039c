/*
 * Checks the two operations on reset credits: parsing the backend's list into usable credits, and
 * spending one of them by id. The parse tests hand JSON text straight to the parser and need no
 * server. The consume tests post to a fake server and check both the request that was sent and how
 * the answer is judged. A 200 status alone does not count as success; the body must also say that
 * the credit was taken.
 */
#include "oauth/codex/reset_credits.hpp"

#include "codex_test_support.hpp"

#include <gtest/gtest.h>

#include <regex>

namespace {

using codex_test::api_for;
using codex_test::Headers;
using codex_test::stored;
using model::ResetCredit;
using testing_support::FakeResponse;
using testing_support::FakeServer;

constexpr const char* consume_path = "/backend-api/wham/rate-limit-reset-credits/consume";

// Reduces a parsed list to its ids in result order, so one comparison covers both which credits
// were kept and how they were sorted.
std::vector<std::string> ids_of(const char* answer) {
    std::vector<std::string> ids;
    for (const auto& credit : oauth::codex::parse_reset_credits(json::Value::parse(answer))) ids.push_back(credit.id);
    return ids;
}

class CodexConsume : public ::testing::Test {
protected:
    FakeServer server;
    // Depends on `server` being declared first, since its URL is read during initialisation.
    oauth::ProviderApi api = api_for(server.base_url());

    // Account and credit id are fixed, so the outcome depends on the given response alone.
    Result<void> consume(const FakeResponse& response) {
        server.on("POST", consume_path, response);
        return oauth::codex::consume_reset_credit(api, stored("acc-1"), "c-1");
    }
};

}  // namespace

TEST(CodexParseResetCredits, ReadsEachCredit) {
    // The expected order is reversed because c-2 has no expiry and such credits come first.
    // Numeric times are read as seconds since 1970, so 1700000000 becomes
    // 2023-11-14T22:13:20+00:00, while text is kept unchanged, even "soon". A title of the wrong
    // type is dropped without losing the credit.
    const auto credits = oauth::codex::parse_reset_credits(json::Value::parse(
        R"({"credits":[{"id":"c-1","title":"Weekly reset","granted_at":1700000000,"expires_at":"2025-03-01T00:00:00Z",
                        "status":"available"},
                       {"id":"c-2","title":5,"granted_at":"soon","expires_at":null}]})"));
    EXPECT_EQ(credits, (std::vector<ResetCredit>{
                           {.id = "c-2", .title = std::nullopt, .granted_at = "soon", .expires_at = std::nullopt},
                           {.id = "c-1",
                            .title = "Weekly reset",
                            .granted_at = "2023-11-14T22:13:20+00:00",
                            .expires_at = "2025-03-01T00:00:00Z"},
                       }));
}

// Expiry is compared as text. "2025-01-01T10:00:00+00:00" sorts before "2025-01-01T12:00:00+05:00"
// although the second is 07:00 UTC and so earlier in time. Credits that tie, including those with
// no expiry, keep the order of the answer.
TEST(CodexParseResetCredits, KeepsAvailableCreditsInExpiryOrder) {
    struct Case { const char* name; const char* answer; std::vector<std::string> ids; };
    // A credit is dropped for its status only when that is text other than exactly "available", so
    // "Available" and the empty text go, while a missing, null or numeric status stays. The id
    // must be text, but an empty one is accepted. An answer of the wrong shape gives an empty
    // list, not an error.
    for (const auto& c : std::vector<Case>{
             {"no expiry first, then ascending",
              R"({"credits":[{"id":"mar","expires_at":"2025-03-01T00:00:00+00:00"},{"id":"none"},
                             {"id":"feb","expires_at":"2025-02-01T00:00:00+00:00"}]})",
              {"none", "feb", "mar"}},
             {"equal keys keep the answer's order",
              R"({"credits":[{"id":"a"},{"id":"x","expires_at":1700000000},{"id":"b"},
                             {"id":"y","expires_at":1700000000},{"id":"c"}]})",
              {"a", "b", "c", "x", "y"}},
             {"byte order, not time order",
              R"({"credits":[{"id":"utc","expires_at":"2025-01-01T10:00:00+00:00"},
                             {"id":"offset","expires_at":"2025-01-01T12:00:00+05:00"}]})",
              {"utc", "offset"}},
             {"status filter",
              R"({"credits":[{"id":"gone","status":"redeemed"},{"id":"plain"},{"id":"ok","status":"available"},
                             {"id":"odd","status":7},{"id":"null","status":null},{"id":"caps","status":"Available"},
                             {"id":"empty","status":""}]})",
              {"plain", "ok", "odd", "null"}},
             {"elements without a text id",
              R"({"credits":[{"id":5},{"title":"x"},"c-9",null,[{"id":"nested"}],{"id":""}]})", {""}},
             {"credits not an array", R"({"credits":{"id":"c-1"}})", {}},
             {"no credits member", R"({})", {}},
             {"answer not an object", R"([{"id":"c-1"}])", {}},
         }) {
        EXPECT_EQ(ids_of(c.answer), c.ids) << c.name;
    }
}

TEST_F(CodexConsume, PostsTheCreditWithAFreshRedeemRequestId) {
    server.on("POST", consume_path, FakeResponse{.status = 200, .body = R"({"credit":{"status":"redeemed"}})"});
    ASSERT_TRUE(oauth::codex::consume_reset_credit(api, stored("acc-1"), "c-1"));
    // Spends the same credit again, so a difference between the two bodies can only come from the
    // redeem request id.
    ASSERT_TRUE(oauth::codex::consume_reset_credit(api, stored(), "c-1"));
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);

    // The pattern is a version 4 UUID in lower case: the third group starts with 4 and the fourth
    // with 8, 9, a or b. regex_match has to cover the whole body, so extra members, spaces or
    // another member order fail too.
    const std::regex body(R"re(\{"credit_id":"c-1","redeem_request_id":"([0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12})"\})re");
    std::smatch first, second;
    // The match results point into the body strings, so they are valid only while `seen` is alive
    // and unchanged.
    ASSERT_TRUE(std::regex_match(seen[0].body, first, body)) << seen[0].body;
    ASSERT_TRUE(std::regex_match(seen[1].body, second, body)) << seen[1].body;
    EXPECT_NE(first[1].str(), second[1].str());

    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].target, consume_path);
    // A post carries the same leading headers as a read, followed by the content type and a length
    // equal to the body's size in bytes.
    EXPECT_EQ(seen[0].headers, (Headers{{"Host", seen[0].header("Host")},
                                        {"Authorization", "Bearer access-1"},
                                        {"Accept", "application/json"},
                                        {"User-Agent", "codex_cli_rs/0.50.0"},
                                        {"originator", "codex_cli_rs"},
                                        {"ChatGPT-Account-ID", "acc-1"},
                                        {"Content-Type", "application/json"},
                                        {"Content-Length", std::to_string(seen[0].body.size())}}));
    EXPECT_EQ(seen[1].header("ChatGPT-Account-ID"), "");
}

TEST_F(CodexConsume, JudgesTheAnswer) {
    struct Case { const char* name; FakeResponse response; Result<void> want; };
    // A default-constructed Result<void> stands for success.
    const Result<void> ok;
    // Two things count as acceptance: a `credit` object whose status is exactly "redeemed", or a
    // top-level `windows_reset` member with any value. The latter wins even when it is false and
    // stands beside a pending credit. A status outside `credit`, or either sign wrapped in an
    // array, is refused. HTTP and connection failures use the same texts as the usage requests.
    const std::vector<Case> cases{
        {"credit redeemed", {.status = 200, .body = R"({"credit":{"status":"redeemed","id":"c-1"}})"}, ok},
        {"only windows_reset, null", {.status = 200, .body = R"({"windows_reset":null})"}, ok},
        {"windows_reset beside a refused credit", {.status = 200, .body = R"({"credit":{"status":"pending"},"windows_reset":false})"}, ok},
        {"another status", {.status = 200, .body = R"({"credit":{"status":"pending"}})"},
         fail("Codex did not accept the reset credit.")},
        {"status in capitals", {.status = 200, .body = R"({"credit":{"status":"REDEEMED"}})"},
         fail("Codex did not accept the reset credit.")},
        {"credit as text", {.status = 200, .body = R"({"credit":"redeemed"})"},
         fail("Codex did not accept the reset credit.")},
        {"status at the top", {.status = 200, .body = R"({"status":"redeemed"})"},
         fail("Codex did not accept the reset credit.")},
        {"an array", {.status = 200, .body = R"([{"windows_reset":null}])"}, fail("Codex did not accept the reset credit.")},
        {"401", {.status = 401}, fail("The Codex login expired. Sign in again.")},
        {"403", {.status = 403}, fail("The Codex login expired. Sign in again.")},
        {"409", {.status = 409, .body = R"({"error":{"message":"Credit already used"}})"},
         fail("Codex returned HTTP 409: Credit already used")},
        {"not JSON", {.status = 200, .body = "done"}, fail("Codex returned an invalid reset response.")},
        {"dropped", {.drop = true}, fail("ChatGPT could not be reached.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(consume(c.response), c.want);
    }
}
