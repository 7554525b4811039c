/*
 * Wraps SQLite's connection, statement and transaction handles in owners that release them when
 * destroyed. Errors from binding and from reading columns are kept in the statement instead of
 * being returned by each call: step reports a failed bind, and row_status a column of the wrong
 * type. The usual order is prepare, bind, step, read the columns, then row_status, with reset
 * before the next bind.
 */
#include "db/sqlite.hpp"

#include <fmt/format.h>
#include <sqlite3.h>

#include <utility>

namespace db {

namespace {

// The words complete the message that expect builds, as in "column label holds a blob where text
// is expected".
const char* storage_class(int type) {
    switch (type) {
        case SQLITE_INTEGER: return "an integer";
        case SQLITE_FLOAT: return "a real";
        case SQLITE_TEXT: return "text";
        case SQLITE_BLOB: return "a blob";
        default: return "NULL";
    }
}

}  // namespace

// ---- Connection ----

Result<Connection> Connection::open(const std::filesystem::path& path, int flags) {
    sqlite3* handle = nullptr;
    // SQLite normally hands back a handle even when opening fails; it carries the message and
    // still has to be closed.
    const int code = sqlite3_open_v2(path.c_str(), &handle, flags, nullptr);
    Connection connection(handle);  // closes the handle on every path
    if (code != SQLITE_OK) return fail(handle ? sqlite3_errmsg(handle) : sqlite3_errstr(code));
    return connection;
}

Connection::Connection(Connection&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        // close_v2 accepts null, and with statements still open it puts off the real close until
        // the last is finalized.
        sqlite3_close_v2(handle_);
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

Connection::~Connection() { sqlite3_close_v2(handle_); }

// May hold several statements. The first failure stops the run, and what earlier statements did
// stays unless a transaction is rolled back.
Result<void> Connection::execute(std::string_view sql) {
    const std::string text(sql);  // sqlite3_exec wants a terminated text
    char* message = nullptr;
    const int code = sqlite3_exec(handle_, text.c_str(), nullptr, nullptr, &message);
    if (code == SQLITE_OK) return {};
    // SQLite may leave the message null, so the code's general text stands in. The copy is made
    // before the message is freed.
    std::string failure = message ? message : sqlite3_errstr(code);
    sqlite3_free(message);
    return fail(std::move(failure));
}

Result<Statement> Connection::prepare(std::string_view sql) {
    sqlite3_stmt* handle = nullptr;
    // The length is passed, so the view needs no terminating zero. Only the first statement in the
    // text is compiled.
    const int code = sqlite3_prepare_v2(handle_, sql.data(), static_cast<int>(sql.size()), &handle, nullptr);
    if (code != SQLITE_OK) return fail(error_message());
    if (!handle) return fail(sqlite3_errstr(SQLITE_MISUSE));  // the text held no statement
    return Statement(handle, handle_);
}

std::int64_t Connection::last_insert_rowid() const { return sqlite3_last_insert_rowid(handle_); }

int Connection::changes() const { return sqlite3_changes(handle_); }

// SQLite turns autocommit off between BEGIN and the end of the transaction, so 0 means one is
// open.
bool Connection::in_transaction() const { return sqlite3_get_autocommit(handle_) == 0; }

std::string Connection::error_message() const { return sqlite3_errmsg(handle_); }

// ---- Statement ----

Statement::Statement(Statement&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      connection_(other.connection_),
      bind_failure_(std::move(other.bind_failure_)),
      column_failure_(std::move(other.column_failure_)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(handle_);
        handle_ = std::exchange(other.handle_, nullptr);
        connection_ = other.connection_;
        bind_failure_ = std::move(other.bind_failure_);
        column_failure_ = std::move(other.column_failure_);
    }
    return *this;
}

Statement::~Statement() { sqlite3_finalize(handle_); }

// Keeps only the first failure. step then refuses to run, so a statement never executes with a
// parameter that failed to bind.
void Statement::note_bind(int code) {
    if (code != SQLITE_OK && !bind_failure_) bind_failure_ = sqlite3_errmsg(connection_);
}

void Statement::bind_null(int index) { note_bind(sqlite3_bind_null(handle_, index)); }

void Statement::bind_text(int index, std::string_view value) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's text may go away before step.
    note_bind(sqlite3_bind_text64(handle_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

void Statement::bind_integer(int index, std::int64_t value) { note_bind(sqlite3_bind_int64(handle_, index, value)); }

void Statement::bind_real(int index, double value) { note_bind(sqlite3_bind_double(handle_, index, value)); }

// True means a row is ready to read, false that the statement is done. A mismatch noted on the row
// before is cleared here, so row_status has to be asked before the next step.
Result<bool> Statement::step() {
    if (bind_failure_) return fail(*bind_failure_);
    column_failure_.reset();
    const int code = sqlite3_step(handle_);
    if (code == SQLITE_ROW) return true;
    if (code == SQLITE_DONE) return false;
    return fail(sqlite3_errmsg(connection_));
}

// For statements whose rows do not matter: any rows are stepped over until the end.
Result<void> Statement::run() {
    for (;;) {
        auto row = step();
        if (!row) return fail(row.error());
        if (!*row) return {};
    }
}

// sqlite3_reset keeps the bound values, so they are cleared separately; a parameter not bound
// again is then NULL. The code it returns only repeats a failure that step has already reported.
void Statement::reset() {
    sqlite3_reset(handle_);
    sqlite3_clear_bindings(handle_);
    bind_failure_.reset();
    column_failure_.reset();
}

bool Statement::is_null(int column) const { return sqlite3_column_type(handle_, column) == SQLITE_NULL; }

bool Statement::holds_text(int column) const { return sqlite3_column_type(handle_, column) == SQLITE_TEXT; }

// Keeps the first mismatch of the row and returns ok unchanged, so the getter can give its filler
// value.
bool Statement::expect(int column, bool ok, const char* expected) {
    if (!ok && !column_failure_) {
        const char* name = sqlite3_column_name(handle_, column);
        column_failure_ = fmt::format("column {} holds {} where {} is expected", name ? name : "?",
                                      storage_class(sqlite3_column_type(handle_, column)), expected);
    }
    return ok;
}

// The size is asked after the text, the order SQLite advises, and it keeps zero bytes inside the
// text.
std::string Statement::text(int column) {
    if (!expect(column, holds_text(column), "text")) return {};
    const auto* bytes = sqlite3_column_text(handle_, column);
    const auto size = static_cast<std::size_t>(sqlite3_column_bytes(handle_, column));
    return bytes ? std::string(reinterpret_cast<const char*>(bytes), size) : std::string();
}

// NULL is a valid answer here; any other class except text is noted as a mismatch.
std::optional<std::string> Statement::optional_text(int column) {
    if (is_null(column)) return std::nullopt;
    return text(column);
}

std::int64_t Statement::integer(int column) {
    if (!expect(column, sqlite3_column_type(handle_, column) == SQLITE_INTEGER, "an integer")) return 0;
    return sqlite3_column_int64(handle_, column);
}

double Statement::real(int column) {
    const int type = sqlite3_column_type(handle_, column);
    // An integer is accepted too and converted, so 42 reads as 42.0.
    if (!expect(column, type == SQLITE_FLOAT || type == SQLITE_INTEGER, "a real")) return 0;
    return sqlite3_column_double(handle_, column);
}

std::optional<double> Statement::optional_real(int column) {
    if (is_null(column)) return std::nullopt;
    return real(column);
}

Result<void> Statement::row_status() const {
    if (column_failure_) return fail(*column_failure_);
    return {};
}

// ---- Transaction ----

Result<Transaction> Transaction::begin(Connection& connection) {
    // DEFERRED takes no lock at BEGIN; the first read or write does, and the view of the data is
    // fixed from the first read.
    if (auto begun = connection.execute("BEGIN DEFERRED"); !begun) return fail(begun.error());
    return Transaction(connection);
}

// The moved-from object holds null, so only one of the two can roll back.
Transaction::Transaction(Transaction&& other) noexcept : connection_(std::exchange(other.connection_, nullptr)) {}

Transaction::~Transaction() { roll_back_if_open(); }

void Transaction::roll_back_if_open() {
    // The failure that ended the work is what the caller reports; a failing
    // rollback still leaves SQLite to discard the transaction when the connection closes.
    if (connection_ && connection_->in_transaction()) (void)connection_->execute("ROLLBACK");
    connection_ = nullptr;
}

Result<void> Transaction::commit() {
    if (!connection_) return fail(sqlite3_errstr(SQLITE_MISUSE));
    auto committed = connection_->execute("COMMIT");
    // A COMMIT that fails, for example as busy, can leave the transaction open, and this then ends
    // it. After a good one only the pointer is cleared, so a second commit is reported as misuse.
    roll_back_if_open();
    return committed;
}

}  // namespace db
