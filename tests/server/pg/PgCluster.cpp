/*
 * Builds and runs a throwaway PostgreSQL server for the tests. shared() creates one instance, once
 * per process, through init(). init() finds the binaries, makes a temporary folder, writes the
 * password file, and hands the folder to "nobody" when the process runs as root. It then runs
 * initdb, picks a free loopback port and calls start(). Every PostgreSQL program is launched
 * through runAsOwner, which adds the runuser prefix when asNobody_ is set and sends all output to
 * a log file. start() and stop() reuse port_ and the data folder, so a stopped server comes back
 * on the same address, and createDatabase() reaches the server over its own Unix socket.
 */
#include "PgCluster.h"

#include <QDir>
#include <QFile>

#include <libpq-fe.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <vector>

// Passed to posix_spawnp so each child inherits this process's environment.
extern char** environ;

namespace {

// Changes the owner of a folder tree to `uid` so that the server (not root) may write in it.
void chownTree(const QString& path, uid_t uid, gid_t gid) {
    // A failed chown ends the walk for this entry, so nothing below it is changed.
    if (::chown(QFile::encodeName(path).constData(), uid, gid) != 0) {
        return;
    }
    const QDir dir(path);
    // NoDotAndDotDot keeps the recursion from revisiting this folder or climbing to its parent.
    for (const QString& entry : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        chownTree(dir.filePath(entry), uid, gid);
    }
}

// A loopback port that nothing listens on now, as the system hands one out.
int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        // 0 signals failure; init does not check it and passes it on to start().
        return 0;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    // sin_port is left at 0, so the kernel assigns a port on bind; getsockname reads the chosen
    // number back.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

}  // namespace

// The function-local statics make init run at most once per process. A failed init is never
// retried, so every later call returns null and copies the same failure text. `error` may be null.
PgCluster* PgCluster::shared(QString* error) {
    static std::unique_ptr<PgCluster> cluster;
    static QString failure;
    static bool tried = false;
    if (!tried) {
        tried = true;
        // The constructor is private, so make_unique cannot reach it.
        std::unique_ptr<PgCluster> made(new PgCluster());
        if (made->init(&failure)) {
            cluster = std::move(made);
        }
    }
    if (!cluster && error) {
        *error = failure;
    }
    return cluster.get();
}

