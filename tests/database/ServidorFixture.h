/*
 * Starts an embedded server in a fresh temporary folder for each test, with a fixed user and a
 * fixed clock, and attaches a connection named "Data_Base" to its handle. Tests then run
 * statements and read single values through the two helpers. The Qt application object is made
 * once per process.
 */
#pragma once

#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "server/ErpServer.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// A real embedded ERP server in a temporary folder with the module's connection "Data_Base"
// attached to its handle, as after the host lent it.
class ServidorFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "teste";
        static char* argv[] = {name, nullptr};
        // Another suite in the same process may already have made the application; argc and argv
        // are static because Qt keeps using them after construction.
        if (!QCoreApplication::instance()) {
            new QGuiApplication(argc, argv);
        }
    }

    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        server::ErpServerOptions options;
        options.dataFolder = dir_.path();
        options.user = QStringLiteral("OPERADOR");
        options.clock = [] { return QDateTime(QDate(2026, 12, 15), QTime(9, 30, 15)); };
        auto opened = server::ErpServer::open(options);
        // A fatal assertion ends SetUp here, so server_ stays empty and the test body is skipped.
        ASSERT_TRUE(opened.ok()) << opened.error().toStdString();
        server_ = std::move(opened).value();
        conexao_ = std::make_unique<platform::db::Connection>(QStringLiteral("Data_Base"));
        conexao_->attach(server_->handle());
    }

    void TearDown() override {
        // The connection is released before the server whose handle it uses.
        conexao_.reset();
        server_.reset();
    }

    void executar(const QString& sql) {
        platform::db::Query q(*conexao_);
        q.setSql(sql);
        q.execute();
    }

    // Returns the first column of the first row of the query's result.
    platform::db::Value valor(const QString& sql) {
        platform::db::Query q(*conexao_);
        q.setSql(sql);
        q.open();
        return q.field(0);
    }

    QTemporaryDir dir_;
    std::unique_ptr<server::ErpServer> server_;
    std::unique_ptr<platform::db::Connection> conexao_;
};
