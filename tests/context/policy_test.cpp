/*
 * Checks that the Content-Security-Policy served with a page fits the scripts actually served.
 * Expected hashes are computed from the bytes context::serve returns, while parse_policy splits
 * the policy text into directives and their sources for comparison. Three tests look at
 * script-src: its order, the theme script and the form of its hashes. The fourth holds the
 * remaining directives to a fixed list.
 */
#include "context/context.hpp"

#include "page_scripts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

namespace {

using Policy = std::map<std::string, std::vector<std::string>>;

// Splits "a x; b y z" into a with [x] and b with [y, z], keeping the order of sources. A repeated
// directive fails the test, since browsers heed only the first of that name.
Policy parse_policy(const std::string& text) {
    Policy policy;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find("; ", start);
        if (end == std::string::npos) end = text.size();
        std::istringstream words(text.substr(start, end - start));
        std::string name;
        words >> name;
        EXPECT_FALSE(policy.contains(name)) << name;
        auto& sources = policy[name];
        for (std::string source; words >> source;) sources.push_back(source);
        // Steps over the two-character separator; after the last directive this passes the end of
        // the text and stops the loop.
        start = end + 2;
    }
    return policy;
}

Policy served_policy(std::string_view path) {
    const auto served = context::serve(path);
    EXPECT_TRUE(served && served->content_security_policy) << path;
    // EXPECT records a failure but carries on, so this return keeps the line below from reading an
    // empty optional.
    if (!served || !served->content_security_policy) return {};
    return parse_policy(*served->content_security_policy);
}

// The hashes the page needs, worked out from what is served.
std::set<std::string> served_script_file_hashes() {
    // A set, so two files with the same bytes count as one hash.
    std::set<std::string> hashes;
    for (const auto& key : context_test::asset_keys()) {
        if (!key.ends_with(".js")) continue;
        const auto served = context::serve(key);
        EXPECT_TRUE(served.has_value()) << key;
        if (served) hashes.insert(context_test::script_hash(served->bytes));
    }
    return hashes;
}

// Keeps document order and repeats, unlike the set of file hashes, because the policy is compared
// with this list position by position. A page that is not served makes value() throw, which fails
// the test.
std::vector<std::string> served_inline_hashes(std::string_view path) {
    std::vector<std::string> hashes;
    for (const auto& script : context_test::inline_scripts(context::serve(path).value().bytes))
        hashes.push_back(context_test::script_hash(script));
    return hashes;
}

TEST(PagePolicy, ScriptSourcesAreSelfThenScriptFilesThenThePagesOwn) {
    const auto files = served_script_file_hashes();
    ASSERT_FALSE(files.empty());
    for (const auto* page : {"/index.html", "/404.html", "/_not-found.html"}) {
        const auto own = served_inline_hashes(page);
        ASSERT_FALSE(own.empty()) << page;
        const auto sources = served_policy(page)["script-src"];
        // With 2 script files and 1 inline script there must be 4 sources: 'self' at 0, the files
        // at 1 and 2, the page's own at 3. This has to be an ASSERT, as the slices below would
        // otherwise run outside the list.
        ASSERT_EQ(sources.size(), 1 + files.size() + own.size()) << page;
        EXPECT_EQ(sources.front(), "'self'") << page;
        EXPECT_EQ(std::ranges::count(sources, "'self'"), 1) << page;
        // The files are compared as a set, so their order among themselves is free; the page's own
        // hashes must match in order.
        const std::set<std::string> listed_files(sources.begin() + 1,
                                                 sources.begin() + 1 + static_cast<long>(files.size()));
        EXPECT_EQ(listed_files, files) << page;
        EXPECT_EQ(std::vector<std::string>(sources.end() - static_cast<long>(own.size()), sources.end()), own)
            << page;
    }
}

TEST(PagePolicy, CoversTheThemeBootScript) {
    const auto scripts = context_test::inline_scripts(context::serve("/index.html").value().bytes);
    ASSERT_FALSE(scripts.empty());
    // The theme script has to be the page's first inline script; the text searched for identifies
    // it.
    EXPECT_NE(scripts.front().find("pelso-quota-theme:v1"), std::string::npos);
    const auto sources = served_policy("/index.html")["script-src"];
    EXPECT_NE(std::ranges::find(sources, context_test::script_hash(scripts.front())), sources.end());
    // Inline scripts are to be allowed by their hash, not by a blanket permission.
    EXPECT_EQ(std::ranges::find(sources, "'unsafe-inline'"), sources.end());
}

TEST(PagePolicy, OtherDirectivesStayAsConfigured) {
    const Policy want{
        {"default-src", {"'self'", "pelso:", "asset:"}},
        {"connect-src", {"'self'", "ipc:"}},
        {"style-src", {"'self'", "'unsafe-inline'"}},
        {"img-src", {"'self'", "asset:", "data:"}},
        {"font-src", {"'self'", "data:"}},
        {"object-src", {"'none'"}},
        {"base-uri", {"'self'"}},
        {"form-action", {"'self'"}},
        {"frame-ancestors", {"'none'"}},
    };
    auto policy = served_policy("/?surface=popover");
    // erase returns how many entries it removed, so this also shows that script-src was there.
    // What is left must equal the list exactly: an extra directive fails as much as a missing one.
    EXPECT_TRUE(policy.erase("script-src"));
    EXPECT_EQ(policy, want);
}

TEST(PagePolicy, HashesHaveTheirFixedForm) {
    const auto sources = served_policy("/index.html")["script-src"];
    ASSERT_FALSE(sources.empty());
    for (const auto& source : sources) {
        if (source == "'self'") continue;
        // 8 characters of "'sha256-", 44 of base64 and the closing quote make 53. A 32-byte digest
        // leaves 2 bytes in its last group of three, hence the single "=" before the quote.
        EXPECT_EQ(source.size(), 53u) << source;
        EXPECT_TRUE(source.starts_with("'sha256-") && source.ends_with("='")) << source;
    }
}

}  // namespace
