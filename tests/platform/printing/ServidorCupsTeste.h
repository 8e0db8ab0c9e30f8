#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// A private CUPS daemon for one test: its own configuration, spool and state in a temporary
// folder, listening on a free loopback port, with raw queues whose device is a raw TCP printer
// port. The test process talks to it through CUPS_SERVER; the machine's own print system is
// never involved. The backend program is the tests' own (KORVA_CUPS_BACKEND).
class ServidorCupsTeste {
public:
    ~ServidorCupsTeste() {
        if (cupsd_) {
            cupsd_->terminate();
            if (!cupsd_->waitForFinished(5000)) {
                cupsd_->kill();
                cupsd_->waitForFinished(5000);
            }
        }
        qunsetenv("CUPS_SERVER");
    }

    // Starts the daemon; an empty text on success, else why it cannot run here.
    QString iniciar() {
        const QString cupsd = QStringLiteral("/usr/sbin/cupsd");
        if (!QFileInfo(cupsd).isExecutable()) {
            return QStringLiteral("cupsd is not installed (package cups-daemon)");
        }
        if (!pasta_.isValid()) {
            return QStringLiteral("no temporary folder");
        }
        const QString base = pasta_.path();
        for (const char* sub : {"root", "spool/tmp", "cache", "state", "log", "bin/backend",
                                "bin/daemon", "bin/filter"}) {
            QDir().mkpath(base + u'/' + QLatin1String(sub));
        }
        QFile::link(QStringLiteral("/usr/lib/cups/daemon/cups-exec"),
                    base + QStringLiteral("/bin/daemon/cups-exec"));
        const QString backend = base + QStringLiteral("/bin/backend/socket");
        if (!QFile::copy(QStringLiteral(KORVA_CUPS_BACKEND), backend)) {
            return QStringLiteral("cannot copy the test backend");
        }
        // Owner-only permissions: the scheduler then runs the backend as the user it runs as.
        QFile::setPermissions(
            backend, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The free port may be taken again before the daemon binds it: a few attempts.
        QString falha;
        for (int tentativa = 0; tentativa < 3; ++tentativa) {
            falha = iniciarEm(base, cupsd, portaLivre());
            if (falha.isEmpty()) {
                break;
            }
        }
        if (!falha.isEmpty()) {
            return falha;
        }
        qputenv("CUPS_SERVER", servidor().toLatin1());
        qunsetenv("PRINTER");
        qunsetenv("LPDEST");
        return {};
    }

    QString servidor() const { return QStringLiteral("127.0.0.1:%1").arg(porta_); }

    // Adds a raw queue whose device is the raw TCP port `portaImpressora` on loopback.
    bool adicionarFila(const QString& nome, int portaImpressora, bool padrao) {
        QStringList args = {QStringLiteral("-h"),
                            servidor(),
                            QStringLiteral("-p"),
                            nome,
                            QStringLiteral("-E"),
                            QStringLiteral("-v"),
                            QStringLiteral("socket://127.0.0.1:%1").arg(portaImpressora)};
        if (QProcess::execute(QStringLiteral("lpadmin"), args) != 0) {
            return false;
        }
        return !padrao || QProcess::execute(
                              QStringLiteral("lpadmin"),
                              {QStringLiteral("-h"), servidor(), QStringLiteral("-d"), nome}) == 0;
    }

    // The daemon's error log, for failure messages.
    QString registro() const {
        QFile f(pasta_.path() + QStringLiteral("/log/error_log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
    }

private:
    QString iniciarEm(const QString& base, const QString& cupsd, int porta) {
        porta_ = porta;
        escrever(base + QStringLiteral("/root/cupsd.conf"),
                 QStringLiteral("Listen 127.0.0.1:%1\n"
                                "LogLevel warn\nWebInterface No\nBrowsing No\n"
                                "DefaultAuthType None\n"
                                "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                "<Policy default>\n  <Limit All>\n    Order allow,deny\n"
                                "    Allow all\n  </Limit>\n</Policy>\n")
                     .arg(porta_));
        escrever(base + QStringLiteral("/root/cups-files.conf"),
                 QStringLiteral("ServerRoot %1/root\nServerBin %1/bin\nDataDir /usr/share/cups\n"
                                "RequestRoot %1/spool\nTempDir %1/spool/tmp\nCacheDir %1/cache\n"
                                "StateDir %1/state\nErrorLog %1/log/error_log\n"
                                "AccessLog %1/log/access_log\nPageLog %1/log/page_log\n"
                                "Sandboxing Relaxed\nSystemGroup root\n")
                     .arg(base));
        cupsd_ = std::make_unique<QProcess>();
        cupsd_->setProcessChannelMode(QProcess::MergedChannels);
        cupsd_->start(cupsd, {QStringLiteral("-f"), QStringLiteral("-c"),
                              base + QStringLiteral("/root/cupsd.conf"), QStringLiteral("-s"),
                              base + QStringLiteral("/root/cups-files.conf")});
        if (!cupsd_->waitForStarted(5000)) {
            return QStringLiteral("cupsd did not start: ") + cupsd_->errorString();
        }
        if (!aguardarPorta()) {
            cupsd_->waitForFinished(100);
            return QStringLiteral("cupsd is not answering: ") +
                   QString::fromLocal8Bit(cupsd_->readAll()) + registro();
        }
        return {};
    }

    static void escrever(const QString& caminho, const QString& texto) {
        QFile f(caminho);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(texto.toUtf8());
    }

    static int portaLivre() {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        ::close(fd);
        return ntohs(a.sin_port);
    }

    // Waits until the daemon accepts connections; the daemon gives no other signal of it.
    bool aguardarPorta() {
        for (int i = 0; i < 200; ++i) {
            if (cupsd_->state() == QProcess::NotRunning) {
                return false;
            }
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(static_cast<uint16_t>(porta_));
            const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
            ::close(fd);
            if (ok) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return false;
    }

    QTemporaryDir pasta_;
    std::unique_ptr<QProcess> cupsd_;
    int porta_ = 0;
};
