/*
 * Finds the production order for a box on the line and fills TDadosCaixa with the product's
 * details, dates, limits, tare and destination flags, all read through the shared queries of
 * TConsultasLeitura. CarregaDadosProduto drives the path. It calls SelecionaOrdemProducao, which
 * tries the default order, then the priority search, records the found orders under clause key 9
 * and reopens Q_OrdemProducao. It then opens Q_DetalhesProduto for that order item, from which the
 * limits, dates, validity, tare and destination are derived. The order-not-found and
 * item-concluded cases are reported by setting caixa.vERRO and returning. Q_Aux is reused with new
 * SQL by several steps, and Q_Parametros, once open, is read by the production-day and tare
 * helpers.
 */
#include "station/OrdemProducao.h"

#include "database/RotinasBanco.h"

#include <QTime>
#include <QVariant>

#include <algorithm>
#include <cmath>

using platform::db::Query;
using platform::db::Value;

namespace {

const QString kErro0006 = QStringLiteral("ERROR_0006: Código sem ordem de produção");
const QString kErro0016 = QStringLiteral("ERROR_0016: Item já concluído!");

// The production day: the server's date, the day before while the company's production day
// has not started yet (hora_inicio_dia, compared as "HH24:MI" text).
double diaProducao(const TConsultasLeitura& q) {
    const double hoje = std::floor(AgoraServidor());
    const QString inicio = q.Q_Parametros.field(QStringLiteral("hora_inicio_dia")).asString();
    const QString agora = q.Q_Parametros.field(QStringLiteral("hora_transacao")).asString();
    // "HH24:MI" is zero-padded, so text order matches time order. For example, start "05:00" and
    // transaction "03:12" give the day before. An empty start never shifts the day.
    return !inicio.isEmpty() && agora < inicio ? hoje - 1 : hoje;
}

// The order number of an order search row ("000000101" text), or nothing when null.
bool numeroOrdem(const Query& consulta, double* numero) {
    const Value v = consulta.field(QStringLiteral("id_tabela_pcp"));
    if (v.isNull()) {
        return false;
    }
    *numero = v.asString().trimmed().toDouble();
    return true;
}

void tomaOrdem(TDadosCaixa& caixa, const Query& consulta) {
    double numero = 0;
    // The result is not checked, because both callers reach this only after numeroOrdem succeeded
    // on the same row.
    numeroOrdem(consulta, &numero);
    caixa.generica = consulta.field(QStringLiteral("generica")).asFloat();
    caixa.vIdTabelaPcP = numero;
    // True only when the order row carries its own label date.
    caixa.data_etiqueta_informada_op = !consulta.field(QStringLiteral("data_etiqueta")).isNull();
}

// Empties key 9 and puts there every order number of the search, in row order. Key 9 is only
// read as a set of orders, so a key that already holds exactly these orders is left as it is:
// the next box of the same order then writes nothing there.
void preencheChave9(Query& consulta) {
    QList<double> numeros;
    // The order numbers are gathered in row order, and the cursor is then rewound so the statement
    // is left on its first row.
    for (consulta.first(); !consulta.eof(); consulta.next()) {
        double numero = 0;
        if (numeroOrdem(consulta, &numero)) {
            numeros << numero;
        }
    }
    consulta.first();
    Query atual;
    atual.setSql(QStringLiteral("select numero from korva.clausula_in where chave = 9"));
    atual.open();
    QList<double> gravados;
    for (atual.first(); !atual.eof(); atual.next()) {
        gravados << atual.field(0).asFloat();
    }
    atual.close();
    // Sorted copies are compared so that a different row order alone causes no rewrite. Duplicates
    // count: [101, 101] against a stored [101] differs, and the key is rewritten. The insertion
    // below keeps the search order.
    QList<double> ordenados = numeros;
    std::sort(ordenados.begin(), ordenados.end());
    std::sort(gravados.begin(), gravados.end());
    if (ordenados == gravados) {
        return;
    }
    LimpaClausulaIn(9);
    for (double numero : numeros) {
        InsereClausulaIn(9, QVariant(numero));
    }
}

// The only difference from the first priority search in SelecionaOrdemProducao is the trimmed
// product code. This retry therefore still matches when FCodigoProduto carries surrounding spaces.
void BuscaOrdemPrioridade(TDadosCaixa& caixa, TConsultasLeitura& q, const TContextoValidacao& ctx) {
    q.Q_Prioridade_OP.close();
    q.Q_Prioridade_OP.setFloat(QStringLiteral("id_linha_producao"), caixa.vLinhaProducao);
    q.Q_Prioridade_OP.setString(QStringLiteral("codigo_produto"), caixa.FCodigoProduto.trimmed());
    q.Q_Prioridade_OP.setFloat(QStringLiteral("id_processo"), ctx.idProcesso);
    q.Q_Prioridade_OP.open();
    double numero = 0;
    if (numeroOrdem(q.Q_Prioridade_OP, &numero)) {
        tomaOrdem(caixa, q.Q_Prioridade_OP);
    }
}

void DefineDatasProducao(TDadosCaixa& caixa, TConsultasLeitura& q) {
    Query& d = q.Q_DetalhesProduto;
    // parametroProducao is set by AbreParametros, so parameters must have been read before this
    // runs.
    caixa.tipo_movimento = caixa.parametroProducao;
    Value producao = Value::fromDate({diaProducao(q)});
    if (d.isOpen() && !d.isNull(QStringLiteral("data_producao"))) {
        producao = d.field(QStringLiteral("data_producao"));
    }
    caixa.data_producao = producao;
    caixa.data_abate = d.isOpen() && !d.isNull(QStringLiteral("DATA_ABATE"))
                           ? d.field(QStringLiteral("DATA_ABATE"))
                           : Value::fromDate({AgoraServidor()});
    caixa.data_impressa = d.isOpen() && !d.isNull(QStringLiteral("data_etiqueta"))
                              ? d.field(QStringLiteral("data_etiqueta"))
                              : caixa.data_producao;
    // p_data is the whole day on which DataValidade counts shelf days, so this must run before
    // DataValidade.
    caixa.p_data = std::floor(caixa.data_producao.asDate().days);
}

void CalculaTara(TDadosCaixa& caixa, TConsultasLeitura& q) {
    // Every tare part is zeroed first, so a box whose details are not open ends with zero tare
    // rather than the previous box's values.
    caixa.p_pesoCarretilha = 0;
    caixa.p_pesoGancheira = 0;
    caixa.peso_embalagem_externa = 0;
    caixa.tara_embalagem = 0;
    caixa.taraAgregada = 0;
    caixa.peso_embalagem_agregado = 0;
    caixa.p_tara = 0;
    q.Q_Tara.close();
    Query& d = q.Q_DetalhesProduto;
    if (!d.isOpen()) {
        return;
    }
    // An empty piece text or "0" leaves p_qtd_pc untouched. When it holds no value, the tare
    // query's piece parameter is bound as null.
    if (!caixa.FPecas.isEmpty() && caixa.FPecas != QStringLiteral("0")) {
        caixa.p_qtd_pc = caixa.FPecas.trimmed().toDouble();
    }
    if (caixa.p_qtd_pc) {
        q.Q_Tara.setFloat(QStringLiteral("p_qtd_pc"), *caixa.p_qtd_pc);
    } else {
        q.Q_Tara.setNull(QStringLiteral("p_qtd_pc"));
    }
    q.Q_Tara.setString(QStringLiteral("codigo_produto"),
                       d.field(QStringLiteral("codigo_produto")).asString());
    const Value item = q.Q_OrdemProducao.field(QStringLiteral("ID_ITEM_TABELA_PCP"));
    if (item.isNull()) {
        q.Q_Tara.setNull(QStringLiteral("ID_ITEM_TABELA_PCP"));
    } else {
        q.Q_Tara.setFloat(QStringLiteral("ID_ITEM_TABELA_PCP"), item.asFloat());
    }
    q.Q_Tara.open();
    caixa.vUtilizaEmbalagemPlastica =
        q.Q_Tara.field(QStringLiteral("utiliza_embalagem_plastica")).asFloat();
    caixa.peso_embalagem_externa = q.Q_Tara.field(QStringLiteral("PESO_EMBALAGEM")).asFloat();
    caixa.tara_embalagem = q.Q_Tara.field(QStringLiteral("tara_embalagem")).asFloat();
    double deducao = 0;
    // With plastic packaging the deduction is the outer weight minus the plastic weight. For
    // example, PESO_EMBALAGEM 1.2 and a plastic weight of 0.2 give a deduction of 1.0. A
    // TARA_TOTAL of 1.5 then yields a tare of 0.5, unless tara_embalagem_prg is positive, in which
    // case that value replaces TARA_TOTAL.
    if (caixa.vUtilizaEmbalagemPlastica == 1) {
        caixa.peso_embalagem_agregado =
            q.Q_Tara.field(QStringLiteral("peso_embalagem_plastica")).asFloat();
        caixa.taraAgregada = caixa.peso_embalagem_externa;
        deducao = caixa.peso_embalagem_externa - caixa.peso_embalagem_agregado;
    }
    const double prg = q.Q_Tara.field(QStringLiteral("tara_embalagem_prg")).asFloat();
    caixa.p_tara =
        (prg > 0 ? prg : q.Q_Tara.field(QStringLiteral("TARA_TOTAL")).asFloat()) - deducao;
    // Only for CCO classification, the product's carretilha tare is added, and its gancheira tare
    // when utiliza_gancheira is 1. A positive product value wins; otherwise the parameter default
    // is used.
    if (d.field(QStringLiteral("tipo_classificacao")).asString() == QStringLiteral("CCO")) {
        const double carretilha = d.field(QStringLiteral("tara_carretilha")).asFloat();
        caixa.p_pesoCarretilha =
            carretilha > 0 ? carretilha
                           : q.Q_Parametros.field(QStringLiteral("tara_carretilha")).asFloat();
        if (d.field(QStringLiteral("utiliza_gancheira")).asFloat() == 1) {
            const double gancheira = d.field(QStringLiteral("tara_gancheira")).asFloat();
            caixa.p_pesoGancheira =
                gancheira > 0 ? gancheira
                              : q.Q_Parametros.field(QStringLiteral("tara_gancheira")).asFloat();
        }
    }
    // The container tare is added for every classification. Continuing the example: 0.5 + 0.3
    // carretilha + 0 + 0.1 container = 0.9.
    caixa.p_tara += caixa.p_pesoCarretilha + caixa.p_pesoGancheira + caixa.vTaraTotalRecipiente;
}

// The destination's piece control and slaughter-date flags; a failure clears them silently.
void LeDestino(TDadosCaixa& caixa, TConsultasLeitura& q, const TContextoValidacao& ctx) {
    // The flags are cleared first, so any operation other than "P", or an empty destination query,
    // leaves both false.
    caixa.utilizaControlePC = false;
    caixa.DataProducaoDataAbate = false;
    Query& d = q.Q_DetalhesProduto;
    if (d.field(QStringLiteral("OPERACAO")).asString() != QStringLiteral("P")) {
        return;
    }
    try {
        Query& aux = q.Q_Aux;
        const Value ordemVenda = d.field(QStringLiteral("ID_ORDEM_VENDA"));
        if (ordemVenda.isNull()) {
            // Without a sales order, the domestic-market destination of type 'D' supplies the
            // flags.
            aux.setSql(QStringLiteral(
                "SELECT /*PRG# 4902*/ D.UTILIZA_CONTROLE_PECA, D.DATA_PRODUCAO_DATA_ABATE\n"
                "  FROM KORVA_PEC.DESTINO_ABATE D\n"
                " WHERE D.MERCADO_INTERNO = 1\n"
                "   AND D.TIPO_DESTINO = 'D'"));
        } else {
            aux.setSql(QStringLiteral(
                "SELECT /*PRG# 4902*/ D.UTILIZA_CONTROLE_PECA, D.DATA_PRODUCAO_DATA_ABATE\n"
                "  FROM KORVA_PEC.DESTINO_ABATE D, KORVA_VEN.ORDEM_VENDA OV\n"
                " WHERE D.ID_DESTINO_ABATE = OV.ID_DESTINO_ABATE\n"
                "   AND OV.ID_ORDEM_VENDA = :ID_ORDEM_VENDA"));
            aux.setFloat(QStringLiteral("ID_ORDEM_VENDA"), ordemVenda.asFloat());
        }
        aux.open();
        if (!aux.isEmpty()) {
            // Piece control also needs the production line's DESATIVAR_CONTROLE_PC_PRODUZ to be 0,
            // read from Q_LinhaProducao as it currently stands.
            caixa.utilizaControlePC =
                aux.field(QStringLiteral("UTILIZA_CONTROLE_PECA")).asFloat() == 1 &&
                q.Q_LinhaProducao.field(QStringLiteral("DESATIVAR_CONTROLE_PC_PRODUZ")).asFloat() ==
                    0;
            caixa.DataProducaoDataAbate =
                aux.field(QStringLiteral("DATA_PRODUCAO_DATA_ABATE")).asFloat() == 1;
        }
        aux.close();
    } catch (const std::exception&) {
        caixa.utilizaControlePC = false;
        caixa.DataProducaoDataAbate = false;
    }
    (void)ctx;
}

}  // namespace

