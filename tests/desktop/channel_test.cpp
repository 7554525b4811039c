/*
 * Covers both ends of a page's channel: reading its id from the JSON argument the page passes, and
 * posting a message back as an event named after that id.
 */
#include "desktop/channel.hpp"
#include "desktop/headless/headless_app.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace desktop {
namespace {

TEST(Channel, ReadsTheIdThePagePasses) {
    struct Case {
        const char* argument;
        std::optional<std::string> id;
    };
    // An id must be a non-empty string of harmless characters under "__channel__"; a space,
    // quotes, a number or a non-object gives none.
    for (const auto& c : std::vector<Case>{
             {R"({"__channel__":"0b5e7c1a-4f2d-4c3b-9a8e-1f2e3d4c5b6a"})", "0b5e7c1a-4f2d-4c3b-9a8e-1f2e3d4c5b6a"},
             {R"({"__channel__":""})", std::nullopt},
             {R"({"__channel__":"a b"})", std::nullopt},
             {R"({"__channel__":"');alert(1);//"})", std::nullopt},
             {R"({"__channel__":7})", std::nullopt},
             {R"({"id":"abc"})", std::nullopt},
             {R"("abc")", std::nullopt},
             {"null", std::nullopt}}) {
        EXPECT_EQ(channel_id(json::Value::parse(c.argument)), c.id) << c.argument;
    }
    // 65 characters are too many, while the 36 of the UUID above are accepted.
    EXPECT_EQ(channel_id(json::Value{{"__channel__", std::string(65, 'a')}}), std::nullopt);
}

TEST(Channel, PostsAsTheChannelsOwnEvent) {
    std::vector<json::Ordered> seen;
    headless::HeadlessApp app({}, [&](const json::Ordered& entry) { seen.push_back(entry); });
    post_to_channel(app, "abc", json::Ordered{{"event", "Started"}});
    // Fatal, because the lines below index the first entry.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0]["event"], "__channel__:abc");
    EXPECT_EQ(seen[0]["payload"]["event"], "Started");
}

}  // namespace
}  // namespace desktop
