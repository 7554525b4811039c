/*
 * Runs credentials::wipe_strings over parsed JSON documents and checks that text values become
 * empty while member names, numbers, booleans, nulls and the structure stay.
 */
#include "credentials/wipe_json.hpp"

#include "json/json.hpp"

#include <gtest/gtest.h>

namespace {

// A template, so that the same cases run on both document types.
template <class Json>
std::string wiped(const char* text) {
    auto document = Json::parse(text);
    credentials::wipe_strings(document);
    return document.dump();
}

}  // namespace

// support::wipe zeroes a text's memory and leaves it empty: the walk must reach every one.
TEST(WipeStrings, ReachesEveryTextAndLeavesTheRest) {
    // Members are listed alphabetically, so a type that sorts them and one that keeps their order
    // give the same text.
    struct Case { const char* text; const char* want; };
    for (const auto& c : std::vector<Case>{
             {R"("ab")", R"("")"},
             {R"({"a":"xy","b":["z",{"c":"w"}],"n":1,"t":true,"z":null})",
              R"({"a":"","b":["",{"c":""}],"n":1,"t":true,"z":null})"},
             {R"([[],{},""])", R"([[],{},""])"},
             {"7", "7"},
         }) {
        EXPECT_EQ(wiped<json::Value>(c.text), c.want) << c.text;
        EXPECT_EQ(wiped<json::Ordered>(c.text), c.want) << c.text;
    }
}

TEST(WipeStrings, ReachesTheBottomOfADeepDocument) {
    constexpr std::size_t depth = 200'000;
    std::string text(depth, '[');
    text += R"({"token":"tok"})";
    text += std::string(depth, ']');
    auto document = json::Value::parse(text);
    credentials::wipe_strings(document);
    std::string pointer;
    // Each "/0" enters the first element of one array, so 200,000 of them lead to the object at
    // the bottom.
    for (std::size_t i = 0; i < depth; ++i) pointer += "/0";
    EXPECT_EQ(document.at(json::Value::json_pointer(pointer + "/token")), "");
}
