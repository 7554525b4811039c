// Claude, Codex and Gemini CLI: the page starts the sign-in, the test plays
// the browser against the real loopback callback, the fake server plays the
// provider.
#include "sign_in_support.hpp"

#include "build_settings.hpp"
#include "oauth/callback/answers.hpp"
#include "oauth/codex_test_support.hpp"
#include "oauth/random_token.hpp"

using namespace sign_in_test;
using oauth::callback::Answer;
using oauth::callback::answer_bytes;
using testing_support::FakeResponse;
using testing_support::http_get;

namespace {

// These two texts are compared whole in several tests. The second is not kept for timeouts: a
// waiting call also gets it when its sign-in is cancelled or replaced by a new one.
const std::string mismatch = "The sign-in response does not match this session. Start again.";
const std::string no_return = "The browser did not return in time. Start the sign-in again.";

// What a finished sign-in should have produced. The id serves twice: it is compared with the
// published connection and then used to find the stored credentials that should hold access_token.
struct Connected {
    std::string id;
    std::string label;
    std::string locator;
    json::Ordered identity;
    std::string access_token;
};

// A finished sign-in: its answer is the published state, which holds the one
// connection, refreshed once; its credentials file is the owner's only.
void expect_connected(const Fixture& fixture, const Result<json::Ordered>& finished, const Connected& want) {
    // Fatal assertions return from the enclosing function without a value, so this helper has to
    // be void.
    ASSERT_TRUE(finished) << finished.error();
    EXPECT_EQ(*finished, fixture.published());
    const auto& connections = (*finished)["connections"];
    ASSERT_EQ(connections.size(), 1u);
    const auto& connection = connections[0];
    EXPECT_EQ(connection["id"], want.id);
    EXPECT_EQ(connection["label"], want.label);
    EXPECT_EQ(connection["sourceLocator"], want.locator);
    EXPECT_EQ(connection["identity"], want.identity);
    EXPECT_EQ(connection["enabled"], true);
    EXPECT_EQ(connection["status"], "ready");
    // Usage windows come from the provider's usage answer, so a non-empty list shows that the new
    // connection was refreshed and not merely stored.
    EXPECT_FALSE(connection["windows"].empty());
    EXPECT_EQ(stored_credentials(fixture, want.id).access_token.reveal(), want.access_token);
}

// Ordered JSON keeps its keys in the order they were added, so comparing this list checks the
// order of the fields as well as their names.
std::vector<std::string> keys_of(const json::Ordered& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) keys.push_back(key);
    return keys;
}

// Uses EXPECT because a function that returns a value cannot hold a fatal assertion. A failed
// start is recorded and gives an empty id, which lets the caller run on to its own checks.
std::string session_of(const Result<json::Ordered>& started) {
    EXPECT_TRUE(started) << (started ? "" : started.error());
    return started ? (*started)["sessionId"].get<std::string>() : std::string();
}

// A refused connection and one that is closed without a byte count the same: nobody answered.
bool nothing(const std::optional<std::string>& answer) { return !answer || answer->empty(); }

// The usage cache keeps answers per access token across tests.
std::string fresh_token(const std::string& tag) { return tag + "-" + oauth::random_token(9); }

}  // namespace

