// The sign-in commands through the pelso-harness program, as browser tests
// drive it: the opened address arrives as a platform line, and the test plays
// the browser with what it holds.
#include "sign_in_support.hpp"

#include "common/harness_process.hpp"

using namespace sign_in_test;
using testing_support::FakeServer;
using testing_support::HarnessProcess;
using testing_support::TempDir;

namespace {

// Builds a harness config in which all five service endpoints lead to the one fake server. The
// extra object is merged last and only at the top level, so a key given there replaces the whole
// value: passing "endpoints" would drop all five addresses rather than add to them.
json::Value config_for(const FakeServer& server, json::Value extra = json::Value::object()) {
    json::Value endpoints = json::Value::object();
    for (const char* name : {"anthropic_auth", "anthropic_api", "openai_auth", "github_web", "github_api"})
        endpoints[name] = server.base_url();
    json::Value config{{"endpoints", endpoints}, {"loops", false}};
    config.update(extra);
    return config;
}

// The object check must come first, because value() throws on JSON that is not an object.
bool is_ready(const json::Value& line) { return line.is_object() && line.value("ready", false); }

// Matches on the platform name alone, so a failed opening is returned too; callers that care must
// look at its "ok" field.
std::optional<json::Value> opened(HarnessProcess& harness) {
    return harness.wait_for([](const json::Value& line) { return line.value("platform", "") == "open_url"; });
}

}  // namespace

TEST(HarnessSignIn, TheTestReadsTheOpenedAddressAndPlaysTheBrowser) {
    // Declared before the harness, so it is destroyed after it and covers the whole life of the
    // process.
    const CallbackPorts ports{claude_callback_port};
    ASSERT_TRUE(ports.held());
    TempDir dir;
    FakeServer server;
    server.on("POST", "/v1/oauth/token", ok(R"({"access_token":"claude-harness-token","expires_in":28800})"));
    server.on("GET", "/api/oauth/profile", ok(R"({"account":{"uuid":"user-uuid-1","email":"ann@example.com"}})"));
    server.on("GET", "/api/oauth/usage", ok(R"({"five_hour":{"utilization":25}})"));
    HarnessProcess harness(PELSO_HARNESS, dir / "data", config_for(server));
    ASSERT_TRUE(harness.wait_for(is_ready));

    auto started = harness.answer(harness.send("start_login", {{"provider", "claude"}}));
    ASSERT_TRUE(started && started->contains("ok")) << (started ? started->dump() : "no answer");
    const auto open = opened(harness);
    ASSERT_TRUE(open);
    // The address reaches the test by two routes, the platform line and the command's answer, and
    // both must agree.
    EXPECT_EQ((*open)["url"], (*started)["ok"]["url"]);
    const Pairs pairs = address_pairs((*open)["url"], server.base_url() + "/oauth/authorize");

    // Only sent here, not awaited: the sign-in finishes once the browser returns, so waiting for
    // the answer before the callback below would stall. The null code leaves the callback to
    // supply it.
    const int finish = harness.send("finish_login", {{"sessionId", (*started)["ok"]["sessionId"]}, {"code", nullptr}});
    // The state is taken from the opened address, as a real browser would carry it back.
    EXPECT_TRUE(browser_returns(54545, "/callback", {{"code", "harness-code"}, {"state", value_of(pairs, "state")}}));
    const auto finished = harness.answer(finish);
    ASSERT_TRUE(finished && finished->contains("ok")) << (finished ? finished->dump() : "no answer");
    // Compared with a literal, so the connection id must come out the same on every run.
    EXPECT_EQ((*finished)["ok"]["connections"][0]["id"], "0dda3b84-7c71-5701-b190-f6ee38155019");
    EXPECT_TRUE(harness.wait_for([](const json::Value& line) { return line.value("event", "") == "quota:updated"; }));
}