Value DataValidade(const TDadosCaixa& caixa, const Query& produto, const QString& codigo) {
    const double dias = produto.field(QStringLiteral("dias_validade")).asFloat();
    // Operation "RE" or origin "T" ignores a fixed validity date stored on the item and always
    // counts days from p_data.
    const bool especial =
        caixa.Operacao == QStringLiteral("RE") || caixa.Origem == QStringLiteral("T");
    if (!especial && !produto.isNull(QStringLiteral("data_validade"))) {
        return produto.field(QStringLiteral("data_validade"));
    }
    if (dias > 0) {
        // For example, a p_data of 45000 with 30 shelf days gives day 45030.
        return Value::fromDate({caixa.p_data + dias});
    }
    // An item without shelf days of its own (0 or none) takes the product's: an expiry on the
    // production day itself would send good meat back as expired.
    const Value diasProduto =
        BuscaValor(QStringLiteral("KORVA_VEN.PRODUTO"), QStringLiteral("DIAS_VALIDADE"),
                   QStringLiteral("CODIGO_PRODUTO"), QVariant(codigo));
    // With no day count on the product either, the validity is null.
    return diasProduto.isNull() ? Value() : Value::fromDate({caixa.p_data + diasProduto.asFloat()});
}

double AgoraServidor() {
    // This is a day count whose fraction is the time of day, and callers use std::floor to get the
    // date alone.
    return platform::db::toDayCount(DataHoraServidor()).days;
}

