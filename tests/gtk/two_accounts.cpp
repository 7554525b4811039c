/*
 * Fills a database directly through the app's own database code, so a GUI test can begin with
 * accounts and readings without any sign-in. The connections are stored first, then one reading
 * for each, tied to its account by the connection id. Reset times are worked out from the clock at
 * the moment of seeding.
 */
#include "gtk/two_accounts.hpp"

#include "db/database.hpp"
#include "support/time.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace gtk_test {
namespace {

// A window that resets `hours` from now, so the countdowns read as they would.
model::QuotaWindow window(std::string key, std::string label, double used, int hours) {
    // Whole seconds only: seeded at 10:00:00.7 with 2 hours, the window resets at 12:00:00.
    const auto resets = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()) + std::chrono::hours(hours);
    return {.key = std::move(key), .label = std::move(label), .used_percent = used,
            .resets_at = support::format_rfc3339(resets), .unlimited = false, .amount = std::nullopt, .paid = false};
}

}  // namespace

// A failed ASSERT returns from this function only, so the caller goes on unless it checks for a
// fatal failure itself.
void seed_two_accounts(const std::filesystem::path& data_dir) {
    auto database = db::Database::open(data_dir / "com.pelso.quota" / "pelso-quota.sqlite3");
    ASSERT_TRUE(database) << database.error();
    ASSERT_TRUE(database->upsert_connections({
        {.id = "claude-seeded", .provider = model::Provider::Claude, .label = "Claude", .source_locator = "default",
         .identity = model::RemoteIdentity{std::nullopt, "ada@example.com", "Max 5x"}},
        {.id = "codex-seeded", .provider = model::Provider::Codex, .label = "Codex", .source_locator = "default",
         .identity = model::RemoteIdentity{std::nullopt, "grace@example.com", "Plus"}},
    }));
    // The id must equal the one given to the connection above. The weekly window's 77 hours make a
    // countdown of 3 days and 5 hours, less the time since seeding.
    ASSERT_TRUE(database->save_reading(
        "claude-seeded", {.source = "Claude subscription API",
                          .windows = {window("five_hour", "Session (5h)", 63, 2), window("seven_day", "Weekly", 28, 77)},
                          .reset_credits = std::nullopt, .identity = std::nullopt}));
    ASSERT_TRUE(database->save_reading(
        "codex-seeded", {.source = "ChatGPT subscription API",
                         .windows = {window("primary", "Session (5h)", 41, 1), window("secondary", "Weekly", 71, 120)},
                         .reset_credits = std::vector<model::ResetCredit>{{"credit-1", "Rate limit reset",
                                                                           std::nullopt, std::nullopt}},
                         .identity = std::nullopt}));
}

}  // namespace gtk_test
