/*
 * Checks what context::serve answers for a request path (bytes, content type and policy) and what
 * context::asset and the embedded table under it hold. Expected bytes are fetched with
 * context::asset by exact key, so the tests compare two lookups and hold almost no page contents
 * themselves. HTML answers must carry a content security policy, and the scripts, texts and images
 * tried here must not.
 */
#include "context/context.hpp"
#include "context/embedded_page.hpp"

#include "page_scripts.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A missing key fails the test but does not stop it: the caller goes on with an empty text.
std::string bytes_of(std::string_view key) {
    auto bytes = context::asset(key);
    EXPECT_TRUE(bytes.has_value()) << key;
    return bytes.value_or("");
}

// Looks the name up, so that no test has to spell out a script's file name. An empty result means
// there is no script, which the caller must rule out.
std::string first_script_file() {
    for (const auto& key : context_test::asset_keys())
        if (key.ends_with(".js")) return key;
    return "";
}

TEST(AssetHandler, AnswersPathsByTheirKeyOrTheMainPage) {
    const auto index = bytes_of("/index.html");
    const auto not_found = bytes_of("/404.html");
    struct Case {
        std::string path;
        std::string want_key;
    };
    // A path is tried as a key, and an unknown one gets the main page instead of an error. What
    // follows "?" has no say. "/404" finds "/404.html" without its ending, and one slash at the
    // end is dropped, but "/404.html//" has two and falls back to the main page.
    for (const auto& c : std::vector<Case>{
             {"/", "/index.html"},
             {"/?surface=popover", "/index.html"},
             {"?surface=popover", "/index.html"},
             {"", "/index.html"},
             {"/index.html", "/index.html"},
             {"index.html", "/index.html"},
             {"/index.html/", "/index.html"},
             {"/index.html?next=/404.html", "/index.html"},
             {"/%69ndex.html", "/index.html"},
             {"/no/such/page", "/index.html"},
             {"/no/such/page/", "/index.html"},
             {"/%zz", "/index.html"},
             {"/index", "/index.html"},
             {"/404.html", "/404.html"},
             {"/404", "/404.html"},
             {"/404/", "/404.html"},
             {"/404.html//", "/index.html"},
             {"/_not-found", "/_not-found.html"},
         }) {
        const auto served = context::serve(c.path);
        ASSERT_TRUE(served.has_value()) << c.path;
        EXPECT_EQ(served->bytes, bytes_of(c.want_key)) << c.path;
        EXPECT_EQ(served->content_type, "text/html") << c.path;
        EXPECT_TRUE(served->content_security_policy.has_value()) << c.path;
    }
    // If both pages had the same bytes, the comparisons above could not tell a right answer from
    // the fallback.
    EXPECT_NE(index, not_found);
}

TEST(AssetHandler, SendsOtherFilesWithTheirTypeAndNoPolicy) {
    const auto script = first_script_file();
    // Must stop here: an empty path is answered with the main page, so the script cases would fail
    // for a misleading reason.
    ASSERT_FALSE(script.empty());
    struct Case {
        std::string path;
        std::string want_type;
    };
    for (const auto& c : std::vector<Case>{
             {script, "text/javascript"},
             {script + "?v=1", "text/javascript"},
             {"/index.txt", "text/plain"},
             {"/providers/claude.png", "image/png"},
             {"/icon.svg", "image/svg+xml"},
         }) {
        const auto served = context::serve(c.path);
        ASSERT_TRUE(served.has_value()) << c.path;
        EXPECT_EQ(served->content_type, c.want_type) << c.path;
        EXPECT_FALSE(served->content_security_policy.has_value()) << c.path;
        // Keys have no query, so the path is cut at "?". Without one, find gives npos and substr
        // keeps the whole path.
        EXPECT_EQ(served->bytes, bytes_of(c.path.substr(0, c.path.find('?')))) << c.path;
    }
}

TEST(AssetHandler, NotFoundPagesShareTheirBytesAndHashes) {
    const auto stock = context::serve("/404.html");
    const auto next = context::serve("/_not-found.html");
    ASSERT_TRUE(stock && next);
    EXPECT_EQ(stock->bytes, next->bytes);
    EXPECT_EQ(stock->content_security_policy, next->content_security_policy);
    EXPECT_NE(stock->bytes.find("404: This page could not be found."), std::string::npos);
    // Without an inline script in the page, equal policies would say nothing about script hashes.
    EXPECT_FALSE(context_test::inline_scripts(stock->bytes).empty());
}

TEST(AssetMap, StoreIdenticalContentsOnce) {
    const auto entries = context::embedded::assets();
    const auto find = [&](std::string_view key) {
        return std::ranges::find(entries, key, &context::embedded::Asset::key);
    };
    ASSERT_NE(find("/404.html"), entries.end());
    ASSERT_NE(find("/_not-found.html"), entries.end());
    // Compares addresses, not contents: both keys must point at one stored copy, while the main
    // page has its own.
    EXPECT_EQ(find("/404.html")->compressed.data(), find("/_not-found.html")->compressed.data());
    EXPECT_NE(find("/404.html")->compressed.data(), find("/index.html")->compressed.data());
    // The empty braces stand for the default "less", so this asks for ascending keys.
    EXPECT_TRUE(std::ranges::is_sorted(entries, {}, &context::embedded::Asset::key));
}

TEST(AssetMap, GivesDecompressedBytesForKeysOnly) {
    EXPECT_NE(bytes_of("/index.html").find("<html"), std::string::npos);
    // Only serve maps "/" or a missing first slash to a page; asset wants the exact key.
    EXPECT_EQ(context::asset("/"), std::nullopt);
    EXPECT_EQ(context::asset("index.html"), std::nullopt);
    EXPECT_EQ(context::asset("/no/such/asset"), std::nullopt);
}

TEST(AssetMap, ImagesAreValidPngs) {
    // The escape \x89 ends at "P", which is no hexadecimal digit, so these are eight bytes: 0x89,
    // "PNG", CR, LF, 0x1A and LF.
    static constexpr std::string_view signature{"\x89PNG\r\n\x1a\n", 8};
    std::vector<std::string> images;
    for (const auto& key : context_test::asset_keys())
        if (key.ends_with(".png")) images.push_back(key);
    // The loop below would pass on an empty list, so the expected images are looked up first.
    for (const auto* provider : {"claude", "codex", "gemini-cli", "copilot", "cursor"})
        EXPECT_NE(std::ranges::find(images, std::string("/providers/") + provider + ".png"), images.end())
            << provider;
    for (const auto& key : images) {
        const auto served = context::serve(key);
        ASSERT_TRUE(served.has_value()) << key;
        EXPECT_TRUE(served->bytes.starts_with(signature)) << key;
    }
}

}  // namespace