double InicioDiaProducao(double dia, const TConsultasLeitura& q) {
    const QString inicio = q.Q_Parametros.field(QStringLiteral("hora_inicio_dia")).asString();
    const QTime hora = QTime::fromString(inicio, QStringLiteral("HH:mm"));
    // For example, "05:30" adds 19,800,000 / 86,400,000 = 0.229 of a day to the whole day. An
    // empty or unparsable start yields midnight.
    return std::floor(dia) + (hora.isValid() ? hora.msecsSinceStartOfDay() / 86400000.0 : 0.0);
}

void AbreParametros(TDadosCaixa& caixa, TConsultasLeitura& q, const TContextoValidacao& ctx,
                    bool reler) {
    // When the statement is already open and no reread is asked for, the caixa fields set below
    // keep their earlier values.
    if (q.Q_Parametros.isOpen() && !reler) {
        return;
    }
    q.Q_Parametros.close();
    q.Q_Parametros.setFloat(QStringLiteral("codigo_empresa"), ctx.codigoEmpresa);
    q.Q_Parametros.open();
    caixa.parametroProducao = q.Q_Parametros.field(QStringLiteral("producao")).asFloat();
    caixa.informar_layout_reprocesso =
        q.Q_Parametros.field(QStringLiteral("informar_layout_reprocesso")).asFloat();
    if (ctx.codigoSIF) {
        *ctx.codigoSIF = static_cast<int>(q.Q_Parametros.field(QStringLiteral("sif")).asInteger());
    }
}

