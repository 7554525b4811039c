#pragma once

#include "app/core.hpp"
#include "model/records.hpp"

#include <string_view>
#include <vector>

namespace app {

// Ends every path that saves or renews a connection's tokens. A remove may
// run at any moment beside it (main-thread commands wait for no task), and
// deletes the row before the file: saving first and looking for the row
// after leaves the file only with its row. Only a row known to be gone
// counts; a store that cannot be read deletes nothing.
void forget_tokens_if_removed(const Core& core, std::string_view connection_id);

// Start-up, after the instance lock and before any save can run: deletes the
// credentials files whose connection is not among `rows` (every stored row,
// as read for the start), as a remove that could not delete its file leaves
// them.
void remove_tokens_without_row(const Core& core, const std::vector<model::ProviderConnection>& rows);

}  // namespace app
