/*
 * Copies the demo plant from an embedded server into a PostgreSQL ERP database. copyDemoPlant
 * first refuses a database that already has companies. It then seeds the plant into a new embedded
 * server in a temporary folder and attaches a uniquely named connection to it. For each PostgreSQL
 * base table still empty, it reads every column from the embedded table and inserts the rows one
 * by one, each parameter typed from the column's information_schema type. After the embedded
 * server is closed, copySequences reads its sequence file and moves each PostgreSQL sequence to
 * the same point.
 */
#include "server/pginstall/PgDemoCopy.h"

#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "server/DemoPlant.h"
#include "server/ErpServer.h"
#include "server/Migrations.h"
#include "server/engine/EmbeddedSession.h"
#include "server/engine/SequenceStore.h"
#include "server/engine/StorageFiles.h"
#include "server/pg/PgSession.h"
#include "server/pginstall/ErpObjects.h"
#include "server/pginstall/PgExec.h"
#include "server/units/Units.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>
#include <QUuid>

#include <map>

namespace server::pginstall {

using platform::db::DbError;
using platform::db::FieldType;
using platform::db::Value;

namespace {

// The type is the pg_type oid its parameter is bound with; a data type the mapping below does not
// recognise stays bound as text.
struct Column {
    QString name;  // lower case, as PostgreSQL keeps it
    unsigned type = kTextType;
};

// The ERP's tables on PostgreSQL with their columns in order, by "schema.table" (lower case).
// The rows of the key table for IN lists belong to the sessions that wrote them and are not
// the plant's data, so they are never copied.
std::map<QString, std::vector<Column>> erpTables(const PgExec& pg) {
    QStringList schemas;
    for (const QString& schema : erpSchemas()) {
        schemas << schema.toLower();
    }
    std::map<QString, std::vector<Column>> tables;
    // The parameter is an array literal such as "{korva,korva_fis}". Ordering by ordinal_position
    // keeps each table's columns in their table order, and copyTable's SELECT and INSERT both
    // follow that order.
    const auto rows = pg.query(
        QStringLiteral("SELECT c.table_schema || '.' || c.table_name, c.column_name, c.data_type "
                       "FROM information_schema.columns c JOIN information_schema.tables t "
                       "ON t.table_schema = c.table_schema AND t.table_name = c.table_name "
                       "WHERE t.table_type = 'BASE TABLE' AND c.table_schema = ANY($1::text[]) "
                       "AND (c.table_schema, c.table_name) <> ('korva', 'clausula_in_sessao') "
                       "ORDER BY 1, c.ordinal_position"),
        {textParam(QStringLiteral("{%1}").arg(schemas.join(u',')))});
    for (const PgRow& row : rows) {
        const QString type = row[2].value_or(QString());
        Column column{row[1].value_or(QString()), kTextType};
        // A "character varying" column falls through to text. Both "timestamp without time zone"
        // and "timestamp with time zone" match the prefix test.
        if (type == QStringLiteral("numeric") || type == QStringLiteral("integer") ||
            type == QStringLiteral("bigint") || type == QStringLiteral("smallint") ||
            type == QStringLiteral("double precision")) {
            column.type = kNumericType;
        } else if (type == QStringLiteral("bytea")) {
            column.type = kByteaType;
        } else if (type.startsWith(QStringLiteral("timestamp")) || type == QStringLiteral("date")) {
            column.type = kTimestampType;
        }
        // The key is "schema.table" as PostgreSQL spells it, e.g. "korva_fis.empresa"; operator[]
        // creates the entry on a table's first column.
        tables[row[0].value_or(QString())].push_back(column);
    }
    return tables;
}

// A value of the embedded server in PostgreSQL's text form for a column of `type`.
PgParam parameterFor(const Value& v, unsigned type) {
    // A null value is sent as SQL NULL whatever the column's type.
    if (v.isNull()) {
        return {type, std::nullopt};
    }
    if (type == kByteaType) {
        // Uses the hex form of bytea: the bytes 0x01 0xFF become "\x01ff". A string value is hexed
        // from its UTF-8 bytes.
        const QByteArray bytes = v.kind() == FieldType::Blob ? v.asBlob() : v.asString().toUtf8();
        return {type, QByteArray("\\x") + bytes.toHex()};
    }
    switch (v.kind()) {
        // Seconds precision without a zone, matching a timestamp column; any fractional seconds
        // are dropped.
        case FieldType::DateTime:
            return {type,
                    v.asDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1()};
        case FieldType::Float:
            return {type, platform::db::plainNumber(v.asFloat()).toLatin1()};
        case FieldType::Integer:
            return {type, QByteArray::number(static_cast<qlonglong>(v.asInteger()))};
        // Strings and every other kind go in their string form, which PostgreSQL then reads as the
        // column's type.
        default:
            return {type, v.asString().toUtf8()};
    }
}

// Copies the rows of one table from the embedded connection; the number copied.
int copyTable(const PgExec& pg, platform::db::Connection& embedded, const QString& table,
              const std::vector<Column>& columns) {
    QStringList names;
    QStringList quoted;
    QStringList placeholders;
    for (const Column& c : columns) {
        // The embedded server is read with upper-case names and PostgreSQL is written with quoted
        // lower-case ones. The placeholder number is taken before appending, so the first column
        // gets $1.
        names << c.name.toUpper();
        quoted << QStringLiteral("\"%1\"").arg(c.name);
        placeholders << QStringLiteral("$%1").arg(placeholders.size() + 1);
    }
    platform::db::Query read(embedded);
    // "korva_fis.empresa" is read on the embedded server as "KORVA_FIS.EMPRESA".
    read.setSql(QStringLiteral("SELECT %1 FROM %2").arg(names.join(u','), table.toUpper()));
    read.open();
    const QString insert =
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(postgresRelationName(table), quoted.join(u','), placeholders.join(u','));
    int copied = 0;
    // Each row is one INSERT. Field i matches columns[i] because the SELECT lists the columns in
    // that order.
    for (read.first(); !read.eof(); read.next()) {
        std::vector<PgParam> params;
        for (size_t i = 0; i < columns.size(); ++i) {
            params.push_back(parameterFor(read.field(static_cast<int>(i)), columns[i].type));
        }
        pg.query(insert, params);
        ++copied;
    }
    read.close();
    return copied;
}

// Sets each sequence where the embedded one stands, so that neither hands out an id the other
// would not.
void copySequences(const PgExec& pg, const QString& folder) {
    QStringList names;
    for (const auto& s : server::units::productionSequences()) {
        names << s.name;
    }
    // Reads the sequence file the embedded server left in the data folder, for the production
    // sequences' names.
    auto store = server::engine::SequenceStore::open(
        QDir(folder).filePath(QString::fromLatin1(server::engine::kSequenceFileName)), names,
        false);
    if (!store.ok()) {
        throw DbError(store.error());
    }
    for (const auto& row : store.value()->rows()) {
        // A sequence with no last value keeps its PostgreSQL start. With is_called true, the next
        // nextval returns lastValue plus the increment.
        if (row.lastValue) {
            pg.query(QStringLiteral("SELECT setval($1::regclass, $2, true)"),
                     {textParam(postgresRelationName(row.name)),
                      {kNumericType, platform::db::plainNumber(*row.lastValue).toLatin1()}});
        }
    }
}

}  // namespace

DemoCopyResult copyDemoPlant(server::pg::PgSession& session, const QString& station,
                             const std::function<QDateTime()>& clock) {
    const PgExec pg(session);
    // count(*) arrives as text, so an empty plant is the string "0".
    if (pg.scalar(QStringLiteral("SELECT count(*) FROM korva_fis.empresa")).value_or(QString()) !=
        QStringLiteral("0")) {
        throw DbError(QStringLiteral("O banco de dados %1 já contém uma planta (empresas "
                                     "cadastradas): a planta de demonstração só é instalada num "
                                     "banco novo.")
                          .arg(session.serverName()));
    }
    // The folder is removed when dir goes out of scope at the end of the function, after
    // copySequences has read it.
    QTemporaryDir dir;
    if (!dir.isValid()) {
        throw DbError(
            QStringLiteral("no temporary folder for the demo plant: %1").arg(dir.errorString()));
    }
    const QString folder = dir.filePath(QStringLiteral("demo"));
    DemoCopyResult result;
    {
        server::ErpServerOptions options;
        options.dataFolder = folder;
        options.user = QString::fromLatin1(server::kDemoOperator);
        options.clock = clock;
        auto opened = server::ErpServer::open(options);
        if (!opened.ok()) {
            throw DbError(opened.error());
        }
        server::ErpServer& erp = *opened.value();
        server::seedDemoPlant(erp.connection(), station);
        server::engine::registerEmbeddedHandles();
        platform::db::Connection embedded(
            QStringLiteral("ERP_DEMO_COPY_%1").arg(QUuid::createUuid().toString(QUuid::Id128)));
        embedded.attach(erp.handle());
        for (const auto& [table, columns] : erpTables(pg)) {
            // A table the installation filled holds the same rows as the embedded one.
            if (pg.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM %1)")
                              .arg(postgresRelationName(table))) == QStringLiteral("t")) {
                continue;
            }
            const int copied = copyTable(pg, embedded, table, columns);
            result.rows += copied;
            // Only tables that received rows are counted; an empty embedded table adds rows but no
            // table.
            result.tables += copied > 0 ? 1 : 0;
        }
        embedded.detach();
    }
    copySequences(pg, folder);
    return result;
}

}  // namespace server::pginstall