void SelecionaOrdemProducao(TDadosCaixa& caixa, TConsultasLeitura& q, const TContextoValidacao& ctx,
                            const QString& codigo) {
    // -1 is set first and is what remains for operation "RE", which gets no order search at all.
    caixa.vIdTabelaPcP = -1;
    if (caixa.Operacao == QStringLiteral("RE")) {
        return;
    }
    q.Q_Prioridade_OP.close();
    q.Q_OrdemProducaoDefault.close();
    Query& padrao = q.Q_OrdemProducaoDefault;
    padrao.setFloat(QStringLiteral("codigo_empresa"), ctx.codigoEmpresa);
    padrao.setString(
        QStringLiteral("codigo_produto"),
        !caixa.FCodigoProduto.isEmpty() && !codigo.isEmpty() ? codigo : QStringLiteral("0"));
    // The parameters are reread here so that diaProducao, bound just after, reads freshly loaded
    // hora_inicio_dia and hora_transacao values.
    AbreParametros(caixa, q, ctx, true);
    padrao.setDate(QStringLiteral("data"), {diaProducao(q)});
    padrao.setFloat(QStringLiteral("id_linha_producao"), caixa.vLinhaProducao);
    padrao.setFloat(QStringLiteral("id_processo"), ctx.idProcesso);
    padrao.open();
    double numero = 0;
    // Operation "I" skips a default order even when one is found, and goes to the priority search.
    if (numeroOrdem(padrao, &numero) && caixa.Operacao != QStringLiteral("I")) {
        tomaOrdem(caixa, padrao);
        preencheChave9(padrao);
    } else {
        Query& prioridade = q.Q_Prioridade_OP;
        prioridade.setFloat(QStringLiteral("id_linha_producao"), caixa.vLinhaProducao);
        prioridade.setString(QStringLiteral("codigo_produto"), caixa.FCodigoProduto);
        prioridade.setFloat(QStringLiteral("id_processo"), ctx.idProcesso);
        prioridade.open();
        if (numeroOrdem(prioridade, &numero)) {
            tomaOrdem(caixa, prioridade);
        } else {
            BuscaOrdemPrioridade(caixa, q, ctx);
        }
        // Key 9 is filled from Q_Prioridade_OP on both inner paths. After the trimmed retry it
        // holds that search's orders.
        preencheChave9(q.Q_Prioridade_OP);
    }
    q.Q_OrdemProducao.close();
    q.Q_OrdemProducao.setString(QStringLiteral("CODIGO_PRODUTO"), caixa.FCodigoProduto);
    q.Q_OrdemProducao.open();
    q.Q_OrdemProducao.first();
    caixa.ordemPesquisada = true;
    caixa.v_imprime_data_abate_reprocesso = false;
    const double ordem = q.Q_OrdemProducao.field(QStringLiteral("ID_TABELA_PCP")).asFloat();
    // An ID_TABELA_PCP of 0 sets ERROR_0006, and the reprocess check is skipped.
    if (ordem == 0) {
        caixa.vERRO = kErro0006;
        return;
    }
    Query& aux = q.Q_Aux;
    aux.setSql(QStringLiteral(
        " SELECT /*PRG# 4902*/ t.situacao , t.operacao,nvl(it.data_abate,sysdate) data_abate, "
        "it.imprimir_data_abate_reprocesso \n"
        "   from korva_pcp.tabela_pcp t, korva_pcp.item_tabela_pcp it, korva_ven.produto pr\n"
        "  where t.id_tabela_pcp = :ordem_producao\n"
        "    and it.id_tabela_pcp = t.id_tabela_pcp\n"
        "    and pr.sequencial_produto = it.sequencial_produto\n"
        "    and pr.codigo_produto = :codigo_produto\n"
        "  order by it.prioridade_producao"));
    aux.setFloat(QStringLiteral("ordem_producao"), ordem);
    aux.setString(QStringLiteral("codigo_produto"), codigo);
    aux.open();
    // The values are read from the first row, in prioridade_producao order. Printing the slaughter
    // date on reprocess needs three things: the order situation is not "I", the item flag is 1,
    // and the box permits it.
    if (aux.field(QStringLiteral("situacao")).asString() != QStringLiteral("I") &&
        aux.field(QStringLiteral("imprimir_data_abate_reprocesso")).asFloat() == 1 &&
        caixa.v_permite_data_abate_impres_etq) {
        caixa.v_imprime_data_abate_reprocesso = true;
    }
    aux.close();
}

