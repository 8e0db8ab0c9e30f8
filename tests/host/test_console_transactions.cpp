/*
 * Tests when the SQL console's work becomes visible to other connections. ConsoleTransactions
 * drives an in-process ConsoleSession on a freshly created server and counts KORVA.T_TX through an
 * observer attached to a second engine connection, so the count moves only once the console
 * commits. SqlScripts instead runs the erp-host sql command as a child process on a folder that
 * SetUp fills with the demo plant and a KORVA.T_SCRIPT table, and checks its output, its stderr
 * prefixes and its exit codes. Each run in a SqlScripts test sees what earlier runs committed.
 */
#include "host/ConsoleSession.h"
#include "host/ScriptSplitter.h"
#include "host/ServerSession.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "server/ErpServer.h"
#include "tests/host/HostProcess.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using host::ConsoleSession;
using host::ScriptSplitter;
using host_test::erpHost;
using host_test::HostRun;

namespace {

// A console session on a server of its own, and a second connection on the same folder that
// sees only what the console committed.
class ConsoleTransactions : public ::testing::Test {
protected:
    // The order matters: the server must exist before the second connection can be opened, the
    // observer attaches to that connection, and the console session is built last on the server's
    // own handle. A failing ASSERT returns from SetUp early and leaves the later members null.
    void SetUp() override {
        server::ErpServerOptions options =
            host::serverOptions(dir_.filePath(QStringLiteral("d")), QStringLiteral("OPERADOR"));
        options.create = true;
        auto opened = server::ErpServer::open(options);
        ASSERT_TRUE(opened.ok()) << opened.error().toStdString();
        erp_ = std::move(opened).value();
        auto other = erp_->openConnection(QStringLiteral("OPERADOR"));
        ASSERT_TRUE(other.ok());
        other_ = std::move(other).value();
        // The observer reads through a connection other than the console's, so uncommitted console
        // rows stay invisible to committedRows().
        observer_.attach(other_->handle());
        session_ =
            std::make_unique<ConsoleSession>(erp_->handle(), out_, err_, host::ConsoleOptions{});
    }
    // The console is released before the observer detaches, while the server and the second
    // connection still exist.
    void TearDown() override {
        session_.reset();
        observer_.detach();
    }

    // Each call is split into units by ScriptSplitter and runs them in order, so one string can
    // hold several statements, a PL/SQL block ended by "/", or console commands such as SET.
    void run(const char* sql) {
        for (const auto& unit : ScriptSplitter::split(QString::fromUtf8(sql))) {
            session_->run(unit);
        }
    }
    // The rows of KORVA.T_TX another session sees.
    int committedRows() {
        platform::db::Query q(observer_);
        q.setSql(QStringLiteral("SELECT COUNT(*) N FROM KORVA.T_TX"));
        q.open();
        // COUNT comes back as a numeric field read as a float and cast, so 5.0 becomes 5.
        return static_cast<int>(q.field(0).asFloat());
    }

