#pragma once

#include <QString>

#include <memory>

#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "server/ErpServer.h"
#include "tests/peripherals/PerifericosFixture.h"

// The peripheral routines against a real data folder of the embedded server, with the
// connection "Data_Base" attached to it. The schema is empty of rows; each test inserts the
// scale parameters it needs.
class BancoFixture : public PerifericosFixture {
protected:
    void SetUp() override {
        PerifericosFixture::SetUp();
        server::ErpServerOptions options;
        options.dataFolder = dir_.filePath(QStringLiteral("dados"));
        options.user = QStringLiteral("OPERADOR");
        auto opened = server::ErpServer::open(options);
        ASSERT_TRUE(opened.ok()) << opened.error().toStdString();
        server_ = std::move(opened).value();
        connection_ = std::make_unique<platform::db::Connection>(QStringLiteral("Data_Base"));
        connection_->attach(server_->handle());
    }

    void TearDown() override {
        connection_.reset();
        server_.reset();
        PerifericosFixture::TearDown();
    }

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

    std::unique_ptr<server::ErpServer> server_;
    std::unique_ptr<platform::db::Connection> connection_;
};
