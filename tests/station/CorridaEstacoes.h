#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <array>

// Two station processes (corrida_validacao) on one ERP server, each answering one line per
// reading: "OK" for a booked box, else the box's error text ("FALHA ..." for a failure that
// would have stopped the station). Readings reach both before either is waited for, so the
// two bookings run at the same moments.
class CorridaEstacoes {
public:
    CorridaEstacoes(const QStringList& argumentos, const QProcessEnvironment& ambiente =
                                                       QProcessEnvironment::systemEnvironment()) {
        for (QProcess& estacao : estacoes_) {
            estacao.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            estacao.setProcessEnvironment(ambiente);
            estacao.start(QStringLiteral(KORVA_CORRIDA_VALIDACAO), argumentos);
        }
    }

    ~CorridaEstacoes() {
        for (QProcess& estacao : estacoes_) {
            if (estacao.state() != QProcess::NotRunning) {
                estacao.kill();
                estacao.waitForFinished(10000);
            }
        }
    }

    // Whether both stations are up and ready for readings.
    bool prontas() {
        for (QProcess& estacao : estacoes_) {
            if (!estacao.waitForStarted(10000) || linha(estacao) != QStringLiteral("PRONTA")) {
                return false;
            }
        }
        return true;
    }

    // Gives each station its reading at once; their answers in station order (empty for a
    // station that did not answer in time).
    QStringList ler(const QString& primeira, const QString& segunda) {
        enviar(0, primeira);
        enviar(1, segunda);
        return {resposta(0), resposta(1)};
    }

    // Gives one station a reading without waiting for its answer.
    void enviar(int estacao, const QString& leitura) {
        estacoes_.at(estacao).write((leitura + QLatin1Char('\n')).toUtf8());
        estacoes_.at(estacao).waitForBytesWritten(10000);
    }

    // The station's answer to its oldest reading not yet answered; empty when none came.
    QString resposta(int estacao) { return linha(estacoes_.at(estacao)); }

    // Ends both stations; whether both ended well.
    bool terminar() {
        bool ok = true;
        for (QProcess& estacao : estacoes_) {
            estacao.closeWriteChannel();
            ok = estacao.waitForFinished(30000) && estacao.exitCode() == 0 && ok;
        }
        return ok;
    }

private:
    static QString linha(QProcess& estacao) {
        while (!estacao.canReadLine()) {
            if (!estacao.waitForReadyRead(60000)) {
                return {};
            }
        }
        return QString::fromUtf8(estacao.readLine()).trimmed();
    }

    std::array<QProcess, 2> estacoes_;
};
