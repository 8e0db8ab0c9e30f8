#pragma once

#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "server/DemoPlant.h"
#include "server/ErpServer.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

// A real data folder in a temporary directory, opened by the embedded server with a clock the
// test sets, seeded with the demo plant, and the connection "Data_Base" attached to it.
class ServerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        open(true);
    }

    void TearDown() override { close(); }

    void open(bool seed,
              const QString& rolePassword = QString::fromLatin1(server::kDeliveredRolePassword)) {
        server::ErpServerOptions options;
        options.dataFolder = folder();
        options.user = QStringLiteral("OPERADOR");
        options.rolePassword = rolePassword;
        options.busyTimeoutMs = busyTimeoutMs_;
        options.clock = [this] {
            std::lock_guard guard(clockMutex_);
            return now_;
        };
        auto opened = server::ErpServer::open(options);
        ASSERT_TRUE(opened.ok()) << opened.error().toStdString();
        server_ = std::move(opened).value();
        if (seed) {
            server::seedDemoPlant(server_->connection(), QStringLiteral("estacao01"));
        }
        connection_ = std::make_unique<platform::db::Connection>(QStringLiteral("Data_Base"));
        connection_->attach(server_->handle());
    }

    void close() {
        connection_.reset();
        server_.reset();
    }

    void setNow(const QDateTime& now) {
        std::lock_guard guard(clockMutex_);
        now_ = now;
    }

    QString folder() const { return dir_.path() + QStringLiteral("/dados"); }

    int exec(const QString& sql) {
        platform::db::Query q(*connection_);
        q.setSql(sql);
        return q.execute();
    }

    platform::db::Value scalar(const QString& sql) {
        platform::db::Query q(*connection_);
        q.setSql(sql);
        q.open();
        return q.field(0);
    }

    // The server's text for a statement that must fail; empty when it succeeded.
    QString errorOf(const QString& sql) {
        try {
            platform::db::Query q(*connection_);
            q.setSql(sql);
            q.open();
        } catch (const platform::db::DbError& e) {
            return e.text();
        }
        return {};
    }

    QTemporaryDir dir_;
    // How long a statement waits for another writer before it fails (ORA-00054).
    int busyTimeoutMs_ = 10000;
    std::mutex clockMutex_;
    QDateTime now_{QDate(2024, 3, 14), QTime(10, 30, 0)};
    std::unique_ptr<server::ErpServer> server_;
    std::unique_ptr<platform::db::Connection> connection_;
};
