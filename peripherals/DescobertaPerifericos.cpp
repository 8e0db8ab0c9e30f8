/*
 * Turns a station's list of scale ports into connection objects and copies scale reading settings
 * into the frame parser. CriaListaBalanca walks the port rows and loads each item's parameters
 * separately through CarregarParametrizacaoPeriferico. It creates one serial or TCP connection per
 * item. BalancaDaLista looks a connection up by position in that list.
 */
#include "peripherals/DescobertaPerifericos.h"

#include "peripherals/CarregarParametrizacao.h"
#include "platform/db/Query.h"
#include "platform/serial/SerialPort.h"

#include <QTcpSocket>

#include <stdexcept>

namespace peripherals {

ListaBalancas CriaListaBalanca(platform::db::Query& q, std::int32_t codigoEmpresa,
                               const QString& nomeEstacao, QObject* dono) {
    ListaBalancas lista;
    // Closing first lets an already open query be rebound and reopened from its first row.
    q.close();
    q.setInteger(QStringLiteral("CODIGO_EMPRESA"), codigoEmpresa);
    q.setString(QStringLiteral("NOME_ESTACAO"), nomeEstacao);
    q.open();
    for (q.first(); !q.eof(); q.next()) {
        const auto item = static_cast<std::int32_t>(
            q.field(QStringLiteral("ID_PARAMETRO_BALANCA_ITEM")).asInteger());
        const TParametrizacaoPeriferico p =
            CarregarParametrizacaoPeriferico(codigoEmpresa, nomeEstacao, item);
        // The comparison is exact and case-sensitive: "s" or "" adds no connection, so later
        // connections shift down one position.
        if (p.balancaComunicacao == QLatin1String("S")) {
            lista.append(new platform::serial::SerialPort(dono));
        } else if (p.balancaComunicacao == QLatin1String("I")) {
            lista.append(new QTcpSocket(dono));
        }
    }
    return lista;
}

QObject* BalancaDaLista(const ListaBalancas& lista, int indice) {
    if (indice < 0 || indice >= lista.size()) {
        throw std::out_of_range(
            QStringLiteral("List index out of bounds (%1)").arg(indice).toStdString());
    }
    // QPointer becomes null once `dono` or anyone else deletes the connection, so the result can
    // be nullptr for a valid index.
    return lista.at(indice).data();
}

void SetarConfiguracaoBalancaGenerica(TBalanca& b, const TParametrizacaoPeriferico& p) {
    // The record's 32-bit values are narrowed to the parser's 16-bit setters.
    b.setPosicaoCaracterEstabilizacao(static_cast<std::int16_t>(p.PosicoesInicioEstab));
    b.setCaracterPesoEstavel(p.CaracterEstab);
    b.setPosicaoInicioPeso(static_cast<std::int16_t>(p.PosicoesInicioPeso));
    b.setTamanhoPeso(static_cast<std::int16_t>(p.TamanhoString));
    b.setCasasDecimaisPeso(static_cast<std::int16_t>(p.NumeroDecimais));
    b.setUtilizaEstabilizacaoBalanca(static_cast<std::int16_t>(p.UtilizaEstabilizacaoBalanca));
    b.setQuantidadeVerificacoesPeso(static_cast<std::int16_t>(p.QuantidadeVerificacaoPeso));
    // Only protocol value 1 switches the parser to the Prt1 protocol; any other value turns it
    // off.
    b.setUtilizaProtocoloPrt1(p.protocoloBalancaPrix == 1);
    b.setTamanhoBuffer(static_cast<std::int16_t>(p.TamanhoBuffer));
    b.setCaracterInicioString(p.CaracterInicio);
}

}  // namespace peripherals
