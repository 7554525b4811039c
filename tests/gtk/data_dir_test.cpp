/*
 * Runs data_dir_for through a table of environment values, passed as arguments so the process's
 * own environment plays no part. An absolute XDG_DATA_HOME wins; otherwise the folder is built
 * from an absolute home, and without either there is an error.
 */
#include "desktop/gtk/data_dir.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace desktop::gtk {
namespace {

TEST(DataDir, FollowsTheXdgRules) {
    struct Case {
        const char* name;
        const char* xdg_data_home;
        const char* home;
        // Empty means an error is expected.
        std::optional<std::string> want;
    };
    for (const auto& c : std::vector<Case>{
             {"XDG_DATA_HOME wins", "/data", "/home/u", "/data/com.pelso.quota"},
             {"unset", nullptr, "/home/u", "/home/u/.local/share/com.pelso.quota"},
             {"empty is unset", "", "/home/u", "/home/u/.local/share/com.pelso.quota"},
             {"relative is ignored", "data", "/home/u", "/home/u/.local/share/com.pelso.quota"},
             {"no home", nullptr, nullptr, std::nullopt},
             {"relative home", nullptr, "home", std::nullopt},
             {"XDG_DATA_HOME needs no home", "/data", nullptr, "/data/com.pelso.quota"}}) {
        // For example, "data" is relative and so ignored, and "/home/u" then gives
        // "/home/u/.local/share/com.pelso.quota".
        const auto dir = data_dir_for("com.pelso.quota", c.xdg_data_home, c.home);
        if (c.want) {
            ASSERT_TRUE(dir.has_value()) << c.name << ": " << dir.error();
            EXPECT_EQ(dir->string(), *c.want) << c.name;
        } else {
            ASSERT_FALSE(dir.has_value()) << c.name;
            EXPECT_EQ(dir.error(), "The home folder is not known, so the app has no data folder.") << c.name;
        }
    }
}

}  // namespace
}  // namespace desktop::gtk