// Follows one sign-in through all its stages: start opens the address, a second call waits, stray
// requests are turned away, the right callback arrives, the code is exchanged, and the profile and
// usage answers form the published connection.
TEST(ClaudeSignIn, FromTheBrowserToThePublishedState) {
    // Claude's callback uses a fixed port, so tests that need it must not overlap. Declared before
    // the fixture, this claim is destroyed after it, once the fixture's own sign-in is gone.
    const CallbackPorts ports{claude_callback_port};
    ASSERT_TRUE(ports.held());
    Fixture fixture;
    auto& server = fixture.server;
    const std::string token = fresh_token("claude-access");
    // The provider's answers are scripted before the start. The rate limit tier in the profile
    // becomes the plan "Max 20x" in the connection, and the account's uuid becomes the end of its
    // locator.
    server.on("POST", "/v1/oauth/token",
              ok(R"({"access_token":")" + token + R"(","refresh_token":"claude-refresh","expires_in":28800})"));
    server.on("GET", "/api/oauth/profile",
              ok(R"({"account":{"uuid":"user-uuid-1","email":"ann@example.com"},"organization":{"rate_limit_tier":"default_claude_max_20x"}})"));
    server.on("GET", "/api/oauth/usage", ok(R"({"five_hour":{"utilization":42,"resets_at":"2030-01-01T05:00:00Z"}})"));

    auto started = fixture.start("claude");
    ASSERT_TRUE(started) << started.error();
    EXPECT_EQ(keys_of(*started), (std::vector<std::string>{"sessionId", "provider", "url", "acceptsManualCode"}));
    EXPECT_EQ((*started)["sessionId"].get<std::string>().size(), 22u);
    EXPECT_EQ((*started)["provider"], "claude");
    EXPECT_EQ((*started)["acceptsManualCode"], true);

    const std::string url = (*started)["url"];
    // Exactly one page was opened, at the very address that the caller received.
    EXPECT_EQ(fixture.opened(), std::vector<std::string>{url});
    // Looks at the raw address, because the pairs below are already decoded and could not show a
    // redirect that was left unescaped.
    EXPECT_NE(url.find("&redirect_uri=http%3A%2F%2Flocalhost%3A54545%2Fcallback&"), std::string::npos);
    const Pairs pairs = address_pairs(url, server.base_url() + "/oauth/authorize");
    // Challenge and state differ on each run, so they are read from the address and put back into
    // the expected list. That comparison therefore proves only their place; the callback and the
    // exchange further down prove their values.
    const std::string challenge = value_of(pairs, "code_challenge");
    const std::string state = value_of(pairs, "state");
    EXPECT_EQ(pairs, (Pairs{{"code", "true"},
                            {"client_id", "9d1c250a-e61b-44d9-88ed-5944d1962f5e"},
                            {"response_type", "code"},
                            {"redirect_uri", "http://localhost:54545/callback"},
                            {"scope", "org:create_api_key user:profile user:inference"},
                            {"code_challenge", challenge},
                            {"code_challenge_method", "S256"},
                            {"state", state}}));
    // An S256 challenge is a 32-byte hash in base64url without padding: 256 bits at 6 bits a
    // character is 42.7, so 43 characters.
    EXPECT_EQ(challenge.size(), 43u);
    EXPECT_EQ(state.size(), 43u);

    // The finishing call blocks until the browser returns, so it runs behind a future and leaves
    // this thread free to play the browser.
    auto finished = fixture.finish_later(session_of(started));
    // What else reaches the port is answered, and the sign-in keeps waiting:
    // any page in the browser, any local program or an old callback tab
    // reloaded can send a request to the callback address.
    EXPECT_EQ(http_get(54545, "/favicon.ico"), answer_bytes(Answer::NotFound));
    EXPECT_EQ(testing_support::exchange(54545, "POST /callback HTTP/1.1\r\nContent-Length: 0\r\n\r\n"),
              answer_bytes(Answer::BadRequest));
    // Without the right state neither a code nor an error counts. If a bare error were accepted,
    // any page could end the user's sign-in by sending one.
    for (const Pairs& stray : {Pairs{}, Pairs{{"code", "stray"}}, Pairs{{"code", "stray"}, {"state", "old-session"}},
                               Pairs{{"error", "access_denied"}}, Pairs{{"error", "access_denied"}, {"state", ""}}})
        EXPECT_EQ(browser_returns(54545, "/callback", stray), answer_bytes(Answer::BadRequest));
    // Still not ready after 200 ms, so none of the requests above ended the wait.
    EXPECT_EQ(finished.wait_for(200ms), std::future_status::timeout);
    EXPECT_EQ(browser_returns(54545, "/callback", {{"code", "auth-code-1"}, {"state", state}}),
              answer_bytes(Answer::SignedIn));
    // Checked before get(), which would block the whole test run if the sign-in never ended.
    ASSERT_TRUE(ready_within(finished));
    const auto result = finished.get();
    expect_connected(fixture, result,
                     {"0dda3b84-7c71-5701-b190-f6ee38155019", "Claude \u00B7 ann@example.com", "oauth/claude/user-uuid-1",
                      {{"providerUserId", "user-uuid-1"}, {"displayName", "ann@example.com"}, {"plan", "Max 20x"}},
                      token});

    const auto exchange = server.requests("/v1/oauth/token");
    ASSERT_EQ(exchange.size(), 1u);
    // The verifier is made at the start and never appears in the opened address. It shows up first
    // in this request, and hashing it must give the challenge that the browser carried.
    const std::string verifier = json::Value::parse(exchange[0].body).value("code_verifier", "");
    EXPECT_EQ(challenge_of(verifier), challenge);
    // Compares the body as text, which also pins the JSON form and the order of its keys, here
    // alphabetical.
    EXPECT_EQ(exchange[0].body, R"({"client_id":"9d1c250a-e61b-44d9-88ed-5944d1962f5e","code":"auth-code-1","code_verifier":")" +
                                    verifier + R"(","grant_type":"authorization_code","redirect_uri":"http://localhost:54545/callback","state":")" +
                                    state + R"("})");
    const auto credentials = stored_credentials(fixture, "0dda3b84-7c71-5701-b190-f6ee38155019");
    EXPECT_EQ(credentials.refresh_token, support::SecretText("claude-refresh"));
    EXPECT_TRUE(credentials.expires_at);

    // One request, not two: storing the connection and publishing it share a single refresh, made
    // with the token just received.
    const auto usage = server.requests("/api/oauth/usage");
    ASSERT_EQ(usage.size(), 1u);
    EXPECT_EQ(usage[0].header("Authorization"), "Bearer " + token);
    EXPECT_EQ((*result)["connections"][0]["windows"][0]["usedPercent"], 42.0);
    // The server served its one callback and is gone.
    EXPECT_TRUE(nothing(browser_returns(54545, "/callback", {{"code", "again"}, {"state", state}})));
}

