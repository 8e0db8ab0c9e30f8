// One station of the race test: opens the embedded server on the data folder given, with the
// server clock given, and validates and registers each reading read from its input, answering
// one line per reading: "OK" for a registered box, else the box's error text.

#include "platform/db/Connection.h"
#include "server/ErpServer.h"
#include "station/ConsultasLeitura.h"
#include "station/DadosCaixa.h"
#include "station/ValidacaoCaixa.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QThread>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::cerr << "uso: corrida_validacao <pasta> <relógio ISO>\n";
        return 2;
    }
    const QDateTime relogio = QDateTime::fromString(QString::fromLocal8Bit(argv[2]), Qt::ISODate);
    server::ErpServerOptions opcoes;
    opcoes.dataFolder = QString::fromLocal8Bit(argv[1]);
    opcoes.user = QStringLiteral("OPERADOR");
    opcoes.clock = [relogio] { return relogio; };
    auto aberto = server::ErpServer::open(opcoes);
    if (!aberto.ok()) {
        std::cerr << aberto.error().toStdString() << '\n';
        return 1;
    }
    auto servidor = std::move(aberto).value();
    platform::db::Connection conexao(QStringLiteral("Data_Base"));
    conexao.attach(servidor->handle());
    auto consultas = CriaQuerys();
    if (!consultas.ok()) {
        return 1;
    }
    TContextoValidacao contexto;
    contexto.vEsteira = QStringLiteral("Aplipack");
    contexto.codigoEmpresa = 1;
    contexto.nomeTerminal = QStringLiteral("CORRIDA");
    // Numbering a box takes a few statements of its own; the pause widens the moment between
    // the used-box check and the booking, where the other station must not slip in.
    contexto.gerarNumeroCaixa = [](const TDadosCaixa&) {
        QThread::msleep(30);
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
    conexao.detach();
    return 0;
}
