/*
 * Shared ground for the database tests: a fresh store in its own temporary folder, plus short
 * helpers to query and fill it. Helpers that return a value throw on failure, which gtest reports
 * as a failed test, while those returning void use fatal assertions. The SQL helpers of the
 * fixture open a connection for each call, so they see only what other connections have committed.
 */
#pragma once

#include "common/temp_dir.hpp"
#include "db/database.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace db_testing {

// Throws because it also initialises a fixture member, where a fatal assertion can't be used.
inline db::Database open_database(const std::filesystem::path& path) {
    auto opened = db::Database::open(path);
    if (!opened) throw std::runtime_error("open failed: " + opened.error());
    return *opened;
}

inline db::Connection connect(const db::Database& database) {
    auto connection = database.connection();
    if (!connection) throw std::runtime_error("connection failed: " + connection.error());
    return std::move(*connection);
}

// One value of the first row of a query with up to one text argument; absent for NULL or no row.
inline std::optional<std::string> query_text(db::Connection& connection, std::string_view sql,
                                             std::optional<std::string> argument = std::nullopt) {
    auto statement = connection.prepare(sql);
    if (!statement) throw std::runtime_error(statement.error());
    if (argument) statement->bind(1, *argument);
    auto row = statement->step();
    if (!row) throw std::runtime_error(row.error());
    // The row is tested first, since without one there is no column to inspect.
    if (!*row || statement->is_null(0)) return std::nullopt;
    if (statement->holds_text(0)) return statement->text(0);
    // Any value not held as text is read as an integer, which lets query_number() share this path
    // for counts.
    return std::to_string(statement->integer(0));
}

inline std::int64_t query_number(db::Connection& connection, std::string_view sql,
                                 std::optional<std::string> argument = std::nullopt) {
    // NULL and a missing row both come back as -1, so use it where -1 can't be a real answer. Text
    // that doesn't start with a number makes stoll throw.
    return std::stoll(query_text(connection, sql, std::move(argument)).value_or("-1"));
}

// The failure text of a result, or "(succeeded)".
template <class T>
std::string failure(const Result<T>& result) {
    return result ? std::string("(succeeded)") : result.error();
}

// A freshly opened database in its own folder.
class StoreTest : public ::testing::Test {
protected:
    // Declared before the database, so the folder exists when the store opens and is destroyed
    // after it.
    testing_support::TempDir dir;
    db::Database database = open_database(dir / "pelso-quota.sqlite3");

    void add(const std::string& id, model::Provider provider = model::Provider::Claude,
             const std::string& label = "Label", std::optional<model::RemoteIdentity> identity = std::nullopt) {
        // The locator is derived from the id, so "a" gets "locator-a" and different ids never
        // share one.
        auto added = database.upsert_connections({{id, provider, label, "locator-" + id, std::move(identity)}});
        // A failure here returns only from add(); the calling test goes on running.
        ASSERT_TRUE(added) << added.error();
    }

    model::DashboardState state() {
        auto read = database.dashboard_state();
        if (!read) throw std::runtime_error("dashboard_state failed: " + read.error());
        return *read;
    }

    model::ProviderConnection connection(const std::string& id) {
        auto found = database.connection_by_id(id);
        if (!found) throw std::runtime_error("connection_by_id failed: " + found.error());
        // The outer result tells of a failed query, the inner optional of an id that isn't there.
        if (!*found) throw std::runtime_error("no connection " + id);
        return **found;
    }

    void exec(std::string_view sql) {
        auto c = connect(database);
        auto done = c.execute(sql);
        ASSERT_TRUE(done) << done.error();
    }

    std::optional<std::string> text(std::string_view sql, std::optional<std::string> argument = std::nullopt) {
        auto c = connect(database);
        return query_text(c, sql, std::move(argument));
    }

    std::int64_t number(std::string_view sql, std::optional<std::string> argument = std::nullopt) {
        auto c = connect(database);
        return query_number(c, sql, std::move(argument));
    }
};

}  // namespace db_testing
