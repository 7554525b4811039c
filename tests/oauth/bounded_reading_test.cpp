/*
 * Checks the limits put on a provider's quota reading: too many windows fail the whole reading,
 * windows with an overlong key are dropped, and a reading left without windows fails too, each
 * time in words that name the provider.
 */
#include "oauth/bounded_reading.hpp"

#include "model/bounds.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using model::Provider;

TEST(BoundedReading, TooManyWindowsOrNoneLeftFailInTheProvidersWords) {
    // The index in front keeps the keys distinct. With "0" and max_text_characters times "k", a
    // key is one character over the limit.
    const auto windows = [](std::size_t count, std::size_t key_length) {
        std::vector<model::QuotaWindow> list;
        for (std::size_t i = 0; i < count; ++i)
            list.push_back({std::to_string(i) + std::string(key_length, 'k'), "Window", 10});
        return list;
    };
    struct Case { Provider provider; const char* name; };
    for (const auto& c : std::vector<Case>{{Provider::Claude, "Claude"},
                                           {Provider::Codex, "Codex"},
                                           {Provider::GeminiCli, "Gemini"},
                                           {Provider::Copilot, "GitHub Copilot"},
                                           {Provider::Cursor, "Cursor"}}) {
        const auto read = [&](std::vector<model::QuotaWindow> list) {
            return oauth::bounded_reading(c.provider, {"source", std::move(list)});
        };
        // Exactly the maximum is still accepted, and no window is lost.
        const auto most = read(windows(model::max_windows, 1));
        ASSERT_TRUE(most) << c.name << ": " << most.error();
        EXPECT_EQ(most->windows.size(), model::max_windows) << c.name;

        const auto too_many = read(windows(model::max_windows + 1, 1));
        ASSERT_FALSE(too_many) << c.name;
        EXPECT_EQ(too_many.error().text, std::string(c.name) + " returned too many quota windows.");

        // Two windows are well within the count, so only their overlong keys can empty the list.
        const auto none_left = read(windows(2, model::max_text_characters));
        ASSERT_FALSE(none_left) << c.name;
        EXPECT_EQ(none_left.error().text, std::string(c.name) + " returned no active quota windows.");
    }
}