void CarregaDadosProduto(TDadosCaixa& caixa, TConsultasLeitura& q, const TContextoValidacao& ctx,
                         const QString& codigo) {
    // An empty or "0" code returns without touching caixa, so the previous box's values remain.
    if (codigo.isEmpty() || codigo == QStringLiteral("0")) {
        return;
    }
    SelecionaOrdemProducao(caixa, q, ctx, codigo);
    Query& d = q.Q_DetalhesProduto;
    d.close();
    Query& ordens = q.Q_OrdemProducao;
    // A closed Q_OrdemProducao counts as order 0 and ends with ERROR_0006.
    const double ordem =
        ordens.isOpen() ? ordens.field(QStringLiteral("ID_TABELA_PCP")).asFloat() : 0;
    if (ordem == 0) {
        d.setFloat(QStringLiteral("ORDEM_PRODUCAO"), 0);
        caixa.vERRO = kErro0006;
        return;
    }
    // No reread is forced: SelecionaOrdemProducao has just reread the parameters, except on the
    // "RE" path.
    AbreParametros(caixa, q, ctx, false);
    d.setFloat(QStringLiteral("ORDEM_PRODUCAO"), ordem);
    const Value item = ordens.field(QStringLiteral("ID_ITEM_TABELA_PCP"));
    if (item.isNull()) {
        d.setNull(QStringLiteral("ID_ITEM_TABELA_PCP"));
    } else {
        d.setFloat(QStringLiteral("ID_ITEM_TABELA_PCP"), item.asFloat());
    }
    d.setString(QStringLiteral("CODIGO_PRODUTO"), codigo);
    d.setString(QStringLiteral("ORIGEM"), caixa.Origem);
    caixa.numero_op = platform::db::plainNumber(ordem);
    // Clears any earlier ERROR_0006 once an order is found. ERROR_0016 below can still replace it.
    caixa.vERRO.clear();
    d.open();

    Query& aux = q.Q_Aux;
    aux.setSql(
        QStringLiteral("select i.situacao, i.quantidade_produzida, i.id_processo\n"
                       "  from korva_pcp.item_tabela_pcp i, korva_ven.produto p\n"
                       " where p.sequencial_produto = i.sequencial_produto\n"
                       "   and i.id_item_tabela_pcp = :id_item_tabela_pcp"));
    aux.setInteger(QStringLiteral("id_item_tabela_pcp"),
                   d.field(QStringLiteral("id_item_tabela_pcp")).asInteger());
    aux.open();
    // "C" is the situation that VerificaQuantidadeProduzida writes once an item reaches its
    // quantity, so a concluded item stops here.
    if (aux.field(QStringLiteral("situacao")).asString() == QStringLiteral("C")) {
        caixa.vERRO = kErro0016;
        aux.close();
        return;
    }
    caixa.vIdProcesso = aux.field(QStringLiteral("id_processo")).asFloat();
    aux.close();
    caixa.idioma_padrao = d.field(QStringLiteral("id_idioma")).asFloat();
    caixa.FSequencialProduto = d.field(QStringLiteral("sequencial_produto")).asString();

    // Limits, lot, dates and validity are set only when the details statement has a row. Tare and
    // destination below run even without one.
    if (!d.isEmpty()) {
        if (caixa.Operacao != QStringLiteral("RE") && caixa.v_origem != QStringLiteral("T") &&
            !d.isNull(QStringLiteral("id_parametro_lote"))) {
            caixa.parametro_lote = d.field(QStringLiteral("id_parametro_lote")).asFloat();
            caixa.operacao_lote = d.field(QStringLiteral("operacao_lote")).asString();
            caixa.numero_lote = d.field(QStringLiteral("numero_lote")).asString();
        }
        const double bruto = d.field(QStringLiteral("peso_bruto")).asFloat();
        const double maximo = d.field(QStringLiteral("limite_maximo_peso")).asFloat();
        const double minimo = d.field(QStringLiteral("limite_minimo_peso")).asFloat();
        // Non-positive limits fall back to fractions of the gross weight. A gross weight of 10
        // with no limits gives a maximum of 17 and a minimum of 7.
        caixa.peso_maximo = maximo > 0 ? maximo : bruto * 1.7;
        caixa.peso_minimo = minimo > 0 ? minimo : bruto * 0.7;
        caixa.peca_minima = d.field(QStringLiteral("qtd_minima_pecas")).asFloat();
        caixa.peca_maxima = d.field(QStringLiteral("qtd_maxima_pecas")).asFloat();
        DefineDatasProducao(caixa, q);
        caixa.data_Validade = DataValidade(caixa, d, codigo);
        caixa.sexo = d.field(QStringLiteral("sexo")).asString();
    }
    CalculaTara(caixa, q);
    LeDestino(caixa, q, ctx);
}

