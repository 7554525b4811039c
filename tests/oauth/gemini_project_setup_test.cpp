/*
 * Checks how a Google Cloud project is found for a Gemini login, and how the account behind that
 * login is read. The setup first asks loadCodeAssist; a project in that answer ends it, while an
 * account without a current tier is enrolled through onboardUser and its operation is then checked
 * until it yields a project. The fixture plays these answers from a fake server and records the
 * pauses between checks, so the order and number of calls can be compared exactly. Smaller tables
 * cover the helpers that read the project id, the plan name and the client metadata.
 */
#include "common/instant_pacer.hpp"
#include "oauth/gemini/code_assist.hpp"
#include "oauth/gemini/project_setup.hpp"
#include "oauth/gemini/userinfo.hpp"

#include "provider_test_support.hpp"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using provider_test::api_for;
using provider_test::ok;
using testing_support::FakeResponse;
using testing_support::FakeServer;
using testing_support::InstantPacer;
using testing_support::SeenRequest;

namespace {

// The exact text of the metadata when no project is named. It is also spliced into the request
// bodies expected further down, so a change to the metadata shows up in several tests.
constexpr const char* metadata = R"({"ideType":"IDE_UNSPECIFIED","platform":"PLATFORM_UNSPECIFIED","pluginType":"GEMINI"})";

class GeminiSetup : public ::testing::Test {
protected:
    // Runs the whole setup against the fixture's server. The pauses go through the pacer, which
    // keeps a list of them for the tests to compare.
    Result<oauth::gemini::ProjectSetup> setup() {
        return oauth::gemini::load_or_create_project(api, support::SecretText("ya29.t"), pacer);
    }
    // Reads the tier out of each enrolment request the server has seen so far, oldest first. The
    // list grows over a test's cases, so a caller that wants the latest one takes the last entry.
    std::vector<std::string> onboarded_tiers() const {
        std::vector<std::string> tiers;
        for (const auto& seen : server.requests("/v1internal:onboardUser"))
            tiers.push_back(json::Value::parse(seen.body)["tierId"].get<std::string>());
        return tiers;
    }

    // The server comes before api because api is built from its address.
    FakeServer server;
    oauth::ProviderApi api = api_for(server.base_url());
    InstantPacer pacer;
};

}  // namespace

TEST(GeminiClientMetadata, NamesTheProjectOnlyWhenGiven) {
    EXPECT_EQ(json::write_compact(oauth::gemini::client_metadata(std::nullopt)), metadata);
    EXPECT_EQ(json::write_compact(oauth::gemini::client_metadata("p-1")),
              R"({"duetProject":"p-1","ideType":"IDE_UNSPECIFIED","platform":"PLATFORM_UNSPECIFIED","pluginType":"GEMINI"})");
}

// The id may be the value itself or the "id" member of an object. An empty text counts as no
// project in either form, as does a number, and a null pointer stands for a member that is not
// there.
TEST(GeminiProjectId, TakesATextOrAnObjectsId) {
    struct Case { const char* value; std::optional<std::string> want; };
    for (const auto& c : std::vector<Case>{{R"("my-project")", "my-project"}, {R"({"id":"p-2","name":"x"})", "p-2"},
                                           {R"("")", std::nullopt}, {R"({"id":""})", std::nullopt},
                                           {R"({"id":7})", std::nullopt}, {"42", std::nullopt}, {"null", std::nullopt}}) {
        const json::Value value = json::Value::parse(c.value);
        EXPECT_EQ(oauth::gemini::project_id(&value), c.want) << c.value;
    }
    EXPECT_EQ(oauth::gemini::project_id(nullptr), std::nullopt);
}

// Each tier is asked for a name of its own before its id is turned into a label, so "Team Plan"
// wins over the id "x". When the paid tier gives nothing, the current tier is still asked: an
// empty paid name with "standard-tier" behind it gives "Code Assist Standard".
TEST(GeminiPlanName, PaidTierFirstThenCurrentTier) {
    struct Case { const char* answer; std::optional<std::string> want; };
    for (const auto& c : std::vector<Case>{
             {R"({"paidTier":{"id":"g1-pro-tier"},"currentTier":{"id":"free-tier"}})", "AI Pro"},
             {R"({"currentTier":{"name":"","id":"standard-tier"}})", std::nullopt},  // an empty name ends that tier
             {R"({"paidTier":{"name":""},"currentTier":{"id":"standard-tier"}})", "Code Assist Standard"},
             {R"({"currentTier":{"displayName":"Team Plan","id":"x"}})", "Team Plan"},
             {R"({"currentTier":{"tierId":7}})", std::nullopt},
             {R"({})", std::nullopt},
         }) {
        EXPECT_EQ(oauth::gemini::plan_name(json::Value::parse(c.answer)), c.want) << c.answer;
    }
}

