/*
 * Checks how Gemini tier ids become plan names, how hyphenated ids become titles and how a text is
 * picked out of a JSON object, then how a Code Assist call is sent and its answer judged. The text
 * helpers are run from tables without a server. The calls go to a fake HTTP server and are
 * compared as whole results, so the value and the exact error text are both fixed. The last test
 * hands responses straight to the parser, which lets it set the status and the completeness of the
 * body freely.
 */
#include "oauth/gemini/code_assist.hpp"
#include "oauth/gemini/labels.hpp"
#include "oauth/gemini/text_value.hpp"

#include "provider_test_support.hpp"

#include <gtest/gtest.h>

namespace {

using provider_test::api_for;
using provider_test::Headers;
using testing_support::FakeResponse;
using testing_support::FakeServer;

}  // namespace

// The "-tier" endings come off first, then the rest is matched without regard to case, and what is
// still unknown goes through the title words. "Legacy-Tier" shows the order: its ending is not
// removed, so it misses the "legacy" entry and comes out as "Legacy Tier", while "legacy-tier"
// becomes "Free". An id that is nothing but the suffix gives an empty label.
TEST(GeminiPlanLabel, MapsKnownTiersAndTitleCasesTheRest) {
    struct Case { const char* tier; const char* want; };
    for (const auto& c : std::vector<Case>{
             {"free", "Free"}, {"legacy", "Free"}, {"g1-free", "Free"}, {"g1-pro", "AI Pro"},
             {"standard", "Code Assist Standard"}, {"g1-ultra", "AI Ultra"}, {"enterprise", "Code Assist Enterprise"},
             {"standard-tier", "Code Assist Standard"},
             {"g1-pro-tier", "AI Pro"},
             {"free-tier-tier", "Free"},       // every trailing suffix goes
             {"STANDARD", "Code Assist Standard"},
             {"Legacy-Tier", "Legacy Tier"},   // the suffix is case-sensitive
             {"legacy-tier", "Free"},
             {"team_plan-tier", "Team Plan"},  // unknown: title words of what is left, case kept
             {"myCustom-x", "MyCustom X"},
             {"-tier", ""},
             {"", ""},
         }) {
        EXPECT_EQ(oauth::gemini::plan_label(c.tier), c.want) << '"' << c.tier << '"';
    }
}

// Doubled separators and those at either end leave no empty words, so "--a__b-" gives "A B". A
// space does not start a new word, which is why "words" stays in lower case, and the raised first
// letter may lie outside ASCII.
TEST(GeminiTitleWords, SplitsAtHyphensAndUnderscoresOnly) {
    struct Case { const char* text; const char* want; };
    for (const auto& c : std::vector<Case>{{"gemini-2.5-pro", "Gemini 2.5 Pro"},
                                           {"gemini-2.0-flash_001", "Gemini 2.0 Flash 001"},
                                           {"--a__b-", "A B"},
                                           {"two words-x", "Two words X"},
                                           {"ärger-x", "Ärger X"}})
        EXPECT_EQ(oauth::gemini::title_words(c.text), c.want) << c.text;
}

// The keys are tried in the order given. A number, a null or a missing member passes the search on
// to the next key, so {"id":5,"sub":"b"} gives "b". An object under a key is not searched, and a
// value that is no object gives nothing instead of throwing.
TEST(GeminiTextValue, StopsAtTheFirstMemberHoldingAText) {
    struct Case { const char* object; std::optional<std::string> want; };
    for (const auto& c : std::vector<Case>{
             {R"({"id":"a","sub":"b"})", "a"},
             {R"({"id":"","sub":"b"})", std::nullopt},  // an empty text ends the search
             {R"({"id":5,"sub":"b"})", "b"},
             {R"({"id":null,"sub":"b"})", "b"},
             {R"({"sub":"b"})", "b"},
             {R"({"id":{"x":"y"}})", std::nullopt},
             {R"(["id","sub"])", std::nullopt},
             {"null", std::nullopt},
         }) {
        EXPECT_EQ(oauth::gemini::text_value(json::Value::parse(c.object), {"id", "sub"}), c.want) << c.object;
    }
}

class GeminiCodeAssist : public ::testing::Test {
protected:
    // The server has to be declared before api: members are initialised in the order of
    // declaration, and api takes its address from the running server.
    FakeServer server;
    oauth::ProviderApi api = api_for(server.base_url());
    const support::SecretText token{"ya29.token"};
};

