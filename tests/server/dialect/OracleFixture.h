/*
 * Runs the engine layer under the client connection in a temporary folder, so tests send Oracle
 * SQL with named binds and read back Values or the error text. SetUp fills options_ once and calls
 * reopen, which opens an EngineConnection, lets a subclass register its units through
 * registerUnits, and then attaches the ENGINE_TEST connection to the engine handle. close releases
 * the connection before the engine, and reopen runs close first, so the same folder can be opened
 * again with the same options. exec, rows, scalar and failure each build a fresh Query on that
 * connection and use bind to turn each Value into the matching typed setter.
 */
#pragma once

#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "server/engine/Engine.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

// A real embedded data folder in a temporary directory, reached through the client layer as
// the module reaches it: Oracle text in, the server's answer out. The server clock is the
// field `clock_`, which tests may move.
class OracleFixture : public ::testing::Test {
protected:
    using Value = platform::db::Value;
    using Binds = std::vector<std::pair<QString, Value>>;
    using Rows = std::vector<std::vector<Value>>;

    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // The folder lives under the temporary directory and, with create set, is made on first
        // open. Later reopens reuse it.
        options_.dataFolder = dir_.filePath(QStringLiteral("data"));
        options_.schemas = {QStringLiteral("KORVA"), QStringLiteral("KORVA_PCP")};
        options_.user = QStringLiteral("operador");
        options_.create = true;
        // The lambda reads clock_ on each call, so a test that moves clock_ changes what later
        // statements see as the current time.
        options_.clock = [this] { return clock_; };
        reopen();
    }

    void TearDown() override { close(); }

    void close() {
        // The connection is attached to the engine's handle, so it is released before the engine.
        connection_.reset();
        engine_.reset();
    }

    // Opens the data folder again, as after a restart; registrations are lost, data stays.
    void reopen() {
        close();
        auto opened = server::engine::EngineConnection::open(options_);
        ASSERT_TRUE(opened.ok()) << opened.error().toStdString();
        engine_ = std::move(opened).value();
        // Units are registered before the client connection is attached, so every statement of a
        // test already sees them.
        registerUnits();
        connection_ = std::make_unique<platform::db::Connection>(QStringLiteral("ENGINE_TEST"));
        connection_->attach(engine_->handle());
    }

    // Registrations that a test wants on every (re)opened connection.
    virtual void registerUnits() {}

    static void bind(platform::db::Query& q, const Binds& binds) {
        using platform::db::FieldType;
        for (const auto& [name, v] : binds) {
            // Only Float, Integer, String and DateTime keep their type; any other kind, such as a
            // null Value, is bound as NULL.
            switch (v.kind()) {
                case FieldType::Float:
                    q.setFloat(name, v.asFloat());
                    break;
                case FieldType::Integer:
                    q.setInteger(name, v.asInteger());
                    break;
                case FieldType::String:
                    q.setString(name, v.asString());
                    break;
                case FieldType::DateTime:
                    q.setDate(name, v.asDate());
                    break;
                default:
                    q.setNull(name);
                    break;
            }
        }
    }

    int exec(const QString& sql, const Binds& binds = {}) {
        platform::db::Query q(*connection_);
        q.setSql(sql);
        bind(q, binds);
        return q.execute();
    }

    // names, when given, receives the result's column names before the rows are read.
    Rows rows(const QString& sql, const Binds& binds = {}, QStringList* names = nullptr) {
        platform::db::Query q(*connection_);
        q.setSql(sql);
        bind(q, binds);
        q.open();
        if (names) {
            *names = q.fieldNames();
        }
        Rows out;
        for (q.first(); !q.eof(); q.next()) {
            std::vector<Value> row;
            // Rows are copied column by column, so the result lives on after the Query is
            // destroyed.
            for (int c = 0; c < q.fieldCount(); ++c) {
                row.push_back(q.field(c));
            }
            out.push_back(std::move(row));
        }
        return out;
    }

    Value scalar(const QString& sql, const Binds& binds = {}) {
        const Rows r = rows(sql, binds);
        // A default Value when the query returns no rows or no columns.
        return r.empty() || r.front().empty() ? Value() : r.front().front();
    }

    // The error text of a statement that must fail.
    QString failure(const QString& sql, const Binds& binds = {}) {
        try {
            platform::db::Query q(*connection_);
            q.setSql(sql);
            bind(q, binds);
            // Uses execute, so the statement may be DML or DDL as well as a query.
            q.execute();
        } catch (const platform::db::DbError& e) {
            return e.text();
        }
        // A statement that succeeds fails the test and returns an empty string.
        ADD_FAILURE() << "no error from: " << sql.toStdString();
        return QString();
    }

    // One column of a result, as numbers.
    static std::vector<double> column(const Rows& r, int c = 0) {
        std::vector<double> out;
        for (const auto& row : r) {
            // NULL becomes -1, so a column with NULLs can still be compared as a plain vector of
            // numbers.
            out.push_back(
                row[static_cast<size_t>(c)].isNull() ? -1 : row[static_cast<size_t>(c)].asFloat());
        }
        return out;
    }

    QTemporaryDir dir_;
    server::engine::OpenOptions options_;
    // The default server time; reopen keeps whatever value a test has set.
    QDateTime clock_{QDate(2026, 3, 10), QTime(14, 30, 15)};
    std::unique_ptr<server::engine::EngineConnection> engine_;
    std::unique_ptr<platform::db::Connection> connection_;
};
