#pragma once

#include "db/sqlite.hpp"
#include "model/records.hpp"
#include "support/result.hpp"

#include <cstdint>
#include <string_view>
#include <vector>

namespace db {

// The rows a reading adds, a snapshot and its windows, on one connection and
// inside the caller's transaction. Prepared once, so a run of them is quick.
class SnapshotRows {
public:
    static Result<SnapshotRows> prepare(Connection& connection);

    // The new snapshot's id.
    Result<std::int64_t> add(std::string_view connection_id, std::string_view captured_at, std::string_view source,
                             const std::vector<model::QuotaWindow>& windows);

private:
    SnapshotRows(Connection& connection, Statement snapshot, Statement window)
        : connection_(&connection), snapshot_(std::move(snapshot)), window_(std::move(window)) {}

    Connection* connection_;
    Statement snapshot_;
    Statement window_;
};

}  // namespace db
