/*
 * Feeds command names and JSON argument texts to read_framework_call and checks either the typed
 * call that comes back or the exact error text. The first test covers accepted commands and takes
 * the result apart with std::get, which throws when another alternative is held, so the kind of
 * call is checked along with its fields. The second covers refused input: arguments of the wrong
 * type or range, missing arguments, and commands that are not available.
 */
#include "desktop/gtk/framework_call.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace desktop::gtk {
namespace {

// The text is parsed before the call under test sees it, so args must be well-formed JSON; the
// cases vary the shape of the arguments, not the syntax.
Result<FrameworkCall> read(const char* command, const char* args) {
    return read_framework_call(command, json::Value::parse(args));
}

TEST(FrameworkCall, DecodesEveryCommandThePageUses) {
    auto listen = read("plugin:event|listen", R"({"event":"quota:updated","handler":4})");
    ASSERT_TRUE(listen.has_value()) << listen.error();
    EXPECT_EQ(std::get<ListenCall>(*listen).event, "quota:updated");
    // The id arrives as "handler" here but as "eventId" in unlisten below; both are decoded into
    // the field id.
    EXPECT_EQ(std::get<ListenCall>(*listen).id, 4);

    auto unlisten = read("plugin:event|unlisten", R"({"event":"quota:updated","eventId":4})");
    ASSERT_TRUE(unlisten.has_value()) << unlisten.error();
    EXPECT_EQ(std::get<UnlistenCall>(*unlisten).id, 4);

    auto emit = read("plugin:event|emit", R"({"event":"x","payload":{"a":[1]}})");
    ASSERT_TRUE(emit.has_value()) << emit.error();
    EXPECT_EQ(std::get<EmitCall>(*emit).payload, json::Value::parse(R"({"a":[1]})"));
    // An event without a payload is accepted, and its payload reads as JSON null.
    EXPECT_TRUE(std::get<EmitCall>(*read("plugin:event|emit", R"({"event":"x"})")).payload.is_null());

    auto size = read("plugin:window|set_size", R"({"width":440,"height":311.6})");
    ASSERT_TRUE(size.has_value()) << size.error();
    EXPECT_EQ(std::get<SetSizeCall>(*size).width, 440);
    // Fractions are rounded to a whole pixel: 311.6 gives 312, where cutting off the fraction
    // would give 311.
    EXPECT_EQ(std::get<SetSizeCall>(*size).height, 312);

    EXPECT_EQ(std::get<SetThemeCall>(*read("plugin:window|set_theme", R"({"theme":"dark"})")).theme, Theme::Dark);
    EXPECT_EQ(std::get<SetThemeCall>(*read("plugin:window|set_theme", R"({"theme":"light"})")).theme, Theme::Light);
    EXPECT_EQ(std::get<SetThemeCall>(*read("plugin:window|set_theme", R"({"theme":null})")).theme, std::nullopt);
    // An absent theme means the same as an explicit null: both give nullopt, which is distinct
    // from Light and Dark.
    EXPECT_EQ(std::get<SetThemeCall>(*read("plugin:window|set_theme", "{}")).theme, std::nullopt);

    struct Action {
        const char* command;
        WindowAction action;
    };
    for (const auto& c : std::vector<Action>{{"plugin:window|start_dragging", WindowAction::StartDragging},
                                             {"plugin:window|show", WindowAction::Show},
                                             {"plugin:window|hide", WindowAction::Hide},
                                             {"plugin:window|set_focus", WindowAction::SetFocus},
                                             {"plugin:window|close", WindowAction::Close}}) {
        // These commands need no arguments, so an empty object is enough; they share the type
        // WindowCall and differ in its action.
        auto call = read(c.command, "{}");
        ASSERT_TRUE(call.has_value()) << c.command;
        EXPECT_EQ(std::get<WindowCall>(*call).action, c.action) << c.command;
    }
    EXPECT_TRUE(std::holds_alternative<RestartCall>(*read("plugin:process|restart", "{}")));
    EXPECT_TRUE(std::holds_alternative<PlatformCall>(*read("plugin:app|platform", "{}")));
}

TEST(FrameworkCall, RefusesBadArgumentsAndCommandsItDoesNotCarryOut) {
    struct Case {
        const char* command;
        const char* args;
        const char* error;
    };
    // An id must be whole, so 1.5 is refused, although a size may have a fraction. A size is
    // refused when it is a text, negative, missing, or as large as 1e300, which is valid JSON but
    // beyond the range of the built-in integer types.
    for (const auto& c : std::vector<Case>{
             {"plugin:event|listen", R"({"handler":1})", "The argument event of plugin:event|listen must be a text."},
             {"plugin:event|listen", R"({"event":"x","handler":1.5})",
              "The argument handler of plugin:event|listen must be an integer."},
             {"plugin:event|unlisten", R"({"event":"x"})",
              "The argument eventId of plugin:event|unlisten must be an integer."},
             {"plugin:event|emit", R"({"event":3})", "The argument event of plugin:event|emit must be a text."},
             {"plugin:window|set_size", R"({"width":"440","height":100})",
              "The argument width of plugin:window|set_size must be a number of pixels."},
             {"plugin:window|set_size", R"({"width":440,"height":-3})",
              "The argument height of plugin:window|set_size must be a number of pixels."},
             {"plugin:window|set_size", R"({"width":440,"height":1e300})",
              "The argument height of plugin:window|set_size must be a number of pixels."},
             {"plugin:window|set_size", R"({"width":440})",
              "The argument height of plugin:window|set_size must be a number of pixels."},
             {"plugin:window|set_theme", R"({"theme":"sepia"})",
              "The argument theme of plugin:window|set_theme must be \"light\", \"dark\" or null."},
             {"plugin:window|maximize", "{}", "The command plugin:window|maximize is not available on this desktop."},
             {"plugin:notification|notify", R"({"title":"x"})",
              "The command plugin:notification|notify is not available on this desktop."}}) {
        auto call = read(c.command, c.args);
        // Stops the test here if the call was accepted, since the next line reads an error that
        // would not exist. The arguments are printed too because several rows share a command.
        ASSERT_FALSE(call.has_value()) << c.command << " " << c.args;
        EXPECT_EQ(call.error(), c.error) << c.command << " " << c.args;
    }
}

}  // namespace
}  // namespace desktop::gtk
