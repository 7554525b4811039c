#pragma once

#include "model/records.hpp"
#include "support/result.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace gtk_test {

// A window that resets `hours` from now, so the countdowns read as they would.
model::QuotaWindow window_resetting_in(std::string key, std::string label, double used, int hours);

// One connected account with the reading its last refresh stored.
struct SeededAccount {
    model::NewConnection connection;
    model::QuotaReading reading;
};

// Writes the accounts into the app's database in `data_dir` before the app
// starts, as sign-ins and refreshes would have left them.
Result<void> seed_accounts(const std::filesystem::path& data_dir, const std::vector<SeededAccount>& accounts);

// A Claude account of `email` with a session and a weekly window.
SeededAccount claude_account(const std::string& id, const std::string& email);
// A Codex account of `email` on the Plus plan with a session and a weekly window.
SeededAccount codex_account(const std::string& id, const std::string& email);

// A Codex account of `email` on the Plus plan with the given windows.
SeededAccount codex_account(const std::string& id, const std::string& email, std::vector<model::QuotaWindow> windows);

}  // namespace gtk_test
