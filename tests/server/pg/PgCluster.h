#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// A private PostgreSQL cluster for the tests of one test program: initdb in a temporary folder,
// the server on a free loopback port with a socket folder of its own, run as the user
// "nobody" when the tests run as root (PostgreSQL refuses root). Started on first use; stopped
// and removed when the program ends.
class PgCluster {
public:
    // The program's cluster, started on first call; null with `error` set when it cannot start.
    static PgCluster* shared(QString* error);
    ~PgCluster();
    PgCluster(const PgCluster&) = delete;
    PgCluster& operator=(const PgCluster&) = delete;

    // The superuser and its password (set at initdb; TCP logins need it).
    static QString user() { return QStringLiteral("korva"); }
    static QString password() { return QStringLiteral("korva-cluster-pw"); }
    int port() const { return port_; }
    // A URI of a database on the cluster, over TCP, without the password.
    QString uri(const QString& database) const;
    // Creates an empty database of a new name and returns its name; empty on failure.
    QString createDatabase();

    // Stops the server at once (as a crash would), or with `fast` as an administrator's
    // shutdown that ends every session with a message, and starts it again on the same port.
    bool stop(bool fast = false);
    bool start();

private:
    PgCluster() = default;
    bool init(QString* error);
    // Runs a program of PostgreSQL's as the cluster's owner; its output goes to `log`.
    int runAsOwner(const QString& program, const QStringList& args, const QString& log) const;

    std::unique_ptr<QTemporaryDir> dir_;
    QString bin_;
    bool asNobody_ = false;
    int port_ = 0;
    int databases_ = 0;
};
