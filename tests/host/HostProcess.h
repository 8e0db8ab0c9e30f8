#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace host_test {

struct HostRun {
    int exitCode = -1;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    QString out;
    QString err;
};

// Runs erp-host as a process with its own settings file (so that the user's settings never
// leak in), `input` on its standard input and `environment` changed as given: a value sets a
// variable, an empty value removes it.
inline HostRun erpHost(const QStringList& args, const QByteArray& input = {},
                       const QList<std::pair<QString, QString>>& environment = {}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KORVA_SETTINGS"), QStringLiteral("/nonexistent/korva.ini"));
    for (const auto& [name, value] : environment) {
        if (value.isEmpty()) {
            env.remove(name);
        } else {
            env.insert(name, value);
        }
    }
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(ERP_HOST_PROGRAM), args);
    p.waitForStarted();
    if (!input.isEmpty()) {
        p.write(input);
    }
    p.closeWriteChannel();
    p.waitForFinished(60000);
    return {p.exitCode(), p.exitStatus(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

}  // namespace host_test