// Returns the program's exit code, or -1 when the spawn fails, the wait fails or the child ends by
// a signal, so callers test for 0.
int PgCluster::runAsOwner(const QString& program, const QStringList& args,
                          const QString& log) const {
    QStringList argv;
    if (asNobody_) {
        argv << QStringLiteral("runuser") << QStringLiteral("-u") << QStringLiteral("nobody")
             << QStringLiteral("--");
    }
    argv << bin_ + QLatin1Char('/') + program << args;
    // `bytes` owns the encoded strings and must outlive `raw`, which only points into them.
    std::vector<QByteArray> bytes;
    for (const QString& a : argv) {
        bytes.push_back(QFile::encodeName(a));
    }
    std::vector<char*> raw;
    for (auto& b : bytes) {
        raw.push_back(b.data());
    }
    // exec-style argument vectors must end with a null pointer.
    raw.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray logPath = QFile::encodeName(log);
    // Applied in the child, in order: fd 1 opens the log in append mode, so repeated runs add to
    // setup.log, and then stderr is duplicated onto it.
    posix_spawn_file_actions_addopen(&actions, 1, logPath.constData(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    // The PATH search is needed for "runuser", which is given without a folder; the PostgreSQL
    // program already carries bin_ as its full path.
    const int spawned = posix_spawnp(&pid, raw[0], &actions, nullptr, raw.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return -1;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool PgCluster::init(QString* error) {
    bin_ = QStringLiteral("/usr/lib/postgresql/15/bin");
    if (!QFile::exists(bin_ + QStringLiteral("/initdb"))) {
        *error = QStringLiteral("PostgreSQL 15 is not installed (%1)").arg(bin_);
        return false;
    }
    // QTemporaryDir replaces the XXXXXX with a unique suffix and removes the whole tree when dir_
    // is destroyed.
    dir_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/korva-pg-XXXXXX"));
    if (!dir_->isValid()) {
        *error = QStringLiteral("no temporary folder for the cluster");
        return false;
    }
    // When running as root, every PostgreSQL program runs as "nobody" instead.
    asNobody_ = geteuid() == 0;
    {
        // The inner block closes the file, flushing the password, before initdb reads it.
        QFile pw(dir_->filePath(QStringLiteral("pw")));
        if (!pw.open(QIODevice::WriteOnly)) {
            *error = QStringLiteral("cannot write the password file");
            return false;
        }
        pw.write(password().toUtf8() + '\n');
    }
    // The socket folder is made before the chown so that it belongs to the server's user too.
    QDir(dir_->path()).mkdir(QStringLiteral("socket"));
    if (asNobody_) {
        const passwd* nobody = getpwnam("nobody");
        if (!nobody) {
            *error = QStringLiteral("no user 'nobody' to run the cluster as");
            return false;
        }
        chownTree(dir_->path(), nobody->pw_uid, nobody->pw_gid);
    }
    const QString log = dir_->filePath(QStringLiteral("setup.log"));
    // Local socket logins use trust, which lets createDatabase connect without a password. TCP
    // logins require the password, which uri() leaves out.
    if (runAsOwner(
            QStringLiteral("initdb"),
            {QStringLiteral("-D"), dir_->filePath(QStringLiteral("data")), QStringLiteral("-U"),
             user(), QStringLiteral("--pwfile=") + dir_->filePath(QStringLiteral("pw")),
             QStringLiteral("--auth-local=trust"), QStringLiteral("--auth-host=scram-sha-256"),
             QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--no-locale"),
             QStringLiteral("--no-sync")},
            log) != 0) {
        QFile f(log);
        f.open(QIODevice::ReadOnly);
        *error = QStringLiteral("initdb failed: ") + QString::fromUtf8(f.readAll());
        return false;
    }
    // The port is chosen only after initdb succeeds, just before the first start.
    port_ = freePort();
    if (!start()) {
        QFile f(dir_->filePath(QStringLiteral("server.log")));
        f.open(QIODevice::ReadOnly);
        *error = QStringLiteral("the cluster did not start: ") + QString::fromUtf8(f.readAll());
        return false;
    }
    return true;
}

// Uses the default immediate mode; the result is ignored.
PgCluster::~PgCluster() {
    stop();
}

// pg_ctl's own output goes to setup.log and the server's to server.log. The -o options pin the
// server to port_, the private socket folder and loopback only, with durability settings off. -w
// makes the exit code show whether the server became ready.
bool PgCluster::start() {
    const QString options = QStringLiteral(
                                "-p %1 -k %2 -c listen_addresses=127.0.0.1 -c fsync=off "
                                "-c full_page_writes=off")
                                .arg(port_)
                                .arg(dir_->filePath(QStringLiteral("socket")));
    return runAsOwner(
               QStringLiteral("pg_ctl"),
               {QStringLiteral("-D"), dir_->filePath(QStringLiteral("data")), QStringLiteral("-l"),
                dir_->filePath(QStringLiteral("server.log")), QStringLiteral("-o"), options,
                QStringLiteral("-w"), QStringLiteral("start")},
               dir_->filePath(QStringLiteral("setup.log"))) == 0;
}

// fast=false selects "immediate". The data folder is kept, so start() can bring the same cluster
// back.
bool PgCluster::stop(bool fast) {
    return runAsOwner(
               QStringLiteral("pg_ctl"),
               {QStringLiteral("-D"), dir_->filePath(QStringLiteral("data")), QStringLiteral("-m"),
                fast ? QStringLiteral("fast") : QStringLiteral("immediate"), QStringLiteral("-w"),
                QStringLiteral("stop")},
               dir_->filePath(QStringLiteral("setup.log"))) == 0;
}

QString PgCluster::uri(const QString& database) const {
    return QStringLiteral("postgresql://%1@127.0.0.1:%2/%3").arg(user()).arg(port_).arg(database);
}

QString PgCluster::createDatabase() {
    // The counter is pre-incremented, so the first name ends in _1. With pid 4242, the second call
    // gives erp_4242_2. The name has only letters, digits and underscores, so the unquoted CREATE
    // DATABASE accepts it.
    const QString name = QStringLiteral("erp_%1_%2").arg(getpid()).arg(++databases_);
    // A host that is a folder path makes libpq use the Unix socket in that folder, where initdb
    // set trust authentication.
    const QByteArray conninfo = QStringLiteral("host=%1 port=%2 user=%3 dbname=postgres")
                                    .arg(dir_->filePath(QStringLiteral("socket")))
                                    .arg(port_)
                                    .arg(user())
                                    .toUtf8();
    PGconn* conn = PQconnectdb(conninfo.constData());
    // PQconnectdb returns a connection object even on failure, so PQfinish runs on both paths.
    bool ok = PQstatus(conn) == CONNECTION_OK;
    if (ok) {
        PGresult* r = PQexec(conn, ("CREATE DATABASE " + name).toUtf8().constData());
        ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
    }
    PQfinish(conn);
    return ok ? name : QString();
}
