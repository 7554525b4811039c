/*
 * Checks what the context library reports: which window may send which command, the application's
 * identity, the window icon and the content type of a key. The two tables run in loops with
 * EXPECT, so a wrong row is reported with its own input and the later rows still run.
 */
#include "context/content_type.hpp"
#include "context/context.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(Capability, AllowsListedCommandsFromTheTwoWindowsOnly) {
    struct Case {
        const char* command;
        const char* window;
        bool want;
    };
    // The refused rows include near misses: "Main" differs in case, "main-tray" only starts with a
    // listed window, and "set_siz" lacks a letter. Matching by prefix or without regard to case
    // would fail here. Maximize is refused even from the windows that may set a size.
    for (const auto& c : std::vector<Case>{
             {"plugin:window|set_size", "popover", true},
             {"plugin:window|set_size", "main", true},
             {"plugin:window|start_dragging", "main", true},
             {"plugin:event|listen", "popover", true},
             {"plugin:process|restart", "main", true},
             {"plugin:notification|notify", "main", true},
             {"plugin:window|maximize", "main", false},
             {"plugin:window|maximize", "popover", false},
             {"plugin:window|set_size", "settings", false},
             {"plugin:window|set_size", "", false},
             {"plugin:window|set_size", "Main", false},
             {"plugin:event|listen", "main-tray", false},
             {"plugin:window|set_siz", "main", false},
             {"", "main", false},
         }) {
        EXPECT_EQ(context::allowed(c.command, c.window), c.want) << c.command << " from " << c.window;
    }
}

// The expected values are written out, so a change of version or name has to be made here as well.
TEST(AppIdentity, NamesTheApplication) {
    const auto& identity = context::identity();
    EXPECT_EQ(identity.product_name, "Pelso AI Quota Tracker");
    EXPECT_EQ(identity.version, "0.12.0");
    EXPECT_EQ(identity.identifier, "com.pelso.quota");
    EXPECT_EQ(identity.authors, "Pelso");
    EXPECT_EQ(identity.description, "A local AI subscription quota tracker");
    EXPECT_EQ(identity.package_name, "pelso-quota");
}

TEST(WindowIcon, IsThirtyTwoSquareRgba) {
    const auto icon = context::default_window_icon();
    ASSERT_TRUE(icon.has_value());
    EXPECT_EQ(icon->width, 32u);
    EXPECT_EQ(icon->height, 32u);
    // 32 x 32 pixels of 4 bytes each make 4096.
    ASSERT_EQ(icon->rgba.size(), 4096u);
    // An all-zero image would have the right size yet be fully transparent, so at least one byte
    // must differ from zero.
    EXPECT_TRUE(std::ranges::any_of(icon->rgba, [](unsigned char byte) { return byte != 0; }));
}

TEST(ContentType, FollowsTheExtension) {
    struct Case {
        const char* key;
        const char* want;
    };
    // The dot in "/v1.2/LICENSE" belongs to a folder, so that key has no extension and gets the
    // general binary type, just as the unknown ".xyz" does.
    for (const auto& c : std::vector<Case>{
             {"/index.html", "text/html"},
             {"/_next/static/chunks/a.js", "text/javascript"},
             {"/_next/static/chunks/a.css", "text/css"},
             {"/index.txt", "text/plain"},
             {"/icon.svg", "image/svg+xml"},
             {"/providers/claude.png", "image/png"},
             {"/font.woff2", "font/woff2"},
             {"/LICENSE", "application/octet-stream"},
             {"/v1.2/LICENSE", "application/octet-stream"},
             {"/archive.xyz", "application/octet-stream"},
         }) {
        EXPECT_EQ(context::content_type(c.key), c.want) << c.key;
    }
}

}  // namespace