TEST(HarnessSignIn, ABrowserThatCannotOpenEndsTheStartAndFreesThePort) {
    const CallbackPorts ports{codex_callback_port};
    ASSERT_TRUE(ports.held());
    TempDir dir;
    FakeServer server;
    HarnessProcess harness(PELSO_HARNESS, dir / "data", config_for(server, {{"browser", "fail"}}));
    ASSERT_TRUE(harness.wait_for(is_ready));
    auto started = harness.answer(harness.send("start_login", {{"provider", "codex"}}));
    ASSERT_TRUE(started);
    EXPECT_EQ((*started)["err"], "The browser could not open.");
    // The attempt is still reported as a platform line, with "ok" false, even though the command
    // itself answers with an error.
    const auto open = opened(harness);
    ASSERT_TRUE(open);
    EXPECT_EQ((*open)["ok"], false);
    // Waits up to the given patience, since the port need not be free the instant the error is
    // answered.
    EXPECT_TRUE(testing_support::port_frees_within(1455, testing_support::port_patience));
}

TEST(HarnessSignIn, PollsCanRunWithoutSleeping) {
    const CallbackPorts ports{claude_callback_port};
    ASSERT_TRUE(ports.held());
    TempDir dir;
    FakeServer server;
    server.on("POST", "/login/device/code",
              ok(R"({"device_code":"d","user_code":"U-1","verification_uri":"https://github.com/login/device","interval":900})"));
    // Every poll gets slow_down and never a token, so the sign-in can end only by running out of
    // time.
    server.on("POST", "/login/oauth/access_token", ok(R"({"error":"slow_down"})"));
    // Both waits are cut through config: polls do not sleep, and the browser wait drops to 100 ms.
    // Without them the 20 s limits on the answers below would pass first.
    HarnessProcess harness(PELSO_HARNESS, dir / "data",
                           config_for(server, {{"signIn", {{"instantPolls", true}, {"browserWaitMs", 100}}}}));
    ASSERT_TRUE(harness.wait_for(is_ready));
    auto started = harness.answer(harness.send("start_login", {{"provider", "copilot"}}));
    ASSERT_TRUE(started && started->contains("ok"));
    EXPECT_EQ((*started)["ok"]["userCode"], "U-1");
    // Fifteen minutes apart, GitHub asks: the whole 300 s poll runs through at once.
    auto finished = harness.answer(harness.send("finish_login", {{"sessionId", (*started)["ok"]["sessionId"]}}), 20s);
    ASSERT_TRUE(finished);
    EXPECT_EQ((*finished)["err"], "The GitHub sign-in timed out. Start again.");

    // And the short browser wait ends a Claude sign-in nobody answers.
    auto claude = harness.answer(harness.send("start_login", {{"provider", "claude"}}));
    ASSERT_TRUE(claude && claude->contains("ok"));
    // No callback is played for this session, so the browser wait has to expire.
    auto waited = harness.answer(harness.send("finish_login", {{"sessionId", (*claude)["ok"]["sessionId"]}}), 20s);
    ASSERT_TRUE(waited);
    EXPECT_EQ((*waited)["err"], "The browser did not return in time. Start the sign-in again.");
}

TEST(HarnessSignIn, RefusesABadSignInConfig) {
    TempDir dir;
    // One case for each kind of mistake: a value that is not an object, a known key with the wrong
    // type, and an unknown key.
    for (const auto& sign_in : {json::Value("fast"), json::Value{{"instantPolls", "yes"}}, json::Value{{"other", 1}}}) {
        HarnessProcess harness(PELSO_HARNESS, dir / "data", json::Value{{"signIn", sign_in}});
        auto fatal = harness.wait_for([](const json::Value& line) { return line.is_object() && line.contains("fatal"); });
        ASSERT_TRUE(fatal) << sign_in.dump();
        // The message must name the setting, so a fatal line about something else does not pass
        // the test.
        EXPECT_NE((*fatal)["fatal"].get<std::string>().find("signIn"), std::string::npos);
    }
}
