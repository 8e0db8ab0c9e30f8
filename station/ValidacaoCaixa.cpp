#include "station/ValidacaoCaixa.h"

#include "database/RotinasBanco.h"
#include "peripherals/Texto.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "station/LotesSeparacao.h"
#include "station/OrdemProducao.h"
#include "station/VigiaEspera.h"

#include <QElapsedTimer>
#include <QThread>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>

using platform::db::DbError;
using platform::db::Query;
using platform::db::Value;

namespace {

const QString kErro0001 = QStringLiteral("ERROR_0001: Não leitura de pré-etiqueta na balança");
const QString kErro0002 = QStringLiteral("ERROR_0002: Não leitura de peso na balança");
const QString kErro0004 =
    QStringLiteral("ERROR_0004: Código não gerado no encaixotamento (Caixa não existe)");
const QString kErro0005 =
    QStringLiteral("ERROR_0005: Código com etiqueta de caixa gerada (Caixa já utilizada)");
const QString kErro0008 = QStringLiteral("ERROR_0008: Peso abaixo do permitido");
const QString kErro0009 = QStringLiteral("ERROR_0009: Peso acima do permitido");
const QString kErro0010 = QStringLiteral("ERROR_0010: Não leitura de quantidade de peças");
const QString kErro0011 = QStringLiteral("ERROR_0011: Quantidade de peças abaixo do permitido");
const QString kErro0012 = QStringLiteral("ERROR_0012: Quantidade de peças acima do permitido");
const QString kErro0014 = QStringLiteral(
    "ERROR_0014: Linha de produção não está ativa ou não pertence a linha automática");
const QString kErro0015 = QStringLiteral(
    "ERROR_0015: Utilização de peso padrão fora do limite mínimo e máximo permitidos");
const QString kErro0017 = QStringLiteral(
    "ERROR_0017: Quantidade de peça informada ultrapassou a quantidade restante possível em "
    "relação a matéria prima que entrou na produção!");
const QString kErro0018 = QStringLiteral("ERROR_0018: Coleta de amostra não realizada!");
const QString kGerado = QStringLiteral("Gerado Lote Entrada");

// How many times a booking undone by a conflict with another booking is tried again; each
// conflict lets one of the bookings through, so a few attempts suffice between stations.
constexpr int kMaxConflitos = 5;

// A text of the reading read as a number; a text that is none ends the cycle.
double numero(const QString& texto) {
    bool ok = false;
    const double v = texto.trimmed().toDouble(&ok);
    if (!ok) {
        throw std::runtime_error(
            QStringLiteral("'%1' não é um valor numérico válido.").arg(texto).toStdString());
    }
    return v;
}

// A count of the reading: empty counts as 0, anything else must be a number.
double contagem(const QString& texto) {
    return texto.trimmed().isEmpty() ? 0 : numero(texto);
}

// Weights are compared and booked to the gram's thousandth, free of binary noise.
double arredondaPeso(double kg) {
    return std::round(kg * 1e6) / 1e6;
}

void setData(Query& q, const QString& nome, const Value& data) {
    if (data.isNull()) {
        q.setNull(nome);
    } else {
        q.setDate(nome, data.asDate());
    }
}

// Steps 3 to 14: the box against the pre-label, the line, the order and the lot rules.
void valida(TDadosCaixa& caixa, TConsultasLeitura& q, const TContextoValidacao& ctx) {
    Query& aux = q.Q_Aux;
    // The pre-label's row is locked before the used-box check, so that the check and the
    // booking are one step also on a server that locks rows, not whole files: a second station
    // with the same pre-label waits here until this booking ends, then finds it booked.
    aux.setSql(
        QStringLiteral(" select id_pre_etiqueta from korva_pcp.pre_etiqueta\n"
                       "  where id_pre_etiqueta = :id_pre_etiqueta\n"
                       "  for update"));
    aux.setFloat(QStringLiteral("id_pre_etiqueta"), contagem(caixa.FNumeroCaixa));
    aux.open();
    aux.close();
    // 3. A pre-label already booked.
    aux.setSql(
        QStringLiteral(" select id_lote_entrada from korva_pcp.producao_automatica\n"
                       "  where id_pre_etiqueta = :id_pre_etiqueta\n"
                       "  and id_lote_entrada is not null"));
    aux.setFloat(QStringLiteral("id_pre_etiqueta"),
                 peripherals::TextoParaNumero(caixa.FNumeroCaixa, 0));
    aux.open();
    const bool usada = !aux.isEmpty();
    aux.close();
    if (usada) {
        caixa.vERRO = kErro0005;
        return;
    }

    // 4. The pre-label with its line, the line, and an uncollected sample.
    aux.setSql(QStringLiteral(
        "select pe.id_pre_etiqueta, pe.id_linha_producao, pe.amostra, pe.data_coleta_amostra,\n"
        "       l.codigo_empresa\n"
        "  from korva_pcp.pre_Etiqueta pe, korva_pcp.linha_producao l\n"
        " where l.id_linha_producao = pe.id_linha_producao\n"
        "   and pe.id_pre_etiqueta = :id_pre_etiqueta"));
    aux.setFloat(QStringLiteral("id_pre_etiqueta"), contagem(caixa.FNumeroCaixa));
    aux.open();
    const bool amostraPendente =
        aux.field(QStringLiteral("amostra")).asString() == QStringLiteral("S") &&
        aux.isNull(QStringLiteral("data_coleta_amostra"));
    if (aux.isEmpty()) {
        caixa.vERRO = kErro0004;
    } else {
        caixa.vLinhaProducao =
            static_cast<int>(aux.field(QStringLiteral("id_linha_producao")).asInteger());
        caixa.codigoEmpresaPreEtiqueta = aux.field(QStringLiteral("codigo_empresa")).asFloat();
    }
    aux.close();
    Query& linha = q.Q_LinhaProducao;
    if (caixa.vERRO.isEmpty()) {
        linha.close();
        linha.setFloat(QStringLiteral("id_linha_producao"), caixa.vLinhaProducao);
        linha.open();
        if (linha.isEmpty()) {
            caixa.vERRO = kErro0014;
        } else {
            caixa.vImprimiEtiquetaErro =
                static_cast<int>(linha.field(QStringLiteral("imprime_etiqueta_erro")).asInteger());
        }
    }
    if (amostraPendente) {
        caixa.vERRO = kErro0018;
    }
    if (!caixa.vERRO.isEmpty()) {
        return;
    }

    // 5. Codes and weight.
    const QString& leitura = caixa.FRetorno;
    caixa.FTemperatura = leitura.mid(19, 1);
    caixa.FTipoLinha = leitura.mid(20, 1);
    caixa.FPeso = leitura.mid(25);
    caixa.FPeso.remove(caixa.FPeso.indexOf(QLatin1Char('g')), caixa.FPeso.contains('g') ? 1 : 0);
    caixa.Peso_Gravar = arredondaPeso(numero(caixa.FPeso) / 1000.0);
    if (caixa.Peso_Gravar <= 0) {
        caixa.vERRO = kErro0002;
        return;
    }

    // 6. Pieces.
    caixa.FPecas = leitura.mid(22, 2);
    if (ctx.vEsteira == QStringLiteral("Asuan") &&
        (caixa.FPecas.trimmed().isEmpty() || caixa.FPecas == QStringLiteral("00"))) {
        caixa.vERRO = kErro0010;
        return;
    }

    // 7. The product's origin by the line's process.
    caixa.Operacao = linha.field(QStringLiteral("Tipo_Processo")).asString();
    caixa.v_origem = caixa.Operacao;
    static const QStringList kOrigens = {QStringLiteral("E"), QStringLiteral("M"),
                                         QStringLiteral("I"), QStringLiteral("T")};
    if (caixa.Operacao == QStringLiteral("D")) {
        caixa.Origem = QStringLiteral("P");
    } else if (kOrigens.contains(caixa.Operacao)) {
        caixa.Origem = caixa.Operacao;
    }

    // 8. Warehouse: the chosen process's, else the line's; the order's is taken once this
    // box's order is known (after step 10), never a previous box's.
    caixa.codigo_almoxarifado = 0;
    bool almoxarifadoDaOrdem = false;
    if (ctx.codigoAlmoxarifadoProcesso > 0) {
        caixa.codigo_almoxarifado = ctx.codigoAlmoxarifadoProcesso;
    } else if (!linha.isNull(QStringLiteral("codigo_almoxarifado_producao"))) {
        caixa.codigo_almoxarifado =
            linha.field(QStringLiteral("codigo_almoxarifado_producao")).asFloat();
    } else {
        almoxarifadoDaOrdem = true;
    }

    // 9.
    caixa.reprocessa = false;
    caixa.reimpressao = false;

    // 10. Order and product.
    CarregaDadosProduto(caixa, q, ctx, caixa.FCodigoProduto);
    if (!caixa.vERRO.isEmpty()) {
        return;
    }
    // From here on, bookings of one product run one after another: what the next steps check
    // (the pieces left of the order's raw material, the order's weight left, the separation
    // lot with its weight and samples, the item's closing) is what another station's booking
    // of the product writes. Locks are always taken in this order, the box's pre-label first
    // and then its product, so two bookings never wait for each other in a circle.
    aux.setSql(
        QStringLiteral(" select sequencial_produto from korva_ven.produto\n"
                       "  where sequencial_produto = :sequencial_produto\n"
                       "  for update"));
    aux.setFloat(QStringLiteral("sequencial_produto"), contagem(caixa.FSequencialProduto));
    aux.open();
    aux.close();
    if (almoxarifadoDaOrdem) {
        caixa.codigo_almoxarifado =
            q.Q_OrdemProducao.field(QStringLiteral("codigo_almoxarifado")).asFloat();
    }

    // 11. Piece range (bounds allowed).
    const double pecas = contagem(caixa.FPecas);
    if (pecas < caixa.peca_minima) {
        caixa.vERRO = kErro0011;
        return;
    }
    if (pecas > caixa.peca_maxima) {
        caixa.vERRO = kErro0012;
        return;
    }

    // 12. Net weight, against the standard weight or the weight range.
    caixa.Peso_Gravar = arredondaPeso(caixa.Peso_Gravar - caixa.p_tara);
    Query& d = q.Q_DetalhesProduto;
    if (d.field(QStringLiteral("permite_peso_padrao")).asFloat() == 1 &&
        d.field(QStringLiteral("tipo_peso_padrao")).asString() == QStringLiteral("V")) {
        const double padrao = d.field(QStringLiteral("peso_liquido")).asFloat();
        caixa.vPesoPadraoReal = caixa.Peso_Gravar;
        caixa.pesopadraoMinimo = arredondaPeso(
            padrao - d.field(QStringLiteral("variacao_peso_padrao_minimo")).asFloat());
        caixa.pesopadraoMaximo = arredondaPeso(
            padrao + d.field(QStringLiteral("variacao_peso_padrao_maximo")).asFloat());
        if (caixa.Peso_Gravar < caixa.pesopadraoMinimo ||
            caixa.Peso_Gravar > caixa.pesopadraoMaximo) {
            caixa.vERRO = kErro0015;
            return;
        }
        caixa.Peso_Gravar = padrao;
    } else if (caixa.Peso_Gravar < arredondaPeso(caixa.peso_minimo)) {
        caixa.vERRO = kErro0008;
        return;
    } else if (caixa.Peso_Gravar > arredondaPeso(caixa.peso_maximo)) {
        caixa.vERRO = kErro0009;
        return;
    }

    // 13. Pieces against the raw material that entered the order.
    if (!caixa.FCodigoProduto.trimmed().isEmpty() && caixa.utilizaControlePC) {
        Query& v = q.Q_ValidarEtiqueta;
        v.close();
        v.setFloat(QStringLiteral("ID_ITEM_TABELA_PCP"),
                   d.field(QStringLiteral("id_item_tabela_pcp")).asFloat());
        v.setString(QStringLiteral("CODIGO_PRODUTO"), caixa.FCodigoProduto.trimmed());
        v.open();
        if (pecas > v.field(QStringLiteral("QUANTIDADE_PC_RESTANTE")).asFloat()) {
            caixa.vERRO = kErro0017;
            return;
        }
    }

    // 14. Separation lots and sampling.
    AplicaLoteSeparacao(caixa, q);
}

// Step 15.1 to 15.6: the lot entry, the item's closing and the production row.
void registra(TDadosCaixa& caixa, TConsultasLeitura& q, const TContextoValidacao& ctx) {
    Query& aux = q.Q_Aux;
    aux.setSql(
        QStringLiteral(" select korva_pcp.sq_lote_entrada.nextval id_lote_entrada from dual"));
    aux.open();
    caixa.vIdLoteEntrada = aux.field(QStringLiteral("id_lote_entrada")).asFloat();
    aux.close();
    const Value especie =
        BuscaValor(QStringLiteral("KORVA_MAT.TIPO_MOVIMENTACAO"), QStringLiteral("CODIGO_ESPECIE"),
                   QStringLiteral("CODIGO_TIPO_MOVIMENTACAO"), QVariant(caixa.parametroProducao));
    caixa.v_especieMovimento = especie.isNull() ? QString() : especie.asString();
    caixa.numeroCaixa = ctx.gerarNumeroCaixa ? ctx.gerarNumeroCaixa(caixa) : QString();

    Query& d = q.Q_DetalhesProduto;
    Query& le = q.Q_InsereLoteEntrada;
    le.setFloat(QStringLiteral("id_lote_entrada"), caixa.vIdLoteEntrada);
    le.setString(QStringLiteral("numero_caixa"), caixa.numeroCaixa);
    setData(le, QStringLiteral("data_producao"), caixa.data_producao);
    le.setFloat(QStringLiteral("sequencial_produto"), contagem(caixa.FSequencialProduto));
    le.setFloat(QStringLiteral("peso"), caixa.Peso_Gravar);
    le.setFloat(QStringLiteral("tipo_movimento"), caixa.parametroProducao);
    le.setString(QStringLiteral("especie_movimento"), caixa.v_especieMovimento);
    setData(le, QStringLiteral("data_validade"), caixa.data_Validade);
    le.setFloat(QStringLiteral("quantidade"), contagem(caixa.FPecas));
    le.setFloat(QStringLiteral("tara_total"), caixa.p_tara);
    le.setFloat(QStringLiteral("reprocessamento"), caixa.reprocessa ? 1 : 0);
    le.setFloat(QStringLiteral("reimpressao"), caixa.reimpressao ? 1 : 0);
    le.setFloat(QStringLiteral("codigo_almoxarifado"), caixa.codigo_almoxarifado);
    le.setFloat(QStringLiteral("tara_embalagem"), caixa.tara_embalagem);
    le.setFloat(QStringLiteral("tara_caixa"), caixa.peso_embalagem_externa);
    le.setDate(QStringLiteral("data_etiqueta"), {AgoraServidor()});
    le.setFloat(QStringLiteral("id_idioma"),
                caixa.idioma != 0 ? caixa.idioma : caixa.idioma_padrao);
    setData(le, QStringLiteral("data_impressa"), caixa.data_impressa);
    le.setString(QStringLiteral("sexo"), caixa.sexo);
    le.setString(QStringLiteral("origem"), caixa.Origem);
    le.setString(QStringLiteral("nome_terminal"), ctx.nomeTerminal);
    le.setValue(QStringLiteral("id_tabela_pcp"),
                d.param(QStringLiteral("ORDEM_PRODUCAO")).isNull()
                    ? QVariant()
                    : QVariant(d.param(QStringLiteral("ORDEM_PRODUCAO")).asFloat()));
    const Value item = d.param(QStringLiteral("ID_ITEM_TABELA_PCP"));
    le.setValue(QStringLiteral("id_item_tabela_pcp"),
                item.isNull() ? QVariant() : QVariant(item.asFloat()));
    le.setFloat(QStringLiteral("id_parametro_lote"), caixa.parametro_lote);
    le.setFloat(QStringLiteral("id_linha_producao"), caixa.vLinhaProducao);
    le.setFloat(QStringLiteral("codigo_sif"), ctx.codigoSIF ? ctx.codigoSIF->load() : 0);
    const Value ordemVenda = d.field(QStringLiteral("id_ordem_venda"));
    le.setValue(QStringLiteral("id_ordem_venda"),
                ordemVenda.isNull() ? QVariant() : QVariant(ordemVenda.asFloat()));
    if (caixa.data_abate.isNull()) {
        le.setNull(QStringLiteral("data_abate"));
    } else {
        le.setDate(QStringLiteral("data_abate"), {std::floor(caixa.data_abate.asDate().days)});
    }
    le.setFloat(QStringLiteral("peso_padrao_real"), caixa.vPesoPadraoReal);
    le.setFloat(QStringLiteral("id_processo"), caixa.vIdProcesso);
    le.execute();

    if (ctx.vEsteira != QStringLiteral("Asuan")) {
        VerificaQuantidadeProduzida(caixa, q);
    }

    aux.setSql(QStringLiteral(
        " select korva_pcp.sq_producao_automatica.nextval id_producao_automatica from dual"));
    aux.open();
    caixa.vIdProducaoAutomatica = aux.field(QStringLiteral("id_producao_automatica")).asFloat();
    aux.close();
    Query& pa = q.Q_InsereProducao_Automatica;
    pa.setFloat(QStringLiteral("id_producao_automatica"), caixa.vIdProducaoAutomatica);
    pa.setFloat(QStringLiteral("id_pre_etiqueta"), contagem(caixa.FNumeroCaixa));
    pa.setFloat(QStringLiteral("id_lote_entrada"), caixa.vIdLoteEntrada);
    setData(pa, QStringLiteral("data_producao"), caixa.data_producao);
    pa.setFloat(QStringLiteral("id_linha_producao"), caixa.vLinhaProducao);
    pa.setString(QStringLiteral("string_plc"), caixa.FRetorno);
    pa.setString(QStringLiteral("mensagem_erro"), kGerado);
    pa.setString(QStringLiteral("id_tabela_pcp"), caixa.numero_op);
    pa.execute();
}

// Forgets the values that only a committed booking has: after a rollback they point at nothing.
void desfazRegistro(TDadosCaixa& caixa) {
    caixa.vIdLoteEntrada = 0;
    caixa.vIdProducaoAutomatica = 0;
    caixa.numeroCaixa.clear();
    caixa.v_especieMovimento.clear();
}

void mostraEspera(const TContextoValidacao& ctx, qint64 esperadoMs) {
    if (ctx.aoAguardarBanco) {
        ctx.aoAguardarBanco(static_cast<int>(esperadoMs / 1000), ctx.prazoBancoOcupadoMs / 1000);
    }
}

// Shows the wait and pauses before the next attempt; false when the station is being stopped.
bool aguardaNovaTentativa(const TContextoValidacao& ctx, qint64 esperadoMs) {
    mostraEspera(ctx, esperadoMs);
    // Short pauses: another writer's bursts leave gaps that a long sleep would miss.
    const int pausa = static_cast<int>(
        std::clamp<qint64>(ctx.prazoBancoOcupadoMs - esperadoMs, qint64{1}, qint64{100}));
    if (ctx.aguardarNovaTentativa) {
        return ctx.aguardarNovaTentativa(pausa);
    }
    QThread::msleep(static_cast<unsigned long>(pausa));
    return true;
}

}  // namespace

