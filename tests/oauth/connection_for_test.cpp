#include "oauth/connection_for.hpp"

#include <gtest/gtest.h>

using model::Provider;
using model::RemoteIdentity;

namespace {

oauth::LoginOutcome outcome(std::string account, RemoteIdentity identity, const char* token = "token") {
    return oauth::LoginOutcome{credentials::Credentials{support::SecretText(token)}, std::move(account),
                               std::move(identity)};
}

}  // namespace

TEST(ConnectionFor, BuildsLocatorIdAndLabel) {
    // Expected ids computed independently: uuid5(NAMESPACE_URL, "com.pelso.quota/{key}/{locator}").
    struct Case { Provider provider; oauth::LoginOutcome login; model::NewConnection want; };
    const RemoteIdentity ada{"user-1", "Ada", "Max"};
    const RemoteIdentity anonymous{std::nullopt, std::nullopt, "Pro"};
    std::vector<Case> cases;
    cases.push_back({Provider::Claude, outcome("acct-123", ada),
                     {"56f1db3c-d269-5655-b9c9-0d52ded52afa", Provider::Claude, "Claude \u00B7 Ada",
                      "oauth/claude/acct-123", ada}});
    cases.push_back({Provider::GeminiCli, outcome("ada@example.com", anonymous),
                     {"1ed333a8-08e0-561b-8903-69a9c46a4d8b", Provider::GeminiCli, "Gemini CLI \u00B7 Account",
                      "oauth/gemini-cli/ada@example.com", anonymous}});
    for (const auto& c : cases) EXPECT_EQ(oauth::connection_for(c.provider, c.login), c.want) << c.want.label;
}

TEST(ConnectionFor, IdDependsOnlyOnProviderAndAccount) {
    const auto first = oauth::connection_for(Provider::Codex, outcome("acct", {}, "one"));
    EXPECT_EQ(oauth::connection_for(Provider::Codex, outcome("acct", {"x", "Someone", "Plus"}, "two")).id, first.id);
    EXPECT_NE(oauth::connection_for(Provider::Cursor, outcome("acct", {})).id, first.id);
    EXPECT_NE(oauth::connection_for(Provider::Codex, outcome("other", {})).id, first.id);
    EXPECT_EQ(first.identity, RemoteIdentity{}) << "an empty identity is still carried";
}
