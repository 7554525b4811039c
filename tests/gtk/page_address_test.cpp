/*
 * Checks both directions between window URLs and the page's own origin. page_uri makes a full
 * address from a relative one; page_request takes an address back to its path and query, or to
 * nothing when it is foreign. is_page_uri is held to the same table, so the two cannot disagree on
 * a row.
 */
#include "desktop/gtk/page_address.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace desktop::gtk {
namespace {

TEST(PageAddress, WindowUrlsBecomeAddressesOfOurOrigin) {
    EXPECT_EQ(page_origin(), "pelso://app");
    EXPECT_EQ(page_uri("index.html"), "pelso://app/index.html");
    // A query alone lands on the root path, and in the next case a leading slash is not doubled.
    EXPECT_EQ(page_uri("?surface=popover"), "pelso://app/?surface=popover");
    EXPECT_EQ(page_uri("/index.html"), "pelso://app/index.html");
}

TEST(PageAddress, OnlyOurOriginIsAnswered) {
    struct Case {
        const char* uri;
        std::optional<std::string> request;
    };
    // The accepted rows fix the form of a request: an empty path becomes "/", the query stays and
    // the fragment goes. The scheme may be in capitals but the host may not, and a port or user
    // name makes the address foreign.
    for (const auto& c : std::vector<Case>{
             {"pelso://app/index.html", "/index.html"},
             {"pelso://app/?surface=popover", "/?surface=popover"},
             {"pelso://app/index.html?surface=popover&x=1", "/index.html?surface=popover&x=1"},
             {"pelso://app", "/"},
             {"PELSO://app/index.html", "/index.html"},
             {"pelso://app/providers/gemini-cli.png", "/providers/gemini-cli.png"},
             {"pelso://app/a%20b.txt", "/a%20b.txt"},  // decoding is the page's lookup's job
             {"pelso://app/index.html#top", "/index.html"},
             {"pelso://other/index.html", std::nullopt},
             {"pelso://APP/index.html", std::nullopt},
             {"pelso://app:8080/index.html", std::nullopt},
             {"pelso://user@app/index.html", std::nullopt},
             {"pelso:/index.html", std::nullopt},
             {"https://app/index.html", std::nullopt},
             {"http://example.com/", std::nullopt},
             {"about:blank", std::nullopt},
             {"file:///etc/passwd", std::nullopt},
             {"not an address", std::nullopt},
             {"", std::nullopt}}) {
        EXPECT_EQ(page_request(c.uri), c.request) << c.uri;
        EXPECT_EQ(is_page_uri(c.uri), c.request.has_value()) << c.uri;
    }
}

}  // namespace
}  // namespace desktop::gtk
