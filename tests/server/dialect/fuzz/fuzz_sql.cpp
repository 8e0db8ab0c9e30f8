// Fuzz entry for the embedded server: statement text in, through the Oracle dialect translator
// and the engine on a real data folder, any answer or an error out. Built as a libFuzzer
// program with clang, and driven with bounded random statements by the unit tests otherwise.
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "server/dialect/Translator.h"
#include "server/engine/Engine.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// A small data folder with a table of each kind of column, opened once per process.
struct Server {
    Server() {
        server::engine::OpenOptions options;
        options.dataFolder = dir.filePath(QStringLiteral("data"));
        options.schemas = {QStringLiteral("KORVA"), QStringLiteral("KORVA_PCP")};
        options.user = QStringLiteral("fuzz");
        options.create = true;
        auto opened = server::engine::EngineConnection::open(options);
        if (!opened.ok()) {
            std::abort();
        }
        engine = std::move(opened).value();
        // A statement that runs away (a recursive query, a huge cross join) is stopped: the
        // entry checks answers, not patience.
        sqlite3_progress_handler(
            engine->handle(), 1000,
            [](void* steps) { return ++*static_cast<int*>(steps) > 2000 ? 1 : 0; }, &steps);
        connection = std::make_unique<platform::db::Connection>(QStringLiteral("FUZZ"));
        connection->attach(engine->handle());
        for (const char* sql : {
                 "CREATE TABLE KORVA_PCP.LOTE (ID NUMBER(10) PRIMARY KEY, NOME VARCHAR2(30), "
                 "DATA DATE, PESO NUMBER(12,3))",
                 "CREATE TABLE KORVA.ITEM (ID NUMBER(10), LOTE NUMBER(10), SITUACAO CHAR(1))",
                 "INSERT INTO KORVA_PCP.LOTE VALUES (1, 'A', TO_DATE('2024-03-14', "
                 "'YYYY-MM-DD'), 20.5)",
                 "INSERT INTO KORVA_PCP.LOTE VALUES (2, NULL, NULL, 0.125)",
                 "INSERT INTO KORVA.ITEM VALUES (10, 1, 'S')",
                 "INSERT INTO KORVA.ITEM VALUES (11, 3, 'N')",
             }) {
            platform::db::Query q(*connection);
            q.setSql(QString::fromLatin1(sql));
            q.execute();
        }
    }

    QTemporaryDir dir;
    std::unique_ptr<server::engine::EngineConnection> engine;
    std::unique_ptr<platform::db::Connection> connection;
    int steps = 0;
};

Server& fuzzServer() {
    static Server instance;
    return instance;
}

void check(bool condition, const QString& what) {
    if (!condition) {
        std::fprintf(stderr, "%s\n", what.toUtf8().constData());
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Server& s = fuzzServer();
    s.steps = 0;
    const QString sql =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // The PostgreSQL form of the same text is written by the same parser: it translates or
    // fails, and never crashes.
    struct NoCatalog : server::dialect::Catalog {
        bool lookup(const QString&, Kind*) const override { return false; }
    };
    (void)server::dialect::translate(sql, NoCatalog(), server::dialect::Target::Postgres);
    platform::db::Query q(*s.connection);
    q.setSql(sql);
    try {
        // Every parameter the statement declares gets a value, each kind in turn.
        const QStringList names = q.parameterNames();
        for (int i = 0; i < names.size(); ++i) {
            switch (i % 3) {
                case 0:
                    q.setFloat(names[i], 1.5);
                    break;
                case 1:
                    q.setString(names[i], QStringLiteral("S"));
                    break;
                default:
                    q.setDate(names[i], platform::db::DayCount{45365.25});
                    break;
            }
        }
        q.open();
        for (q.first(); !q.eof(); q.next()) {
            for (int c = 0; c < q.fieldCount(); ++c) {
                (void)q.field(c).asString();
            }
        }
    } catch (const platform::db::DbError& e) {
        // An error is an answer, in Oracle's form: never a bare internal text or none at all.
        static const QRegularExpression oracleForm(QStringLiteral("^[A-Z]{2,4}-\\d{5}\\b"));
        check(oracleForm.match(e.text().left(12)).hasMatch() ||
                  e.text() == QLatin1String("No SQL statement available."),
              e.text());
    }
    return 0;
}
