/*
 * Checks the table of fixed facts about each provider: key, label, renewal margin and kind of
 * sign-in. The expected values are written out again here, so a changed entry must be changed in
 * both places.
 */
#include "oauth/providers.hpp"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using model::Provider;
using oauth::SignInKind;

TEST(ProviderTable, HoldsEachProvidersFactsAtItsPosition) {
    struct Case { Provider provider; const char* label; std::chrono::seconds margin; SignInKind kind; };
    for (const auto& c : std::vector<Case>{
             {Provider::Claude, "Claude", 14400s, SignInKind::BrowserPkce},
             {Provider::Codex, "Codex", 1800s, SignInKind::BrowserPkce},
             {Provider::GeminiCli, "Gemini CLI", 300s, SignInKind::BrowserClientSecret},
             {Provider::Copilot, "Copilot", 0s, SignInKind::DeviceCode},
             {Provider::Cursor, "Cursor", 0s, SignInKind::PolledBrowser},
         }) {
        const auto& info = oauth::provider_info(c.provider);
        EXPECT_EQ(info.provider, c.provider) << c.label;
        // Comparing addresses proves that the entry sits at the index given by its enum value;
        // reordering the enum or the table alone would break the lookup.
        EXPECT_EQ(&info, &oauth::provider_table[static_cast<std::size_t>(c.provider)]) << c.label;
        EXPECT_EQ(info.key, model::to_text(c.provider)) << c.label;
        EXPECT_EQ(info.label, c.label);
        EXPECT_EQ(info.renewal_margin, c.margin) << c.label;
        EXPECT_EQ(info.sign_in, c.kind) << c.label;
    }
}
