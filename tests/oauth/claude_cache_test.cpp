/*
 * Exercises the quota cache through a fake HTTP server and a hand-driven clock, so that time
 * limits are crossed by advancing the clock and cache hits are proved by counting requests. The
 * fixture scripts one good usage and one good profile answer; a typical test fills the cache with
 * a first read, replaces the scripted answer, moves the clock and reads again. Request counts run
 * on over a whole test, so the expected numbers are cumulative. The source text tells a live
 * reading from a stored one, which carries the "(cached)" mark.
 */
#include "oauth/claude/usage_cache.hpp"

#include "claude_test_support.hpp"
#include "runtime/manual_clock.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;
using claude_test::api_for;
using testing_support::FakeResponse;
using testing_support::FakeServer;
using testing_support::SeenRequest;

constexpr const char* usage_path = "/api/oauth/usage";
constexpr const char* profile_path = "/api/oauth/profile";
constexpr const char* rate_limited = "Anthropic rate-limited the quota request. Try again in a few minutes.";
constexpr const char* expired = "The Claude login expired. Sign in again.";

// The percentage is the one thing that varies, so a test can tell by it which answer a reading
// came from: usage_answer(20) gives {"five_hour":{"utilization":20}}, enough for one window.
FakeResponse usage_answer(int used) {
    return {.status = 200, .body = R"({"five_hour":{"utilization":)" + std::to_string(used) + "}}"};
}

const FakeResponse profile_answer{.status = 200, .body = R"({"account":{"uuid":"u-1","email":"a@b.c"}})"};
// Has to match what profile_answer parses to. The last member, the plan, is empty because that
// answer has no organization.
const model::RemoteIdentity profile_identity{"u-1", "a@b.c", std::nullopt};

class ClaudeUsageCache : public ::testing::Test {
protected:
    ClaudeUsageCache() {
        server.on("GET", usage_path, usage_answer(10));
        server.on("GET", profile_path, profile_answer);
    }

    // The token text selects the cache slot, so reads with the default token share one slot and a
    // test passes another token to get a separate one.
    oauth::Outcome<model::QuotaReading> read(bool force, const char* token = "tok-1") {
        return cache.read(api, support::SecretText(token), force);
    }

    std::size_t usage_requests() const { return server.count(usage_path); }
    std::size_t profile_requests() const { return server.count(profile_path); }

    // The order of these members matters: api is built from the server's address and cache from
    // clock, and C++ initialises members in declaration order.
    FakeServer server;
    oauth::ProviderApi api = api_for(server.base_url());
    runtime::ManualClock clock;
    oauth::claude::UsageCache cache{clock};
};

// Windows clamp their percentage to 0..100, so -1 cannot be mistaken for a real value when the
// read failed or gave no window.
double used_of(const oauth::Outcome<model::QuotaReading>& reading) {
    return reading && !reading->windows.empty() ? reading->windows[0].used_percent : -1;
}

}  // namespace

