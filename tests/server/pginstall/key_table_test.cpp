// The key table for IN lists on PostgreSQL: each session keeps its own rows, as the station
// clears a key, fills it and reads it back inside its booking transaction.
#include "InstallFixture.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"

#include <QElapsedTimer>
#include <QThread>

#include <memory>
#include <set>

namespace {

// A station's connection: Oracle SQL through a session of its own.
struct Station {
    std::shared_ptr<server::pg::PgSession> session;
    std::unique_ptr<platform::db::Connection> connection;

    Station(std::shared_ptr<server::pg::PgSession> s, const QString& name)
        : session(std::move(s)), connection(std::make_unique<platform::db::Connection>(name)) {
        connection->attach(session->handle());
    }
    ~Station() {
        if (connection->inTransaction()) {
            connection->rollback();
        }
        connection->detach();
    }

    // The station's own statements on key 9.
    void clearKey() {
        platform::db::Query q(*connection);
        q.setSql(QStringLiteral("DELETE KORVA.CLAUSULA_IN WHERE CHAVE = :Chave"));
        q.setInteger(QStringLiteral("Chave"), 9);
        q.execute();
    }
    void add(int numero) {
        platform::db::Query q(*connection);
        q.setSql(
            QStringLiteral("INSERT INTO KORVA.CLAUSULA_IN ( CHAVE , NUMERO ) VALUES ( "
                           ":CHAVE , :DADOS )"));
        q.setInteger(QStringLiteral("CHAVE"), 9);
        q.setInteger(QStringLiteral("DADOS"), numero);
        q.execute();
    }
    std::set<int> keyRows() {
        platform::db::Query q(*connection);
        q.setSql(QStringLiteral("select numero from korva.clausula_in where chave = 9"));
        q.open();
        std::set<int> rows;
        for (q.first(); !q.eof(); q.next()) {
            rows.insert(static_cast<int>(q.field(0).asInteger()));
        }
        q.close();
        return rows;
    }
};

class KeyTable : public InstallFixture {
protected:
    void SetUp() override {
        InstallFixture::SetUp();
        ASSERT_NE(session_, nullptr);
        const auto installed = install();
        ASSERT_TRUE(installed.ok()) << installed.error().toStdString();
    }

    // A new station whose row-lock waits end after a second, so that a wait shows as a
    // failure instead of holding the test.
    std::unique_ptr<Station> station(const QString& name) {
        auto s = std::make_unique<Station>(connect(), name);
        server::pginstall::PgExec(*s->session).script(QStringLiteral("SET lock_timeout = '1s'"));
        return s;
    }

    int storedRows() {
        return scalar(QStringLiteral("SELECT count(*) FROM korva.clausula_in_sessao")).toInt();
    }
};

TEST_F(KeyTable, EachSessionSeesAndClearsOnlyItsOwnRowsWithoutWaitingForAnother) {
    auto a = station(QStringLiteral("KEY_A"));
    auto b = station(QStringLiteral("KEY_B"));
    a->connection->startTransaction();
    a->clearKey();
    a->add(1);
    a->add(2);
    a->connection->commit();

    // B's booking stays open over rows it cleared and wrote under the same key.
    b->connection->startTransaction();
    b->clearKey();
    b->add(3);
    EXPECT_EQ(b->keyRows(), (std::set<int>{3}));

    QElapsedTimer waited;
    waited.start();
    a->connection->startTransaction();
    EXPECT_EQ(a->keyRows(), (std::set<int>{1, 2}));
    EXPECT_NO_THROW(a->clearKey());
    EXPECT_LT(waited.elapsed(), 900);
    a->add(4);
    EXPECT_EQ(a->keyRows(), (std::set<int>{4}));
    EXPECT_EQ(b->keyRows(), (std::set<int>{3}));
    a->connection->commit();
    b->connection->commit();
    EXPECT_EQ(a->keyRows(), (std::set<int>{4}));
    EXPECT_EQ(b->keyRows(), (std::set<int>{3}));
    EXPECT_EQ(storedRows(), 2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(DISTINCT sessao) FROM "
                                    "korva.clausula_in_sessao")),
              QStringLiteral("2"));
}

TEST_F(KeyTable, ASessionConnectedAgainGetsANewKeyAndTheEndedSessionsRowsGo) {
    {
        auto ended = station(QStringLiteral("KEY_ENDED"));
        ended->clearKey();
        ended->add(7);
        EXPECT_EQ(ended->keyRows(), (std::set<int>{7}));
    }
    auto kept = station(QStringLiteral("KEY_KEPT"));
    kept->add(8);
    // The ended backend leaves the server's list of sessions shortly after the client closed.
    QElapsedTimer waited;
    waited.start();
    while (storedRows() != 1 && waited.elapsed() < 5000) {
        QThread::msleep(50);
        connect();
    }
    EXPECT_EQ(storedRows(), 1);
    EXPECT_EQ(kept->keyRows(), (std::set<int>{8}));

    // A reconnect is a new server session: what the old one wrote is no longer its own.
    kept->session->reconnect();
    EXPECT_TRUE(kept->keyRows().empty());
}

TEST_F(KeyTable, AnInstallationWithTheSharedTableIsBroughtToThePerSessionForm) {
    // The form a database installed before this change has.
    pg().script(QStringLiteral(
        "DROP VIEW korva.clausula_in; ALTER TABLE korva.clausula_in_sessao DROP COLUMN sessao; "
        "ALTER TABLE korva.clausula_in_sessao RENAME TO clausula_in; "
        "INSERT INTO korva.clausula_in (chave, numero) VALUES (9, 1)"));
    const auto again = install();
    ASSERT_TRUE(again.ok()) << again.error().toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT relkind FROM pg_class WHERE oid = "
                                    "'korva.clausula_in'::regclass")),
              QStringLiteral("v"));
    EXPECT_EQ(storedRows(), 0);
    auto s = station(QStringLiteral("KEY_UPGRADED"));
    s->add(5);
    EXPECT_EQ(s->keyRows(), (std::set<int>{5}));
    // The one index leads with the session, so a session's key is read without the others'
    // rows.
    EXPECT_EQ(scalar(QStringLiteral("SELECT string_agg(indexdef, ';') FROM pg_indexes WHERE "
                                    "schemaname = 'korva' AND tablename = 'clausula_in_sessao'"))
                  .section(u'(', 1),
              QStringLiteral("sessao, chave, numero)"));
}

TEST_F(KeyTable, ARowLockIsWaitedForAsLongAsTheEmbeddedServerWaitsThenIsBusy) {
    const auto holder = connect();
    const server::pginstall::PgExec held(*holder);
    EXPECT_EQ(held.scalar(QStringLiteral("SELECT current_setting('lock_timeout')")),
              QStringLiteral("10s"));
    const QString lockRow =
        QStringLiteral("SELECT esquema FROM korva_ora.erp_versao_esquema LIMIT 1 FOR UPDATE");
    held.script(QStringLiteral("BEGIN; ") + lockRow);
    auto waiter = station(QStringLiteral("KEY_WAITER"));
    try {
        server::pginstall::PgExec(*waiter->session).scalar(lockRow);
        ADD_FAILURE() << "the locked row was taken";
    } catch (const platform::db::DbError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QStringLiteral("ORA-00054")))
            << e.what();
    }
    held.script(QStringLiteral("ROLLBACK"));
}

}  // namespace
