// The reading thread's failure rows: what a failed box leaves in the day's production, and
// how a database busy with another writer is waited for without stopping the line.

#include "platform/system/Settings.h"
#include "station/MensagensErro.h"
#include "station/TF_ProducaoAutomatizada.h"
#include "station/ThreadLeitura.h"
#include "station/ThreadLeituraTextos.h"
#include "station/ValidacaoCaixa.h"
#include "station/VigiaEspera.h"

#include <QDebug>

#include <algorithm>

namespace {

constexpr int kPrazoBancoOcupadoPadraoMs = 60000;

// Short pauses between attempts: another writer's bursts leave gaps a long sleep would miss.
constexpr int kPausaMaximaMs = 100;

// How often kept failure rows are tried again while the line sends nothing.
constexpr int kIntervaloPendentesMs = 1000;

}  // namespace

int TThreadLeitura::lerPrazoBancoOcupadoMs() {
    bool ok = false;
    const int lido = platform::system::settingValue(QStringLiteral("station/busy_wait_ms"),
                                                    QString::number(kPrazoBancoOcupadoPadraoMs))
                         .trimmed()
                         .toInt(&ok);
    return ok && lido > 0 ? lido : kPrazoBancoOcupadoPadraoMs;
}

TThreadLeitura::LinhaFalha TThreadLeitura::montarLinhaFalha(int idLinha,
                                                            bool semPreEtiquetaInexistente) const {
    LinhaFalha l;
    // A row without a line would not show in the line's grid; the station's line stands in.
    l.linha = idLinha != 0 ? idLinha : idLinhaSemPreEtiqueta_;
    // A text that never became a reading is kept for the operator, cut to what the row holds.
    const QString leitura = caixa_.FRetorno.isEmpty() ? textoRecebido_ : caixa_.FRetorno;
    l.stringPlc = TextosLeitura::textoExibivel(leitura, 200);
    l.idTabelaPcp = caixa_.numero_op;
    l.mensagem = caixa_.vERRO.left(1000);
    bool preEtiqueta = !caixa_.FNumeroCaixa.isEmpty();
    if (semPreEtiquetaInexistente && caixa_.vERRO == MensagensErro::Texto(4)) {
        preEtiqueta = false;  // the pre-label does not exist
    }
    bool numero = false;
    const double idPre = caixa_.FNumeroCaixa.trimmed().toDouble(&numero);
    if (preEtiqueta && numero) {
        l.idPreEtiqueta = idPre;
    }
    if (caixa_.vIdLoteEntrada > 0) {
        l.idLoteEntrada = caixa_.vIdLoteEntrada;
    }
    l.dataProducao = caixa_.data_producao;
    return l;
}

void TThreadLeitura::gravarLinhaFalha(const LinhaFalha& l) {
    platform::db::Query& aux = q_->Q_Aux;
    aux.close();
    aux.setSql(QStringLiteral(
        " select korva_pcp.sq_producao_automatica.nextval id_producao_automatica from dual"));
    aux.open();
    const double id = aux.field(QStringLiteral("ID_PRODUCAO_AUTOMATICA")).asFloat();
    aux.close();

    platform::db::Query& ins = q_->Q_InsereProducao_Automatica;
    ins.close();
    ins.clearParams();
    ins.setFloat(QStringLiteral("id_producao_automatica"), id);
    ins.setFloat(QStringLiteral("id_linha_producao"), l.linha);
    ins.setString(QStringLiteral("string_plc"), l.stringPlc);
    if (l.idTabelaPcp.isEmpty()) {
        ins.setNull(QStringLiteral("id_tabela_pcp"));
    } else {
        ins.setString(QStringLiteral("id_tabela_pcp"), l.idTabelaPcp);
    }
    ins.setString(QStringLiteral("mensagem_erro"), l.mensagem);
    if (l.idPreEtiqueta) {
        ins.setFloat(QStringLiteral("id_pre_etiqueta"), *l.idPreEtiqueta);
    } else {
        ins.setNull(QStringLiteral("id_pre_etiqueta"));
    }
    if (l.idLoteEntrada) {
        ins.setFloat(QStringLiteral("id_lote_entrada"), *l.idLoteEntrada);
    } else {
        ins.setNull(QStringLiteral("id_lote_entrada"));
    }
    if (!l.dataProducao.isNull()) {
        ins.setDate(QStringLiteral("data_producao"), l.dataProducao.asDate());
    } else {
        ins.setNull(QStringLiteral("data_producao"));
    }
    ins.execute();
    ultimaLinhaFalha_ = id;
}

