#include "server/pg/oracle/OracleSupport.h"

#include "platform/db/DbError.h"
#include "server/pg/PgSession.h"

#include <QFile>

// Resources of a static library are registered by name, outside any namespace.
static void initOracleResources() {
    Q_INIT_RESOURCE(oracle);
}

namespace server::pg {

namespace {

// In the order they are installed: later files call functions of earlier ones.
const char* const kScripts[] = {"01_base.sql",       "02_scalar.sql",     "03_text.sql",
                                "04_date_model.sql", "05_date_parse.sql", "06_number_model.sql",
                                "07_convert.sql"};

}  // namespace

platform::Result<bool> installOracleSupport(PgSession& session) {
    using R = platform::Result<bool>;
    initOracleResources();
    if (session.inTransaction()) {
        return R::failure(
            QStringLiteral("The Oracle functions are installed outside a transaction."));
    }
    // One transaction: a failure leaves the database as it was. The lock keeps two sessions
    // installing at once from replacing the same functions under each other. Function bodies
    // are checked when first called, since they refer to functions of later scripts.
    QByteArray sql(
        "BEGIN; SELECT pg_catalog.pg_advisory_xact_lock(pg_catalog.hashtext('korva_ora')); "
        "SET LOCAL check_function_bodies = off; SET LOCAL client_min_messages = warning;\n");
    for (const char* name : kScripts) {
        QFile file(QStringLiteral(":/server/pg/oracle/sql/") + QLatin1String(name));
        if (!file.open(QIODevice::ReadOnly)) {
            return R::failure(QStringLiteral("The script %1 of the Oracle functions is missing.")
                                  .arg(QLatin1String(name)));
        }
        sql += file.readAll();
        sql += "\n";
    }
    sql += "COMMIT;";
    session.lock();
    try {
        session.command(sql.constData(), QStringLiteral("install korva_ora"));
    } catch (const platform::db::DbError& e) {
        session.command("ROLLBACK", QStringLiteral("ROLLBACK"));
        session.unlock();
        return R::failure(e.text());
    }
    session.unlock();
    return true;
}

}  // namespace server::pg