TEST(ClaudeCacheKey, IsTheLowercaseHexSha256OfTheToken) {
    // These are the well-known digests of the two inputs. They pin the exact key text: 32 bytes as
    // 64 lower-case hex digits.
    EXPECT_EQ(oauth::claude::cache_key("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(oauth::claude::cache_key(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(ClaudeStaleCopy, MarksTheSourceOnceAndKeepsTheRest) {
    struct Case { const char* source; const char* want; };
    // The mark is added with a space before it, but an existing "(cached)" is recognised without
    // one, so "x(cached)" stays as it is.
    for (const auto& c : std::vector<Case>{{"Claude subscription API", "Claude subscription API (cached)"},
                                           {"Claude subscription API (cached)", "Claude subscription API (cached)"},
                                           {"x(cached)", "x(cached)"},
                                           {"", " (cached)"}}) {
        model::QuotaReading reading{c.source, {model::QuotaWindow{.key = "k"}}, std::nullopt, profile_identity};
        const auto copy = oauth::claude::stale_copy(reading);
        EXPECT_EQ(copy.source, c.want);
        // With the source set to the expected text, comparing whole readings fails if the copy
        // changed or lost any other compared field.
        reading.source = c.want;
        EXPECT_EQ(copy, reading);
    }
}

TEST_F(ClaudeUsageCache, ASuccessCarriesTheProfileIdentityAndIsNotMarked) {
    auto reading = read(false);
    ASSERT_TRUE(reading) << reading.error();
    EXPECT_EQ(reading->source, "Claude subscription API");
    EXPECT_EQ(reading->identity, profile_identity);
    EXPECT_EQ(used_of(reading), 10);
}

TEST_F(ClaudeUsageCache, OverlappingReadsOfOneTokenSendOneRequest) {
    FakeResponse slow = usage_answer(10);
    slow.delay = 500ms;  // the second read arrives while the first holds the token's lock
    server.on("GET", usage_path, slow);
    auto first = std::async(std::launch::async, [&] { return read(false); });
    while (usage_requests() == 0) std::this_thread::sleep_for(1ms);
    // Started only once the server has counted the first request, so this read has to wait for the
    // lock and then finds a fresh reading. Two results therefore cost one usage and one profile
    // request.
    auto second = std::async(std::launch::async, [&] { return read(false); });
    const auto a = first.get();
    const auto b = second.get();
    ASSERT_TRUE(a) << a.error();
    ASSERT_TRUE(b) << b.error();
    EXPECT_EQ(a->source, "Claude subscription API");
    EXPECT_EQ(b->source, "Claude subscription API (cached)");
    EXPECT_EQ(b->identity, profile_identity);
    EXPECT_EQ(usage_requests(), 1u);
    EXPECT_EQ(profile_requests(), 1u);
}

TEST_F(ClaudeUsageCache, ReadsOfDifferentTokensDoNotWaitForEachOther) {
    std::promise<void> release;
    // A shared future can be copied into the handler's closure, which a plain future, being
    // move-only, cannot.
    auto released = release.get_future().share();
    server.on("GET", usage_path, [released](const SeenRequest& request) {
        // Bounded, so a shared lock shows up as a failure rather than a hang.
        if (request.header("Authorization") == "Bearer slow") released.wait_for(20s);
        return usage_answer(10);
    });
    auto slow = std::async(std::launch::async, [&] { return read(false, "slow"); });
    while (usage_requests() == 0) std::this_thread::sleep_for(1ms);
    // Has to return while the slow request is still held. With one lock for both tokens it would
    // wait until the 20 s bound let the slow one go, and slow_still_waiting would then be false.
    const auto fast = read(false, "fast");
    const bool slow_still_waiting = slow.wait_for(0s) == std::future_status::timeout;
    // Comes after the zero-length wait above, which needs the slow read still blocked, and before
    // the assertions: a failing ASSERT_TRUE returns, and the destructor of a std::async future
    // waits for its task, here up to 20 s.
    release.set_value();
    ASSERT_TRUE(fast) << fast.error();
    EXPECT_TRUE(slow_still_waiting);
    EXPECT_TRUE(slow.get());
}

TEST_F(ClaudeUsageCache, AForcedReadSkipsTheFreshReadingAndANonForcedOneDoesNot) {
    ASSERT_TRUE(read(false));
    clock.advance(10s);
    server.on("GET", usage_path, usage_answer(20));
    // The server would answer 20 by now, so a value of 10 can only be the stored reading, 10 s
    // old.
    auto cached = read(false);
    ASSERT_TRUE(cached) << cached.error();
    EXPECT_EQ(cached->source, "Claude subscription API (cached)");
    EXPECT_EQ(used_of(cached), 10);
    EXPECT_EQ(usage_requests(), 1u);

    auto forced = read(true);
    ASSERT_TRUE(forced) << forced.error();
    EXPECT_EQ(forced->source, "Claude subscription API");
    EXPECT_EQ(used_of(forced), 20);
    EXPECT_EQ(usage_requests(), 2u);
    EXPECT_EQ(profile_requests(), 1u);  // the identity is known for this token
}

TEST_F(ClaudeUsageCache, AReadingIsFreshForFiveMinutes) {
    ASSERT_TRUE(read(false));
    // A cached read does not restart the five minutes: this one at 299 s is a hit, yet 300 s after
    // the original request the reading is stale.
    clock.advance(299s);
    EXPECT_EQ(read(false)->source, "Claude subscription API (cached)");
    EXPECT_EQ(usage_requests(), 1u);
    clock.advance(1s);  // fresh only strictly before the end
    EXPECT_EQ(read(false)->source, "Claude subscription API");
    EXPECT_EQ(usage_requests(), 2u);
}

TEST_F(ClaudeUsageCache, After429NothingIsSentForThreeMinutesWithNothingToServe) {
    server.on("GET", usage_path, FakeResponse{.status = 429});
    EXPECT_EQ(read(true).error(), rate_limited);
    EXPECT_EQ(usage_requests(), 1u);
    clock.advance(179s);
    // Forcing does not get past a back-off. With no stored reading to fall back on, both kinds of
    // read repeat the rate-limit text and the count stays at 1.
    for (bool force : {false, true}) EXPECT_EQ(read(force).error(), rate_limited) << force;
    EXPECT_EQ(usage_requests(), 1u);

    server.on("GET", usage_path, usage_answer(30));
    // 179 s + 1.001 s = 180.001 s since the 429, just past the three minutes, so even an unforced
    // read goes out again.
    clock.advance(1001ms);
    auto reading = read(false);
    ASSERT_TRUE(reading) << reading.error();
    EXPECT_EQ(used_of(reading), 30);
    EXPECT_EQ(usage_requests(), 2u);
}

TEST_F(ClaudeUsageCache, After429TheStaleReadingIsServedWithoutRequests) {
    ASSERT_TRUE(read(false));
    clock.advance(301s);
    server.on("GET", usage_path, FakeResponse{.status = 429});
    auto limited = read(true);
    ASSERT_TRUE(limited) << limited.error();
    EXPECT_EQ(limited->source, "Claude subscription API (cached)");
    EXPECT_EQ(limited->identity, profile_identity);
    EXPECT_EQ(usage_requests(), 2u);

    // The reading is now 480 s old, well past its five minutes, but during the back-off it is
    // still served, forced or not.
    clock.advance(179s);
    for (bool force : {false, true}) {
        auto reading = read(force);
        ASSERT_TRUE(reading) << reading.error();
        EXPECT_EQ(reading->source, "Claude subscription API (cached)");
    }
    EXPECT_EQ(usage_requests(), 2u);

    server.on("GET", usage_path, usage_answer(40));
    // 179 s + 2 s = 181 s since the 429, so the back-off is over and the stale reading is replaced
    // by a live one.
    clock.advance(2s);
    EXPECT_EQ(used_of(read(false)), 40);
    EXPECT_EQ(usage_requests(), 3u);
}

TEST_F(ClaudeUsageCache, AForcedReadDuringBackOffServesEvenAFreshReading) {
    ASSERT_TRUE(read(false));
    server.on("GET", usage_path, FakeResponse{.status = 429});
    // The forced read does reach the server, as the count of 2 below shows; its 429 starts the
    // back-off and the stored reading is returned in place of the error.
    EXPECT_EQ(read(true)->source, "Claude subscription API (cached)");
    // A success has ended an earlier back-off; this one has just begun.
    server.on("GET", usage_path, usage_answer(50));
    EXPECT_EQ(read(true)->source, "Claude subscription API (cached)");
    EXPECT_EQ(usage_requests(), 2u);
}

// Unlike a 429 or a server error, a 401 is not hidden behind the stored reading: the caller gets
// the error, and reading and identity are both dropped.
TEST_F(ClaudeUsageCache, ARejectedLoginEmptiesTheSlot) {
    ASSERT_TRUE(read(false));
    server.on("GET", usage_path, FakeResponse{.status = 401});
    EXPECT_EQ(read(true).error(), expired);  // no stale copy of a rejected token
    EXPECT_EQ(usage_requests(), 2u);

    server.on("GET", usage_path, usage_answer(60));
    auto again = read(false);  // not fresh any more: a request even unforced
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again->source, "Claude subscription API");
    EXPECT_EQ(usage_requests(), 3u);
    EXPECT_EQ(profile_requests(), 2u);  // the identity went with the slot

    ASSERT_TRUE(read(false, "tok-renewed"));  // a new token has a slot of its own
    EXPECT_EQ(usage_requests(), 4u);
    EXPECT_EQ(profile_requests(), 3u);
}

TEST_F(ClaudeUsageCache, OtherFailuresHideBehindTheStaleReadingHoweverOld) {
    ASSERT_TRUE(read(false));
    clock.advance(2h);
    struct Case { const char* name; FakeResponse response; };
    for (const auto& c : std::vector<Case>{{"dropped connection", {.drop = true}},
                                           {"server error", {.status = 500, .body = R"({"error":{"message":"x"}})"}},
                                           {"not JSON", {.status = 200, .body = "<html>"}},
                                           {"no window", {.status = 200, .body = "{}"}}}) {
        SCOPED_TRACE(c.name);
        server.on("GET", usage_path, c.response);
        auto reading = read(false);
        ASSERT_TRUE(reading) << reading.error();
        EXPECT_EQ(reading->source, "Claude subscription API (cached)");
        EXPECT_EQ(reading->identity, profile_identity);
        EXPECT_EQ(used_of(reading), 10);
    }
    // One request to fill the slot plus one for each of the four cases. These failures start no
    // back-off, so the next read tries the server again.
    EXPECT_EQ(usage_requests(), 5u);
}

TEST_F(ClaudeUsageCache, OtherFailuresWithNothingStoredKeepTheirOwnText) {
    struct Case { FakeResponse response; const char* want; };
    for (const auto& c : std::vector<Case>{
             {{.drop = true}, "Anthropic could not be reached."},
             {{.status = 500, .body = R"({"error":{"message":"Internal error"}})"}, "Claude returned HTTP 500: Internal error"},
             {{.status = 200, .body = "<html>"}, "Claude returned invalid quota data."}}) {
        server.on("GET", usage_path, c.response);
        // Each case expects its own text, so an earlier failure is not remembered and returned for
        // a later read.
        EXPECT_EQ(read(false).error(), c.want);
    }
    // The profile is not asked for when the usage request gave no reading.
    EXPECT_EQ(profile_requests(), 0u);
}

TEST_F(ClaudeUsageCache, ServingAgainNeverDoublesTheMark) {
    ASSERT_TRUE(read(false));
    // Covers the fresh hit; the loop below covers the fallback after a dropped connection. Marking
    // an already marked reading again would show here as a doubled suffix.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(read(false)->source, "Claude subscription API (cached)");
    clock.advance(1h);
    server.on("GET", usage_path, FakeResponse{.drop = true});
    for (int i = 0; i < 2; ++i) EXPECT_EQ(read(true)->source, "Claude subscription API (cached)");
}

TEST_F(ClaudeUsageCache, AFailedProfileIsKeptAsAnEmptyIdentity) {
    server.on("GET", profile_path, FakeResponse{.status = 500});
    // The usage reading survives a failed profile request. Its identity is present but empty,
    // which is not equal to a missing one.
    EXPECT_EQ(read(false)->identity, model::RemoteIdentity{});
    server.on("GET", profile_path, profile_answer);
    // The profile would succeed now, but the empty identity counts as known for this token, so
    // even a forced read does not ask again.
    EXPECT_EQ(read(true)->identity, model::RemoteIdentity{});
    EXPECT_EQ(profile_requests(), 1u);
}

TEST(ClaudeCachedUsage, UsesOneProcessWideCache) {
    FakeServer server;
    server.on("GET", usage_path, usage_answer(10));
    server.on("GET", profile_path, profile_answer);
    const auto api = api_for(server.base_url());
    // The process-wide cache outlives this test, so a fixed token could find a fresh reading from
    // an earlier run in the same process. The clock count gives each run a new slot.
    const support::SecretText token("process-wide-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    EXPECT_EQ(oauth::claude::cached_usage(api, token, false)->source, "Claude subscription API");
    EXPECT_EQ(oauth::claude::cached_usage(api, token, false)->source, "Claude subscription API (cached)");
    EXPECT_EQ(server.count(usage_path), 1u);
}