// The project may come as a plain text or as an object with an id, and either form ends the setup
// after the first call. The plan is read from the same answer.
TEST_F(GeminiSetup, AnExistingProjectNeedsNoOnboarding) {
    struct Case { const char* load; std::string project; std::optional<std::string> plan; };
    for (const auto& c : std::vector<Case>{
             {R"({"cloudaicompanionProject":"my-project","paidTier":{"id":"g1-pro-tier"},"currentTier":{"id":"free-tier"}})",
              "my-project", "AI Pro"},
             {R"({"cloudaicompanionProject":{"id":"obj-project"},"currentTier":{"id":"standard-tier"}})", "obj-project",
              "Code Assist Standard"},
         }) {
        server.on("POST", "/v1internal:loadCodeAssist", ok(c.load));
        auto result = setup();
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(result->project_id, c.project);
        EXPECT_EQ(result->plan, c.plan);
    }
    // Counted after the loop, so this covers both cases at once.
    EXPECT_EQ(server.count("/v1internal:onboardUser"), 0u);
    const auto seen = server.requests("/v1internal:loadCodeAssist");
    // No project is known when the load call goes out, so the body holds the bare metadata without
    // a duetProject member.
    EXPECT_EQ(seen[0].body, std::string(R"({"metadata":)") + metadata + "}");
    EXPECT_EQ(seen[0].header("Authorization"), "Bearer ya29.t");
}

// The limit applies to both places a project can come from, the load answer and the enrolment
// answer: 256 characters pass and 257 fail. The enrolment answers here have neither a name nor a
// done flag, so a project in the response is enough to finish.
TEST_F(GeminiSetup, AProjectIdHoldsAtMost256Characters) {
    const std::string at_bound(256, 'p');
    const std::string too_long = "Gemini returned a project id longer than 256 characters.";
    struct Case { const char* name; std::string load, operation, want; };
    for (const auto& c : std::vector<Case>{
             {"loaded, at the bound", json::Value{{"cloudaicompanionProject", at_bound}}.dump(), "{}", at_bound},
             {"loaded, one past it", json::Value{{"cloudaicompanionProject", at_bound + "p"}}.dump(), "{}", too_long},
             {"onboarded, at the bound", "{}",
              json::Value{{"response", {{"cloudaicompanionProject", {{"id", at_bound}}}}}}.dump(), at_bound},
             {"onboarded, one past it", "{}",
              json::Value{{"response", {{"cloudaicompanionProject", {{"id", at_bound + "p"}}}}}}.dump(), too_long},
         }) {
        server.on("POST", "/v1internal:loadCodeAssist", ok(c.load));
        server.on("POST", "/v1internal:onboardUser", ok(c.operation));
        const auto result = setup();
        // The wanted text is either the project id or the error, so both outcomes are folded into
        // one string before the comparison.
        EXPECT_EQ(result ? result->project_id : result.error(), c.want) << c.name;
    }
}

// A current tier means the account is already enrolled, so a missing project is reported to the
// user and no enrolment is tried. Compare the next test, where the current tier is null or absent
// and enrolment goes ahead.
TEST_F(GeminiSetup, AnAccountOnATierWithoutAProjectNeedsOneSetUp) {
    server.on("POST", "/v1internal:loadCodeAssist", ok(R"({"currentTier":{"id":"standard-tier"}})"));
    EXPECT_EQ(setup().error(), "Gemini requires a Google Cloud project for this account. Set one in Gemini CLI first.");
    EXPECT_EQ(server.count("/v1internal:onboardUser"), 0u);
}

