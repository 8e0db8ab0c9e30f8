/*
 * Each database test gets a new embedded engine, created in a temporary folder with both schemas
 * and user OPERADOR, plus the connection "Data_Base" attached to the engine's handle. SetUp
 * creates KORVA.ITEM for the tests to write into. TearDown releases the connection first, then the
 * engine whose handle the connection uses.
 */
#pragma once

#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "server/engine/Engine.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// A real embedded data folder in a temporary directory, with the connection "Data_Base"
// attached to its handle and a small table of each column kind.
class DbFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        server::engine::OpenOptions options;
        options.dataFolder = dir_.path();
        options.schemas = {QStringLiteral("KORVA"), QStringLiteral("KORVA_PCP")};
        options.user = QStringLiteral("OPERADOR");
        options.create = true;
        auto opened = server::engine::EngineConnection::open(options);
        ASSERT_TRUE(opened.ok()) << opened.error().toStdString();
        engine_ = std::move(opened).value();
        // The connection is registered under this name, so tests can also reach it by name through
        // Query.
        connection_ = std::make_unique<platform::db::Connection>(QStringLiteral("Data_Base"));
        connection_->attach(engine_->handle());
        exec(
            "CREATE TABLE KORVA.ITEM (ID NUMBER PRIMARY KEY, NOME VARCHAR2(40), "
            "PESO NUMBER, CRIADO DATE, FOTO BLOB)");
    }

    void TearDown() override {
        connection_.reset();
        engine_.reset();
    }

    // Returns execute's result, which for DML is the number of rows changed.
    int exec(const char* sql) {
        platform::db::Query q(*connection_);
        q.setSql(QString::fromUtf8(sql));
        return q.execute();
    }

    QTemporaryDir dir_;
    std::unique_ptr<server::engine::EngineConnection> engine_;
    std::unique_ptr<platform::db::Connection> connection_;
};
