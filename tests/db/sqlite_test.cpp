/*
 * Checks the thin layer over SQLite: transactions that undo themselves, commits that fail, and
 * errors that carry SQLite's own text. The tests run SQL directly on a connection to the fixture's
 * database and look at the transaction state and table contents afterwards.
 */
#include "db/store_fixture.hpp"

using namespace db_testing;

namespace {

class Sqlite : public StoreTest {};

}  // namespace

TEST_F(Sqlite, ATransactionRollsBackUnlessCommitted) {
    auto c = connect(database);
    {
        auto transaction = db::Transaction::begin(c);
        ASSERT_TRUE(transaction);
        ASSERT_TRUE(c.run("INSERT INTO settings(key, value) VALUES (?1, ?2)", "dropped", "1"));
        EXPECT_TRUE(c.in_transaction());
    }
    // Leaving the scope without a commit has ended the transaction, so the connection can begin
    // another.
    EXPECT_FALSE(c.in_transaction());
    {
        auto transaction = db::Transaction::begin(c);
        ASSERT_TRUE(transaction);
        ASSERT_TRUE(c.run("INSERT INTO settings(key, value) VALUES (?1, ?2)", "kept", "1"));
        ASSERT_TRUE(transaction->commit());
    }
    // Had the first row survived, the concatenation would hold both keys.
    EXPECT_EQ(query_text(c, "SELECT group_concat(key) FROM settings"), "kept");
}

TEST_F(Sqlite, AFailedCommitIsRolledBack) {
    auto c = connect(database);
    auto transaction = db::Transaction::begin(c);
    ASSERT_TRUE(transaction);
    ASSERT_TRUE(c.execute("PRAGMA defer_foreign_keys=ON;"));
    // With deferred checks the orphan is only refused at commit.
    ASSERT_TRUE(c.run("INSERT INTO quota_snapshots(connection_id, captured_at, source) VALUES ('nobody', 'now', 'x')"));
    auto committed = transaction->commit();
    ASSERT_FALSE(committed);
    EXPECT_EQ(committed.error(), "FOREIGN KEY constraint failed");
    // SQLite keeps a transaction open when deferred foreign keys refuse its commit, so commit()
    // itself must roll back; the transaction object is still in scope here.
    EXPECT_FALSE(c.in_transaction());
    EXPECT_EQ(query_number(c, "SELECT COUNT(*) FROM quota_snapshots"), 0);
}

TEST_F(Sqlite, FailuresCarrySqlitesMessages) {
    auto c = connect(database);
    EXPECT_EQ(failure(c.prepare("SELEC 1")), "near \"SELEC\": syntax error");
    EXPECT_EQ(failure(c.run("SELECT ?1", "a", "b")), "column index out of range");
    auto statement = c.prepare("SELECT 'text', 2.5, NULL");
    ASSERT_TRUE(statement);
    ASSERT_TRUE(*statement->step());
    EXPECT_EQ(statement->real(1), 2.5);
    EXPECT_EQ(statement->optional_text(2), std::nullopt);
    EXPECT_TRUE(statement->row_status());
    (void)statement->integer(0);
    // The mismatched read above reports nothing itself; the error is kept until row_status() is
    // asked, so the status must be checked after the reads.
    EXPECT_EQ(failure(statement->row_status()), "column 'text' holds text where an integer is expected");
}
