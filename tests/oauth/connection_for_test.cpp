/*
 * Checks how a provider and a login outcome become a new connection: the provider and account give
 * the locator, the locator gives the id, and the display name gives the label. Tokens and
 * identities are varied to show that they leave the id alone, and overlong texts show that cutting
 * happens before the id is derived.
 */
#include "oauth/connection_for.hpp"

#include <gtest/gtest.h>

using model::Provider;
using model::RemoteIdentity;

namespace {

// The token has a default because just one test varies it, to show that a new sign-in to the same
// account keeps its id.
oauth::LoginOutcome outcome(std::string account, RemoteIdentity identity, const char* token = "token") {
    return oauth::LoginOutcome{credentials::Credentials{support::SecretText(token)}, std::move(account),
                               std::move(identity)};
}

}  // namespace

TEST(ConnectionFor, BuildsLocatorIdAndLabel) {
    // Expected ids computed independently: uuid5(NAMESPACE_URL, "com.pelso.quota/{key}/{locator}").
    struct Case { Provider provider; oauth::LoginOutcome login; model::NewConnection want; };
    const RemoteIdentity ada{"user-1", "Ada", "Max"};
    // Without a display name the label falls back to the word "Account"; the plan is carried along
    // but doesn't appear in the label.
    const RemoteIdentity anonymous{std::nullopt, std::nullopt, "Pro"};
    std::vector<Case> cases;
    // The locator takes the account, acct-123, and not the user id in the identity, user-1.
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

TEST(ConnectionFor, LabelAndLocatorAreCutToAStoredTextsBound) {
    // "é" is two bytes and one character: the bound counts characters.
    const auto repeat = [](std::size_t n) {
        std::string text;
        for (std::size_t i = 0; i < n; ++i) text += "\u00E9";
        return text;
    };
    const std::size_t label_prefix = 9;     // "Claude · "
    const std::size_t locator_prefix = 13;  // "oauth/claude/"
    const auto at_bound = oauth::connection_for(Provider::Claude, outcome(repeat(256 - locator_prefix), {}));
    // 0 fits exactly, 1 is the smallest excess and 5000 a large one; all three must store the same
    // texts. For the label that is 9 characters of prefix plus 247 repeats, for the locator 13
    // plus 243.
    for (const std::size_t past : {0u, 1u, 5000u}) {
        const auto made = oauth::connection_for(
            Provider::Claude, outcome(repeat(256 - locator_prefix + past), {"u", repeat(256 - label_prefix + past), {}}));
        EXPECT_EQ(made.label, "Claude \u00B7 " + repeat(256 - label_prefix)) << past;
        EXPECT_EQ(made.source_locator, "oauth/claude/" + repeat(256 - locator_prefix)) << past;
        // The id belongs to the locator as stored, so the store's one row per locator holds.
        EXPECT_EQ(made.id, at_bound.id) << past;
    }
}
