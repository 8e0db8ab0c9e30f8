#include "PgFixture.h"
#include "platform/db/Backend.h"
#include "platform/db/DbError.h"
#include "server/pg/PgName.h"
#include "server/pg/PgStatement.h"

#include <libpq-fe.h>

#include <cstring>
#include <optional>

using platform::db::Connection;
using platform::db::DayCount;
using platform::db::DbError;
using platform::db::FieldType;
using platform::db::ParameterList;
using platform::db::Query;

TEST(PgText, NamedParametersBecomePositionalOutsideQuotesAndComments) {
    struct Case {
        const char* oracle;
        const char* positional;
        std::vector<QString> names;
    };
    const Case cases[] = {
        {"select :a, :B, :a from t where x = :c1",
         "select $1, $2, $1 from t where x = $3",
         {"A", "B", "C1"}},
        {"select ':a', \":b\" from t -- :c\nwhere y = :d /* :e */",
         "select ':a', \":b\" from t -- :c\nwhere y = $1 /* :e */",
         {"D"}},
        {"select 'it''s :x' , v::numeric from t where z = :1",
         "select 'it''s :x' , v::numeric "
         "from t where z = $1",
         {"1"}},
        {"begin x := :v; end;", "begin x := $1; end;", {"V"}},
    };
    for (const auto& c : cases) {
        const auto out = server::pg::toPositional(QString::fromUtf8(c.oracle));
        EXPECT_EQ(out.sql, c.positional) << c.oracle;
        EXPECT_EQ(out.parameters, c.names) << c.oracle;
    }
}

TEST(PgText, ServerNamesTellPostgresFromFoldersAndShowNoPassword) {
    using server::pg::displayName;
    using server::pg::isPostgresName;
    EXPECT_TRUE(isPostgresName(QStringLiteral("postgresql://u@db1:5433/erp")));
    EXPECT_TRUE(isPostgresName(QStringLiteral("host=db1 dbname=erp")));
    EXPECT_FALSE(isPostgresName(QStringLiteral("/var/lib/korva/dados")));
    EXPECT_FALSE(isPostgresName(QStringLiteral("dados=antigos")));
    EXPECT_EQ(displayName(QStringLiteral("postgresql://u:segredo@db1:5433/erp")),
              QStringLiteral("PostgreSQL db1:5433/erp"));
    EXPECT_EQ(displayName(QStringLiteral("host=db1 password=segredo dbname=erp")),
              QStringLiteral("PostgreSQL db1/erp"));
}