const QString kTextoBancoOcupado = QStringLiteral(
    "Banco de dados ocupado por outro usuário: a caixa não foi registrada. Passe a caixa "
    "novamente.");

bool ConflitoEntreTransacoes(const std::exception& erro) {
    const QString texto = QString::fromUtf8(erro.what());
    return texto.contains(QLatin1String("ORA-00060")) || texto.contains(QLatin1String("ORA-08177"));
}

bool BancoOcupado(const std::exception& erro) {
    const QString texto = QString::fromUtf8(erro.what());
    return texto.contains(QLatin1String("ORA-00054")) ||
           texto.contains(QLatin1String("database is locked")) ||
           texto.contains(QLatin1String("database table is locked"));
}

void ValidaERegistraCaixa(TDadosCaixa& caixa, TConsultasLeitura& q, const TContextoValidacao& ctx) {
    // 1. Product code, leading zeros dropped.
    const QString codigo = caixa.FRetorno.mid(0, 9).trimmed();
    caixa.FCodigoProduto = codigo.isEmpty() ? QString() : platform::db::plainNumber(numero(codigo));
    if (caixa.FCodigoProduto.isEmpty() || caixa.FCodigoProduto == QStringLiteral("0")) {
        caixa.vERRO = kErro0001;
        return;
    }
    // 2. Pre-label id.
    caixa.FNumeroCaixa = caixa.FRetorno.mid(9, 10);
    if (caixa.FNumeroCaixa.isEmpty() || caixa.FNumeroCaixa == QStringLiteral("0000000000")) {
        caixa.vERRO = kErro0001;
        return;
    }

    // The used-box check, the validation and the booking form one write transaction: another
    // station cannot book this pre-label between the check and the booking, and a box is
    // booked completely or not at all. A sampled box's lot changes are committed with it.
    platform::db::Connection* conexao = platform::db::Connection::find(q.Q_Aux.databaseName());
    if (!conexao) {
        throw DbError(QStringLiteral("Unknown database: '%1'.").arg(q.Q_Aux.databaseName()));
    }
    // What the box held before its first attempt: an attempt that found the database busy is
    // rolled back whole, so the next one starts from the same values.
    const TDadosCaixa inicial = caixa;
    QElapsedTimer espera;
    espera.start();
    int conflitos = 0;
    for (;;) {
        try {
            std::optional<platform::db::Transaction> transacao;
            {
                // Taking the write lock may wait for another writer up to the server's busy
                // time-out; the operator sees that wait while it lasts, not after it.
                const VigiaEspera vigia([&ctx, &espera] { mostraEspera(ctx, espera.elapsed()); });
                transacao.emplace(*conexao);
            }
            valida(caixa, q, ctx);
            if (caixa.vERRO.isEmpty()) {
                registra(caixa, q, ctx);
            }
            transacao->commit();
            break;
        } catch (const std::exception& erro) {
            // The transaction was rolled back: nothing of this booking exists, so none of its
            // ids may reach the failure row (the used-box check would match that row forever).
            desfazRegistro(caixa);
            // The server undid this attempt to end a deadlock or a serialisation conflict with
            // another booking, which goes on: the whole booking is tried again at once, so the
            // operator never sees the conflict.
            if (ConflitoEntreTransacoes(erro)) {
                caixa = inicial;
                if (++conflitos <= kMaxConflitos) {
                    continue;
                }
                caixa.vERRO = kTextoBancoOcupado;
                return;
            }
            if (!BancoOcupado(erro)) {
                throw;
            }
        } catch (...) {
            desfazRegistro(caixa);
            throw;
        }
        caixa = inicial;
        const qint64 esperado = espera.elapsed();
        if (esperado >= ctx.prazoBancoOcupadoMs || !aguardaNovaTentativa(ctx, esperado)) {
            caixa.vERRO = kTextoBancoOcupado;
            return;
        }
    }
    if (!caixa.vERRO.isEmpty()) {
        return;
    }

    // 15.7 to 15.9, after the booking is committed: the label, then the end of the box.
    if (ctx.geraEtiquetaCaixa) {
        ctx.geraEtiquetaCaixa(caixa, q, caixa.numeroCaixa);
    }
    if (ctx.aoRegistrarCaixa) {
        ctx.aoRegistrarCaixa(caixa);
    }
}
