/*
 * Fetches the reset status from a fake server on this machine and checks the request, the caching,
 * the failure texts and the size cap. A test registers a response, calls get() and then often
 * counts the requests the server has logged, which tells a cached answer from a fetched one. The
 * cache runs on a clock that the tests move by hand, so its 600 seconds pass at once. Each test
 * gets its own fixture and therefore starts with an empty cache and an empty log.
 */
#include "codex_resets/feed.hpp"

#include "common/fake_server.hpp"
#include "runtime/manual_clock.hpp"
#include "support/time.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>

using testing_support::FakeResponse;
using testing_support::SeenRequest;
using namespace std::chrono_literals;

namespace {

constexpr const char* status_path = "/api/v1/status";
constexpr const char* document = R"({"data":{"stats":{"total":3}}})";

FakeResponse ok(std::string body = document) { return FakeResponse{.status = 200, .body = std::move(body)}; }

// A JSON document of exactly `size` bytes.
std::string padded_document(std::size_t size) {
    // The spaces go in before the last closing brace, where JSON allows them, so the content stays
    // the same. The bare document has 30 bytes; for a size of 100, 70 spaces are added. A size
    // below 30 would wrap round in the subtraction.
    std::string body = document;
    body.insert(body.size() - 1, std::string(size - body.size(), ' '));
    return body;
}

// Puts the body into a single chunk, followed by the empty chunk that ends it. The size is in hex,
// so 30 bytes are announced as "1e". The response also needs a Transfer-Encoding header, or the
// client would take the framing for content.
std::string chunked(const std::string& body) {
    char size[32];
    std::snprintf(size, sizeof size, "%zx", body.size());
    return std::string(size) + "\r\n" + body + "\r\n0\r\n\r\n";
}

class ResetFeed : public ::testing::Test {
protected:
    Result<codex_resets::CodexResetsStatus> get() {
        return codex_resets::get_codex_resets_status(cache, server.base_url(), fallback);
    }

    // Declared before the cache because members are built in this order and the cache is given the
    // clock. Both share it, so advance() in a test ages the cached result.
    std::shared_ptr<runtime::ManualClock> clock = std::make_shared<runtime::ManualClock>();
    codex_resets::Cache cache{clock};
    testing_support::FakeServer server;
    net::HttpClient fallback = *net::HttpClient::create({});
};

}  // namespace

TEST_F(ResetFeed, AsksForTheStatusAsJson) {
    server.on("GET", status_path, ok());
    auto status = get();
    ASSERT_TRUE(status) << status.error();
    EXPECT_EQ(status->stats.total, 3u);
    EXPECT_EQ(status->site_url, server.base_url() + "/");
    EXPECT_TRUE(support::parse_rfc3339(status->fetched_at));
    const auto seen = server.requests(status_path).at(0);
    EXPECT_EQ(seen.method, "GET");
    // Compares the whole list, so an added header or a changed order fails too. Host is copied
    // from the request because the port differs from run to run.
    EXPECT_EQ(seen.headers, (std::vector<std::pair<std::string, std::string>>{
                                {"Host", seen.header("Host")}, {"Accept", "application/json"},
                                {"User-Agent", "pelso-quota/0.2"}}));
}

TEST_F(ResetFeed, OneRequestPerSixHundredSeconds) {
    server.on("GET", status_path, ok());
    ASSERT_TRUE(get());
    clock->advance(599s);
    ASSERT_TRUE(get());
    clock->advance(999ms);  // 599.999 s: still 599 whole seconds
    ASSERT_TRUE(get());
    EXPECT_EQ(server.count(status_path), 1u);
    // The age is now exactly 600 s, which is already too old to be answered from the cache.
    clock->advance(1ms);
    ASSERT_TRUE(get());
    EXPECT_EQ(server.count(status_path), 2u);
}

