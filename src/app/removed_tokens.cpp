#include "app/removed_tokens.hpp"

#include "credentials/files.hpp"

#include <algorithm>

namespace app {

void forget_tokens_if_removed(const Core& core, std::string_view connection_id) {
    auto stored = core.database.connection_by_id(connection_id);
    if (stored && !*stored) (void)credentials::remove(core.data_dir, connection_id);  // no file is no failure
}

void remove_tokens_without_row(const Core& core, const std::vector<model::ProviderConnection>& rows) {
    // A file that cannot go is tried again at the next start.
    (void)credentials::remove_files_without_row(core.data_dir, [&](std::string_view id) {
        return std::ranges::any_of(rows, [&](const model::ProviderConnection& row) { return row.id == id; });
    });
}

}  // namespace app
