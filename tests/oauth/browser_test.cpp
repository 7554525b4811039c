/*
 * Checks that opening the browser passes the address on unchanged and replaces the system's own
 * error with one fixed message.
 */
#include "oauth/browser.hpp"

#include "common/recording_opener.hpp"

#include <gtest/gtest.h>

TEST(OpenBrowser, OpensTheAddressAndHidesTheSystemsFailure) {
    testing_support::RecordingOpener opener;
    EXPECT_TRUE(oauth::open_browser(opener, "https://example.test/authorize?a=1"));

    opener.fail_with("xdg-open: no handler for https");
    const auto failed = oauth::open_browser(opener, "https://example.test/second");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "The browser could not open.");
    // The failed attempt is recorded too, so both addresses appear in call order.
    EXPECT_EQ(opener.urls(),
              (std::vector<std::string>{"https://example.test/authorize?a=1", "https://example.test/second"}));
}
