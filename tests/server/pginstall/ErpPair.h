#pragma once

#include "InstallFixture.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "server/DemoPlant.h"
#include "server/ErpServer.h"
#include "server/engine/EmbeddedSession.h"
#include "server/pginstall/PgDemoCopy.h"

#include <QTemporaryDir>

#include <memory>

// The demo plant of one station on both servers: installed on a new database of the private
// cluster and seeded into an embedded server in a temporary folder, with one server clock, and
// the cluster's login registered on both as a user of the demo company.
class ErpPair : public InstallFixture {
protected:
    static QString station() { return QStringLiteral("ESTACAO_TESTE"); }
    static QDateTime clock() { return QDateTime(QDate(2026, 3, 5), QTime(10, 30, 0)); }

    void SetUp() override {
        InstallFixture::SetUp();
        ASSERT_NE(session_, nullptr);
        const auto installed = install([](server::pg::PgSession& s) {
            server::pginstall::copyDemoPlant(s, station(), clock);
        });
        ASSERT_TRUE(installed.ok()) << installed.error().toStdString();

        ASSERT_TRUE(dir_.isValid());
        server::ErpServerOptions options;
        options.dataFolder = dir_.filePath(QStringLiteral("erp"));
        options.user = PgCluster::user().toUpper();
        options.rolePassword = kTestRolePassword;
        options.clock = clock;
        auto opened = server::ErpServer::open(options);
        ASSERT_TRUE(opened.ok()) << opened.error().toStdString();
        erp_ = std::move(opened).value();
        server::seedDemoPlant(erp_->connection(), station());
        server::engine::registerEmbeddedHandles();
        embedded_ = std::make_unique<platform::db::Connection>(QStringLiteral("EMBEDDED_PAIR"));
        embedded_->attach(erp_->handle());
        // The module's way onto PostgreSQL: Oracle SQL through a connection on a session of
        // its own, which translates it.
        oracleSession_ = connect();
        ASSERT_NE(oracleSession_, nullptr);
        postgres_ = std::make_unique<platform::db::Connection>(QStringLiteral("POSTGRES_PAIR"));
        postgres_->attach(oracleSession_->handle());

        const QString user =
            QStringLiteral(
                "INSERT INTO KORVA.USUARIO (USUARIO, NOME, ATIVO, CODIGO_EMPRESA_PADRAO) VALUES "
                "('%1', 'Login do teste', 1, 1)")
                .arg(PgCluster::user().toUpper());
        embeddedRun(user);
        pg().script(user);
    }

    void TearDown() override {
        if (embedded_) {
            embedded_->detach();
        }
        if (postgres_) {
            postgres_->detach();
        }
        postgres_.reset();
        oracleSession_.reset();
        embedded_.reset();
        erp_.reset();
    }

    // Runs an Oracle statement on the embedded server; its rows, if any.
    std::vector<std::vector<platform::db::Value>> embeddedRun(const QString& sql) {
        return run(*embedded_, sql);
    }
    // Runs the same Oracle statement on PostgreSQL.
    std::vector<std::vector<platform::db::Value>> postgresRun(const QString& sql) {
        return run(*postgres_, sql);
    }

    static std::vector<std::vector<platform::db::Value>> run(platform::db::Connection& c,
                                                             const QString& sql) {
        platform::db::Query q(c);
        q.setSql(sql);
        q.open();
        std::vector<std::vector<platform::db::Value>> rows;
        for (q.first(); q.fieldCount() > 0 && !q.eof(); q.next()) {
            std::vector<platform::db::Value> row;
            for (int i = 0; i < q.fieldCount(); ++i) {
                row.push_back(q.field(i));
            }
            rows.push_back(std::move(row));
        }
        q.close();
        return rows;
    }

    QTemporaryDir dir_;
    std::unique_ptr<server::ErpServer> erp_;
    std::unique_ptr<platform::db::Connection> embedded_;
    std::shared_ptr<server::pg::PgSession> oracleSession_;
    std::unique_ptr<platform::db::Connection> postgres_;
};

// A value as both servers' answers are compared: numbers in their plain form, dates as
// "yyyy-MM-dd HH:mm:ss", null as "<null>".
inline QString shown(const platform::db::Value& v) {
    using platform::db::FieldType;
    if (v.isNull()) {
        return QStringLiteral("<null>");
    }
    switch (v.kind()) {
        case FieldType::DateTime:
            return v.asDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        case FieldType::Float:
        case FieldType::Integer:
            return platform::db::plainNumber(v.asFloat());
        case FieldType::Blob:
            return QStringLiteral("\\x") + QString::fromLatin1(v.asBlob().toHex());
        default:
            return v.asString();
    }
}

// PostgreSQL's text of a value, compared as shown(): a number (when `asNumber`) by its value.
inline QString shownPg(const std::optional<QString>& text, bool asNumber) {
    if (!text) {
        return QStringLiteral("<null>");
    }
    bool number = false;
    const double v = text->toDouble(&number);
    return number && asNumber ? platform::db::plainNumber(v) : *text;
}

// Whether an embedded value is a number.
inline bool isNumber(const platform::db::Value& v) {
    return v.kind() == platform::db::FieldType::Float ||
           v.kind() == platform::db::FieldType::Integer;
}