TEST_F(PgFixture, RowsComeBackTypedWithDatesAsDatesAndRecurringBindsShareOneValue) {
    exec(
        QStringLiteral("CREATE TABLE item (id numeric PRIMARY KEY, nome varchar(40), "
                       "peso numeric, criado timestamp, foto bytea)"));
    Query insert(*connection_);
    insert.setSql(QStringLiteral(
        "INSERT INTO item (id, nome, peso, criado, foto) VALUES (:id, :nome, :peso, :quando, "
        ":foto)"));
    const DayCount when{46371.5};  // 2026-12-15 12:00:00
    insert.setFloat(QStringLiteral("id"), 1);
    insert.setString(QStringLiteral("nome"), QStringLiteral("Paleta çã"));
    insert.setFloat(QStringLiteral("peso"), 12.345);
    insert.setDate(QStringLiteral("quando"), when);
    insert.setBlob(QStringLiteral("foto"), QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(insert.execute(), 1);
    insert.setFloat(QStringLiteral("id"), 2);
    insert.setString(QStringLiteral("nome"), QString());  // empty text is null
    insert.setNull(QStringLiteral("peso"));
    insert.setNull(QStringLiteral("quando"));
    insert.setNull(QStringLiteral("foto"));
    EXPECT_EQ(insert.execute(), 1);

    Query q(*connection_);
    q.setSql(
        QStringLiteral("SELECT id, nome, peso, criado, foto, criado + interval '1 day' "
                       "amanha, id FROM item WHERE id = :id OR :id IS NULL ORDER BY id"));
    q.setNull(QStringLiteral("id"));
    q.open();
    ASSERT_EQ(q.recordCount(), 2);
    EXPECT_EQ(q.fieldNames(),
              QStringList({"ID", "NOME", "PESO", "CRIADO", "FOTO", "AMANHA", "ID_1"}));
    EXPECT_EQ(q.fieldType(0), FieldType::Float);
    EXPECT_EQ(q.fieldType(1), FieldType::String);
    EXPECT_EQ(q.fieldType(3), FieldType::DateTime);
    EXPECT_EQ(q.fieldType(4), FieldType::Blob);
    EXPECT_EQ(q.field(QStringLiteral("NOME")).asString(), QStringLiteral("Paleta çã"));
    EXPECT_DOUBLE_EQ(q.field(QStringLiteral("PESO")).asFloat(), 12.345);
    EXPECT_EQ(q.field(QStringLiteral("CRIADO")).asDate(), when);
    EXPECT_EQ(q.field(QStringLiteral("AMANHA")).asDate(), DayCount{when.days + 1});
    EXPECT_EQ(q.field(QStringLiteral("FOTO")).asBlob(), QByteArray("\x00\x01\xff", 3));
    q.next();
    EXPECT_TRUE(q.isNull(QStringLiteral("NOME")));
    EXPECT_TRUE(q.isNull(QStringLiteral("CRIADO")));

    q.setFloat(QStringLiteral("id"), 2);  // the same statement, now with a number
    q.open();
    EXPECT_EQ(q.recordCount(), 1);
    q.setSql(QStringLiteral("SELECT :texto t, :n + 1 n"));
    q.setString(QStringLiteral("texto"), QStringLiteral("abc"));
    q.setInteger(QStringLiteral("n"), 41);
    q.open();
    EXPECT_EQ(q.field(QStringLiteral("T")).asString(), QStringLiteral("abc"));
    EXPECT_EQ(q.field(QStringLiteral("N")).asInteger(), 42);
}

TEST_F(PgFixture, AFailedStatementInATransactionUndoesOnlyItselfAndRollbackUndoesAll) {
    exec(QStringLiteral("CREATE TABLE lote (id numeric PRIMARY KEY)"));
    {
        platform::db::Transaction t(*connection_);
        exec(QStringLiteral("INSERT INTO lote VALUES (1)"));
        const QString error = errorOf([&] { exec(QStringLiteral("INSERT INTO lote VALUES (1)")); });
        EXPECT_TRUE(error.startsWith(QStringLiteral("ORA-00001: unique constraint")))
            << error.toStdString();
        exec(QStringLiteral("INSERT INTO lote VALUES (2)"));
        t.commit();
    }
    {
        platform::db::Transaction t(*connection_);
        exec(QStringLiteral("INSERT INTO lote VALUES (3)"));
        // Leaving the scope rolls the transaction back.
    }
    Query q(*connection_);
    q.setSql(QStringLiteral("SELECT count(*) n, sum(id) s FROM lote"));
    q.open();
    EXPECT_EQ(q.field(QStringLiteral("N")).asInteger(), 2);
    EXPECT_EQ(q.field(QStringLiteral("S")).asInteger(), 3);
    EXPECT_FALSE(session_->inTransaction());

    EXPECT_TRUE(errorOf([&] {
                    exec(QStringLiteral("SELECT * FROM nada"));
                }).startsWith(QStringLiteral("ORA-00942")));
    EXPECT_TRUE(errorOf([&] {
                    exec(QStringLiteral("SELECT 1/0"));
                }).startsWith(QStringLiteral("ORA-01476")));
}

TEST_F(PgFixture, LoginFailuresNameTheServerAndNeverShowThePassword) {
    struct Case {
        QString serverName;
        QString password;
        const char* code;
    };
    const QString secret = QStringLiteral("segredo-errado-123");
    const Case cases[] = {
        {cluster_->uri(database_), secret, "ORA-01017"},
        {cluster_->uri(QStringLiteral("nao_existe")), PgCluster::password(), "ORA-12514"},
        {QStringLiteral("postgresql://korva@127.0.0.1:1/erp"), PgCluster::password(), "ORA-12541"},
        {QStringLiteral("postgresql://korva@[::1"), PgCluster::password(), "ORA-12154"},
    };
    for (const auto& c : cases) {
        server::pg::PgLogin login;
        login.serverName = c.serverName;
        login.password = c.password;
        login.connectTimeoutSeconds = 2;
        const auto session = server::pg::PgSession::connect(login);
        ASSERT_FALSE(session.ok()) << c.serverName.toStdString();
        EXPECT_TRUE(session.error().startsWith(QLatin1String(c.code)))
            << session.error().toStdString();
        EXPECT_TRUE(session.error().contains(QStringLiteral("PostgreSQL")))
            << session.error().toStdString();
        EXPECT_FALSE(session.error().contains(secret));
    }
}

TEST_F(PgFixture, AConnectionOpensItselfByUriAndRefusesAConnectionNoServerOfOursPrepared) {
    session_->command("CREATE SCHEMA t; CREATE TABLE t.banco AS SELECT current_database() nome",
                      QStringLiteral("CREATE"));
    // A connection that opens itself is the ERP's: it speaks Oracle SQL.
    Connection own(QStringLiteral("Own"));
    own.setParams(
        ParameterList::fromText(QStringLiteral("SERVER NAME=%1\nPASSWORD=%2")
                                    .arg(cluster_->uri(database_), PgCluster::password())));
    Query q(own);
    q.setSql(QStringLiteral("SELECT NOME FROM T.BANCO WHERE ROWNUM = 1"));
    q.open();
    EXPECT_EQ(q.field(QStringLiteral("NOME")).asString(), database_);
    EXPECT_FALSE(own.isAttached());

    // A bare libpq connection dressed as a lent session, but never prepared by our server.
    const QByteArray conninfo =
        (cluster_->uri(database_) + QStringLiteral("?password=") + PgCluster::password()).toUtf8();
    PGconn* raw = PQconnectdb(conninfo.constData());
    ASSERT_EQ(PQstatus(raw), CONNECTION_OK);
    auto* real = static_cast<server::pg::PgLentSession*>(session_->handle());
    server::pg::PgLentSession forged{};
    std::memcpy(forged.marker, real->marker, sizeof forged.marker);
    forged.conn = raw;
    pthread_mutex_init(&forged.lock, nullptr);
    Connection other(QStringLiteral("Other"));
    const QString error = errorOf([&] { other.attach(&forged); });
    EXPECT_TRUE(error.contains(QStringLiteral("not a session of the ERP server")))
        << error.toStdString();
    EXPECT_FALSE(other.isConnected());
    int notAHandle[16] = {};
    EXPECT_THROW(other.attach(notAHandle), DbError);
    pthread_mutex_destroy(&forged.lock);
    PQfinish(raw);
}

TEST_F(PgFixture, AServerRestartFailsTheStatementNamingTheServerAndANewSessionConnectsAgain) {
    exec(QStringLiteral("CREATE TABLE caixa (id numeric PRIMARY KEY)"));
    ASSERT_TRUE(cluster_->stop());
    const bool started = cluster_->start();
    ASSERT_TRUE(started);
    const QString error = errorOf([&] { exec(QStringLiteral("INSERT INTO caixa VALUES (1)")); });
    EXPECT_TRUE(error.startsWith(QStringLiteral("ORA-03113"))) << error.toStdString();
    EXPECT_TRUE(error.contains(
        QStringLiteral("PostgreSQL 127.0.0.1:%1/%2").arg(cluster_->port()).arg(database_)))
        << error.toStdString();

    auto again = server::pg::PgSession::connect(login());
    ASSERT_TRUE(again.ok()) << again.error().toStdString();
    connection_->detach();
    session_ = std::move(again).value();
    connection_->attach(session_->handle());
    EXPECT_EQ(exec(QStringLiteral("INSERT INTO caixa VALUES (1)")), 1);
}

// Run limits hold on the server, for the statement and the functions it calls, and go with
// the run: in a transaction, what follows the run writes and waits as before.
TEST_F(PgFixture, RunLimitsRefuseWritesCancelLongRunsAndCountRowsThenLeaveTheSessionAsItWas) {
    using platform::db::LimitError;
    using platform::db::RunLimits;
    exec(QStringLiteral("CREATE TABLE nota (id numeric)"));
    exec(
        QStringLiteral("CREATE FUNCTION anota() RETURNS numeric LANGUAGE plpgsql AS "
                       "$$ BEGIN INSERT INTO nota VALUES (9); RETURN 1; END $$"));
    struct Case {
        const char* sql;
        RunLimits limits;
        std::optional<LimitError::Kind> refused;
    };
    const Case cases[] = {
        {"INSERT INTO nota VALUES (1)", {true, 0, 0}, LimitError::Kind::Write},
        {"SELECT anota()", {true, 0, 0}, LimitError::Kind::Write},
        {"SELECT pg_sleep(2)", {true, 100, 0}, LimitError::Kind::Time},
        {"SELECT g FROM generate_series(1, 5) g", {true, 0, 4}, LimitError::Kind::Rows},
        {"SELECT g FROM generate_series(1, 5) g", {true, 1000, 5}, std::nullopt},
        {"INSERT INTO nota VALUES (2)", {false, 1000, 0}, std::nullopt},
    };
    for (const bool inTransaction : {false, true}) {
        if (inTransaction) {
            connection_->startTransaction();
        }
        for (const auto& c : cases) {
            Query q(*connection_);
            q.setSql(QString::fromUtf8(c.sql));
            std::optional<LimitError::Kind> refused;
            try {
                const platform::db::ScopedRunLimits limited(c.limits);
                q.open();
                EXPECT_EQ(q.recordCount(), QString::fromUtf8(c.sql).startsWith("SELECT") ? 5 : 0)
                    << c.sql;
            } catch (const LimitError& e) {
                refused = e.kind();
            }
            EXPECT_EQ(refused, c.refused) << c.sql << " in transaction " << inTransaction;
        }
        // Unlimited statements after the runs write and are not cancelled.
        EXPECT_EQ(exec(QStringLiteral("INSERT INTO nota SELECT 3 FROM pg_sleep(0.2)")), 1);
        if (inTransaction) {
            connection_->commit();
        }
    }
    Query all(*connection_);
    all.setSql(QStringLiteral("SELECT id FROM nota ORDER BY id"));
    all.open();
    QStringList ids;
    for (; !all.eof(); all.next()) {
        ids << all.field(QStringLiteral("ID")).asString();
    }
    EXPECT_EQ(ids.join(QLatin1Char(',')), QStringLiteral("2,2,3,3"));
}
