#include "server/pginstall/PgInstall.h"

#include "platform/db/Backend.h"
#include "platform/db/DbError.h"
#include "platform/db/Value.h"
#include "server/Migrations.h"
#include "server/dialect/Translator.h"
#include "server/pg/PgSession.h"
#include "server/pg/oracle/OracleSupport.h"
#include "server/pginstall/ErpObjects.h"
#include "server/pginstall/PgExec.h"
#include "server/units/Units.h"

#include <QFile>
#include <QStringList>

#include <algorithm>

// The stored units travel inside the library as Qt resources.
static void initUnitResources() {
    Q_INIT_RESOURCE(pginstall);
}

namespace server::pginstall {

using platform::db::DbError;

namespace {

// Where the applied schema versions are kept: one row per schema and version reached, as the
// embedded server keeps them in its ERP_VERSAO_ESQUEMA.
const QString kVersionTable = QStringLiteral("korva_ora.erp_versao_esquema");

// Taken for the installation's transaction, so that two installers on one database run one
// after the other and the second finds the first one's work.
constexpr qint64 kInstallLock = 0x4B52564149;  // "KRVAI"

const char* const kSessionUserFile = ":/server/pginstall/sql/session_user.sql";
// Makes the key table for IN lists per session once the scripts have created it.
const char* const kKeyTableFile = ":/server/pginstall/sql/clausula_in.sql";
// The stored units, in the order they are created (each file only calls the ones before it).
const char* const kUnitFiles[] = {":/server/pginstall/sql/session.sql",
                                  ":/server/pginstall/sql/production.sql",
                                  ":/server/pginstall/sql/accounting_sales.sql"};

QString resourceText(const char* path) {
    initUnitResources();
    QFile f(QString::fromLatin1(path));
    if (!f.open(QIODevice::ReadOnly)) {
        throw DbError(QStringLiteral("resource %1 missing").arg(QString::fromLatin1(path)));
    }
    return QString::fromUtf8(f.readAll());
}

// Raised for a database the installer must not touch; the text is for the operator.
struct Refusal {
    QString text;
};

std::map<QString, int> versionsIn(const PgExec& pg) {
    std::map<QString, int> versions;
    if (!pg.scalar(QStringLiteral("SELECT to_regclass($1)::text"), {textParam(kVersionTable)})) {
        return versions;
    }
    for (const QString& schema : erpSchemas()) {
        versions[schema] = 0;
    }
    for (const PgRow& row : pg.query(QStringLiteral("SELECT upper(esquema), max(versao) FROM %1 "
                                                    "GROUP BY esquema")
                                         .arg(kVersionTable))) {
        versions[row[0].value_or(QString())] = row[1].value_or(QStringLiteral("0")).toInt();
    }
    return versions;
}

// Up to five objects of the database that are not the ERP's and not PostgreSQL's own: tables,
// views and sequences anywhere, and functions in the ERP's schema names. The Oracle support
// schema may already be there; objects of extensions belong to their extension.
QStringList foreignObjects(const PgExec& pg) {
    QStringList ours;
    for (const QString& schema : erpSchemas()) {
        ours << schema.toLower();
    }
    const QString sql = QStringLiteral(
        "SELECT n.nspname || '.' || c.relname FROM pg_class c "
        "JOIN pg_namespace n ON n.oid = c.relnamespace "
        "WHERE c.relkind IN ('r', 'p', 'v', 'm', 'S', 'f') "
        "AND n.nspname NOT IN ('pg_catalog', 'information_schema', 'korva_ora') "
        "AND n.nspname NOT LIKE 'pg\\_toast%' AND n.nspname NOT LIKE 'pg\\_temp\\_%' "
        "AND NOT EXISTS (SELECT 1 FROM pg_depend d WHERE d.classid = 'pg_class'::regclass "
        "AND d.objid = c.oid AND d.deptype = 'e') "
        "UNION ALL "
        "SELECT n.nspname || '.' || p.proname || '()' FROM pg_proc p "
        "JOIN pg_namespace n ON n.oid = p.pronamespace WHERE n.nspname = ANY($1::text[]) "
        "ORDER BY 1 LIMIT 5");
    QStringList found;
    for (const PgRow& row :
         pg.query(sql, {textParam(QStringLiteral("{%1}").arg(ours.join(u',')))})) {
        found << row[0].value_or(QString());
    }
    return found;
}

// Refuses a database without the ERP that holds objects of its own.
void refuseForeign(const server::pg::PgSession& session, const PgExec& pg) {
    const QStringList foreign = foreignObjects(pg);
    if (!foreign.isEmpty()) {
        throw Refusal{QStringLiteral("O banco de dados %1 contém objetos que o ERP não instalou "
                                     "(%2): o ERP só é instalado num banco vazio ou num banco do "
                                     "próprio ERP.")
                          .arg(session.serverName(), foreign.join(QStringLiteral(", ")))};
    }
}

// The PostgreSQL statements of one migration script, as the translator writes them.
QStringList postgresStatements(const MigrationScript& script) {
    const ErpCatalog catalog;
    QStringList out;
    for (const QString& statement : server::dialect::splitScript(script.sql)) {
        const auto translated =
            server::dialect::translate(statement, catalog, server::dialect::Target::Postgres);
        if (!translated.ok()) {
            throw DbError(QStringLiteral("%1 (script %2 of %3)")
                              .arg(translated.error())
                              .arg(script.version)
                              .arg(script.schema),
                          statement);
        }
        for (const auto& step : translated.value().body) {
            if (step.kind == server::dialect::Step::Kind::Sql && !step.sql.empty()) {
                out << QString::fromStdString(step.sql);
            }
        }
    }
    return out;
}

// Brings every schema from the versions found to the latest, recording each version reached,
// also one that brings nothing for a schema, as the embedded server does.
void migrate(const PgExec& pg, std::map<QString, int> versions, int target) {
    for (int version = 1; version <= target; ++version) {
        for (const QString& schema : erpSchemas()) {
            if (versions[schema] >= version) {
                continue;
            }
            for (const MigrationScript& s : migrationScripts()) {
                if (s.schema == schema && s.version == version) {
                    for (const QString& statement : postgresStatements(s)) {
                        pg.script(statement);
                    }
                }
            }
            pg.query(QStringLiteral("INSERT INTO %1 (esquema, versao, data_aplicacao) VALUES "
                                    "($1, $2, localtimestamp(0))")
                         .arg(kVersionTable),
                     {textParam(schema), {kNumericType, QByteArray::number(version)}});
            versions[schema] = version;
        }
    }
}

void createSequences(const PgExec& pg) {
    for (const auto& s : server::units::productionSequences()) {
        pg.script(QStringLiteral("CREATE SEQUENCE IF NOT EXISTS %1 START WITH %2 INCREMENT BY %3")
                      .arg(postgresRelationName(s.name), platform::db::plainNumber(s.startWith),
                           platform::db::plainNumber(s.incrementBy)));
    }
}

// The catalog rows that tell the translator which names are units, sequences and variables,
// and the package variables' initial values.
void writeCatalog(const PgExec& pg) {
    for (const StoredObject& o : erpStoredObjects()) {
        pg.query(QStringLiteral("INSERT INTO korva_ora.catalogo (nome, tipo) VALUES ($1, $2) "
                                "ON CONFLICT (nome) DO UPDATE SET tipo = EXCLUDED.tipo "
                                "WHERE korva_ora.catalogo.tipo <> EXCLUDED.tipo"),
                 {textParam(o.name), textParam(catalogKindName(o.kind))});
    }
    for (const auto& v : server::units::productionVariables()) {
        const PgParam initial =
            v.initial.isNull() ? PgParam{kTextType, std::nullopt} : textParam(v.initial.asString());
        pg.query(QStringLiteral("INSERT INTO korva_ora.variavel (nome, tipo, inicial) "
                                "VALUES ($1, $2, $3) ON CONFLICT (nome) DO UPDATE SET "
                                "tipo = EXCLUDED.tipo, inicial = EXCLUDED.inicial WHERE "
                                "(korva_ora.variavel.tipo, korva_ora.variavel.inicial) IS "
                                "DISTINCT FROM (EXCLUDED.tipo, EXCLUDED.inicial)"),
                 {textParam(v.name), textParam(v.type), initial});
    }
}

void createVersionTable(const PgExec& pg) {
    pg.script(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (esquema text NOT NULL, versao integer "
                             "NOT NULL, data_aplicacao timestamp(0) without time zone, PRIMARY "
                             "KEY (esquema, versao))")
                  .arg(kVersionTable));
}

void rollbackQuietly(server::pg::PgSession& session) {
    try {
        if (session.inTransaction()) {
            session.rollback();
        }
    } catch (const std::exception&) {
        // A lost connection has already ended the transaction on the server.
    }
}

}  // namespace

std::map<QString, int> installedVersions(server::pg::PgSession& session) {
    return versionsIn(PgExec(session));
}

platform::Result<InstallOutcome> installErp(server::pg::PgSession& session,
                                            const InstallOptions& options) {
    using R = platform::Result<InstallOutcome>;
    if (options.rolePassword.isEmpty()) {
        return R::failure(QStringLiteral(
            "A senha do papel KORVA_USER não está configurada (database/role_password): o ERP "
            "não é instalado sem ela."));
    }
    platform::db::SessionLock lock(session);
    if (session.inTransaction()) {
        return R::failure(QStringLiteral("O ERP só é instalado fora de uma transação aberta."));
    }
    const PgExec pg(session);
    InstallOutcome outcome;
    try {
        // The Oracle support installs in a transaction of its own, before the ERP's: a foreign
        // database is refused first, so that nothing is written into it; an ERP installation
        // that fails afterwards leaves the support schema behind, which holds no data and which
        // the next installation takes as it is.
        if (versionsIn(pg).empty()) {
            refuseForeign(session, pg);
        }
        if (auto support = server::pg::installOracleSupport(session); !support.ok()) {
            return R::failure(QStringLiteral("A instalação do ERP em %1 falhou e nada foi gravado: "
                                             "%2")
                                  .arg(session.serverName(), support.error()));
        }
        session.begin();
        pg.query(QStringLiteral("SELECT pg_advisory_xact_lock($1)"),
                 {{20, QByteArray::number(kInstallLock)}});
        const std::map<QString, int> versions = versionsIn(pg);
        if (versions.empty()) {
            refuseForeign(session, pg);
        } else {
            outcome.fromVersion = latestSchemaVersion();
            for (const auto& [schema, version] : versions) {
                outcome.fromVersion = std::min(outcome.fromVersion, version);
                if (version > latestSchemaVersion()) {
                    throw Refusal{QStringLiteral("O banco de dados %1 foi instalado por uma versão "
                                                 "mais nova do ERP (esquema %2 na versão %3; "
                                                 "esta versão conhece até a %4). Atualize o "
                                                 "programa antes de usá-lo.")
                                      .arg(session.serverName(), schema)
                                      .arg(version)
                                      .arg(latestSchemaVersion())};
                }
            }
        }
        for (const QString& schema : erpSchemas()) {
            pg.script(QStringLiteral("CREATE SCHEMA IF NOT EXISTS \"%1\"").arg(schema.toLower()));
        }
        createVersionTable(pg);
        // The views of the scripts read the session user.
        pg.script(resourceText(kSessionUserFile));
        const int target =
            options.targetVersion < 0 ? latestSchemaVersion() : options.targetVersion;
        migrate(pg, versions, target);
        pg.script(resourceText(kKeyTableFile));
        createSequences(pg);
        for (const char* file : kUnitFiles) {
            pg.script(resourceText(file));
        }
        writeCatalog(pg);
        pg.query(QStringLiteral("SELECT korva_ora.definir_senha_papel('KORVA_USER', $1)"),
                 {textParam(options.rolePassword)});
        if (options.fill) {
            options.fill(session);
        }
        session.commit();
        outcome.toVersion = std::max(target, outcome.fromVersion);
        return outcome;
    } catch (const Refusal& r) {
        rollbackQuietly(session);
        return R::failure(r.text);
    } catch (const std::exception& e) {
        rollbackQuietly(session);
        // The server's text never holds the role password: it travels only as a parameter.
        return R::failure(QStringLiteral("A instalação do ERP em %1 falhou e nada foi gravado: %2")
                              .arg(session.serverName(), QString::fromUtf8(e.what())));
    }
}

}  // namespace server::pginstall
