/*
 * Builds ready-made accounts with quota readings and stores them in the app's database, so a test
 * can start the app with data already there. The account builders only fill in records;
 * seed_accounts is what touches the disk. Reset times are worked out from the clock when a window
 * is built, so accounts should be built shortly before use.
 */
#include "gtk/seeded_accounts.hpp"

#include "app/setup.hpp"
#include "db/database.hpp"
#include "support/time.hpp"

#include <chrono>
#include <utility>

namespace gtk_test {

model::QuotaWindow window_resetting_in(std::string key, std::string label, double used, int hours) {
    // Floored to whole seconds before the hours are added, so the formatted time carries no
    // fraction.
    const auto resets =
        std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()) + std::chrono::hours(hours);
    return {.key = std::move(key), .label = std::move(label), .used_percent = used,
            .resets_at = support::format_rfc3339(resets), .unlimited = false, .amount = std::nullopt, .paid = false};
}

Result<void> seed_accounts(const std::filesystem::path& data_dir, const std::vector<SeededAccount>& accounts) {
    auto database = db::Database::open(data_dir / app::database_file_name);
    if (!database) return fail(database.error());
    std::vector<model::NewConnection> connections;
    for (const auto& account : accounts) connections.push_back(account.connection);
    // All connections are stored before any reading, since each reading is saved under the id of
    // its connection. The first error ends the seeding and is returned.
    if (auto stored = database->upsert_connections(connections); !stored) return fail(stored.error());
    for (const auto& account : accounts)
        if (auto saved = database->save_reading(account.connection.id, account.reading); !saved) return fail(saved.error());
    return {};
}

// The id serves as the source locator too, so accounts with distinct ids also differ there. The
// session window is 63 percent used and resets in 2 hours, the weekly one 28 percent in 77 hours,
// which is 3 days and 5 hours.
SeededAccount claude_account(const std::string& id, const std::string& email) {
    return {{.id = id, .provider = model::Provider::Claude, .label = "Claude", .source_locator = id,
             .identity = model::RemoteIdentity{std::nullopt, email, "Max 5x"}},
            {.source = "Claude subscription API",
             .windows = {window_resetting_in("five_hour", "Session (5h)", 63, 2),
                         window_resetting_in("seven_day", "Weekly", 28, 77)},
             .reset_credits = std::nullopt, .identity = std::nullopt}};
}

// Takes the windows as given, so a test can try other sets, even none; the shorter overload passes
// its two defaults through here.
SeededAccount codex_account(const std::string& id, const std::string& email, std::vector<model::QuotaWindow> windows) {
    return {{.id = id, .provider = model::Provider::Codex, .label = "Codex", .source_locator = id,
             .identity = model::RemoteIdentity{std::nullopt, email, "Plus"}},
            {.source = "ChatGPT subscription API", .windows = std::move(windows), .reset_credits = std::nullopt,
             .identity = std::nullopt}};
}

SeededAccount codex_account(const std::string& id, const std::string& email) {
    return codex_account(id, email,
                         {window_resetting_in("primary", "Session (5h)", 41, 1),
                          window_resetting_in("secondary", "Weekly", 71, 120)});
}

}  // namespace gtk_test