// The tier sent and the plan shown are worked out separately. In the first case the second entry
// is marked as default, so "standard-tier" is sent although "free-tier" is listed first. An entry
// with a name but no id sends "legacy-tier" and still keeps "Nameless" as the plan. With no tiers
// at all the plan comes from the legacy tier and reads "Free".
TEST_F(GeminiSetup, OnboardsWithTheDefaultTierElseTheFirstElseLegacy) {
    struct Case { const char* load; const char* tier; std::optional<std::string> plan; };
    for (const auto& c : std::vector<Case>{
             {R"({"currentTier":null,"allowedTiers":[{"id":"free-tier","name":"Gemini Free"},{"id":"standard-tier","isDefault":true}]})",
              "standard-tier", "Code Assist Standard"},
             {R"({"allowedTiers":[{"id":"free-tier","isDefault":"true"},{"id":"standard-tier"}]})", "free-tier", "Free"},
             {R"({"allowedTiers":[{"tierId":"g1-ultra-tier","displayName":"Ultra Plan"}]})", "g1-ultra-tier", "Ultra Plan"},
             {R"({"allowedTiers":[{"name":"Nameless"}]})", "legacy-tier", "Nameless"},
             {R"({"allowedTiers":[]})", "legacy-tier", "Free"},
             {R"({})", "legacy-tier", "Free"},
         }) {
        server.on("POST", "/v1internal:loadCodeAssist", ok(c.load));
        server.on("POST", "/v1internal:onboardUser",
                  ok(R"({"name":"operations/1","done":true,"response":{"cloudaicompanionProject":{"id":"new-project"}}})"));
        auto result = setup();
        ASSERT_TRUE(result) << c.load << ": " << result.error();
        EXPECT_EQ(result->project_id, "new-project");
        EXPECT_EQ(result->plan, c.plan) << c.load;
        // Requests of the earlier cases are still in the list, so only the last tier belongs to
        // this one.
        EXPECT_EQ(onboarded_tiers().back(), c.tier) << c.load;
    }
    // The last case offered no tiers, so its request shows the complete fallback body.
    EXPECT_EQ(server.requests("/v1internal:onboardUser").back().body,
              std::string(R"({"metadata":)") + metadata + R"(,"tierId":"legacy-tier"})");
    // Each enrolment answer was done at once, so no case may have paused.
    EXPECT_TRUE(pacer.sleeps().empty());
}

TEST_F(GeminiSetup, WaitsForTheEnrolmentOperation) {
    server.on("POST", "/v1internal:loadCodeAssist", ok("{}"));
    server.on("POST", "/v1internal:onboardUser", ok(R"({"name":"operations/abc","done":false})"));
    int checks = 0;
    // The operation's name from the enrolment answer becomes the path to check. The handler holds
    // a reference to the local counter, so no request may reach it after the test body has ended.
    server.on("GET", "/v1internal/operations/abc", [&](const SeenRequest&) {
        return ++checks < 3 ? ok(R"({"name":"operations/abc"})")
                            : ok(R"({"name":"operations/abc","done":true,"response":{"cloudaicompanionProject":"p-9"}})");
    });
    auto result = setup();
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->project_id, "p-9");
    // One pause comes before each check: the first two checks find the operation unfinished and
    // the third finds it done, which makes three pauses of five seconds.
    EXPECT_EQ(pacer.sleeps(), (std::vector<InstantPacer::duration>{5s, 5s, 5s}));
    EXPECT_EQ(server.requests("/v1internal/operations/abc")[0].header("Authorization"), "Bearer ya29.t");
}