// Differs from the Claude flow in three ways: the account is read from the ID token and not from a
// profile request, the code exchange is a form and not JSON, and no code can be pasted.
TEST(CodexSignIn, FromTheBrowserToThePublishedState) {
    const CallbackPorts ports{codex_callback_port};
    ASSERT_TRUE(ports.held());
    Fixture fixture;
    auto& server = fixture.server;
    // The claims in this token supply the whole identity: the account id becomes the locator's end
    // and the stored account_id, the email becomes the label, and "plus" becomes the plan "Plus".
    const std::string id_token = codex_test::jwt(
        R"({"email":"cx@example.com","https://api.openai.com/auth":{"chatgpt_account_id":"acct-42","chatgpt_plan_type":"plus"}})");
    const std::string token = fresh_token("codex-access");
    server.on("POST", "/oauth/token",
              ok(R"({"access_token":")" + token + R"(","id_token":")" + id_token +
                 R"(","refresh_token":"codex-refresh","expires_in":864000})"));
    server.on("GET", "/backend-api/wham/usage", ok(R"({"rate_limit":{"primary_window":{"used_percent":30}}})"));
    server.on("GET", "/backend-api/wham/rate-limit-reset-credits", ok(R"({"credits":[]})"));

    auto started = fixture.start("codex");
    ASSERT_TRUE(started) << started.error();
    EXPECT_EQ((*started)["acceptsManualCode"], false);
    // A user code would belong to a sign-in without a callback; here the browser returns by
    // itself.
    EXPECT_FALSE(started->contains("userCode"));
    const std::string url = (*started)["url"];
    EXPECT_EQ(fixture.opened(), std::vector<std::string>{url});
    const Pairs pairs = address_pairs(url, server.base_url() + "/oauth/authorize");
    const std::string challenge = value_of(pairs, "code_challenge");
    const std::string state = value_of(pairs, "state");
    EXPECT_EQ(pairs, (Pairs{{"response_type", "code"},
                            {"client_id", "app_EMoamEEZ73f0CkXaXp7hrann"},
                            {"redirect_uri", "http://localhost:1455/auth/callback"},
                            {"scope", "openid profile email offline_access"},
                            {"code_challenge", challenge},
                            {"code_challenge_method", "S256"},
                            {"id_token_add_organizations", "true"},
                            {"codex_cli_simplified_flow", "true"},
                            {"originator", "codex_cli_rs"},
                            {"state", state}}));

    auto finished = fixture.finish_later(session_of(started));
    // The extra scope parameter has no part in the check and must not cause a refusal.
    EXPECT_EQ(browser_returns(1455, "/auth/callback", {{"code", "auth-code-2"}, {"scope", "openid"}, {"state", state}}),
              answer_bytes(Answer::SignedIn));
    ASSERT_TRUE(ready_within(finished));
    expect_connected(fixture, finished.get(),
                     {"e5b72e2a-a9d2-50de-8487-7bdbd739219f", "Codex \u00B7 cx@example.com", "oauth/codex/acct-42",
                      {{"providerUserId", "acct-42"}, {"displayName", "cx@example.com"}, {"plan", "Plus"}}, token});

    const auto exchange = server.requests("/oauth/token");
    ASSERT_EQ(exchange.size(), 1u);
    const Pairs form = query_pairs(exchange[0].body);
    // The expected verifier is taken from the form itself, so this line proves only that the field
    // is in its place. The challenge comparison after it proves the value.
    EXPECT_EQ(form, (Pairs{{"grant_type", "authorization_code"},
                           {"client_id", "app_EMoamEEZ73f0CkXaXp7hrann"},
                           {"code", "auth-code-2"},
                           {"redirect_uri", "http://localhost:1455/auth/callback"},
                           {"code_verifier", value_of(form, "code_verifier")}}));
    EXPECT_EQ(challenge_of(value_of(form, "code_verifier")), challenge);
    EXPECT_EQ(stored_credentials(fixture, "e5b72e2a-a9d2-50de-8487-7bdbd739219f").account_id, "acct-42");
    // Fatal, because the next line reads element 0, which is there only if a request was made.
    ASSERT_EQ(server.count("/backend-api/wham/usage"), 1u);
    EXPECT_EQ(server.requests("/backend-api/wham/usage")[0].header("Authorization"), "Bearer " + token);
}

