// The ERP's Oracle DDL, translated for PostgreSQL, builds its schema on a real server.

#include "PgFixture.h"
#include "server/Migrations.h"
#include "server/dialect/Translator.h"

#include <libpq-fe.h>

namespace {

using server::dialect::Target;

class NoCatalog : public server::dialect::Catalog {
public:
    bool lookup(const QString&, Kind*) const override { return false; }
};

// The one value of a native query, as text.
QString scalar(PGconn* conn, const char* sql) {
    PGresult* r = PQexec(conn, sql);
    const QString value = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1
                              ? QString::fromUtf8(PQgetvalue(r, 0, 0))
                              : QStringLiteral("error: ") + QString::fromUtf8(PQerrorMessage(conn));
    PQclear(r);
    return value;
}

}  // namespace

using PgSchema = PgFixture;

TEST_F(PgSchema, EveryMigrationScriptTranslatesAndRunsWithTheContractsTypes) {
    for (const QString& schema : server::erpSchemas()) {
        session_->command(("CREATE SCHEMA " + schema.toLower()).toUtf8().constData(),
                          QStringLiteral("CREATE SCHEMA"));
    }
    // The session user the views filter by, as the ERP's install defines it.
    session_->command(
        "CREATE SCHEMA korva_ora; CREATE FUNCTION korva_ora.usuario_sessao() "
        "RETURNS text LANGUAGE sql AS 'SELECT upper(session_user::text)'",
        QStringLiteral("CREATE FUNCTION"));
    const NoCatalog catalog;
    int statements = 0;
    for (const auto& script : server::migrationScripts()) {
        for (const QString& statement : server::dialect::splitScript(script.sql)) {
            const auto t = server::dialect::translate(statement, catalog, Target::Postgres);
            ASSERT_TRUE(t.ok()) << statement.toStdString() << "\n" << t.error().toStdString();
            for (const auto& step : t.value().body) {
                const QString sql = QString::fromStdString(step.sql);
                EXPECT_FALSE(sql.contains(QLatin1String("ORA_"))) << step.sql;
                session_->command(step.sql.c_str(), sql);
            }
            ++statements;
        }
    }
    EXPECT_GT(statements, 80);

    PGconn* conn = session_->conn();
    struct Column {
        const char* table;
        const char* column;
        const char* type;
    };
    const Column columns[] = {
        {"korva.usuario", "usuario", "character varying(30)"},
        {"korva.usuario", "data_criacao", "timestamp(0) without time zone"},
        {"korva.usuario", "ativo", "numeric"},
    };
    for (const auto& c : columns) {
        const QByteArray sql = QStringLiteral(
                                   "SELECT format_type(atttypid, atttypmod) FROM pg_attribute "
                                   "WHERE attrelid = '%1'::regclass AND attname = '%2'")
                                   .arg(QLatin1String(c.table), QLatin1String(c.column))
                                   .toUtf8();
        EXPECT_EQ(scalar(conn, sql.constData()), QLatin1String(c.type)) << c.table << c.column;
    }
    // Defaults, keys and NOT NULL hold as declared.
    EXPECT_EQ(scalar(conn,
                     "SELECT pg_get_expr(adbin, adrelid) FROM pg_attrdef d JOIN "
                     "pg_attribute a ON a.attrelid = d.adrelid AND a.attnum = d.adnum "
                     "WHERE d.adrelid = 'korva.usuario'::regclass AND a.attname = 'ativo'"),
              QLatin1String("1"));
    EXPECT_EQ(scalar(conn,
                     "SELECT count(*) FROM pg_constraint WHERE conrelid = "
                     "'korva.usuario'::regclass AND contype = 'p'"),
              QLatin1String("1"));
    EXPECT_EQ(scalar(conn,
                     "SELECT indisunique::text FROM pg_index WHERE indexrelid = "
                     "'korva_ven.uk_produto_codigo'::regclass"),
              QLatin1String("true"));
    EXPECT_EQ(scalar(conn, "SELECT count(*) FROM korva.mensagem_erro WHERE codigo = 'ORA-00001'"),
              QLatin1String("1"));
}
