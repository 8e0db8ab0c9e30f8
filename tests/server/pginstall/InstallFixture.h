#pragma once

#include "PgCluster.h"
#include "server/pg/PgSession.h"
#include "server/pginstall/PgExec.h"
#include "server/pginstall/PgInstall.h"

#include <gtest/gtest.h>

#include <memory>

// The role password the tests install with; never the delivered one, so that a unit that
// compared with a built-in value would fail.
inline const QString kTestRolePassword = QStringLiteral("s3nha-do-papel-de-teste");

// A new empty database on the program's private cluster and a session on it.
class InstallFixture : public ::testing::Test {
protected:
    void SetUp() override {
        QString error;
        cluster_ = PgCluster::shared(&error);
        ASSERT_NE(cluster_, nullptr) << error.toStdString();
        database_ = cluster_->createDatabase();
        ASSERT_FALSE(database_.isEmpty());
        server::pg::registerPgBackend();
        session_ = connect();
        ASSERT_NE(session_, nullptr);
    }

    std::shared_ptr<server::pg::PgSession> connect() const {
        server::pg::PgLogin login;
        login.serverName = cluster_->uri(database_);
        login.password = PgCluster::password();
        auto session = server::pg::PgSession::connect(login);
        EXPECT_TRUE(session.ok()) << session.error().toStdString();
        return session.ok() ? std::move(session).value() : nullptr;
    }

    platform::Result<server::pginstall::InstallOutcome> install(
        std::function<void(server::pg::PgSession&)> fill = {}, int targetVersion = -1) {
        server::pginstall::InstallOptions options;
        options.rolePassword = kTestRolePassword;
        options.fill = std::move(fill);
        options.targetVersion = targetVersion;
        return server::pginstall::installErp(*session_, options);
    }

    server::pginstall::PgExec pg() const { return server::pginstall::PgExec(*session_); }
    QString scalar(const QString& sql) const { return pg().scalar(sql).value_or(QString()); }

    PgCluster* cluster_ = nullptr;
    QString database_;
    std::shared_ptr<server::pg::PgSession> session_;
};
