/*
 * Runs the host program's SQL console as a child process against a fresh database of the private
 * cluster, then checks its exit code, its two output streams and what it left in the database.
 * PgConsole's SetUp creates the database and writes a password file holding the cluster login's
 * password. console() starts the process pointed at that file, with PGPASSWORD passed as empty and
 * a settings path, so the password comes only from the file or from a settings file a test
 * supplies. Tests that need another password rewrite the file before starting the process.
 */
#include "HostProcess.h"
#include "InstallFixture.h"

#include <QFile>
#include <QTemporaryDir>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using host_test::erpHost;
using host_test::HostRun;

namespace {

// erp-host's console on the private cluster, run as a process. The login's password reaches it
// through libpq's password file, as an operator's would.
class PgConsole : public InstallFixture {
protected:
    void SetUp() override {
        InstallFixture::SetUp();
        ASSERT_TRUE(dir_.isValid());
        // The file must exist before any console() call, because console() always points
        // PGPASSFILE at it.
        writePasswordFile(PgCluster::password());
    }

    // The line has wildcards for host, port, database and user, so the password applies to
    // whatever server the console is given; Truncate makes each call replace the previous password
    // instead of adding a second line.
    void writePasswordFile(const QString& password) {
        QFile f(passFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QStringLiteral("*:*:*:*:%1\n").arg(password).toUtf8());
        f.close();
        // Owner-only permissions are needed because libpq ignores a password file that group or
        // others can read.
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    QString passFile() const { return dir_.filePath(QStringLiteral("pgpass")); }

    // The default settings path names a file that does not exist, so no settings file supplies a
    // password unless a test passes one.
    HostRun console(const QStringList& args, const QByteArray& input = {},
                    const QString& settings = QStringLiteral("/nonexistent/korva.ini")) {
        return erpHost(QStringList{QStringLiteral("sql")} + args, input,
                       {{QStringLiteral("PGPASSFILE"), passFile()},
                        {QStringLiteral("PGPASSWORD"), QString()},
                        {QStringLiteral("KORVA_SETTINGS"), settings}});
    }

    QString uri() const { return cluster_->uri(database_); }

    QTemporaryDir dir_;
};

// The trailing SELECT runs after --init-demo, so the company's trade name appearing in the output
// shows that the plant was installed and is readable in the same run.
TEST_F(PgConsole, InitDemoInstallsThePlantAndTheConsoleRunsStatementsOnIt) {
    const HostRun run = console({QStringLiteral("--server"), uri(), QStringLiteral("--init-demo"),
                                 QStringLiteral("EST01"),
                                 QStringLiteral("SELECT NOME_FANTASIA FROM KORVA_FIS.EMPRESA")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("ERP installed"))) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("Korva Carnes"))) << run.out.toStdString();

    // A second --init-demo on the same database is refused and changes nothing.
    const HostRun again = console({QStringLiteral("--server"), uri(), QStringLiteral("--init-demo"),
                                   QStringLiteral("EST02")});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(again.err.contains(QStringLiteral("já contém uma planta")))
        << again.err.toStdString();
    // One company row shows the second station's plant was not added by the refused run.
    EXPECT_EQ(scalar("SELECT count(*) FROM korva_fis.empresa"), QStringLiteral("1"));
}

TEST_F(PgConsole, ScriptsKeepTheConsolesTransactions) {
    // Installs the ERP without a demo plant, so the language table the script writes to exists.
    ASSERT_TRUE(install().ok());
    // Traced: 90 is undone by ROLLBACK, the first 91 stays, the second 91 breaks the key, and 92
    // still runs after that error, which leaves 91 and 92.
    const QByteArray script =
        "INSERT INTO KORVA.IDIOMA (ID_IDIOMA, DESCRICAO) VALUES (90, 'Latim');\n"
        "ROLLBACK;\n"
        "INSERT INTO KORVA.IDIOMA (ID_IDIOMA, DESCRICAO) VALUES (91, 'Grego');\n"
        "INSERT INTO KORVA.IDIOMA (ID_IDIOMA, DESCRICAO) VALUES (91, 'Repetido');\n"
        "INSERT INTO KORVA.IDIOMA (ID_IDIOMA, DESCRICAO) VALUES (92, 'Tupi');\n"
        "PROMPT pronto\n";
    // "-f -" with `script` as the process input makes the console read the script from standard
    // input.
    const HostRun run = console(
        {QStringLiteral("--server"), uri(), QStringLiteral("-f"), QStringLiteral("-")}, script);
    // The repeated key fails alone; the rest is committed at the end.
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("ORA-00001"))) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("pronto")));
    EXPECT_EQ(scalar("SELECT string_agg(id_idioma::text, ',' ORDER BY id_idioma) FROM "
                     "korva.idioma WHERE id_idioma >= 90"),
              QStringLiteral("91,92"));
}