TEST_F(GeminiSetup, AnEnrolmentThatNeverFinishesFails) {
    const std::string unfinished = "Gemini did not finish the account setup. Open Gemini CLI once, then try again.";
    server.on("POST", "/v1internal:loadCodeAssist", ok("{}"));

    // An answer without a done flag counts as unfinished, just like one that says false.
    server.on("POST", "/v1internal:onboardUser", ok(R"({"name":"operations/slow"})"));
    server.on("GET", "/v1internal/operations/slow", ok(R"({"name":"operations/slow","done":false})"));
    EXPECT_EQ(setup().error(), unfinished);
    EXPECT_EQ(server.count("/v1internal/operations/slow"), 9u);  // ten answers in all
    // The enrolment answer is the first of the ten and needs no pause. The nine checks after it
    // each wait five seconds, so the setup gives up after 45 seconds of pauses.
    EXPECT_EQ(pacer.sleeps(), std::vector<InstantPacer::duration>(9, 5s));

    // Done without a project, or no operation to check (none, or a name that
    // would leave its path): at once.
    for (const char* answer : {R"({"name":"operations/x","done":true})", R"({"done":false})", R"({"name":5})",
                               R"({"name":"operations/../../v1/tokens"})", R"({"name":"operations/x?alt=media"})",
                               R"({"name":"/operations/x"})", R"({"name":"operations//x"})"}) {
        // The load route set above is still in place, so each round goes through the load call and
        // then meets the new enrolment answer.
        server.on("POST", "/v1internal:onboardUser", ok(answer));
        EXPECT_EQ(setup().error(), unfinished) << answer;
    }
    // The operation that was done without a project must not be checked again, and the name with a
    // query must not reach this path either.
    EXPECT_EQ(server.count("/v1internal/operations/x"), 0u);
    // The pacer keeps the pauses of the whole test. Nine are left from the slow operation, so an
    // unchanged count shows that none of these answers caused a wait.
    EXPECT_EQ(pacer.sleeps().size(), 9u);
}

// The setup can fail at three points: the load call, the enrolment call and the check of the
// operation. Each part below lets the earlier calls succeed and expects the Code Assist error text
// to come through unchanged.
TEST_F(GeminiSetup, ACodeAssistFailureEndsTheSetup) {
    server.on("POST", "/v1internal:loadCodeAssist", FakeResponse{.status = 401});
    EXPECT_EQ(setup().error(), "The Gemini login expired. Sign in again.");

    server.on("POST", "/v1internal:loadCodeAssist", ok("{}"));
    server.on("POST", "/v1internal:onboardUser", FakeResponse{.status = 500, .body = R"({"error":{"message":"Backend error"}})"});
    EXPECT_EQ(setup().error(), "Gemini Code Assist returned HTTP 500: Backend error");

    server.on("POST", "/v1internal:onboardUser", ok(R"({"name":"operations/y"})"));
    server.on("GET", "/v1internal/operations/y", FakeResponse{.status = 401});
    EXPECT_EQ(setup().error(), "The Gemini login expired. Sign in again.");
}

// The account key is the id, or else the sub, or else the email, and an empty id is treated as
// missing. The second identity field takes the email before the name, so "G" appears there only
// when no email was given. A profile with none of these fails, even though it is valid JSON.
TEST(GeminiUserInfo, LearnsTheAccountOrFails) {
    FakeServer server;
    const auto api = api_for(server.base_url());
    using Identity = model::RemoteIdentity;
    struct Case { FakeResponse response; Result<std::pair<std::string, Identity>> want; };
    for (const auto& c : std::vector<Case>{
             {ok(R"({"id":"1077","email":"g@example.com","name":"G"})"),
              std::pair{std::string("1077"), Identity{"1077", "g@example.com", std::nullopt}}},
             {ok(R"({"sub":"s-1","name":"G"})"), std::pair{std::string("s-1"), Identity{"s-1", "G", std::nullopt}}},
             {ok(R"({"id":"","email":"g@example.com"})"),
              std::pair{std::string("g@example.com"), Identity{std::nullopt, "g@example.com", std::nullopt}}},
             {ok(R"({"verified_email":true})"), fail("Google returned no account identity.")},
             {ok("<html>"), fail("Google returned an invalid account profile.")},
             {{.status = 403, .body = R"({"error":{"message":"Insufficient scope"}})"},
              fail("Google profile returned HTTP 403: Insufficient scope")},
         }) {
        server.on("GET", "/oauth2/v2/userinfo", c.response);
        auto user = oauth::gemini::user_info(api, support::SecretText("ya29.u"));
        // Stops the test on a mismatch, because the branches below read the value or the error of
        // both results and rely on the two being of the same kind.
        ASSERT_EQ(user.has_value(), c.want.has_value()) << c.response.body;
        if (user) {
            EXPECT_EQ(user->account, c.want->first);
            EXPECT_EQ(user->identity, c.want->second);
        } else {
            EXPECT_EQ(user.error(), c.want.error());
        }
    }
    EXPECT_EQ(server.requests()[0].header("Authorization"), "Bearer ya29.u");
    EXPECT_EQ(oauth::gemini::user_info(provider_test::closed_api(), support::SecretText("t")).error(),
              "Google could not load the account profile.");
}
