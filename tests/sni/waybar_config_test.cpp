/*
 * Checks the two steps that lead from a waybar process to its tray's place on screen.
 * waybar_config_file picks the configuration file from a command line and a list of defaults, and
 * tray_place_of reads the text of such a configuration into an edge, a side and a thickness. Both
 * return an empty optional when they have no answer.
 */
#include "desktop/gtk/waybar_config.hpp"

#include "common/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using desktop::Edge;
namespace fs = std::filesystem;

TEST(WaybarConfig, ThePlaceOfTheTrayInTheBarThatHoldsIt) {
    using desktop::BarSide;
    using desktop::TrayPlace;
    struct Case {
        const char* name;
        // The configuration's text, not a path, so these cases need no files.
        const char* config;
        std::optional<TrayPlace> want;
    };
    // The module list gives the side on vertical bars too: left is Start, center is Middle, right
    // is End. Thickness follows the edge, so the bottom bar takes 30 and ignores its width of 900,
    // while the left bar takes 44. A bad height costs only the thickness, which becomes 0, but a
    // bad position voids the whole answer instead of falling back to the top. "[1, 2]" is valid
    // JSON and still fails, as it holds no bar object.
    for (const auto& c : std::vector<Case>{
             {"one bar", R"({"position": "bottom", "modules-right": ["tray"]})", TrayPlace{Edge::Bottom, BarSide::End}},
             {"no position is waybar's top", R"({"modules-left": ["tray", "clock"]})",
              TrayPlace{Edge::Top, BarSide::Start}},
             {"comments", "// the bar\n{\n  /* at */ \"position\": \"left\", // side\n \"modules-center\": [\"tray\"]\n}",
              TrayPlace{Edge::Left, BarSide::Middle}},
             {"the bar with the tray among several",
              R"([{"position": "top", "modules-left": ["clock"]}, {"position": "right", "modules-right": ["tray"]}])",
              TrayPlace{Edge::Right, BarSide::End}},
             {"no bar names the tray: the first, at its end",
              R"([{"position": "bottom", "modules-left": ["clock"]}, {"position": "top"}])",
              TrayPlace{Edge::Bottom, BarSide::End}},
             // Its thickness: the height of a top or bottom bar, the width of a side bar.
             {"a bar's height", R"({"position": "bottom", "height": 30, "width": 900, "modules-right": ["tray"]})",
              TrayPlace{Edge::Bottom, BarSide::End, 30}},
             {"a side bar's width", R"({"position": "left", "height": 30, "width": 44, "modules-left": ["tray"]})",
              TrayPlace{Edge::Left, BarSide::Start, 44}},
             {"a height that is no size", R"({"height": -5, "modules-right": ["tray"]})",
              TrayPlace{Edge::Top, BarSide::End, 0}},
             {"an unknown position", R"({"position": "middle", "modules-right": ["tray"]})", std::nullopt},
             {"a position that is no text", R"({"position": 3})", std::nullopt},
             {"not JSON", "position = bottom", std::nullopt},
             {"no bar", "[1, 2]", std::nullopt},
         }) {
        EXPECT_EQ(desktop::gtk::tray_place_of(c.config), c.want) << c.name;
    }
}

TEST(WaybarConfig, TheFileTheCommandLineNamesElseTheFirstDefaultThatExists) {
    testing_support::TempDir dir;
    const fs::path present = dir.path() / "waybar" / "config.jsonc";
    // Opening a stream for writing does not create missing directories.
    fs::create_directories(present.parent_path());
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // lookups.
    std::ofstream(present) << "{}";
    // The first entry is never created, so a correct search has to step over it to reach the
    // second.
    const std::vector<fs::path> defaults{dir.path() / "waybar" / "config", present};
    struct Case {
        const char* name;
        std::vector<std::string> command_line;
        std::vector<fs::path> defaults;
        std::optional<fs::path> want;
    };
    // The test creates none of the /tmp files, so a named path is returned without regard to
    // whether it exists, and it wins over a default that does. A trailing -c names nothing and
    // falls back to the defaults.
    for (const auto& c : std::vector<Case>{
             {"-c", {"waybar", "-l", "debug", "-c", "/tmp/a.json"}, defaults, fs::path("/tmp/a.json")},
             {"--config", {"waybar", "--config", "/tmp/b.json"}, defaults, fs::path("/tmp/b.json")},
             {"--config=", {"waybar", "--config=/tmp/c.json"}, defaults, fs::path("/tmp/c.json")},
             {"-c without its file", {"waybar", "-c"}, defaults, present},
             {"the first default that exists", {"waybar"}, defaults, present},
             {"none exists", {"waybar"}, {dir.path() / "nothing"}, std::nullopt},
         }) {
        EXPECT_EQ(desktop::gtk::waybar_config_file(c.command_line, c.defaults), c.want) << c.name;
    }
}

}  // namespace
