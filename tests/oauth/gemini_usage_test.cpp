/*
 * Checks how a Gemini quota answer turns into a quota reading. The parser tests feed JSON straight
 * to parse_usage and compare the windows or the failure text. The fixture tests go through
 * read_usage, which builds its request from stored credentials and sends it to a fake server. That
 * server records what it receives, so these tests can also prove what was sent, or that nothing
 * was.
 */
#include "oauth/gemini/usage.hpp"

#include "provider_test_support.hpp"

#include <gtest/gtest.h>

namespace {

using model::QuotaWindow;
using provider_test::api_for;
using testing_support::FakeResponse;
using testing_support::FakeServer;

using provider_test::window;

// The project id is the one part that varies, because read_usage puts it in the request body and
// fails without it. The access token ends up in the Authorization header.
credentials::Credentials stored(std::optional<std::string> project) {
    credentials::Credentials out;
    out.access_token = support::SecretText("ya29.token");
    out.refresh_token = support::SecretText("1//r");
    out.project_id = std::move(project);
    return out;
}

}  // namespace

// A window holds the share used, not the share left: a remainingFraction of 0.25 becomes 100 - 25
// = 75. The label is made from the model id, with dashes turned into blanks and words capitalised,
// so a-x reads A X.
TEST(GeminiParseUsage, MakesOneWindowPerModelInModelIdOrder) {
    struct Case { const char* name; const char* answer; std::vector<QuotaWindow> want; };
    // A later bucket replaces the earlier one whole: m ends at 50 without a reset time, although
    // its first bucket had one. Fractions are clamped to 0..1, so 1.5 counts as 0 used and -0.2 as
    // 100. A reset time that is not a text is dropped but its window stays, while a bad id or
    // fraction drops the bucket.
    const std::vector<Case> cases{
        {"model-id order whatever the answer's order",
         R"({"buckets":[{"modelId":"gemini-2.5-pro","remainingFraction":0.25,"resetTime":"2025-06-02T00:00:00Z"},)"
         R"({"modelId":"gemini-2.5-flash","remainingFraction":1}]})",
         {window("gemini-2.5-flash", "Gemini 2.5 Flash", 0),
          window("gemini-2.5-pro", "Gemini 2.5 Pro", 75, "2025-06-02T00:00:00Z")}},
        {"byte order: capitals before small letters",
         R"({"buckets":[{"modelId":"b","remainingFraction":1},{"modelId":"B","remainingFraction":1},)"
         R"({"modelId":"a-x","remainingFraction":1}]})",
         {window("B", "B", 0), window("a-x", "A X", 0), window("b", "B", 0)}},
        {"the later bucket of a model wins",
         R"({"buckets":[{"modelId":"m","remainingFraction":0.9,"resetTime":"first"},)"
         R"({"modelId":"m","remainingFraction":0.5}]})",
         {window("m", "M", 50)}},
        {"fractions as texts and clamped",
         R"({"buckets":[{"modelId":"a","remainingFraction":"0.4"},{"modelId":"b","remainingFraction":1.5},)"
         R"({"modelId":"c","remainingFraction":-0.2},{"modelId":"d","remainingFraction":"1e-1"}]})",
         {window("a", "A", 60), window("b", "B", 0), window("c", "C", 100), window("d", "D", 90)}},
        {"the reset time is taken only as a text, unchanged",
         R"({"buckets":[{"modelId":"a","remainingFraction":0,"resetTime":1700000000},)"
         R"({"modelId":"b","remainingFraction":0,"resetTime":"2025-06-02T10:00:00.123+02:00"}]})",
         {window("a", "A", 100), window("b", "B", 100, "2025-06-02T10:00:00.123+02:00")}},
        {"buckets without a text model id or a numeric fraction are skipped",
         R"({"buckets":[{"modelId":5,"remainingFraction":0.5},{"remainingFraction":0.5},{"modelId":"","remainingFraction":0.5},)"
         R"({"modelId":"no-fraction"},{"modelId":"null","remainingFraction":null},)"
         R"({"modelId":"word","remainingFraction":"half"},{"modelId":"blank","remainingFraction":" 0.5"},)"
         R"({"modelId":"nan","remainingFraction":"nan"},{"modelId":"inf","remainingFraction":"inf"},)"
         R"(7,null,{"modelId":"kept","remainingFraction":0.5}]})",
         {window("kept", "Kept", 50)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto reading = oauth::gemini::parse_usage(json::Value::parse(c.answer));
        // ASSERT leaves the test on failure, so the dereferences below always have a value.
        ASSERT_TRUE(reading) << reading.error();
        EXPECT_EQ(reading->source, "Gemini Code Assist API");
        EXPECT_EQ(reading->windows, c.want);
        EXPECT_EQ(reading->identity, std::nullopt);
        EXPECT_EQ(reading->reset_credits, std::nullopt);
    }
}

// The two texts tell a buckets array that yields no window from an answer without such an array,
// be it missing, null, an object or a list at the top level.
TEST(GeminiParseUsage, NamesAnswersWithoutWindows) {
    struct Case { const char* answer; const char* want; };
    for (const auto& c : std::vector<Case>{
             {R"({"buckets":[]})", "Gemini returned no active quota windows."},
             {R"({"buckets":[{"modelId":"m"}]})", "Gemini returned no active quota windows."},
             {R"({"buckets":[{"modelId":"","remainingFraction":0.25}]})", "Gemini returned no active quota windows."},
             {"{}", "Gemini returned no quota data."},
             {R"({"buckets":{"modelId":"m","remainingFraction":1}})", "Gemini returned no quota data."},
             {R"({"buckets":null})", "Gemini returned no quota data."},
             {"[]", "Gemini returned no quota data."},
         }) {
        EXPECT_EQ(oauth::gemini::parse_usage(json::Value::parse(c.answer)),
                  Result<model::QuotaReading>(fail(c.want)))
            << c.answer;
    }
}

// GoogleTest builds a new fixture for each test, so the recorded requests start out empty.
class GeminiReadUsage : public ::testing::Test {
protected:
    FakeServer server;
    // Must stay below server: members are initialised in declaration order, and this one reads the
    // server's address.
    oauth::ProviderApi api = api_for(server.base_url());
};

TEST_F(GeminiReadUsage, AsksForTheStoredProjectsQuota) {
    server.on("POST", "/v1internal:retrieveUserQuota",
              FakeResponse{.status = 200, .body = R"({"buckets":[{"modelId":"gemini-2.5-pro","remainingFraction":0.5}]})"});
    auto reading = oauth::gemini::read_usage(api, stored("proj-1"));
    ASSERT_TRUE(reading) << reading.error();
    EXPECT_EQ(reading->windows, std::vector<QuotaWindow>{window("gemini-2.5-pro", "Gemini 2.5 Pro", 50)});
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].body, R"({"project":"proj-1"})");
    EXPECT_EQ(seen[0].header("Authorization"), "Bearer ya29.token");
}

TEST_F(GeminiReadUsage, FailsWithoutAProjectBeforeSendingAnything) {
    EXPECT_EQ(oauth::gemini::read_usage(api, stored(std::nullopt)),
              Result<model::QuotaReading>(fail("The Gemini account has no Code Assist project. Sign in again.")));
    // No answer is registered here; the zero count proves that the project is checked before the
    // network is used.
    EXPECT_EQ(server.requests().size(), 0u);
}

TEST_F(GeminiReadUsage, PassesOnTheCallsAndTheParsersFailures) {
    struct Case { FakeResponse response; const char* want; };
    for (const auto& c : std::vector<Case>{
             {{.status = 401, .body = ""}, "The Gemini login expired. Sign in again."},
             {{.status = 403, .body = R"({"error":{"message":"denied"}})"}, "Gemini Code Assist returned HTTP 403: denied"},
             {{.status = 200, .body = "{}"}, "Gemini returned no quota data."},
         }) {
        // Each round sets a new answer for the same route and relies on it taking the place of the
        // last one.
        server.on("POST", "/v1internal:retrieveUserQuota", c.response);
        EXPECT_EQ(oauth::gemini::read_usage(api, stored("p")), Result<model::QuotaReading>(fail(c.want))) << c.want;
    }
}