// Adds the project setup between sign-in and quota. The first answer offers a tier but no project,
// onboarding with that tier starts an operation, the operation is asked again by name until it is
// done, and the project id it returns is stored and sent with the quota request.
TEST(GeminiSignIn, FromTheBrowserThroughTheProjectSetupToThePublishedState) {
    Fixture fixture;
    auto& server = fixture.server;
    server.on("POST", "/token", ok(R"({"access_token":"ya29.gemini","refresh_token":"1//gemini-refresh","expires_in":3599})"));
    server.on("GET", "/oauth2/v2/userinfo", ok(R"({"id":"g-123","email":"g@example.com","verified_email":true})"));
    server.on("POST", "/v1internal:loadCodeAssist", ok(R"({"allowedTiers":[{"id":"free-tier","isDefault":true}]})"));
    // Not done yet, so the project can come only from asking for the operation named here.
    server.on("POST", "/v1internal:onboardUser", ok(R"({"name":"operations/o-1","done":false})"));
    server.on("GET", "/v1internal/operations/o-1",
              ok(R"({"name":"operations/o-1","done":true,"response":{"cloudaicompanionProject":{"id":"proj-7"}}})"));
    server.on("POST", "/v1internal:retrieveUserQuota",
              ok(R"({"buckets":[{"modelId":"gemini-2.5-pro","remainingFraction":0.25}]})"));

    auto started = fixture.start("gemini-cli");
    ASSERT_TRUE(started) << started.error();
    const std::string url = (*started)["url"];
    EXPECT_EQ(fixture.opened(), std::vector<std::string>{url});
    const Pairs pairs = address_pairs(url, server.base_url() + "/o/oauth2/v2/auth");
    // The redirect holds a port chosen at run time, so it is read from the address and then
    // expected unchanged in the exchange.
    const std::string redirect = value_of(pairs, "redirect_uri");
    const std::string state = value_of(pairs, "state");
    const std::string challenge = value_of(pairs, "code_challenge");
    EXPECT_EQ(pairs, (Pairs{{"client_id", build_settings::gemini_client_id},
                            {"response_type", "code"},
                            {"redirect_uri", redirect},
                            {"scope", "https://www.googleapis.com/auth/cloud-platform https://www.googleapis.com/auth/userinfo.email "
                                      "https://www.googleapis.com/auth/userinfo.profile"},
                            {"state", state},
                            {"access_type", "offline"},
                            {"prompt", "consent"},
                            {"code_challenge", challenge},
                            {"code_challenge_method", "S256"}}));
    EXPECT_EQ(challenge.size(), 43u);
    // An ephemeral port, named by address.
    ASSERT_TRUE(redirect.starts_with("http://127.0.0.1:") && redirect.ends_with("/oauth2callback")) << redirect;
    // The prefix checked above is 17 characters long, so substr(17) begins with the port's digits,
    // and stoi stops at the slash after them.
    const auto port = static_cast<std::uint16_t>(std::stoi(redirect.substr(17)));
    // The listener is already up once start returns, before anything waits for it; a fast browser
    // therefore finds it.
    EXPECT_FALSE(testing_support::port_is_free(port));

    auto finished = fixture.finish_later(session_of(started));
    // State comes before code here, the other way round from the tests above: the parameters are
    // found by name.
    EXPECT_EQ(browser_returns(port, "/oauth2callback", {{"state", state}, {"code", "4/auth-code-3"}}),
              answer_bytes(Answer::SignedIn));
    ASSERT_TRUE(ready_within(finished));
    expect_connected(fixture, finished.get(),
                     {"0f4f39b5-748b-506f-8a86-3f4ab05d91b6", "Gemini CLI \u00B7 g@example.com", "oauth/gemini-cli/g-123",
                      {{"providerUserId", "g-123"}, {"displayName", "g@example.com"}, {"plan", "Free"}}, "ya29.gemini"});

    const auto exchange = server.requests("/token");
    ASSERT_EQ(exchange.size(), 1u);
    // The code is bound to this sign-in: only the holder of the verifier redeems it.
    const Pairs form = query_pairs(exchange[0].body);
    EXPECT_EQ(form, (Pairs{{"grant_type", "authorization_code"},
                           {"client_id", build_settings::gemini_client_id},
                           {"client_secret", build_settings::gemini_client_secret},
                           {"code", "4/auth-code-3"},
                           {"redirect_uri", redirect},
                           {"code_verifier", value_of(form, "code_verifier")}}));
    EXPECT_EQ(challenge_of(value_of(form, "code_verifier")), challenge);
    // The tier sent is the one marked as default in the first setup answer.
    EXPECT_EQ(json::Value::parse(server.requests("/v1internal:onboardUser")[0].body)["tierId"], "free-tier");
    EXPECT_EQ(stored_credentials(fixture, "0f4f39b5-748b-506f-8a86-3f4ab05d91b6").project_id, "proj-7");
    const auto quota = server.requests("/v1internal:retrieveUserQuota");
    ASSERT_EQ(quota.size(), 1u);
    // The id went from the finished operation through the stored credentials into this request.
    EXPECT_EQ(quota[0].body, R"({"project":"proj-7"})");
}

// Tokens and account are already there when the setup gives up, yet neither a connection nor an
// event may remain: storing has to wait until the project is known.
TEST(GeminiSignIn, AnOnboardingThatNeverFinishesStoresNothing) {
    Fixture fixture;
    auto& server = fixture.server;
    server.on("POST", "/token", ok(R"({"access_token":"ya29.g","expires_in":3599})"));
    server.on("GET", "/oauth2/v2/userinfo", ok(R"({"id":"g-1"})"));
    // An empty answer names neither project nor tier, and the sign-in still goes on to onboarding.
    server.on("POST", "/v1internal:loadCodeAssist", ok("{}"));
    // An answer without the done field counts as unfinished, so the polling starts here too.
    server.on("POST", "/v1internal:onboardUser", ok(R"({"name":"operations/slow"})"));
    server.on("GET", "/v1internal/operations/slow", ok(R"({"name":"operations/slow","done":false})"));

    auto started = fixture.start("gemini-cli");
    const Pairs pairs = address_pairs((*started)["url"], server.base_url() + "/o/oauth2/v2/auth");
    const auto port = static_cast<std::uint16_t>(std::stoi(value_of(pairs, "redirect_uri").substr(17)));
    auto finished = fixture.finish_later(session_of(started));
    (void)browser_returns(port, "/oauth2callback", {{"code", "c"}, {"state", value_of(pairs, "state")}});
    ASSERT_TRUE(ready_within(finished));
    EXPECT_EQ(finished.get(), Result<json::Ordered>(fail(
                                  "Gemini did not finish the account setup. Open Gemini CLI once, then try again.")));
    // The operation is asked for nine times before the sign-in gives up; a change to the number of
    // polls has to be made here as well.
    EXPECT_EQ(server.count("/v1internal/operations/slow"), 9u);
    EXPECT_TRUE(fixture.core->database.dashboard_state()->connections.empty());
    EXPECT_EQ(fixture.events(), 0u);
}

// With the right state, even an unwelcome answer is final, unlike the stray requests in the Claude
// test. Each case runs a new sign-in on one shared fixture, so the counts at the end cover all
// four.
TEST(BrowserSignIn, WhatTheBrowserBringsBackCanEndTheSignIn) {
    Fixture fixture;
    fixture.server.on("POST", "/token", FakeResponse{.status = 400, .body = R"({"error":"invalid_grant","error_description":"Bad code"})"});
    // The query is a function because the state exists only after the start. The lambdas capture
    // nothing, which lets them convert to a plain function pointer.
    struct Case { const char* name; Pairs (*query)(const std::string& state); std::string want; };
    // When the provider sends both an error and a description, the description is shown: "User
    // cancelled" replaces "access_denied". The token endpoint's error is treated alike, giving
    // "Bad code" and not "invalid_grant".
    for (const auto& c : std::vector<Case>{
             {"provider refusal", [](const std::string& s) { return Pairs{{"error", "access_denied"}, {"state", s}}; },
              "The provider refused the sign-in: access_denied"},
             {"refusal with a description",
              [](const std::string& s) { return Pairs{{"state", s}, {"error", "access_denied"}, {"error_description", "User cancelled"}}; },
              "The provider refused the sign-in: User cancelled"},
             {"no code", [](const std::string& s) { return Pairs{{"state", s}}; }, "The provider returned no code."},
             {"code refused by the token endpoint", [](const std::string& s) { return Pairs{{"code", "c"}, {"state", s}}; },
              "Gemini returned HTTP 400: Bad code"},
         }) {
        SCOPED_TRACE(c.name);
        auto started = fixture.start("gemini-cli");
        ASSERT_TRUE(started);
        const Pairs pairs = address_pairs((*started)["url"], fixture.server.base_url() + "/o/oauth2/v2/auth");
        const auto port = static_cast<std::uint16_t>(std::stoi(value_of(pairs, "redirect_uri").substr(17)));
        auto finished = fixture.finish_later(session_of(started));
        (void)browser_returns(port, "/oauth2callback", c.query(value_of(pairs, "state")));
        ASSERT_TRUE(ready_within(finished));
        EXPECT_EQ(finished.get(), Result<json::Ordered>(fail(c.want)));
    }
    // Only the last of the four cases brought a code, so the token endpoint was asked once.
    EXPECT_EQ(fixture.server.count("/token"), 1u);
    EXPECT_TRUE(fixture.core->database.dashboard_state()->connections.empty());
    EXPECT_EQ(fixture.events(), 0u);
}

// A code that arrives without a state may come from another account's sign-in. Taking it would
// connect that account here, so the request is refused and the wait goes on.
TEST(BrowserSignIn, ACodexCallbackWithoutTheStateIsRefused) {
    const CallbackPorts ports{codex_callback_port};
    ASSERT_TRUE(ports.held());
    Fixture fixture;
    auto started = fixture.start("codex");
    ASSERT_TRUE(started) << started.error();
    auto finished = fixture.finish_later(session_of(started));
    // Someone else's authorization code, delivered without a state.
    EXPECT_EQ(browser_returns(1455, "/auth/callback", {{"code", "attacker-code"}}), answer_bytes(Answer::BadRequest));
    EXPECT_EQ(finished.wait_for(200ms), std::future_status::timeout);
    // The refused callback left the sign-in waiting, so it has to be cancelled for the future to
    // become ready.
    fixture.call("cancel_login", {{"sessionId", session_of(started)}});
    ASSERT_TRUE(ready_within(finished));
    EXPECT_EQ(finished.get(), Result<json::Ordered>(fail(no_return)));
    // The refused code never reached the provider.
    EXPECT_EQ(fixture.server.count("/oauth/token"), 0u);
}

TEST(BrowserSignIn, ABrowserThatNeverReturnsTimesOut) {
    const CallbackPorts ports{claude_callback_port};
    ASSERT_TRUE(ports.held());
    // Shortened so that the wait runs out during the test.
    Fixture fixture(/*browser_wait=*/300ms);
    auto started = fixture.start("claude");
    ASSERT_TRUE(started) << started.error();
    auto finished = fixture.finish_later(session_of(started));
    ASSERT_TRUE(ready_within(finished));
    EXPECT_EQ(finished.get(), Result<json::Ordered>(fail(no_return)));
    // The port is given some time to become free, as the listener may close slightly after the
    // waiting call has returned.
    EXPECT_TRUE(testing_support::port_frees_within(54545, testing_support::port_patience));
}

// Only one sign-in lives at a time, even across providers. Gemini CLI does not need the port
// Claude uses, so the port becomes free because the old sign-in ended, not because the new one
// wanted it.
TEST(BrowserSignIn, ANewSignInEndsTheWaitingOneAndFreesItsPort) {
    const CallbackPorts ports{claude_callback_port};
    ASSERT_TRUE(ports.held());
    Fixture fixture;
    auto first = fixture.start("claude");
    auto waiting = fixture.finish_later(session_of(first));
    // The finishing call must really be waiting before the next start. If it came later it would
    // find its session gone and fail with the other text, that the session ended.
    ASSERT_TRUE(fixture.waiting(session_of(first)));

    auto second = fixture.start("gemini-cli");
    ASSERT_TRUE(second) << second.error();
    ASSERT_TRUE(ready_within(waiting));
    EXPECT_EQ(waiting.get(), Result<json::Ordered>(fail(no_return)));
    EXPECT_TRUE(testing_support::port_frees_within(54545, testing_support::port_patience));
    fixture.call("cancel_login", {{"sessionId", session_of(second)}});
}

// The new sign-in needs the very port its predecessor listens on, so the old one has to end before
// the new one binds. The third case covers a sign-in that was started but never waited for.
TEST(BrowserSignIn, StartingTheSameProviderAgainEndsItsOwnSignInFirst) {
    const CallbackPorts ports{claude_callback_port, codex_callback_port};
    ASSERT_TRUE(ports.held());
    Fixture fixture;
    struct Case { const char* provider; std::uint16_t port; bool finish_waits; };
    for (const auto& c : std::vector<Case>{{"claude", 54545, true}, {"codex", 1455, true}, {"claude", 54545, false}}) {
        SCOPED_TRACE(std::string(c.provider) + (c.finish_waits ? ", waiting for the browser" : ", pending"));
        auto first = fixture.start(c.provider);
        ASSERT_TRUE(first) << first.error();
        // Stays empty in the pending case, and the branch after the second start depends on that.
        std::optional<std::future<Result<json::Ordered>>> waiting;
        if (c.finish_waits) {
            waiting = fixture.finish_later(session_of(first));
            ASSERT_TRUE(fixture.waiting(session_of(first)));
        }

        // Measures the second start alone: a quick success shows that the port was given up first
        // and not won by trying again.
        const auto began = std::chrono::steady_clock::now();
        auto second = fixture.start(c.provider);
        // The busy-port retries would take 2 s.
        EXPECT_LT(std::chrono::steady_clock::now() - began, 1s);
        ASSERT_TRUE(second) << second.error();
        // How the old sign-in reports its end depends on whether a call was waiting. A waiting
        // call is woken with the no-return text, while a later call finds no session and is told
        // that it ended.
        if (waiting) {
            ASSERT_TRUE(ready_within(*waiting));
            EXPECT_EQ(waiting->get(), Result<json::Ordered>(fail(no_return)));
        } else {
            EXPECT_EQ(fixture.call("finish_login", {{"sessionId", session_of(first)}, {"code", nullptr}}),
                      Result<json::Ordered>(fail("The sign-in session ended. Start again.")));
        }
        EXPECT_FALSE(testing_support::port_is_free(c.port));  // the new sign-in listens
        fixture.call("cancel_login", {{"sessionId", session_of(second)}});
        // The next round may need this same port, as the first and the last case both do.
        EXPECT_TRUE(testing_support::port_frees_within(c.port, testing_support::port_patience));
    }
}

// Cancelling answers null whether the session is waiting, merely pending or was never issued, so
// the page can cancel without first asking what state the sign-in is in.
TEST(BrowserSignIn, CancellingEndsTheWaitAndNeverFails) {
    const CallbackPorts ports{claude_callback_port, codex_callback_port};
    ASSERT_TRUE(ports.held());
    Fixture fixture;
    EXPECT_EQ(fixture.call("cancel_login", {{"sessionId", "never-issued"}}), Result<json::Ordered>(json::Ordered(nullptr)));
    auto started = fixture.start("codex");
    auto waiting = fixture.finish_later(session_of(started));
    ASSERT_TRUE(fixture.waiting(session_of(started)));
    // The cancel call itself succeeds; the failure goes to the call that was waiting.
    EXPECT_EQ(fixture.call("cancel_login", {{"sessionId", session_of(started)}}), Result<json::Ordered>(json::Ordered(nullptr)));
    ASSERT_TRUE(ready_within(waiting));
    EXPECT_EQ(waiting.get(), Result<json::Ordered>(fail(no_return)));
    EXPECT_TRUE(testing_support::port_frees_within(1455, testing_support::port_patience));

    // A pending sign-in that is cancelled can no longer be finished.
    auto pending = fixture.start("claude");
    fixture.call("cancel_login", {{"sessionId", session_of(pending)}});
    EXPECT_TRUE(testing_support::port_frees_within(54545, testing_support::port_patience));
    // Finishing with a null code would otherwise wait for the browser; the cancelled session is
    // refused at once.
    EXPECT_EQ(fixture.call("finish_login", {{"sessionId", session_of(pending)}, {"code", nullptr}}),
              Result<json::Ordered>(fail("The sign-in session ended. Start again.")));
}

// A start for another provider replaces the earlier sign-in only when it succeeds. Here the port
// stays busy, so the Claude sign-in must survive both failed attempts.
TEST(BrowserSignIn, ABusyPortFailsTheStartAndLeavesTheOtherSignInAlone) {
    const CallbackPorts ports{claude_callback_port, codex_callback_port};
    ASSERT_TRUE(ports.held());
    using testing_support::Loopback;
    Fixture fixture;
    auto pending = fixture.start("claude");
    ASSERT_TRUE(pending) << pending.error();
    // The browser may go to either address of "localhost".
    for (const Loopback squatted : {Loopback::V4, Loopback::V6}) {
        SCOPED_TRACE(squatted == Loopback::V4 ? "on 127.0.0.1" : "on ::1");
        // A machine without an IPv6 loopback cannot hold the port there, so that round is skipped.
        if (squatted == Loopback::V6 && !testing_support::has_ipv6_loopback()) continue;
        testing_support::PortHolder other_program(1455, squatted);
        const auto began = std::chrono::steady_clock::now();
        auto busy = fixture.start("codex");
        const auto took = std::chrono::steady_clock::now() - began;
        EXPECT_EQ(busy, Result<json::Ordered>(fail("Port 1455 is busy. Close the other program that uses it, then try again.")));
        // The start tries again for about 2 s before it gives up, which leaves a program that is
        // just closing time to free the port. The lower bound proves the retries; the upper one is
        // loose so that a slow machine passes.
        EXPECT_GE(took, 1900ms);
        EXPECT_LT(took, 10s);
        EXPECT_EQ(fixture.opened().size(), 1u);  // only the Claude page
        EXPECT_FALSE(testing_support::port_is_free(54545));  // the Claude sign-in still waits for its browser
        // Released first, because while the other program holds the port nobody could tell whether
        // the failed start had left a listener on the other address.
        other_program.release();
        EXPECT_TRUE(testing_support::port_is_free(1455));  // nothing of the failed start listens
    }
    fixture.call("cancel_login", {{"sessionId", session_of(pending)}});
}

// Names must match exactly: a capital letter, a shortened name, an empty text or a trailing space
// is enough for a refusal, and no page is opened.
TEST(BrowserSignIn, StartRefusesAnUnknownProvider) {
    Fixture fixture;
    for (const char* provider : {"Claude", "gemini", "", "copilot "})
        EXPECT_EQ(fixture.start(provider), Result<json::Ordered>(fail("This provider is not supported."))) << provider;
    EXPECT_TRUE(fixture.opened().empty());
}

// While one call waits, a second one without a code is turned away instead of joining the wait.
// The first call is undisturbed and ends only with the cancel.
TEST(BrowserSignIn, ASessionIsFinishedOnce) {
    const CallbackPorts ports{claude_callback_port};
    ASSERT_TRUE(ports.held());
    Fixture fixture;
    auto started = fixture.start("claude");
    auto waiting = fixture.finish_later(session_of(started));
    ASSERT_TRUE(fixture.waiting(session_of(started)));
    // A blank text counts as no code, just like null; only a real code may reach a sign-in that is
    // already waiting.
    for (const json::Value& code : {json::Value(nullptr), json::Value("  ")})
        EXPECT_EQ(fixture.call("finish_login", {{"sessionId", session_of(started)}, {"code", code}}),
                  Result<json::Ordered>(fail("The sign-in session ended. Start again.")));
    // A real code does not help when the session is unknown.
    EXPECT_EQ(fixture.call("finish_login", {{"sessionId", "unknown"}, {"code", "abc"}}),
              Result<json::Ordered>(fail("The sign-in session ended. Start again.")));
    fixture.call("cancel_login", {{"sessionId", session_of(started)}});
    ASSERT_TRUE(ready_within(waiting));
}

// Two calls are open for one session: the first waits for the browser, the second brings the
// pasted code. The code completes the sign-in once, and both calls get that same result.
TEST(PastedCode, ReachesTheWaitingSignInWhichCompletesOnce) {
    const CallbackPorts ports{claude_callback_port};
    ASSERT_TRUE(ports.held());
    Fixture fixture;
    auto& server = fixture.server;
    const std::string token = fresh_token("claude-pasted");
    server.on("POST", "/v1/oauth/token", ok(R"({"access_token":")" + token + R"(","expires_in":28800})"));
    server.on("GET", "/api/oauth/profile", ok(R"({"account":{"uuid":"user-uuid-1","email":"ann@example.com"}})"));
    server.on("GET", "/api/oauth/usage", ok(R"({"five_hour":{"utilization":10}})"));

    auto started = fixture.start("claude");
    const std::string state = value_of(address_pairs((*started)["url"], server.base_url() + "/oauth/authorize"), "state");
    auto waiting = fixture.finish_later(session_of(started));
    ASSERT_TRUE(fixture.waiting(session_of(started)));
    // A stray request meanwhile ends nothing.
    EXPECT_EQ(http_get(54545, "/callback?code=stray"), answer_bytes(Answer::BadRequest));

    // The page sends what the user pasted as a second call for the same session.
    auto pasted = fixture.finish_later(session_of(started), "  pasted-code#" + state + "\n");
    ASSERT_TRUE(ready_within(pasted));
    ASSERT_TRUE(ready_within(waiting));
    const auto by_paste = pasted.get();
    const auto by_wait = waiting.get();
    ASSERT_TRUE(by_paste) << by_paste.error();
    EXPECT_EQ(by_paste, by_wait);
    EXPECT_EQ((*by_paste)["connections"].size(), 1u);

    const auto exchange = server.requests("/v1/oauth/token");
    // Two calls finished but the code was exchanged once; a second exchange would spend a code
    // that is good for one use.
    ASSERT_EQ(exchange.size(), 1u);
    const auto body = json::Value::parse(exchange[0].body);
    EXPECT_EQ(body["code"], "pasted-code");
    EXPECT_EQ(body["state"], state);
    EXPECT_EQ(server.count("/api/oauth/usage"), 1u);  // one refresh
    EXPECT_TRUE(testing_support::port_frees_within(54545, testing_support::port_patience));
}

// A pasted code with a foreign state ends the sign-in, whereas the same mistake in a browser
// request is only refused. The paste comes from the user, who needs to be told, and both open
// calls get the text.
TEST(PastedCode, AWrongStateEndsBothCallsAndStoresNothing) {
    const CallbackPorts ports{claude_callback_port};
    ASSERT_TRUE(ports.held());
    Fixture fixture;
    auto started = fixture.start("claude");
    auto waiting = fixture.finish_later(session_of(started));
    ASSERT_TRUE(fixture.waiting(session_of(started)));
    auto pasted = fixture.finish_later(session_of(started), "pasted-code#someone-elses-state");
    ASSERT_TRUE(ready_within(pasted));
    ASSERT_TRUE(ready_within(waiting));
    EXPECT_EQ(pasted.get(), Result<json::Ordered>(fail(mismatch)));
    EXPECT_EQ(waiting.get(), Result<json::Ordered>(fail(mismatch)));
    // The states are compared before the exchange, so the provider never sees the code.
    EXPECT_EQ(fixture.server.count("/v1/oauth/token"), 0u);
}

// No call is waiting here, so the one that brings the code does all the work itself and returns
// the published state.
TEST(PastedCode, AlsoFinishesAClaudeSignInByItself) {
    const CallbackPorts ports{claude_callback_port};
    ASSERT_TRUE(ports.held());
    Fixture fixture;
    const std::string token = fresh_token("claude-alone");
    // The answer has neither a refresh token nor an expiry, and the sign-in succeeds without them.
    // No profile answer is scripted, which is what makes the profile step fail.
    fixture.server.on("POST", "/v1/oauth/token", ok(R"({"access_token":")" + token + R"("})"));
    fixture.server.on("GET", "/api/oauth/usage", ok(R"({"five_hour":{"utilization":10}})"));
    auto started = fixture.start("claude");
    // A code without "#state" is taken without comparing states; the profile
    // failing leaves an account named by the time.
    auto finished = fixture.call("finish_login", {{"sessionId", session_of(started)}, {"code", "lonely-code"}});
    ASSERT_TRUE(finished) << finished.error();
    const auto& connection = (*finished)["connections"][0];
    EXPECT_EQ(connection["label"], "Claude \u00B7 Account");
    EXPECT_EQ(json::Value::parse(fixture.server.requests("/v1/oauth/token")[0].body)["code"], "lonely-code");
    // The listener that was started for the browser is closed too, although no browser ever came.
    EXPECT_TRUE(testing_support::port_frees_within(54545, testing_support::port_patience));
}