TEST_F(GeminiCodeAssist, PostsTheMethodWithTheTokenAndTheJsonBody) {
    server.on("POST", "/v1internal:loadCodeAssist", FakeResponse{.status = 200, .body = R"({"currentTier":null})"});
    // The keys go in in the same order as in the expected text, because the sent body is compared
    // with it byte for byte.
    json::Ordered body = json::Ordered::object();
    body["metadata"] = {{"ideType", "IDE_UNSPECIFIED"}, {"pluginType", "GEMINI"}};
    body["tierId"] = "legacy-tier";
    auto answer = oauth::gemini::code_assist_post(api, token, "v1internal:loadCodeAssist", body);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, json::Value::parse(R"({"currentTier":null})"));

    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].target, "/v1internal:loadCodeAssist");
    const std::string sent = R"({"metadata":{"ideType":"IDE_UNSPECIFIED","pluginType":"GEMINI"},"tierId":"legacy-tier"})";
    EXPECT_EQ(seen[0].body, sent);
    // The whole header list is compared, so an extra header fails as well as a missing one. Host
    // is copied from the request itself, since the test does not fix the server's address, and the
    // length is worked out from the expected body.
    EXPECT_EQ(seen[0].headers, (Headers{{"Host", seen[0].header("Host")},
                                        {"Authorization", "Bearer ya29.token"},
                                        {"User-Agent", "pelso-quota/0.2"},
                                        {"Content-Type", "application/json"},
                                        {"Content-Length", std::to_string(sent.size())}}));
}

// A 401 drops the provider's own message for the sign-in text. Other error statuses name the code
// and add the message when the body has one: the 429 with an empty body ends right after the
// number. On a 200 any JSON value will do, even an empty array, but a body cut short counts as
// invalid data.
TEST_F(GeminiCodeAssist, OnlyA401IsAnExpiredLogin) {
    struct Case { const char* name; FakeResponse response; Result<json::Value> want; };
    const std::vector<Case> cases{
        {"any JSON value", {.status = 200, .body = "[]"}, json::Value::array()},
        {"dropped connection", {.drop = true}, fail("Gemini Code Assist could not be reached.")},
        {"401", {.status = 401, .body = R"({"error":{"message":"Request had invalid credentials."}})"},
         fail("The Gemini login expired. Sign in again.")},
        {"403 is a plain failure",
         {.status = 403, .body = R"({"error":{"code":403,"message":"The caller does not have permission"}})"},
         fail("Gemini Code Assist returned HTTP 403: The caller does not have permission")},
        {"429 without a body", {.status = 429, .body = ""}, fail("Gemini Code Assist returned HTTP 429.")},
        {"500 with an error message", {.status = 500, .body = R"({"error":{"message":"Internal error"}})"},
         fail("Gemini Code Assist returned HTTP 500: Internal error")},
        {"not JSON", {.status = 200, .body = "<html>"}, fail("Gemini Code Assist returned invalid data.")},
        {"cut short", {.status = 200, .body = R"({"buckets":[{"modelId":"x"}]})", .truncate = true},
         fail("Gemini Code Assist returned invalid data.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Setting the same route again replaces the answer of the case before, so one server
        // serves the whole table.
        server.on("POST", "/v1internal:retrieveUserQuota", c.response);
        EXPECT_EQ(oauth::gemini::code_assist_post(api, token, "v1internal:retrieveUserQuota", json::Ordered::object()),
                  c.want);
    }
    // With nothing to connect to, the text is the same as for a connection dropped after it was
    // made.
    EXPECT_EQ(oauth::gemini::code_assist_post(provider_test::closed_api(), token, "m", json::Ordered::object()),
              Result<json::Value>(fail("Gemini Code Assist could not be reached.")));
}

// The status is judged before the body. An incomplete body is an error of its own at 200 only; at
// 502 it just leaves the message without a detail, and at 401 the sign-in text needs no body at
// all.
TEST(GeminiCodeAssistResponse, JudgesAnUnreadableBodyAsEmpty) {
    net::Response cut{.status = 200, .headers = {}, .body = "", .body_complete = false};
    EXPECT_EQ(oauth::gemini::parse_code_assist_response(net::Request{}, cut),
              Result<json::Value>(fail("Gemini Code Assist returned invalid data.")));
    cut.status = 502;
    EXPECT_EQ(oauth::gemini::parse_code_assist_response(net::Request{}, cut),
              Result<json::Value>(fail("Gemini Code Assist returned HTTP 502.")));
    cut.status = 401;
    EXPECT_EQ(oauth::gemini::parse_code_assist_response(net::Request{}, cut),
              Result<json::Value>(fail("The Gemini login expired. Sign in again.")));
}