TEST_F(ResetFeed, EachFailureStartsWithTheHostName) {
    // One byte over the cap. The 503 case sends it as well and shows that the status is reported
    // before the size.
    const std::string big(codex_resets::max_feed_bytes + 1, ' ');
    struct Case { const char* name; FakeResponse response; std::string want; };
    for (const auto& c : std::vector<Case>{
             {"dropped", {.drop = true}, "127.0.0.1 could not be reached."},
             {"cut short", {.status = 200, .body = document, .truncate = true}, "127.0.0.1 could not be reached."},
             {"redirect not followed", {.status = 301, .headers = {{"Location", "/elsewhere"}}},
              "127.0.0.1 answered with status 301."},
             {"server error", {.status = 503, .body = big}, "127.0.0.1 answered with status 503."},
             {"one byte too many without a length",
              {.status = 200, .body = chunked(padded_document(codex_resets::max_feed_bytes + 1)),
               .headers = {{"Transfer-Encoding", "chunked"}}},
              "127.0.0.1 returned too much data."},
             // The head alone must settle it: the rest of this body never comes.
             {"announced too long", {.status = 200, .body = big, .hang = true, .truncate = true},
              "127.0.0.1 returned too much data."},
             {"not JSON", ok("<html></html>"), "127.0.0.1 returned invalid data."},
             {"a member twice", ok(R"({"data":{},"data":{}})"), "127.0.0.1 returned invalid data."},
             // As deep as the size cap allows, far past any feed's form.
             {"nested too deeply",
              ok(R"({"data":{"stats":{"total":3}},"extra":)" + std::string(100'000, '[') +
                 std::string(100'000, ']') + "}"),
              "127.0.0.1 returned invalid data."},
             {"no data", ok(R"({"status":"ok"})"), "127.0.0.1 returned no status."},
         }) {
        // Replaces the route of the case before. The clock need not move, because a failure leaves
        // no result that could answer the next call.
        server.on("GET", status_path, c.response);
        auto status = get();
        ASSERT_FALSE(status) << c.name;
        EXPECT_EQ(status.error(), c.want) << c.name;
    }
    EXPECT_EQ(server.count("/elsewhere"), 0u);
}

TEST_F(ResetFeed, ExactlyTheCapIsAccepted) {
    server.on("GET", status_path, ok(padded_document(codex_resets::max_feed_bytes)));
    auto status = get();
    ASSERT_TRUE(status) << status.error();
    // The cap applies to the decoded content: here the chunk framing makes the bytes on the wire
    // more than the cap, and the response is still accepted.
    server.on("GET", status_path, FakeResponse{.status = 200, .body = chunked(padded_document(codex_resets::max_feed_bytes)),
                                               .headers = {{"Transfer-Encoding", "chunked"}}});
    // Without this step the first result would still be fresh and the chunked response would never
    // be asked for.
    clock->advance(600s);
    status = get();
    ASSERT_TRUE(status) << status.error();
    EXPECT_EQ(server.count(status_path), 2u);
}

TEST_F(ResetFeed, AFailedFetchAnswersWithTheOlderResultAndTriesAgainNextTime) {
    server.on("GET", status_path, ok());
    const auto first = get();
    ASSERT_TRUE(first);
    clock->advance(3600s);
    server.on("GET", status_path, FakeResponse{.status = 301, .headers = {{"Location", "/elsewhere"}}});
    EXPECT_EQ(get(), first);  // fetchedAt still that of the first fetch
    // A failure does not make the older result fresh again, so this call asks the server once
    // more: one good fetch and two failed ones make three requests.
    EXPECT_EQ(get(), first);
    EXPECT_EQ(server.count(status_path), 3u);

    // The clock has not moved since the failures, so the new total shows that the next call
    // retries at once.
    server.on("GET", status_path, ok(R"({"data":{"stats":{"total":4}}})"));
    auto fresh = get();
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->stats.total, 4u);
}

TEST_F(ResetFeed, ACallDuringAFetchWaitsForItsResult) {
    // The delay holds the first fetch open long enough for the second call to arrive while it
    // runs.
    server.on("GET", status_path, FakeResponse{.status = 200, .body = document, .delay = 300ms});
    auto other = std::async(std::launch::async, [&] { return get(); });
    // Either call may be the first to fetch, so the checks below treat both results alike.
    auto mine = get();
    auto theirs = other.get();
    ASSERT_TRUE(mine);
    ASSERT_TRUE(theirs);
    EXPECT_EQ(*mine, *theirs);
    EXPECT_EQ(server.count(status_path), 1u);
}

TEST_F(ResetFeed, WithoutAFeedHostThereIsNothingToFetch) {
    // Calls the function directly, because get() passes the fake server's address.
    auto status = codex_resets::get_codex_resets_status(cache, "", fallback);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error(), "The Codex reset-status feed is not set up in this build.");
}
