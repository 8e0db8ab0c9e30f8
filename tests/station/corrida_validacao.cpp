// One station of the race test: opens the embedded server on the data folder given, with the
// server clock given, or connects to the PostgreSQL server given by its URI (the login's
// password from libpq's password file; the server's own clock), and validates and registers
// each reading read from its input, answering one line per reading: "OK" for a registered box,
// else the box's error text.

#include "platform/db/Connection.h"
#include "server/Backends.h"
#include "server/ErpServer.h"
#include "server/pg/PgName.h"
#include "station/ConsultasLeitura.h"
#include "station/DadosCaixa.h"
#include "station/ValidacaoCaixa.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QThread>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::cerr << "uso: corrida_validacao <pasta> <relógio ISO> | <URI do PostgreSQL>\n";
        return 2;
    }
    const QString nomeServidor = QString::fromLocal8Bit(argv[1]);
    std::unique_ptr<server::ErpServer> servidor;
    platform::db::Connection conexao(QStringLiteral("Data_Base"));
    if (server::pg::isPostgresName(nomeServidor)) {
        server::registerBackends({});
        platform::db::ParameterList parametros;
        parametros.setValue(QStringLiteral("SERVER NAME"), nomeServidor);
        conexao.setParams(parametros);
    } else {
        if (argc < 3) {
            std::cerr << "uso: corrida_validacao <pasta> <relógio ISO>\n";
            return 2;
        }
        const QDateTime relogio =
            QDateTime::fromString(QString::fromLocal8Bit(argv[2]), Qt::ISODate);
        server::ErpServerOptions opcoes;
        opcoes.dataFolder = nomeServidor;
        opcoes.user = QStringLiteral("OPERADOR");
        opcoes.clock = [relogio] { return relogio; };
        auto aberto = server::ErpServer::open(opcoes);
        if (!aberto.ok()) {
            std::cerr << aberto.error().toStdString() << '\n';
            return 1;
        }
        servidor = std::move(aberto).value();
        conexao.attach(servidor->handle());
    }
    auto consultas = CriaQuerys();
    if (!consultas.ok()) {
        return 1;
    }
    TContextoValidacao contexto;
    contexto.vEsteira = QStringLiteral("Aplipack");
    contexto.codigoEmpresa = 1;
    contexto.nomeTerminal = QStringLiteral("CORRIDA");
    // Numbering a box takes a few statements of its own; the pause widens the moment between
    // the used-box check and the booking, where the other station must not slip in. A test may
    // widen it further (milliseconds in KORVA_CORRIDA_PAUSA_MS).
    bool pausaLida = false;
    const int pausa = qEnvironmentVariableIntValue("KORVA_CORRIDA_PAUSA_MS", &pausaLida);
    contexto.gerarNumeroCaixa = [pausa = pausaLida ? pausa : 30](const TDadosCaixa&) {
        QThread::msleep(static_cast<unsigned long>(pausa));
        return QString();
    };
    TDadosCaixa caixa;
    std::cout << "PRONTA" << std::endl;
    std::string linha;
    while (std::getline(std::cin, linha)) {
        caixa.limpar();
        caixa.FRetorno = QString::fromStdString(linha);
        try {
            ValidaERegistraCaixa(caixa, *consultas.value(), contexto);
            std::cout << (caixa.vERRO.isEmpty() ? std::string("OK") : caixa.vERRO.toStdString())
                      << std::endl;
        } catch (const std::exception& e) {
            std::cout << "FALHA " << e.what() << std::endl;
        }
    }
    consultas.value().reset();
    conexao.close();
    return 0;
}