void VerificaQuantidadeProduzida(TDadosCaixa& caixa, TConsultasLeitura& q) {
    Query& d = q.Q_DetalhesProduto;
    const bool porUnidade =
        d.field(QStringLiteral("tipo_unidade_medida")).asString() == QStringLiteral("U");
    Query& aux = q.Q_Aux;
    // An item measured in units ("U") counts its production entries, and any other item sums their
    // weight. Only entries with producao = 1 count in either case.
    aux.setSql(QStringLiteral("SELECT ") +
               (porUnidade ? QStringLiteral("/*PRG# 4902*/ ") : QString()) +
               QStringLiteral(
                   "* FROM(\n"
                   " select p.codigo_produto, nvl(i.quantidade_produzir,0) quantidade_produzir,\n"
                   "        (select ") +
               (porUnidade ? QStringLiteral("count(*)") : QStringLiteral("nvl(sum(le.peso),0)")) +
               QStringLiteral("\n           from korva_pcp.lote_entrada le\n"
                              "          where le.id_item_tabela_pcp = i.id_item_tabela_pcp\n"
                              "            and le.producao = 1) quantidade_produzida\n"
                              "   from korva_pcp.item_tabela_pcp i, korva_ven.produto p\n"
                              "  where p.sequencial_produto = i.sequencial_produto\n"
                              "    and i.id_item_tabela_pcp = :id_item_tabela_pcp\n"
                              "    and p.codigo_produto = :codigo_produto)"));
    aux.setFloat(QStringLiteral("id_item_tabela_pcp"),
                 d.field(QStringLiteral("id_item_tabela_pcp")).asFloat());
    aux.setString(QStringLiteral("codigo_produto"), caixa.FCodigoProduto);
    aux.open();
    const double produzir = aux.field(QStringLiteral("quantidade_produzir")).asFloat();
    const double produzida = aux.field(QStringLiteral("quantidade_produzida")).asFloat();
    aux.close();
    // The item is marked concluded once the produced amount reaches the target. For example, a
    // target of 100 with 100 produced closes it. A null target becomes 0 through nvl, so such an
    // item is closed on the first check.
    if (produzir > produzida) {
        return;
    }
    aux.setSql(
        QStringLiteral(" update /*PRG# 4902*/ korva_pcp.item_tabela_pcp \n"
                       "    set situacao = 'C' \n"
                       "  where id_item_tabela_pcp = :id_item_tabela_pcp\n"
                       "    and sequencial_produto = :sequencial_produto"));
    aux.setFloat(QStringLiteral("id_item_tabela_pcp"),
                 d.field(QStringLiteral("id_item_tabela_pcp")).asFloat());
    aux.setFloat(QStringLiteral("sequencial_produto"),
                 d.field(QStringLiteral("sequencial_produto")).asFloat());
    aux.execute();
}

