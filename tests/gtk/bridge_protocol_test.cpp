/*
 * Checks the text side of the bridge without a web view. Posted messages go through read_call,
 * which yields a command with its arguments or an error text. Command names are sorted by prefix,
 * and the scripts handed to the page are compared as plain strings. The tests share no state, so
 * their order does not matter.
 */
#include "desktop/gtk/bridge_protocol.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace desktop::gtk::bridge {
namespace {

TEST(BridgeProtocol, ReadsTheCallsThePagePosts) {
    // The extra "window" key does not make the call fail, and a null inside the arguments is kept
    // as null rather than dropped.
    auto call = read_call(R"({"cmd":"rename_connection","args":{"connectionId":"a","label":null},"window":"main"})");
    ASSERT_TRUE(call.has_value()) << call.error();
    EXPECT_EQ(call->command, "rename_connection");
    EXPECT_EQ(call->args, json::Value::parse(R"({"connectionId":"a","label":null})"));

    // Absent and null arguments both become an empty object, so a command handler can look up keys
    // without first testing for null.
    for (const char* no_args : {R"({"cmd":"get_dashboard_state"})", R"({"cmd":"get_dashboard_state","args":null})"}) {
        auto bare = read_call(no_args);
        ASSERT_TRUE(bare.has_value()) << no_args;
        EXPECT_EQ(bare->args, json::Value::object()) << no_args;
    }
}

TEST(BridgeProtocol, RefusesMalformedCalls) {
    struct Case {
        std::string message;
        const char* starts_with;
    };
    // Far deeper than a copy that recursed once per level could go on a thread's stack.
    const std::string deep = std::string(200'000, '[') + std::string(200'000, ']');
    // A repeated key counts as bad JSON instead of one value winning. The depth limit covers the
    // whole message: the last case nests under "extra", a key that is no part of a call, and is
    // still refused.
    for (const auto& c : std::vector<Case>{
             {"", "The page sent a call that is not JSON"},
             {"{\"cmd\":", "The page sent a call that is not JSON"},
             {R"({"cmd":"a","cmd":"b"})", "The page sent a call that is not JSON"},
             {R"(["get_dashboard_state"])", "The page sent a call that is not an object."},
             {R"("get_dashboard_state")", "The page sent a call that is not an object."},
             {R"({"args":{}})", "The page sent a call without a command name."},
             {R"({"cmd":""})", "The page sent a call without a command name."},
             {R"({"cmd":7})", "The page sent a call without a command name."},
             {R"({"cmd":"refresh_all","args":[1]})", "The arguments of refresh_all are not an object."},
             {R"({"cmd":"refresh_all","args":"x"})", "The arguments of refresh_all are not an object."},
             {R"({"cmd":"set_connection_alerts","args":{"alerts":)" + deep + "}}",
              "The page sent a call that is not JSON: it nests too deeply (more than 256 levels)"},
             {R"({"cmd":"refresh_all","extra":)" + deep + "}",
              "The page sent a call that is not JSON: it nests too deeply (more than 256 levels)"}}) {
        auto call = read_call(c.message);
        ASSERT_FALSE(call.has_value()) << c.message.substr(0, 80);
        // Only the start is compared, because some errors go on with details of the parse. The
        // message is cut to 80 characters since the deep cases hold 400,000 brackets.
        EXPECT_TRUE(call.error().starts_with(c.starts_with)) << c.message.substr(0, 80) << " -> " << call.error();
    }
}

TEST(BridgeProtocol, FrameworkCommandsAreThePluginOnes) {
    EXPECT_TRUE(is_framework_command("plugin:window|set_size"));
    EXPECT_TRUE(is_framework_command("plugin:event|listen"));
    EXPECT_FALSE(is_framework_command("get_dashboard_state"));
    // The prefix has to include the colon and stand at the very start of the name.
    EXPECT_FALSE(is_framework_command("plugin"));
    EXPECT_FALSE(is_framework_command("xplugin:window|show"));
}

TEST(BridgeProtocol, TheUserScriptNamesItsWindowAsALiteral) {
    // The label carries a quote that would end the JavaScript string early unless it is escaped,
    // while the closing script tag passes through unchanged.
    const std::string script = user_script("pop\"over</script>");
    EXPECT_NE(script.find(R"(const label = "pop\"over</script>";)"), std::string::npos);
    EXPECT_EQ(script.find("__PELSO_WINDOW_LABEL__"), std::string::npos);
    EXPECT_NE(script.find("__PELSO_INTERNALS__"), std::string::npos);
    EXPECT_NE(user_script("main").find(R"(const label = "main";)"), std::string::npos);
}

TEST(BridgeProtocol, EventsAreHandedOverAsLiterals) {
    // The event name is quoted and escaped, but the payload is inserted as it stands, so callers
    // must pass finished JSON text. The && makes the script do nothing in a page that lacks the
    // interface object.
    EXPECT_EQ(
        event_script("quota:updated", R"({"mode":"native"})"),
        R"(window.__PELSO_INTERNALS__ && window.__PELSO_INTERNALS__.deliver("quota:updated", {"mode":"native"});)");
    EXPECT_EQ(event_script("a\"b", "null"),
              R"(window.__PELSO_INTERNALS__ && window.__PELSO_INTERNALS__.deliver("a\"b", null);)");
}

}  // namespace
}  // namespace desktop::gtk::bridge
