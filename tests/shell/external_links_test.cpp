#include "shell/external_links.hpp"

#include "common/recording_opener.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

const std::vector<std::string> hosts = {"resets.example", "x.com", "twitter.com"};
constexpr const char* cannot_open = "The link cannot open from the app.";
constexpr const char* not_valid = "The link is not valid.";

// An allowed address of exactly `bytes` bytes.
std::string address_of_length(std::size_t bytes) {
    const std::string base = "https://x.com/";
    return base + std::string(bytes - base.size(), 'a');
}

TEST(ExternalLinks, OpensOnlyHttpsLinksToAllowedHostsWithoutCredentials) {
    struct Case {
        std::string url;
        std::optional<std::string> opened;  // the address handed to the browser
        const char* error = nullptr;
    };
    for (const auto& c : std::vector<Case>{
             {"https://x.com/pelso/status/1", "https://x.com/pelso/status/1"},
             {"https://resets.example/news?id=3#top", "https://resets.example/news?id=3#top"},
             {"https://mobile.x.com/a", "https://mobile.x.com/a"},
             {"https://a.b.twitter.com/", "https://a.b.twitter.com/"},
             {"HTTPS://X.COM/Pelso", "https://x.com/Pelso"},
             {"https://Resets.Example", "https://resets.example/"},
             {"https://x.com:8443/a", "https://x.com:8443/a"},
             {"https://x.com:443/a", "https://x.com/a"},
             {"https://x.com/a/../b/./c", "https://x.com/b/c"},
             {"https://%78.com/", "https://x.com/"},
             {"https://x.com/caf\xc3\xa9", "https://x.com/caf%c3%a9"},
             {address_of_length(2048), address_of_length(2048)},

             {"http://x.com/", std::nullopt, cannot_open},
             {"ftp://x.com/", std::nullopt, cannot_open},
             {"https://user@x.com/", std::nullopt, cannot_open},
             {"https://:secret@x.com/", std::nullopt, cannot_open},
             {"https://user:secret@x.com/", std::nullopt, cannot_open},
             {"https://x.com@evil.example/", std::nullopt, cannot_open},
             {"https://x.com\\@evil.example/", std::nullopt, cannot_open},
             {"https://evilx.com/", std::nullopt, cannot_open},
             {"https://notresets.example/", std::nullopt, cannot_open},
             {"https://x.com.evil.example/", std::nullopt, cannot_open},
             {"https://x.com./", std::nullopt, cannot_open},
             {"https://twitter.co/", std::nullopt, cannot_open},
             {"https://127.0.0.1/", std::nullopt, cannot_open},
             {address_of_length(2049), std::nullopt, cannot_open},

             {"pelso", std::nullopt, not_valid},
             {"x.com/pelso", std::nullopt, not_valid},
             {"", std::nullopt, not_valid},
             {"https://", std::nullopt, not_valid},
             {"https://x.com:99999/", std::nullopt, not_valid},
             {std::string(3000, 'a'), std::nullopt, not_valid},
         }) {
        testing_support::RecordingOpener opener;
        const auto result = shell::open_external_url(opener, c.url, hosts);
        const std::string name = c.url.substr(0, 60);
        if (c.opened) {
            ASSERT_TRUE(result) << name << ": " << result.error();
            EXPECT_EQ(opener.urls(), std::vector<std::string>{*c.opened}) << name;
        } else {
            ASSERT_FALSE(result) << name;
            EXPECT_EQ(result.error(), c.error) << name;
            EXPECT_TRUE(opener.urls().empty()) << name;
        }
    }
}

TEST(ExternalLinks, AnEmptyEntryAllowsNothingAndTheBrowsersReasonIsDropped) {
    testing_support::RecordingOpener opener;
    // A build without a reset-status site: a trailing dot must not pass for its host.
    EXPECT_EQ(shell::open_external_url(opener, "https://example./", {"", "x.com"}).error(), cannot_open);

    opener.fail_with("Failed to execute child process \"xdg-open\"");
    EXPECT_EQ(shell::open_external_url(opener, "https://x.com/", hosts).error(), "The browser could not open.");
    EXPECT_EQ(opener.urls(), std::vector<std::string>{"https://x.com/"});
}

TEST(ExternalLinks, TheAllowListIsTheResetSiteAndBothNamesOfX) {
    net::Endpoints endpoints;
    endpoints.codex_resets = "https://Resets.Example:8443";
    EXPECT_EQ(shell::link_hosts(endpoints), (std::vector<std::string>{"resets.example", "x.com", "twitter.com"}));
    endpoints.codex_resets.clear();
    EXPECT_EQ(shell::link_hosts(endpoints), (std::vector<std::string>{"", "x.com", "twitter.com"}));
}

}  // namespace
