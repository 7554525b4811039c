#pragma once

#include <filesystem>

namespace gtk_test {

// Writes the app's database under `data_dir` (its XDG_DATA_HOME) with two
// accounts as two sign-ins and one reading each would have left them: a
// Claude account and a Codex account with a reset credit, two windows each.
void seed_two_accounts(const std::filesystem::path& data_dir);

}  // namespace gtk_test
