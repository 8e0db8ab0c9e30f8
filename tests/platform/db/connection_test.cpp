/*
 * Tests platform::db::Connection. It covers lookup by name ignoring case, refusal of null, fake or
 * plain SQLite handles, detaching and reattaching, opening through a registered backend with an
 * after-connect hook, and closing every open dataset at once.
 */
#include "DbFixture.h"

#include "platform/db/Backend.h"
#include "platform/db/DbError.h"
#include "server/engine/EmbeddedSession.h"

#include <sqlite3.h>

using namespace platform::db;

TEST_F(DbFixture, ConnectionsAreFoundByNameWithoutCase) {
    EXPECT_EQ(Connection::find(QStringLiteral("DATA_BASE")), connection_.get());
    EXPECT_EQ(Connection::find(QStringLiteral("data_base")), connection_.get());
    EXPECT_EQ(Connection::find(QStringLiteral("other")), nullptr);
    // Names are unique regardless of case, so a second connection named "data_BASE" throws.
    EXPECT_THROW(Connection(QStringLiteral("data_BASE")), DbError);
}

TEST_F(DbFixture, BadAndForeignHandlesAreRefusedAndLeaveTheConnectionAsItWas) {
    Connection other(QStringLiteral("Other"));
    // Null, a zeroed buffer and an arbitrary pointer are each refused with DbError.
    int notAHandle[16] = {};
    EXPECT_THROW(other.attach(nullptr), DbError);
    EXPECT_THROW(other.attach(notAHandle), DbError);
    EXPECT_THROW(other.attach(reinterpret_cast<void*>(0x10)), DbError);

    sqlite3* foreign = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &foreign), SQLITE_OK);
    try {
        // A real SQLite handle that the engine did not open is refused too, with a message naming
        // the embedded ERP server.
        other.attach(foreign);
        ADD_FAILURE() << "a plain SQLite handle was accepted";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("embedded ERP server")));
    }
    sqlite3_close(foreign);
    // None of the failed attaches leaves the connection connected or attached.
    EXPECT_FALSE(other.isConnected());
    EXPECT_FALSE(other.isAttached());
}

TEST_F(DbFixture, DetachAndReattachToTheSameHandle) {
    exec("INSERT INTO KORVA.ITEM (ID, NOME) VALUES (1, 'um')");
    connection_->detach();
    EXPECT_FALSE(connection_->isConnected());
    // The lowercase name still finds the detached connection.
    Query q(QStringLiteral("data_base"));
    q.setSql(QStringLiteral("SELECT NOME FROM KORVA.ITEM"));
    EXPECT_THROW(q.open(), DbError);  // no handle and no backend to open one
    connection_->attach(engine_->handle());
    q.open();
    EXPECT_EQ(q.field(QStringLiteral("nome")).asString(), QStringLiteral("um"));
}

TEST_F(DbFixture, OpensItselfThroughTheBackendOfItsServerAndRunsTheHookWithItsParameters) {
    server::engine::OpenOptions options;
    options.dataFolder = dir_.path();
    options.schemas = {QStringLiteral("KORVA"), QStringLiteral("KORVA_PCP")};
    options.user = QStringLiteral("OPERADOR");
    int sessions = 0;
    using Opened = platform::Result<std::shared_ptr<SessionBackend>>;
    // The backend pairs a predicate, true only for server "demo", with a factory. The factory
    // opens a second engine on the same folder and wraps it in an EmbeddedSession. The session's
    // close callback holds the engine, frees it and decrements sessions, so sessions counts the
    // live sessions.
    registerBackend(QStringLiteral("TESTBACKEND"),
                    {[](const QString& server) { return server == QStringLiteral("demo"); },
                     [&](const ParameterList&) -> Opened {
                         auto engine = server::engine::EngineConnection::open(options);
                         if (!engine) {
                             return Opened::failure(engine.error());
                         }
                         std::shared_ptr<server::engine::EngineConnection> kept =
                             std::move(engine).value();
                         ++sessions;
                         auto session = std::make_shared<server::engine::EmbeddedSession>(
                             kept->handle(), QStringLiteral("demo"), [&sessions, kept]() mutable {
                                 kept.reset();
                                 --sessions;
                             });
                         session->loadCatalog();
                         return std::shared_ptr<SessionBackend>(std::move(session));
                     }});

    Connection own(QStringLiteral("Own"));
    QString seen;
    // The hook runs a query on the connection being opened and records its DEFAULT COMPANY
    // parameter and the row count. "7/0" means company 7 and the still empty table.
    own.setAfterConnect([&](Connection& c) {
        Query q(c);
        q.setSql(QStringLiteral("SELECT COUNT(*) N FROM KORVA.ITEM"));
        q.open();
        seen = c.params().value(QStringLiteral("DEFAULT COMPANY")) + QLatin1Char('/') +
               q.field(QStringLiteral("N")).asString();
    });
    own.setParams(ParameterList::fromText(QStringLiteral("SERVER NAME=wrong")));
    // No backend accepts "wrong", so opening throws and the hook never runs.
    EXPECT_THROW(own.open(), DbError);
    EXPECT_TRUE(seen.isEmpty());

    own.setParams(ParameterList::fromText(QStringLiteral("SERVER NAME=demo\nDEFAULT COMPANY=7")));
    Query q(own);  // opening a statement opens the connection
    q.setSql(QStringLiteral("SELECT 1 X FROM DUAL"));
    q.open();
    EXPECT_EQ(seen, QStringLiteral("7/0"));
    EXPECT_TRUE(own.isConnected());
    // Connected through the backend rather than attached to an outside handle.
    EXPECT_FALSE(own.isAttached());
    EXPECT_EQ(sessions, 1);
    own.close();
    // Closing runs the session callback, which brings sessions back to 0. Unregistering keeps this
    // backend away from other tests.
    EXPECT_EQ(sessions, 0);
    unregisterBackend(QStringLiteral("TESTBACKEND"));
}

TEST_F(DbFixture, ClosingDatasetsClosesEveryOpenStatementOfTheConnection) {
    Query a(*connection_), b(*connection_);
    a.setSql(QStringLiteral("SELECT * FROM DUAL"));
    b.setSql(QStringLiteral("SELECT * FROM DUAL"));
    a.open();
    b.open();
    EXPECT_EQ(connection_->openDatasetCount(), 2);
    connection_->closeDatasets();
    EXPECT_FALSE(a.isOpen());
    EXPECT_FALSE(b.isOpen());
    // A closed query refuses field access, and reopening b counts only b.
    EXPECT_THROW(a.field(0), DbError);
    b.open();
    EXPECT_EQ(connection_->openDatasetCount(), 1);
}
