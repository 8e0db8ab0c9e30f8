// erp-host demo --server: the demo plant installed on an empty PostgreSQL database once, kept on
// a second call, and a database that holds something else refused and left as it was.
#include "ClusterLogins.h"
#include "host/HostCommands.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <libpq-fe.h>

namespace {

// The exit code and everything the demo command wrote to each stream during one run.
struct Outcome {
    int code = 0;
    QString out;
    QString err;
};

// Runs the demo command in this process with its output captured. The station defaults to demo01,
// which the command reports in upper case as DEMO01. The streams buffer their text, so they are
// flushed before the Outcome is returned; otherwise out and err could be incomplete.
Outcome demo(const QString& uri, const QString& station = QStringLiteral("demo01")) {
    Outcome o;
    QTextStream out(&o.out);
    QTextStream err(&o.err);
    o.code = host::runDemoCommand(
        {QStringLiteral("--server"), uri, QStringLiteral("--station"), station}, out, err);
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
    // The command's connections and the libpq connections below find the cluster's password
    // through this file, so the URIs carry none.
    ASSERT_TRUE(useClusterPasswordFile(*cluster, dir.filePath(QStringLiteral("pgpass"))));

    // A fresh empty database, so this first call must install the plant.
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

    // Repeating the call for the same station creates no peripheral parameters, so "criados" must
    // not appear.
    EXPECT_FALSE(second.out.contains(QStringLiteral("criados")));

    // A second station on the same plant gets the first one's peripheral parameters, once.
    const Outcome other = demo(uri, QStringLiteral("linha02"));
    EXPECT_EQ(other.code, 0) << other.err.toStdString();
    EXPECT_TRUE(other.out.contains(
        QStringLiteral("Estação de trabalho: LINHA02 (parâmetros de periféricos criados)")))
        << other.out.toStdString();
    // A second call for LINHA02 must not copy its parameters again.
    EXPECT_FALSE(demo(uri, QStringLiteral("linha02")).out.contains(QStringLiteral("criados")));
    PGconn* plant = PQconnectdb(uri.toUtf8().constData());
    ASSERT_EQ(PQstatus(plant), CONNECTION_OK) << PQerrorMessage(plant);
    // Joins each row's cells with "|" so that a whole row compares as one string, and frees the
    // result before returning.
    const auto stationOf = [plant](const char* sql) {
        PGresult* r = PQexec(plant, sql);
        QStringList rows;
        for (int i = 0; i < PQntuples(r); ++i) {
            QStringList cells;
            for (int c = 0; c < PQnfields(r); ++c) {
                cells << QString::fromUtf8(PQgetvalue(r, i, c));
            }
            rows << cells.join(QLatin1Char('|'));
        }
        PQclear(r);
        return rows;
    };
    // The same settings apart from the keys and the name; the items point at the new row.
    const char* const settings =
        "SELECT estacao, porta, porta_leitor, porta_impressora_1, plc_tag_server, "
        "(SELECT string_agg(coalesce(i.porta, '') || '/' || coalesce(i.ip_porta::text, ''), ',' "
        "ORDER BY "
        "i.id_parametro_balanca_item) FROM korva_pcp.parametro_balanca_item i WHERE "
        "i.id_parametro_balanca = p.id_parametro_balanca) FROM korva_pcp.parametro_balanca p "
        "ORDER BY id_parametro_balanca";
    const QStringList rows = stationOf(settings);
    // There are two stations and two parameter rows. LINHA02's row equals DEMO01's with only the
    // name swapped, item ports included.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[0].startsWith(QStringLiteral("DEMO01|")));
    EXPECT_EQ(rows[1],
              QString(rows[0]).replace(QStringLiteral("DEMO01|"), QStringLiteral("LINHA02|")));
    // Across both stations the distinct items must come to four.
    EXPECT_EQ(stationOf("SELECT count(DISTINCT id_parametro_balanca_item) FROM "
                        "korva_pcp.parametro_balanca_item")
                  .value(0),
              QStringLiteral("4"));
    PQfinish(plant);

    // Another application's database.
    const QString foreign = cluster->createDatabase();
    PGconn* conn = PQconnectdb(cluster->uri(foreign).toUtf8().constData());
    ASSERT_EQ(PQstatus(conn), CONNECTION_OK) << PQerrorMessage(conn);
    // This single user table is what makes the database foreign to the demo command.
    PQclear(PQexec(conn, "CREATE TABLE clientes (id integer)"));
    const Outcome refused = demo(cluster->uri(foreign));
    // A refusal gives exit code 1 and an error text. A table count of 1 afterwards shows the
    // command neither created nor dropped anything.
    EXPECT_EQ(refused.code, 1);
    EXPECT_FALSE(refused.err.isEmpty());
    PGresult* tables = PQexec(conn,
                              "SELECT count(*) FROM information_schema.tables WHERE table_schema "
                              "NOT IN ('pg_catalog', 'information_schema')");
    EXPECT_STREQ(PQgetvalue(tables, 0, 0), "1");
    PQclear(tables);
    PQfinish(conn);
    // Clears the variable set by useClusterPasswordFile so that later tests in this process do not
    // inherit it.
    qunsetenv("PGPASSFILE");
}

}  // namespace
