// A PostgreSQL server that restarts or cannot be reached, under connections as the module
// holds them: one that opened itself by its server name, and one attached to a lent handle.

#include "PgFixture.h"
#include "server/Backends.h"

using platform::db::Connection;
using platform::db::ParameterList;
using platform::db::Query;

class ServerRestart : public PgFixture, public ::testing::WithParamInterface<bool> {};

// Whether the server goes away at once or ends its sessions as an administrator's shutdown
// does, the statement under way and the open transaction fail, nothing of the transaction is
// kept, and the same connections go on once the server is back, their statements prepared again.
TEST_P(ServerRestart, FailsTheOpenTransactionAndTheSameConnectionConnectsAgain) {
    const bool fast = GetParam();
    session_->command("CREATE SCHEMA t; CREATE TABLE t.caixa (id numeric PRIMARY KEY)",
                      QStringLiteral("CREATE"));
    Connection own(QStringLiteral("Own"));
    own.setParams(
        ParameterList::fromText(QStringLiteral("SERVER NAME=%1\nPASSWORD=%2")
                                    .arg(cluster_->uri(database_), PgCluster::password())));
    int prepared = 0;
    own.setAfterConnect([&prepared](Connection& c) {
        Query q(c);
        q.setSql(QStringLiteral("SELECT COUNT(*) N FROM T.CAIXA"));
        q.open();
        ++prepared;
    });
    Query insert(own);
    insert.setSql(QStringLiteral("INSERT INTO T.CAIXA (ID) VALUES (:ID)"));
    const auto put = [&insert](int id) {
        insert.setFloat(QStringLiteral("ID"), id);
        insert.execute();
    };
    put(1);
    ASSERT_EQ(prepared, 1);
    exec(QStringLiteral("INSERT INTO t.caixa VALUES (10)"));

    own.startTransaction();
    put(2);
    ASSERT_TRUE(cluster_->stop(fast));
    const QString server =
        QStringLiteral("PostgreSQL 127.0.0.1:%1/%2").arg(cluster_->port()).arg(database_);
    const QString lost = errorOf([&] { put(3); });
    EXPECT_TRUE(lost.startsWith(QStringLiteral("ORA-03113"))) << lost.toStdString();
    EXPECT_TRUE(lost.contains(server)) << lost.toStdString();
    // The transaction is never reported as committed.
    EXPECT_TRUE(errorOf([&] { own.commit(); }).startsWith(QStringLiteral("ORA-03113")));
    EXPECT_FALSE(own.inTransaction());
    // While the server is away, each new attempt says so, naming it.
    const QString away = errorOf([&] { put(4); });
    EXPECT_TRUE(away.startsWith(QStringLiteral("ORA-12541"))) << away.toStdString();
    EXPECT_TRUE(away.contains(server)) << away.toStdString();

    ASSERT_TRUE(cluster_->start());
    put(5);
    EXPECT_EQ(prepared, 2);
    // The lent connection fails once, with the same text, and then goes on as well; so does
    // the owner's session under it.
    const QString lent = errorOf([&] { exec(QStringLiteral("INSERT INTO t.caixa VALUES (11)")); });
    EXPECT_TRUE(lent.startsWith(QStringLiteral("ORA-03113"))) << lent.toStdString();
    EXPECT_EQ(exec(QStringLiteral("INSERT INTO t.caixa VALUES (12)")), 1);
    session_->command("INSERT INTO t.caixa VALUES (13)", QStringLiteral("INSERT"));

    Query rows(own);
    rows.setSql(QStringLiteral("SELECT ID FROM T.CAIXA ORDER BY ID"));
    rows.open();
    QStringList ids;
    for (rows.first(); !rows.eof(); rows.next()) {
        ids << rows.field(0).asString();
    }
    EXPECT_EQ(ids.join(QLatin1Char(',')), QStringLiteral("1,5,10,12,13"));
}

INSTANTIATE_TEST_SUITE_P(Modos, ServerRestart, ::testing::Values(false, true),
                         [](const auto& info) {
                             return std::string(info.param ? "Fast" : "Immediate");
                         });

// The module's own connection, opened by its server name: each way of not getting in gives one
// text with the Oracle code operators know, naming the server and never the password.
TEST_F(PgFixture, TheModulesOwnConnectionNamesTheServerForEachLoginFailure) {
    server::registerBackends({});
    struct Case {
        QString serverName;
        QString password;
        const char* code;
        const char* shown;
    };
    const QString secret = QStringLiteral("segredo-errado-123");
    const QString port = QString::number(cluster_->port());
    const Case cases[] = {
        // A name that is no URI at all.
        {QStringLiteral("postgresql://korva@[::1"), PgCluster::password(), "ORA-12154",
         "PostgreSQL"},
        // A refused password, given in the settings or in the name itself.
        {cluster_->uri(database_), secret, "ORA-01017", "PostgreSQL 127.0.0.1"},
        {QStringLiteral("postgresql://korva:%1@127.0.0.1:%2/%3").arg(secret, port, database_),
         {},
         "ORA-01017",
         "PostgreSQL 127.0.0.1"},
        // A host that does not exist, a host where no server listens, a database not there.
        {QStringLiteral("postgresql://korva:%1@servidor-erp.invalid/erp").arg(secret),
         PgCluster::password(), "ORA-12545", "PostgreSQL servidor-erp.invalid/erp"},
        {QStringLiteral("postgresql://korva@127.0.0.1:1/erp"), PgCluster::password(), "ORA-12541",
         "PostgreSQL 127.0.0.1:1/erp"},
        {cluster_->uri(QStringLiteral("nao_existe")), PgCluster::password(), "ORA-12514",
         "/nao_existe"},
    };
    for (const auto& c : cases) {
        Connection module(QStringLiteral("Data_Base_Modulo"));
        module.setParams(ParameterList::fromText(
            QStringLiteral("SERVER NAME=%1\nUSER NAME=korva\nPASSWORD=%2\nDEFAULT COMPANY=1")
                .arg(c.serverName, c.password)));
        Query q(module);
        q.setSql(QStringLiteral("SELECT 1 FROM DUAL"));
        const QString error = errorOf([&] { q.open(); });
        EXPECT_TRUE(error.startsWith(QLatin1String(c.code))) << error.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(c.shown))) << error.toStdString();
        EXPECT_FALSE(error.contains(secret)) << error.toStdString();
        EXPECT_EQ(error.count(QStringLiteral("ORA-")), 1) << error.toStdString();
        EXPECT_FALSE(module.isConnected());
    }
    server::unregisterBackends();
    server::pg::registerPgBackend();
}
