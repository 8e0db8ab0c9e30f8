#pragma once

#include "PgCluster.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "server/pg/PgSession.h"

#include <gtest/gtest.h>

#include <memory>

// The text of the DbError `action` raises; empty when it raises none.
template <typename F>
QString errorOf(F&& action) {
    try {
        action();
    } catch (const platform::db::DbError& e) {
        return e.text();
    }
    return {};
}

// A new empty database on the program's private cluster, with a session of the backend as its
// owner opens it and the connection "Data_Base" attached to the handle the session lends. The
// session takes PostgreSQL's own SQL, to test the backend's mechanics and to set databases up.
class PgFixture : public ::testing::Test {
protected:
    void SetUp() override {
        QString error;
        cluster_ = PgCluster::shared(&error);
        ASSERT_NE(cluster_, nullptr) << error.toStdString();
        database_ = cluster_->createDatabase();
        ASSERT_FALSE(database_.isEmpty());
        server::pg::registerPgBackend();
        auto session = server::pg::PgSession::connect(login());
        ASSERT_TRUE(session.ok()) << session.error().toStdString();
        session_ = std::move(session).value();
        connection_ = std::make_unique<platform::db::Connection>(QStringLiteral("Data_Base"));
        connection_->attach(session_->handle());
    }

    void TearDown() override {
        erp_.reset();
        erpSession_.reset();
        connection_.reset();
        session_.reset();
    }

    // A second session on the database as the ERP opens it, taking Oracle SQL, with the
    // connection `erp_` attached to it.
    void openErpConnection() {
        auto erpLogin = login();
        erpLogin.nativeSql = false;
        auto session = server::pg::PgSession::connect(erpLogin);
        ASSERT_TRUE(session.ok()) << session.error().toStdString();
        erpSession_ = std::move(session).value();
        erp_ = std::make_unique<platform::db::Connection>(QStringLiteral("ERP"));
        erp_->attach(erpSession_->handle());
    }

    server::pg::PgLogin login() const {
        server::pg::PgLogin login;
        login.serverName = cluster_->uri(database_);
        login.password = PgCluster::password();
        login.nativeSql = true;
        return login;
    }

    int exec(const QString& sql) {
        platform::db::Query q(*connection_);
        q.setSql(sql);
        return q.execute();
    }

    PgCluster* cluster_ = nullptr;
    QString database_;
    std::shared_ptr<server::pg::PgSession> session_;
    std::unique_ptr<platform::db::Connection> connection_;
    std::shared_ptr<server::pg::PgSession> erpSession_;
    std::unique_ptr<platform::db::Connection> erp_;
};
