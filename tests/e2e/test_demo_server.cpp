// erp-host demo --server: the demo plant installed on an empty PostgreSQL database once, kept on
// a second call, and a database that holds something else refused and left as it was.
#include "ClusterLogins.h"
#include "host/HostCommands.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <libpq-fe.h>

namespace {

struct Outcome {
    int code = 0;
    QString out;
    QString err;
};

Outcome demo(const QString& uri) {
    Outcome o;
    QTextStream out(&o.out);
    QTextStream err(&o.err);
    o.code = host::runDemoCommand(
        {QStringLiteral("--server"), uri, QStringLiteral("--station"), QStringLiteral("demo01")},
        out, err);
    out.flush();
    err.flush();
    return o;
}

TEST(DemoOnServer, InstallsOnceKeepsThePlantAndRefusesAForeignDatabase) {
    QString error;
    PgCluster* cluster = PgCluster::shared(&error);
    ASSERT_NE(cluster, nullptr) << error.toStdString();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(useClusterPasswordFile(*cluster, dir.filePath(QStringLiteral("pgpass"))));

    const QString uri = cluster->uri(cluster->createDatabase());
    const Outcome first = demo(uri);
    EXPECT_EQ(first.code, 0) << first.err.toStdString();
    EXPECT_TRUE(first.out.contains(QStringLiteral("Planta de demonstração criada.")))
        << first.out.toStdString();
    EXPECT_TRUE(first.out.contains(QStringLiteral("Estação de trabalho: DEMO01")));
    const Outcome second = demo(uri);
    EXPECT_EQ(second.code, 0) << second.err.toStdString();
    EXPECT_TRUE(second.out.contains(
        QStringLiteral("Planta de demonstração já existente; mantida como estava.")))
        << second.out.toStdString();

    // Another application's database.
    const QString foreign = cluster->createDatabase();
    PGconn* conn = PQconnectdb(cluster->uri(foreign).toUtf8().constData());
    ASSERT_EQ(PQstatus(conn), CONNECTION_OK) << PQerrorMessage(conn);
    PQclear(PQexec(conn, "CREATE TABLE clientes (id integer)"));
    const Outcome refused = demo(cluster->uri(foreign));
    EXPECT_EQ(refused.code, 1);
    EXPECT_FALSE(refused.err.isEmpty());
    PGresult* tables = PQexec(conn,
                              "SELECT count(*) FROM information_schema.tables WHERE table_schema "
                              "NOT IN ('pg_catalog', 'information_schema')");
    EXPECT_STREQ(PQgetvalue(tables, 0, 0), "1");
    PQclear(tables);
    PQfinish(conn);
    qunsetenv("PGPASSFILE");
}

}  // namespace
