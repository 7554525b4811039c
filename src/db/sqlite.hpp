#pragma once

#include "support/result.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

struct sqlite3;
struct sqlite3_stmt;

// A thin owning layer over the SQLite C API. Failures carry SQLite's own message.
namespace db {

class Statement;

// One open connection, closed on destruction. Used by one thread at a time.
class Connection {
public:
    // Opens with the given sqlite3_open_v2 flags; nothing else is configured.
    static Result<Connection> open(const std::filesystem::path& path, int flags);

    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    // Runs a batch of statements that bind nothing.
    Result<void> execute(std::string_view sql);
    Result<Statement> prepare(std::string_view sql);

    // Prepares one statement, binds the arguments as ?1 to ?N, runs it to the end
    // and returns the number of rows it changed.
    template <class... Args>
    Result<int> run(std::string_view sql, const Args&... args);

    std::int64_t last_insert_rowid() const;
    int changes() const;
    bool in_transaction() const;
    std::string error_message() const;
    sqlite3* raw() const { return handle_; }

private:
    explicit Connection(sqlite3* handle) : handle_(handle) {}
    sqlite3* handle_ = nullptr;
};

namespace detail {
template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
}  // namespace detail

// A prepared statement. Bind failures are kept and returned by the next step;
// column readers note a value of the wrong storage class, reported by row_status.
class Statement {
public:
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    // Texts, integers (flags as 1 and 0), reals; an empty optional or nullptr binds NULL.
    template <class T>
    Statement& bind(int index, const T& value);
    template <class... Args>
    Statement& bind_all(const Args&... args);

    // True when a row is ready, false when the statement has finished.
    Result<bool> step();
    // Steps to the end, skipping any rows.
    Result<void> run();
    // Makes the statement ready to run again with new bindings.
    void reset();

    bool is_null(int column) const;
    bool holds_text(int column) const;
    std::string text(int column);
    std::optional<std::string> optional_text(int column);
    std::int64_t integer(int column);
    bool flag(int column) { return integer(column) != 0; }
    double real(int column);
    std::optional<double> optional_real(int column);
    // The first column read since the last step that did not hold the expected type.
    Result<void> row_status() const;

private:
    friend class Connection;
    Statement(sqlite3_stmt* handle, sqlite3* connection) : handle_(handle), connection_(connection) {}

    void bind_null(int index);
    void bind_text(int index, std::string_view value);
    void bind_integer(int index, std::int64_t value);
    void bind_real(int index, double value);
    void note_bind(int code);
    bool expect(int column, bool ok, const char* expected);

    sqlite3_stmt* handle_ = nullptr;
    sqlite3* connection_ = nullptr;
    std::optional<std::string> bind_failure_;
    std::optional<std::string> column_failure_;
};

// Begins a deferred transaction; rolls it back on destruction unless committed.
class Transaction {
public:
    static Result<Transaction> begin(Connection& connection);

    Transaction(Transaction&& other) noexcept;
    Transaction& operator=(Transaction&&) = delete;
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();

    // A commit that fails and leaves the transaction open is rolled back.
    Result<void> commit();

private:
    explicit Transaction(Connection& connection) : connection_(&connection) {}
    void roll_back_if_open();
    Connection* connection_ = nullptr;
};

template <class T>
Statement& Statement::bind(int index, const T& value) {
    if constexpr (std::is_same_v<T, std::nullptr_t> || std::is_same_v<T, std::nullopt_t>) {
        bind_null(index);
    } else if constexpr (detail::is_optional<T>::value) {
        if (value) bind(index, *value);
        else bind_null(index);
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        bind_text(index, std::string_view(value));
    } else if constexpr (std::is_integral_v<T>) {
        bind_integer(index, static_cast<std::int64_t>(value));
    } else if constexpr (std::is_floating_point_v<T>) {
        bind_real(index, static_cast<double>(value));
    } else {
        static_assert(std::is_void_v<T>, "no SQLite binding for this type");
    }
    return *this;
}

template <class... Args>
Statement& Statement::bind_all(const Args&... args) {
    int index = 0;
    (bind(++index, args), ...);
    return *this;
}

template <class... Args>
Result<int> Connection::run(std::string_view sql, const Args&... args) {
    auto statement = prepare(sql);
    if (!statement) return fail(statement.error());
    statement->bind_all(args...);
    if (auto done = statement->run(); !done) return fail(done.error());
    return changes();
}

}  // namespace db
