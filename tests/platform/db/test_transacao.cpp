// Write transactions on a connection: commit, rollback, the guard, and the session held for
// the thread that opened the transaction.
#include "platform/db/DbError.h"
#include "tests/platform/db/DbFixture.h"

#include <atomic>
#include <thread>

using platform::db::DbError;
using platform::db::Query;
using platform::db::Transaction;

namespace {

double count(platform::db::Connection& c) {
    Query q(c);
    q.setSql(QStringLiteral("select count(*) from korva.item"));
    q.open();
    return q.field(0).asFloat();
}

}  // namespace

TEST_F(DbFixture, TransactionCommitsOrRollsBackEveryStatementTogether) {
    {
        Transaction t(*connection_);
        exec("insert into korva.item (id) values (1)");
        exec("insert into korva.item (id) values (2)");
        t.commit();
    }
    EXPECT_EQ(count(*connection_), 2);
    {
        Transaction t(*connection_);
        exec("insert into korva.item (id) values (3)");
        EXPECT_TRUE(connection_->inTransaction());
        // Left without a commit: the guard undoes it.
    }
    EXPECT_FALSE(connection_->inTransaction());
    EXPECT_EQ(count(*connection_), 2);
    try {
        Transaction t(*connection_);
        exec("insert into korva.item (id) values (4)");
        exec("insert into korva.item (id) values (1)");  // duplicate key
        t.commit();
        FAIL() << "the duplicate key was accepted";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.text().startsWith(QStringLiteral("ORA-00001"))) << e.text().toStdString();
    }
    EXPECT_EQ(count(*connection_), 2);
    EXPECT_FALSE(connection_->inTransaction());
}

TEST_F(DbFixture, TransactionIsOnePerConnectionAndBelongsToItsThread) {
    Transaction t(*connection_);
    EXPECT_THROW(connection_->startTransaction(), DbError);
    std::thread other([&] { EXPECT_THROW(connection_->commit(), DbError); });
    other.join();
    t.rollback();
    EXPECT_THROW(connection_->commit(), DbError);
}

TEST_F(DbFixture, OtherThreadsStatementsWaitForTheTransaction) {
    std::atomic<bool> inserted{false};
    std::atomic<double> seen{-1};
    Transaction t(*connection_);
    exec("insert into korva.item (id) values (10)");
    std::thread reader([&] {
        // Runs only once the transaction has ended, so it never sees the row half-way.
        seen = count(*connection_);
        inserted = true;
    });
    // The reader is blocked on the session while the transaction lives.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(inserted.load());
    t.rollback();
    reader.join();
    EXPECT_EQ(seen.load(), 0);
}
