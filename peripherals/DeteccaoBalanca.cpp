/*
 * Finds the serial port a scale is sending on by opening candidate ports and waiting briefly for
 * any bytes. When the port found differs from the configured one, it stores the new name for the
 * scale item. DetectarPortaBalanca drives the search through LerAmostraPorta. It calls
 * GravarPortaSerialBalanca only in that case, and shows a dialog when no port answers.
 */
#include "peripherals/DeteccaoBalanca.h"

#include <QSignalBlocker>

#include "peripherals/Avisos.h"
#include "platform/db/Query.h"
#include "platform/serial/SerialPort.h"

namespace peripherals {

QString LerAmostraPorta(QSerialPort* porta, const QString& nome) {
    if (porta == nullptr) {
        return {};
    }
    // While sampling, the bytes belong to this routine and not to a packet framer attached to
    // the port, so the port's signals are held back.
    const QSignalBlocker bloqueio(porta);
    // Closing before renaming ensures the port reopens under the new name even if it was open on
    // another one.
    porta->close();
    platform::serial::setPortNameOf(*porta, nome);
    if (!porta->open(QIODevice::ReadWrite)) {
        return {};
    }
    // At most 31 waits of 4 ms, about 124 ms per port. The first non-empty read of up to 1024
    // bytes is returned as Latin-1 text.
    for (int tentativa = 0; tentativa < 31; ++tentativa) {
        // Waits for data to arrive, at most 4 ms, instead of a blind pause.
        porta->waitForReadyRead(4);
        const QByteArray lido = porta->read(1024);
        if (!lido.isEmpty()) {
            return QString::fromLatin1(lido);
        }
    }
    return {};
}

void DetectarPortaBalanca(TParametrizacaoPeriferico p, QSerialPort* porta) {
    if (p.detectar_porta_serial != 1 || porta == nullptr) {
        return;
    }
    // A scale heard on the current name ends the search without storing anything.
    if (!LerAmostraPorta(porta, platform::serial::portNameOf(*porta)).isEmpty()) {
        return;
    }
    for (int numero = 1; numero <= 20; ++numero) {
        const QString nome = QStringLiteral("COM%1").arg(numero);
        if (!LerAmostraPorta(porta, nome).isEmpty()) {
            // For example, configured "COM3" is silent and data arrives on "COM5", so "COM5" is
            // stored. If data arrives on "COM3" during the loop, nothing is stored.
            if (nome != p.PortaComunicacao) {
                GravarPortaSerialBalanca(p, nome);
            }
            return;
        }
    }
    exibirAviso(TipoAviso::Dialogo,
                QStringLiteral("Atenção! Balança não localizada! Verifique se a Balança está "
                               "ligada e conectada na Estação de Trabalho!!"));
}

void GravarPortaSerialBalanca(const TParametrizacaoPeriferico& p, const QString& nome) {
    if (nome.trimmed().isEmpty()) {
        return;
    }
    platform::db::Query q(QStringLiteral("data_base"));
    q.setSql(
        QStringLiteral("BEGIN /*ROTINASBALANCA*/ "
                       "korva_pcp.pkg_parametro_balanca_item.setar_porta_serial_balanca("
                       ":p_id_parametro_balanca_item, :p_porta); END;"));
    // The item id was loaded as a double (see lerLinha) and is passed back the same way.
    q.setFloat(QStringLiteral("p_id_parametro_balanca_item"),
               p.id_parametro_balanca_item.toDouble());
    q.setString(QStringLiteral("p_porta"), nome);
    q.execute();
}

}  // namespace peripherals