void TThreadLeitura::inserirLinhaFalha(int idLinha, bool semPreEtiquetaInexistente) {
    gravarLinhaFalha(montarLinhaFalha(idLinha, semPreEtiquetaInexistente));
}

bool TThreadLeitura::registrarLinhaFalha(int idLinha, bool semPreEtiquetaInexistente) {
    const LinhaFalha linha = montarLinhaFalha(idLinha, semPreEtiquetaInexistente);
    if (!inicioCaixa_.isValid()) {
        inicioCaixa_.start();
    }
    const auto mostrarEspera = [this] {
        postarStatus(textoEsperaBanco(static_cast<int>(inicioCaixa_.elapsed() / 1000),
                                      prazoBancoOcupadoMs_ / 1000));
    };
    for (;;) {
        try {
            // Each attempt may wait the server's busy time-out; the operator sees it meanwhile.
            const VigiaEspera vigia(mostrarEspera);
            gravarLinhaFalha(linha);
            break;
        } catch (const std::exception& erro) {
            if (!BancoOcupado(erro)) {
                throw;
            }
        }
        const qint64 esperado = inicioCaixa_.elapsed();
        if (esperado >= prazoBancoOcupadoMs_ ||
            !pausarAntesDeTentar(static_cast<int>(std::min<qint64>(
                kPausaMaximaMs, std::max<qint64>(1, prazoBancoOcupadoMs_ - esperado))))) {
            linhasPendentes_.push_back(linha);
            qWarning().noquote() << QStringLiteral(
                                        "Banco de dados ocupado: a linha da caixa recusada fica "
                                        "para depois (%1).")
                                        .arg(linha.mensagem);
            return false;
        }
        mostrarEspera();
    }
    // The database took this row: it takes the ones it kept out before as well.
    gravarLinhasPendentes();
    return true;
}

void TThreadLeitura::gravarLinhasPendentes() {
    if (linhasPendentes_.empty()) {
        return;
    }
    const double ultima = ultimaLinhaFalha_;
    while (!linhasPendentes_.empty()) {
        try {
            gravarLinhaFalha(linhasPendentes_.front());
        } catch (const std::exception& erro) {
            if (!BancoOcupado(erro)) {
                throw;
            }
            break;
        }
        linhasPendentes_.erase(linhasPendentes_.begin());
    }
    // The error label of the box in hand keeps its own row's number.
    ultimaLinhaFalha_ = ultima;
    ExecutaBotaoAtualizar();
}

void TThreadLeitura::AguardarLinhasPendentes() {
    CamposTroca::Fila fila = CamposTroca::FilaLeitor;
    if (vEsteira_ == QLatin1String("Aplipack")) {
        fila = CamposTroca::FilaClienteAutomatizacao;
    } else if (vEsteira_ == QLatin1String("Torfresma")) {
        fila = CamposTroca::FilaServidorAutomatizacao;
    } else if (vEsteira_ == QLatin1String("Asuan")) {
        return;  // the controller's handshake has no queue to look at; the next box writes them
    }
    // While no text waits, the kept rows are tried again every second, so that they reach the
    // database as soon as it is free and not only with the next box.
    while (!linhasPendentes_.empty() && !paradaSolicitada()) {
        gravarLinhasPendentes();
        if (linhasPendentes_.empty()) {
            Aguardando();
            return;
        }
        if (tela_->campos.tamanho(fila) > 0 || !pausarAntesDeTentar(kIntervaloPendentesMs)) {
            return;
        }
    }
}

void TThreadLeitura::EntregarLinhasPendentes() {
    if (linhasPendentes_.empty() || !q_) {
        return;
    }
    try {
        gravarLinhasPendentes();
    } catch (const std::exception& erro) {
        qWarning().noquote() << QString::fromUtf8(erro.what());
    }
    for (const LinhaFalha& l : linhasPendentes_) {
        qWarning().noquote() << QStringLiteral(
                                    "Linha de caixa recusada não registrada (banco de dados "
                                    "ocupado): linha %1, leitura \"%2\", %3")
                                    .arg(l.linha)
                                    .arg(l.stringPlc, l.mensagem);
    }
    linhasPendentes_.clear();
}

bool TThreadLeitura::pausarAntesDeTentar(int ms) {
    tela_->campos.aguardar([](const CamposTroca::Valores&) { return false; },
                           [this] { return paradaSolicitada(); }, std::chrono::milliseconds(ms));
    return !paradaSolicitada();
}
