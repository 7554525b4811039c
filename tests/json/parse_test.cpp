/*
 * Pins down how the JSON parser treats deep nesting, repeated members and broken text. Most checks
 * turn a parse into one string, either the compact value or the failure message, so the exact
 * wording of errors is tested too. Generated documents sit at the limit of 256 levels, one past it
 * and 200,000 deep.
 */
#include "json/json.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Two levels of "[" and "]" around nothing give [[]]; one level of {"k": and } around 1 gives
// {"k":1}. The inner text adds no level when it is a scalar.
std::string nested(std::size_t levels, std::string_view open, std::string_view inner, std::string_view close) {
    std::string text;
    for (std::size_t i = 0; i < levels; ++i) text += open;
    text += inner;
    for (std::size_t i = 0; i < levels; ++i) text += close;
    return text;
}

// The parse's outcome as one comparable text: the value written compact, or "fail: message".
std::string outcome(const Result<json::Value>& parsed) {
    return parsed ? json::write_compact(*parsed) : "fail: " + parsed.error();
}

constexpr std::size_t far = 200'000;  // far deeper than a copy that recursed once per level could go
const std::string too_deep = "fail: it nests too deeply (more than 256 levels)";

}  // namespace

TEST(JsonParse, ShallowReadsStopPastTheLimit) {
    const auto strict = [](std::string_view text) { return json::parse_strict(text, json::Depth::Shallow); };
    struct Case {
        const char* name;
        std::string text;
        std::function<Result<json::Value>(std::string_view)> parse;
        std::string want;
    };
    // The cases bracket the limit: 256 levels must come back unchanged and 257 must fail. The
    // lenient read takes no depth argument but has to stop at the same limit.
    for (const auto& c : std::vector<Case>{
             {"arrays at the limit", nested(256, "[", "", "]"), strict, nested(256, "[", "", "]")},
             {"objects at the limit", nested(256, R"({"k":)", "1", "}"), strict, nested(256, R"({"k":)", "1", "}")},
             {"one level past it", nested(257, "[", "", "]"), strict, too_deep},
             {"arrays far past it", nested(far, "[", "", "]"), strict, too_deep},
             {"objects far past it", nested(far, R"({"k":)", "1", "}"), strict, too_deep},
             {"deep inside a usable member", R"({"a":1,"b":)" + nested(far, "[", "", "]") + "}", strict, too_deep},
             {"brackets inside a text are not levels", R"([")" + std::string(far, '[') + R"("])", strict,
              R"([")" + std::string(far, '[') + R"("])"},
             {"lenient, far past it", nested(far, "[", "", "]"), json::parse_lenient, too_deep},
         }) {
        EXPECT_EQ(outcome(c.parse(c.text)), c.want) << c.name;
    }
}

TEST(JsonParse, AnyDepthReadsAndDropsAFarNestedDocument) {
    for (const auto& text : {nested(far, "[", "", "]"), nested(far, R"({"k":)", "1", "}")}) {
        // The value is destroyed at the end of each round, so freeing 200,000 levels must not
        // exhaust the stack either.
        auto parsed = json::parse_strict(text, json::Depth::Any);
        ASSERT_TRUE(parsed) << parsed.error();
        EXPECT_TRUE(parsed->is_structured());
    }
}

TEST(JsonParse, OnlyTheLenientReadKeepsAMemberGivenTwice) {
    const std::string text = R"({"a":1,"a":{"b":2}})";
    // The later value replaces the earlier one whole: 1 gives way to {"b":2}.
    EXPECT_EQ(outcome(json::parse_lenient(text)), R"({"a":{"b":2}})");
    EXPECT_EQ(outcome(json::parse_strict(text, json::Depth::Shallow)), "fail: duplicate field `a`");
    EXPECT_EQ(outcome(json::parse_strict(text, json::Depth::Any)), "fail: duplicate field `a`");
    // Empty input, an unclosed object, text after the document and a byte that is not valid UTF-8.
    for (const char* broken : {"", "{", R"({"a":1} x)", "[\"\xff\"]"}) {
        EXPECT_FALSE(json::parse_lenient(broken)) << broken;
        EXPECT_FALSE(json::parse_strict(broken, json::Depth::Shallow)) << broken;
    }
}
