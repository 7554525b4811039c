// A real browser (Debian's Chromium, headless) follows the provider's redirect
// to the loopback callback and shows the page it answers.
#include "sign_in_support.hpp"

#include "common/temp_dir.hpp"
#include "oauth/random_token.hpp"

#include <cstdio>
#include <filesystem>

using namespace sign_in_test;
using testing_support::FakeResponse;
using testing_support::SeenRequest;

namespace {

constexpr const char* chromium = "/usr/bin/chromium";

// What the headless browser shows once `url` and its redirects have loaded.
// Its home is the profile folder, so nothing of the user's is touched.
std::string page_shown(const std::string& url, const std::filesystem::path& profile) {
    const std::string home = "'" + profile.string() + "'";
    const std::string command = "HOME=" + home + " XDG_CONFIG_HOME=" + home + "/config XDG_CACHE_HOME=" + home +
                                "/cache timeout 120 " + chromium +
                                " --headless --no-sandbox --disable-gpu --no-first-run --no-default-browser-check"
                                " --no-proxy-server --user-data-dir='" + profile.string() + "' --dump-dom '" + url +
                                "' 2>/dev/null";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char chunk[4096];
        for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, n);
        ::pclose(pipe);
    }
    return out;
}

}  // namespace

TEST(RealBrowser, FollowsTheRedirectToTheCallbackAndTheSignInCompletes) {
    const CallbackPorts ports{claude_callback_port};
    ASSERT_TRUE(ports.held());
    if (!std::filesystem::exists(chromium)) GTEST_SKIP() << "Debian's chromium is not installed";
    Fixture fixture;
    auto& server = fixture.server;
    // The provider's authorization page: approves at once and sends the browser back.
    server.on("GET", "/oauth/authorize", [](const SeenRequest& seen) {
        const Pairs pairs = query_pairs(seen.query);
        return FakeResponse{.status = 302,
                            .headers = {{"Location", value_of(pairs, "redirect_uri") + "?code=browser-code&state=" +
                                                         net::encode_component(value_of(pairs, "state"))}}};
    });
    const std::string token = "claude-browser-" + oauth::random_token(9);
    server.on("POST", "/v1/oauth/token", ok(R"({"access_token":")" + token + R"(","expires_in":28800})"));
    server.on("GET", "/api/oauth/profile", ok(R"({"account":{"uuid":"user-uuid-1","email":"ann@example.com"}})"));
    server.on("GET", "/api/oauth/usage", ok(R"({"five_hour":{"utilization":5}})"));

    auto started = fixture.start("claude");
    ASSERT_TRUE(started) << started.error();
    auto finished = fixture.finish_later((*started)["sessionId"]);

    testing_support::TempDir profile;
    const std::string shown = page_shown(fixture.opened().at(0), profile.path());
    EXPECT_NE(shown.find("<h1>Signed in</h1>"), std::string::npos) << shown;
    EXPECT_NE(shown.find("You can close this tab and return to Pelso AI Quota Tracker."), std::string::npos);

    ASSERT_TRUE(ready_within(finished));
    const auto result = finished.get();
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ((*result)["connections"][0]["label"], "Claude \u00B7 ann@example.com");
    EXPECT_EQ(json::Value::parse(server.requests("/v1/oauth/token").at(0).body)["code"], "browser-code");

    // The one-shot server is gone: a second request to it gets nothing.
    const auto again = testing_support::http_get(54545, "/callback?code=browser-code");
    EXPECT_TRUE(!again || again->empty());
}