    QTemporaryDir dir_;
    std::unique_ptr<server::ErpServer> erp_;
    std::unique_ptr<server::engine::EngineConnection> other_;
    platform::db::Connection observer_{QStringLiteral("OBSERVADOR")};
    QString outText_, errText_;
    // Both streams write into the QStrings above, and err_ must be flushed before errText_ is
    // read.
    QTextStream out_{&outText_}, err_{&errText_};
    std::unique_ptr<ConsoleSession> session_;
};

TEST_F(ConsoleTransactions, WorkSinceTheLastCommitIsOneTransaction) {
    // The CREATE is a definition, so the test starts with no transaction open.
    run("create table korva.t_tx (a number)");
    // Reads, and a write that matched nothing, leave no transaction open.
    run("select count(*) from korva.t_tx; update korva.t_tx set a = 2");
    EXPECT_FALSE(session_->inTransaction());

    // The insert that changed a row opens the transaction, and the select after it does not end
    // it.
    run("insert into korva.t_tx values (1); select * from korva.t_tx");
    EXPECT_TRUE(session_->inTransaction());
    EXPECT_EQ(committedRows(), 0);
    run("rollback");
    EXPECT_FALSE(session_->inTransaction());

    // Row 1 was rolled back, so committing rows 2 and 3 gives a count of 2.
    run("insert into korva.t_tx values (2); insert into korva.t_tx values (3); commit");
    EXPECT_EQ(committedRows(), 2);
    // A query that locks rows on purpose keeps its lock until the work ends.
    run("select * from korva.t_tx for update");
    EXPECT_TRUE(session_->inTransaction());
    run("rollback");
    EXPECT_FALSE(session_->inTransaction());

    // A definition commits the work before it, as Oracle does.
    run("insert into korva.t_tx values (4); create table korva.t_tx2 (b number)");
    EXPECT_FALSE(session_->inTransaction());
    EXPECT_EQ(committedRows(), 3);

    // A block that commits inside has committed.
    run("insert into korva.t_tx values (5);\nbegin\n  commit;\nend;\n/");
    EXPECT_EQ(committedRows(), 4);

    // A failing statement is reported and undoes only itself; a normal end commits.
    run("insert into korva.t_tx values (6); insert into korva.nao_existe values (1)");
    EXPECT_TRUE(session_->inTransaction());
    EXPECT_TRUE(session_->failed());
    err_.flush();
    EXPECT_TRUE(errText_.contains(QStringLiteral("ORA-00942"))) << errText_.toStdString();
    // finish() returns 1 because a statement failed, yet it still commits row 6, so the count
    // becomes 5.
    EXPECT_EQ(session_->finish(), 1);
    EXPECT_EQ(committedRows(), 5);
}

TEST_F(ConsoleTransactions, ExitRollbackAndAutocommit) {
    run("create table korva.t_tx (a number)");
    // A slash line with nothing pending runs the previous statement again.
    run("set autocommit on\ninsert into korva.t_tx values (1);\n/");
    EXPECT_FALSE(session_->inTransaction());
    EXPECT_EQ(committedRows(), 2);
    run("set autocommit off\ninsert into korva.t_tx values (2)");
    EXPECT_TRUE(session_->inTransaction());
    // "exit failure rollback" makes finish() return 1 and undoes the pending row 2, so the count
    // stays at 2.
    run("exit failure rollback");
    EXPECT_EQ(session_->finish(), 1);
    EXPECT_EQ(committedRows(), 2);
}

// The console as a process, on a folder the first run creates with the demo plant.
class SqlScripts : public ::testing::Test {
protected:
    // The first run creates the folder with the demo plant for station estacao01 and the test
    // table, and it must end with exit code 0.
    void SetUp() override {
        data_ = dir_.filePath(QStringLiteral("d"));
        const HostRun init =
            erpHost({QStringLiteral("sql"), QStringLiteral("--data"), data_,
                     QStringLiteral("--init-demo"), QStringLiteral("estacao01"),
                     QStringLiteral("create table korva.t_script (a number, b varchar2(30))")});
        ASSERT_EQ(init.exitCode, 0) << init.err.toStdString();
    }
    // Prepending in reverse gives the command line "sql --data <folder>" followed by the caller's
    // arguments.
    HostRun sql(QStringList args, const QByteArray& input = {}) {
        args.prepend(data_);
        args.prepend(QStringLiteral("--data"));
        args.prepend(QStringLiteral("sql"));
        return erpHost(args, input);
    }
    // Every call writes the same script.sql and truncates it first. The path is returned even if
    // the open fails, in which case the EXPECT records the failure.
    QString writeScript(const char* text) {
        const QString path = dir_.filePath(QStringLiteral("script.sql"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        return path;
    }

    QTemporaryDir dir_;
    QString data_;
};

// Each argument is a separate unit, and the first has no semicolon. The rollback drops row 1, and
// the normal end commits row 2, which the second process then reads.
TEST_F(SqlScripts, RollbackFromTheCommandLineKeepsNothingAndANormalEndCommits) {
    const HostRun first = sql({QStringLiteral("insert into korva.t_script (a) values (1)"),
                               QStringLiteral("rollback;"),
                               QStringLiteral("-- the second row\ninsert into korva.t_script (a) "
                                              "values (2);"),
                               QStringLiteral("select a from korva.t_script")});
    EXPECT_EQ(first.exitCode, 0) << first.err.toStdString();
    EXPECT_EQ(first.out,
              QStringLiteral("1 row created.\nRollback complete.\n1 row created.\nA\n2\n"));
    const HostRun second = sql({QStringLiteral("select a from korva.t_script")});
    EXPECT_EQ(second.out, QStringLiteral("A\n2\n"));
}

// A semicolon inside a quoted string or a comment does not end a statement, and "--" inside quotes
// is plain data. The block's update appends "!" to row 1.
TEST_F(SqlScripts, AScriptRunsAsTheErpsSqlToolRunsIt) {
    const QString script = writeScript(
        "-- Carga de teste; com comentarios\n"
        "/* cabecalho\n   em varias linhas; */\n"
        "insert into korva.t_script values (1, 'um; dois');\n"
        "insert into korva.t_script values (2, '-- nao e comentario');\n"
        "select * from korva.nao_existe;\n"
        "begin\n"
        "  insert into korva.t_script values (3, 'bloco');\n"
        "  update korva.t_script set b = b || '!' where a = 1;\n"
        "end;\n"
        "/\n"
        "PROMPT Linhas:\n"
        "select a, b\n"
        "  from korva.t_script\n"
        " order by a\n"
        "/\n");
    const HostRun run = sql({QStringLiteral("-f"), script});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, QStringLiteral("1 row created.\n1 row created.\n"
                                      "PL/SQL procedure successfully completed.\n"
                                      "Linhas:\nA\tB\n1\tum; dois!\n"
                                      "2\t-- nao e comentario\n3\tbloco\n"));
    EXPECT_TRUE(run.err.startsWith(script + QStringLiteral(":6: ORA-00942")))
        << run.err.toStdString();
    // The failure undid nothing: the normal end committed the script's work.
    EXPECT_EQ(sql({QStringLiteral("select count(*) n from korva.t_script")}).out,
              QStringLiteral("N\n3\n"));
}

TEST_F(SqlScripts, StandardInputEndsAtExitOrAtTheFirstFailureWhenAsked) {
    // EXIT ends reading standard input, so the second select never runs and the exit code is 0.
    const HostRun exited = sql({}, "select 1 x from dual;\nexit\nselect 2 y from dual;\n");
    EXPECT_EQ(exited.exitCode, 0) << exited.err.toStdString();
    EXPECT_EQ(exited.out, QStringLiteral("X\n1\n"));

    const QByteArray failing =
        "insert into korva.t_script (a) values (7);\n"
        "insert into korva.nao_existe values (1);\n"
        "insert into korva.t_script (a) values (8);\n";
    const HostRun stopped = sql(
        {QStringLiteral("--stop-on-error"), QStringLiteral("-f"), QStringLiteral("-")}, failing);
    EXPECT_EQ(stopped.exitCode, 1);
    EXPECT_TRUE(stopped.err.startsWith(QStringLiteral("<stdin>:2: ORA-00942")))
        << stopped.err.toStdString();
    // Here the rows are inserted again, but the failure exits with code 3 and rolls back row 7's
    // new copy.
    const HostRun whenever = sql({}, "whenever sqlerror exit 3 rollback\n" + failing);
    EXPECT_EQ(whenever.exitCode, 3);
    // The stop kept the work before the failure; WHENEVER ... ROLLBACK undid it.
    EXPECT_EQ(sql({QStringLiteral("select a from korva.t_script order by a")}).out,
              QStringLiteral("A\n7\n"));
}

TEST_F(SqlScripts, AMissingScriptChangesNothing) {
    // The data folder is removed first, so the check below proves that a missing script does not
    // create it.
    QDir(data_).removeRecursively();
    const HostRun run = sql({QStringLiteral("-f"), dir_.filePath(QStringLiteral("nada.sql"))});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("cannot read the script")))
        << run.err.toStdString();
    EXPECT_FALSE(QDir(data_).exists());
}

}  // namespace
