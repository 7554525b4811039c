#pragma once

#include "db/database.hpp"

#include <string_view>

namespace db::detail {

inline constexpr std::string_view no_such_connection = "The connection does not exist.";

// Runs one statement on its own connection; the arguments bind as ?1 to ?N.
template <class... Args>
Result<int> run_once(const Database& database, std::string_view sql, const Args&... args) {
    auto connection = database.connection();
    if (!connection) return fail(connection.error());
    return connection->run(sql, args...);
}

// For the setters whose caller must learn that the id matched no row.
template <class... Args>
Result<void> update_existing_connection(const Database& database, std::string_view sql, const Args&... args) {
    auto changed = run_once(database, sql, args...);
    if (!changed) return fail(changed.error());
    if (*changed == 0) return fail(std::string(no_such_connection));
    return {};
}

template <class... Args>
Result<void> update_if_present(const Database& database, std::string_view sql, const Args&... args) {
    auto changed = run_once(database, sql, args...);
    if (!changed) return fail(changed.error());
    return {};
}

}  // namespace db::detail