TEST_F(PgConsole, LoginFailuresGiveOneMessageNamingTheServerWithoutThePassword) {
    // A port nobody listens on: bound, never listening.
    const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length);
    const int closedPort = ntohs(address.sin_port);

    struct Case {
        QString server;
        QString passwordFile;  // what libpq's password file gives
        QString expected;      // in the one message
        QString shownServer;
    };
    const QString secret = QStringLiteral("senha-secreta-42");
    const QString shown =
        QStringLiteral("PostgreSQL 127.0.0.1:%1/%2").arg(cluster_->port()).arg(database_);
    // The cases: a wrong password from the file, a port with no listener, a password written
    // inside the URI, and an invalid sslmode whose message only has to name PostgreSQL.
    const std::vector<Case> cases = {
        {uri(), secret, QStringLiteral("ORA-01017"), shown},
        {QStringLiteral("postgresql://korva@127.0.0.1:%1/erp").arg(closedPort),
         PgCluster::password(), QStringLiteral("ORA-12541"),
         QStringLiteral("PostgreSQL 127.0.0.1:%1/erp").arg(closedPort)},
        {QStringLiteral("postgresql://korva:%1@127.0.0.1:%2/%3")
             .arg(secret)
             .arg(cluster_->port())
             .arg(database_),
         PgCluster::password(), QStringLiteral("carries a password"), shown},
        {QStringLiteral("postgresql://127.0.0.1:%1/%2?sslmode=nonsense")
             .arg(cluster_->port())
             .arg(database_),
         PgCluster::password(), QStringLiteral("PostgreSQL"), QStringLiteral("PostgreSQL")},
    };
    for (const Case& c : cases) {
        writePasswordFile(c.passwordFile);
        const HostRun run =
            console({QStringLiteral("--server"), c.server, QStringLiteral("SELECT 1 FROM DUAL")});
        EXPECT_EQ(run.exitCode, 1) << c.server.toStdString();
        // Exactly one newline on the error stream means a single message line.
        EXPECT_EQ(run.err.count(u'\n'), 1) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(c.expected)) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(c.shownServer)) << run.err.toStdString();
        // Checked on both streams in every case, including the one whose URI itself carries the
        // secret.
        EXPECT_FALSE(run.err.contains(secret) || run.out.contains(secret)) << run.err.toStdString();
    }
    ::close(sock);
}

TEST_F(PgConsole, TheLoginPasswordMayComeFromTheSettingsFile) {
    // The file's password is wrong, so success can only come from the settings file's
    // server_password.
    writePasswordFile(QStringLiteral("not-this-one"));
    const QString settings = dir_.filePath(QStringLiteral("korva.ini"));
    QFile f(settings);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("[database]\nserver_password=%1\n").arg(PgCluster::password()).toUtf8());
    f.close();
    const HostRun run =
        console({QStringLiteral("--server"), uri(), QStringLiteral("SELECT 'pronto' FROM DUAL")},
                {}, settings);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("pronto"))) << run.out.toStdString();
    EXPECT_FALSE(run.out.contains(PgCluster::password()) ||
                 run.err.contains(PgCluster::password()));
}

TEST_F(PgConsole, InitDemoRefusesADatabaseOfAnotherApplication) {
    pg().script(QStringLiteral("CREATE TABLE public.notas (id int)"));
    const HostRun run = console({QStringLiteral("--server"), uri(), QStringLiteral("--init-demo"),
                                 QStringLiteral("EST01")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("public.notas"))) << run.err.toStdString();
    // No korva schema at all shows the refusal came before anything was created.
    EXPECT_EQ(scalar("SELECT count(*) FROM pg_namespace WHERE nspname LIKE 'korva%'"),
              QStringLiteral("0"));
}

}  // namespace