double LayoutEtiqueta(TDadosCaixa& caixa, TConsultasLeitura& q) {
    q.Q_Layout_Ordem.close();
    q.Q_Layout.close();
    Query& d = q.Q_DetalhesProduto;
    // Operation "RE" skips the order's layout and goes straight to the product's.
    if (caixa.Operacao != QStringLiteral("RE")) {
        q.Q_Layout_Ordem.setString(
            QStringLiteral("layout_reprocesso"),
            caixa.informar_layout_reprocesso == 1 && caixa.Operacao == QStringLiteral("RP")
                ? QStringLiteral("S")
                : QStringLiteral("N"));
        if (d.isOpen()) {
            q.Q_Layout_Ordem.setString(QStringLiteral("codigo_produto"),
                                       d.field(QStringLiteral("codigo_produto")).asString());
            q.Q_Layout_Ordem.setFloat(QStringLiteral("id_tabela_pcp"),
                                      d.field(QStringLiteral("id_tabela_pcp")).asFloat());
        } else {
            q.Q_Layout_Ordem.setNull(QStringLiteral("codigo_produto"));
            q.Q_Layout_Ordem.setNull(QStringLiteral("id_tabela_pcp"));
        }
        q.Q_Layout_Ordem.open();
        if (!q.Q_Layout_Ordem.isEmpty()) {
            return q.Q_Layout_Ordem.field(QStringLiteral("ID_LAYOUT_EXP")).asFloat();
        }
    }
    q.Q_Layout.setString(QStringLiteral("CODIGO_PRODUTO"),
                         d.field(QStringLiteral("codigo_produto")).asString());
    q.Q_Layout.open();
    // No product layout, or an inactive one (Ativo 0), returns 0, which means no layout.
    if (q.Q_Layout.isEmpty() || q.Q_Layout.field(QStringLiteral("Ativo")).asFloat() == 0) {
        return 0;
    }
    return q.Q_Layout.field(QStringLiteral("ID_LAYOUT_EXP")).asFloat();
}
