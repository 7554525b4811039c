/*
 * Drives the GitHub device sign-in against a local fake server: requesting a code, polling for the
 * token, then reading the account profile. The fixture points the API at that server, and polls
 * scripts the token answers. A pacer passed to wait_for_approval records the waits it is asked
 * for, so the tests can check the timing as exact lists and sums.
 */
#include "common/instant_pacer.hpp"
#include "oauth/copilot/device_code.hpp"
#include "oauth/copilot/device_sign_in.hpp"

#include "provider_test_support.hpp"

#include <gtest/gtest.h>

#include <atomic>

using namespace std::chrono_literals;
using oauth::copilot::DeviceCode;
using provider_test::api_for;
using provider_test::ok;
using provider_test::Headers;
using testing_support::FakeResponse;
using testing_support::FakeServer;
using testing_support::InstantPacer;
using testing_support::SeenRequest;

namespace {

// The closing brace is left off on purpose: tests append further members, or just the brace,
// before serving it.
const std::string device_answer =
    R"({"device_code":"dc-1","user_code":"WDJB-MJHT","verification_uri":"https://github.com/login/device")";

class CopilotDevice : public ::testing::Test {
protected:
    // Must be declared before api, whose initializer reads the server's address; members are
    // initialized in declaration order.
    FakeServer server;
    oauth::ProviderApi api = api_for(server.base_url());
    InstantPacer pacer;

    // Answers the token polls in turn; the last answer repeats.
    void polls(std::vector<FakeResponse> answers) {
        // The handler keeps its own copy of the answers, since the parameter is gone by the time a
        // poll arrives. The list must not be empty, because size() - 1 would wrap around.
        server.on("POST", "/login/oauth/access_token", [this, answers](const SeenRequest&) {
            const std::size_t n = polled_++;
            return answers[std::min(n, answers.size() - 1)];
        });
    }
    // Counts on across several polls calls in one test. Tests that script anew in a loop use lists
    // of one answer, where the index is capped at 0; a longer list set up after earlier polls
    // would start partway through.
    std::atomic<std::size_t> polled_{0};
};

}  // namespace

TEST_F(CopilotDevice, RequestsACodeAsGitHubsDeviceFlowAsks) {
    server.on("POST", "/login/device/code", ok(device_answer + R"(,"interval":7,"expires_in":600})"));
    auto code = oauth::copilot::request_device_code(api);
    ASSERT_TRUE(code) << code.error();
    EXPECT_EQ(*code, (DeviceCode{"dc-1", "WDJB-MJHT", "https://github.com/login/device", 7s, 600s}));
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].body, "client_id=Iv1.b507a08c87ecfe98&scope=read%3Auser");
    // The full header list is compared, so an extra header fails too. Host and Content-Length are
    // taken from the request itself, as the first depends on the server's address.
    EXPECT_EQ(seen[0].headers, (Headers{{"Host", seen[0].header("Host")},
                                        {"Accept", "application/json"},
                                        {"User-Agent", "pelso-quota/0.2"},
                                        {"Content-Type", "application/x-www-form-urlencoded"},
                                        {"Content-Length", std::to_string(seen[0].body.size())}}));
}

// Missing, fractional, negative or textual values fall back to 5 and 900 seconds, separately for
// the two members. Zero is a valid number but is treated differently: an interval of 0 is raised
// to 1 second, while a lifetime of 0 stays 0 and leaves no time for polling.
TEST_F(CopilotDevice, ReadsIntervalAndLifetimeStrictly) {
    struct Case { std::string extra; std::chrono::seconds interval; std::chrono::seconds expires_in; };
    for (const auto& c : std::vector<Case>{
             {"", 5s, 900s},
             {R"(,"interval":0,"expires_in":0)", 1s, 0s},
             {R"(,"interval":"7","expires_in":"60")", 5s, 900s},  // texts are not numbers here
             {R"(,"interval":2.5,"expires_in":-1)", 5s, 900s},
             {R"(,"interval":3,"expires_in":120)", 3s, 120s},
         }) {
        server.on("POST", "/login/device/code", ok(device_answer + c.extra + "}"));
        auto code = oauth::copilot::request_device_code(api);
        ASSERT_TRUE(code) << c.extra;
        EXPECT_EQ(code->interval, c.interval) << c.extra;
        EXPECT_EQ(code->expires_in, c.expires_in) << c.extra;
    }
}

