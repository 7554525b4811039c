/*
 * Checks the event documents that telemetry builds and sends. Some tests take the document
 * straight from payload; others let capture or post send it to the fake server and read the
 * request back. The settings in the fixture's database decide whether there is an event, which
 * identifier it carries and whether it names a language. Sends run in the background, so a test
 * waits for arrival or drains the runtime before it judges the server.
 */
#include "telemetry_fixture.hpp"

#include "support/time.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

namespace {

using telemetry_testing::TelemetryTest;

// Compares header names without regard to case, as HTTP requires; names of different length are
// unequal. The unsigned char parameters matter because std::tolower is undefined for negative
// values.
bool same_name(const std::string& a, const std::string& b) {
    return std::ranges::equal(a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

TEST_F(TelemetryTest, CapturePostsTheEventDocumentWithMembersInAlphabeticalOrder) {
    put("language", "de");
    // This time and the one taken after arrival enclose the moment at which the event is stamped.
    const auto before = std::chrono::system_clock::now();
    // The members are given in reverse order, also inside the nested object, so that the sorting
    // shows.
    sender().capture("app_opened", json::Value{{"zeta", 1}, {"alpha", {{"b", 1}, {"a", 2}}}});
    ASSERT_TRUE(received(1));
    const auto after = std::chrono::system_clock::now();

    const auto request = server.requests(telemetry_testing::events_path).at(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_TRUE(std::ranges::none_of(request.headers, [](const auto& h) { return same_name(h.first, "User-Agent"); }));

    const auto id = stored("telemetry_id");
    ASSERT_TRUE(id);
    const std::string timestamp = events().at(0).at("timestamp");
    const auto sent_at = support::parse_rfc3339(timestamp);
    ASSERT_TRUE(sent_at) << timestamp;
    EXPECT_TRUE(timestamp.ends_with("+00:00")) << timestamp;
    // The start is cut to milliseconds because the stamp may be too: a start at .1239 s and a
    // stamp of .123 s would otherwise seem to run backwards.
    EXPECT_GE(*sent_at, std::chrono::floor<std::chrono::milliseconds>(before));
    EXPECT_LE(*sent_at, after);

    // The comparison is on the raw text, so member order and the lack of spaces count as well.
    // Doubled braces are fmt's escape for single ones.
    EXPECT_EQ(request.body,
              fmt::format(R"({{"api_key":"{}","distinct_id":"{}","event":"app_opened","properties":{{)"
                          R"("$app_version":"1.2.3","$lib":"pelso-quota","$locale":"de","$os":"Linux",)"
                          R"("$process_person_profile":false,"alpha":{{"a":2,"b":1}},"arch":"{}","zeta":1}},)"
                          R"("timestamp":"{}"}})",
                          telemetry_testing::test_key, *id, telemetry_testing::machine(), timestamp));
}

TEST_F(TelemetryTest, AddedPropertiesReplaceTheCallersAndNonObjectsBecomeEmpty) {
    const json::Value added = {{"$app_version", "1.2.3"},
                               {"$lib", "pelso-quota"},
                               {"$os", "Linux"},
                               {"$process_person_profile", false},
                               {"arch", telemetry_testing::machine()}};
    // Lays a row's own members over the common ones to give the full set expected in the document.
    auto with = [&](json::Value extra) {
        json::Value properties = added;
        properties.update(extra);
        return properties;
    };
    struct Case {
        const char* name;
        json::Value given;
        json::Value sent;
    };
    // The caller's "$os" of "Mac OS X" must give way to "Linux", while "provider" passes through,
    // even as null. An array, text, a number or null has no members to keep, so only the added
    // ones remain.
    const std::vector<Case> cases = {
        {"caller's $lib and $os", {{"$lib", "other"}, {"$os", "Mac OS X"}, {"provider", "codex"}},
         with({{"provider", "codex"}})},
        {"null provider kept", {{"provider", nullptr}}, with({{"provider", nullptr}})},
        {"array", json::Value::array({1, 2}), added},
        {"text", "provider", added},
        {"number", 7, added},
        {"null", nullptr, added},
    };
    const auto telemetry = sender();
    for (const auto& c : cases) {
        const auto document = telemetry.payload("provider_removed", c.given);
        ASSERT_TRUE(document) << c.name;
        EXPECT_EQ(json::Value(document->at("properties")), c.sent) << c.name;
        EXPECT_EQ(document->at("event"), "provider_removed") << c.name;
    }
}

TEST_F(TelemetryTest, LocaleIsSentOnlyWhenALanguageIsStored) {
    // One sender serves both checks, so the language must be read for each document and not once
    // at construction.
    const auto telemetry = sender();
    auto locale = [&]() -> std::optional<std::string> {
        const auto document = telemetry.payload("app_opened", json::Value::object());
        // Throwing keeps a missing document apart from a document without a locale, which is a
        // valid answer here.
        if (!document) throw std::runtime_error("no document");
        const auto& properties = document->at("properties");
        if (!properties.contains("$locale")) return std::nullopt;
        return properties.at("$locale").get<std::string>();
    };
    EXPECT_EQ(locale(), std::nullopt);
    put("language", "pt-BR");
    EXPECT_EQ(locale(), "pt-BR");
}

TEST_F(TelemetryTest, TheIdentifierIsMadeOnceAndKept) {
    const auto telemetry = sender();
    const auto first = telemetry.payload("app_opened", json::Value::object());
    const auto second = telemetry.payload("app_opened", json::Value::object());
    ASSERT_TRUE(first && second);
    const std::string id = first->at("distinct_id");
    // 36 characters is the length of a UUID in text form: 32 hex digits and four hyphens.
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(second->at("distinct_id"), id);
    EXPECT_EQ(stored("telemetry_id"), id);
}

TEST_F(TelemetryTest, NoEventWithTelemetryOffOrWithoutAKey) {
    struct Case {
        const char* name;
        std::string key;
        std::optional<std::string> switch_value;
    };
    for (const auto& c : std::vector<Case>{
             {"switched off", telemetry_testing::test_key, "0"},
             {"any value but 1 is off", telemetry_testing::test_key, "true"},
             {"build without a key", "", std::nullopt},
         }) {
        // The database is shared by the rows, so each one sets the switch anew.
        put("telemetry_enabled", c.switch_value);
        const auto telemetry = sender(c.key);
        EXPECT_FALSE(telemetry.payload("app_opened", json::Value::object())) << c.name;
        // The sending path must hold back too, not only the building of the document.
        telemetry.capture("app_opened", json::Value::object());
    }
    // Sends are detached; without this wait a count of zero could mean that an event is still on
    // its way.
    drain();
    EXPECT_EQ(server.count(telemetry_testing::events_path), 0u);
}

TEST_F(TelemetryTest, NoEventWhenTheSettingsCannotBeRead) {
    // A file without tables: every settings read fails.
    std::filesystem::remove(database.path());
    // A failed read counts as no permission to send, not as the default.
    EXPECT_FALSE(sender().payload("app_opened", json::Value::object()));
}

TEST_F(TelemetryTest, PostSendsTheDocumentAndIgnoresAFailingAnswer) {
    // The status 500 must not reach the caller as an exception or stop the test.
    server.on("POST", telemetry_testing::events_path, testing_support::FakeResponse{.status = 500, .body = "down"});
    const json::Ordered document = {{"event", "x"}};
    sender().post(document);
    ASSERT_TRUE(received(1));
    EXPECT_EQ(server.requests(telemetry_testing::events_path).at(0).body, R"({"event":"x"})");
}

}  // namespace