// A refusal shows the status with the description in preference to the error code. The row with
// just a user code lacks the page as well, yet the message names `device_code`, so that member is
// checked before the page. A page address with a file scheme is rejected like unreadable JSON.
TEST_F(CopilotDevice, DeviceCodeFailures) {
    struct Case { const char* name; FakeResponse response; std::string want; };
    for (const auto& c : std::vector<Case>{
             {"refused", {.status = 422, .body = R"({"error":"unauthorized_client","error_description":"Device flow is off"})"},
              "GitHub returned HTTP 422: Device flow is off"},
             {"not JSON", ok("<html>"), "GitHub returned an invalid device code response."},
             {"no user code", ok(R"({"device_code":"d","verification_uri":"https://github.com/login/device"})"),
              "GitHub returned no `user_code`."},
             {"user code not a text", ok(R"({"device_code":"d","user_code":5,"verification_uri":"https://x"})"),
              "GitHub returned no `user_code`."},
             {"no device code", ok(R"({"user_code":"u"})"), "GitHub returned no `device_code`."},
             {"page that is no web page",
              ok(R"({"device_code":"d","user_code":"u","verification_uri":"file:///etc/passwd"})"),
              "GitHub returned an invalid device code response."},
         }) {
        server.on("POST", "/login/device/code", c.response);
        EXPECT_EQ(oauth::copilot::request_device_code(api), Result<DeviceCode>(fail(c.want))) << c.name;
    }
    // The closed API stands for a server that can't be reached, which must give a different text
    // from a bad answer.
    EXPECT_EQ(oauth::copilot::request_device_code(provider_test::closed_api()),
              Result<DeviceCode>(fail("GitHub could not be reached.")));
}

// Answers that are neither a token nor a known error, here "not json" and a body with just a token
// type, don't end the sign-in; polling goes on at the current interval.
TEST_F(CopilotDevice, PollsUntilApprovedAndSlowsDownWhenAsked) {
    polls({ok(R"({"error":"authorization_pending"})"), ok(R"({"error":"slow_down"})"),
           {.status = 400, .body = R"({"error":"authorization_pending"})"},  // the status is not looked at
           ok(R"({"error":"slow_down"})"), ok("not json"), ok(R"({"token_type":"bearer"})"),
           ok(R"({"access_token":"gho_new","refresh_token":"ghr_new","expires_in":28800})")});
    // The expiry is counted from the real clock, so the test can give just a lower bound taken
    // before the call.
    const auto before = std::chrono::system_clock::now();
    auto credentials = oauth::copilot::wait_for_approval(api, DeviceCode{"dc-1", "U", "https://x", 5s, 900s}, pacer);
    ASSERT_TRUE(credentials) << credentials.error();
    EXPECT_EQ(credentials->access_token.reveal(), "gho_new");
    EXPECT_EQ(credentials->refresh_token->reveal(), "ghr_new");
    ASSERT_TRUE(credentials->expires_at);
    EXPECT_GE(*credentials->expires_at, before + 28800s);
    EXPECT_FALSE(credentials->account_id);
    // Each slow_down adds 5 s to every later wait.
    EXPECT_EQ(pacer.sleeps(), (std::vector<InstantPacer::duration>{5s, 5s, 10s, 10s, 15s, 15s, 15s}));

    const auto seen = server.requests("/login/oauth/access_token");
    ASSERT_EQ(seen.size(), 7u);
    EXPECT_EQ(seen[0].body,
              "client_id=Iv1.b507a08c87ecfe98&device_code=dc-1&grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Adevice_code");
    EXPECT_EQ(seen[0].header("Accept"), "application/json");
}

// Any whole number sets an expiry, even -5, which lies in the past. Text, fractions and 1e300
// leave it unset but don't spoil the sign-in.
TEST_F(CopilotDevice, TokenLifetimeOnlyFromAWholeNumber) {
    struct Case { const char* answer; bool expires; };
    for (const auto& c : std::vector<Case>{{R"({"access_token":"a","expires_in":-5})", true},
                                           {R"({"access_token":"a","expires_in":"3600"})", false},
                                           {R"({"access_token":"a","expires_in":3600.5})", false},
                                           {R"({"access_token":"a","expires_in":1e300})", false},
                                           {R"({"access_token":"a"})", false}}) {
        polls({ok(c.answer)});
        auto credentials = oauth::copilot::wait_for_approval(api, DeviceCode{"d", "u", "https://x", 1s, 60s}, pacer);
        ASSERT_TRUE(credentials) << c.answer;
        EXPECT_EQ(credentials->expires_at.has_value(), c.expires) << c.answer;
        EXPECT_FALSE(credentials->refresh_token) << c.answer;
    }
}

TEST_F(CopilotDevice, ThePollEndsAtTheCodesLifetimeButNoLaterThan300Seconds) {
    polls({ok(R"({"error":"authorization_pending"})")});
    struct Case { std::chrono::seconds expires_in; std::chrono::seconds polled_for; std::size_t requests; };
    // The last wait is shortened to what is left, and a poll still follows it. With 7-second
    // steps, 300 seconds are 42 full waits (294) and one of 6, so 43 requests; 120 seconds are 17
    // full waits (119) and one of 1, so 18. A lifetime of 0 sends nothing.
    for (const auto& c : std::vector<Case>{{900s, 300s, 43}, {120s, 120s, 18}, {0s, 0s, 0}}) {
        // A new pacer per row keeps earlier waits out of the sum. The server's count keeps growing
        // instead, hence the difference from before.
        InstantPacer fresh;
        const std::size_t before = server.count("/login/oauth/access_token");
        auto credentials = oauth::copilot::wait_for_approval(api, DeviceCode{"d", "u", "https://x", 7s, c.expires_in}, fresh);
        EXPECT_EQ(credentials, Result<credentials::Credentials>(fail("The GitHub sign-in timed out. Start again.")));
        InstantPacer::duration waited{};
        for (auto sleep : fresh.sleeps()) waited += sleep;
        EXPECT_EQ(waited, c.polled_for) << c.expires_in.count();
        EXPECT_EQ(server.count("/login/oauth/access_token") - before, c.requests) << c.expires_in.count();
    }
}

// Expiry and denial have fixed texts that ignore GitHub's description; other errors show the
// description, or the code if there is none. As the scripted answer repeats, a loop that failed to
// stop would end with the time-out text and fail the comparison.
TEST_F(CopilotDevice, EndsOnGitHubsRefusals) {
    struct Case { const char* answer; std::string want; };
    for (const auto& c : std::vector<Case>{
             {R"({"error":"expired_token"})", "The GitHub code expired. Start again."},
             {R"({"error":"access_denied","error_description":"The user said no"})", "GitHub access was denied."},
             {R"({"error":"bad_verification_code","error_description":"The code is wrong."})",
              "GitHub sign-in failed: The code is wrong."},
             {R"({"error":"unsupported_grant_type"})", "GitHub sign-in failed: unsupported_grant_type"},
         }) {
        polls({ok(c.answer)});
        EXPECT_EQ(oauth::copilot::wait_for_approval(api, DeviceCode{"d", "u", "https://x", 5s, 900s}, pacer),
                  Result<credentials::Credentials>(fail(c.want)))
            << c.answer;
    }
    EXPECT_EQ(oauth::copilot::wait_for_approval(provider_test::closed_api(), DeviceCode{"d", "u", "https://x", 5s, 900s}, pacer),
              Result<credentials::Credentials>(fail("GitHub could not be reached.")));
}

// The login serves as account key and user id, and as the display name too when the email is null.
// A refused request and an unreadable body give different errors.
TEST_F(CopilotDevice, TheAccountIsItsLoginShownByItsEmail) {
    struct Case { FakeResponse response; Result<std::pair<std::string, model::RemoteIdentity>> want; };
    for (const auto& c : std::vector<Case>{
             {ok(R"({"login":"octo","id":1,"email":"octo@example.com"})"),
              std::pair{std::string("octo"), model::RemoteIdentity{"octo", "octo@example.com", std::nullopt}}},
             {ok(R"({"login":"octo","email":null})"),
              std::pair{std::string("octo"), model::RemoteIdentity{"octo", "octo", std::nullopt}}},
             {{.status = 401, .body = "{}"}, fail("GitHub did not return the account profile.")},
             {ok("<html>"), fail("GitHub returned an invalid profile.")},
         }) {
        server.on("GET", "/user", c.response);
        auto user = oauth::copilot::user(api, support::SecretText("gho_tok"));
        ASSERT_EQ(user.has_value(), c.want.has_value());
        if (user) {
            EXPECT_EQ(user->account, c.want->first);
            EXPECT_EQ(user->identity, c.want->second);
        } else {
            EXPECT_EQ(user.error(), c.want.error());
        }
    }
    const auto seen = server.requests("/user");
    // The first request stands for all rows, since the token is the same. The profile call uses
    // the Bearer scheme.
    EXPECT_EQ(seen[0].headers, (Headers{{"Host", seen[0].header("Host")},
                                        {"Authorization", "Bearer gho_tok"},
                                        {"Accept", "application/json"},
                                        {"User-Agent", "pelso-quota/0.2"},
                                        {"X-GitHub-Api-Version", "2022-11-28"}}));

    // Without a login the account key is the time in milliseconds.
    server.on("GET", "/user", ok(R"({"email":"x@example.com"})"));
    auto nameless = oauth::copilot::user(api, support::SecretText("gho_tok"));
    ASSERT_TRUE(nameless);
    EXPECT_FALSE(nameless->identity.provider_user_id);
    EXPECT_EQ(nameless->identity.display_name, "x@example.com");
    // An empty string would pass this check too, so the length is checked next. Milliseconds since
    // 1970 have had 13 digits since 2001, while seconds would give 10.
    EXPECT_EQ(nameless->account.find_first_not_of("0123456789"), std::string::npos);
    EXPECT_GE(nameless->account.size(), 13u);
    EXPECT_EQ(oauth::copilot::user(provider_test::closed_api(), support::SecretText("t")).error(),
              "GitHub could not be reached.");
}
