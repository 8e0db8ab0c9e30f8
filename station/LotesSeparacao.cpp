/*
 * Applies the separation-lot and sampling rules to one box before its pre-label is rewritten. It
 * reads the destination's rules, the day's current lot and the order's pre-labels, and refuses a
 * box that its order can no longer take. It then either closes the current lot and inserts a new
 * one, or adds the box's weight to the current one, and finally rewrites the box's pre-label with
 * its lot, sequence, sample marks and last-box flag. Every statement is a shared query of
 * TConsultasLeitura, reopened with fresh parameters, so later steps read the lot and pre-label
 * queries as the earlier steps left them. Rule outcomes reach the caller only through caixa.vERRO.
 */
#include "station/LotesSeparacao.h"

#include "database/RotinasBanco.h"
#include "platform/system/NumberFormat.h"
#include "station/OrdemProducao.h"

#include <QLocale>

#include <cmath>

using platform::db::Query;
using platform::db::Value;

namespace {

// These three texts match the entries of the MensagensErro table character for character.
const QString kErro0018 = QStringLiteral("ERROR_0018: Coleta de amostra não realizada!");
const QString kErro0020 = QStringLiteral("ERROR_0020: Caixa selecionada para amostra.");
const QString kErro0021 = QStringLiteral(
    "ERROR_0021: Esta O.P já atingiu a quantidade de peso programada para este produto!");

// Reads a named field as a number; every rule value below goes through it and is compared as a
// double.
double campo(const Query& q, const char* nome) {
    return q.field(QString::fromLatin1(nome)).asFloat();
}

// "#,##0.00" with the decimal separator in force in this process (the one the grid's weights
// show), grouping thousands with the other of '.' and ','.
QString formataPeso(double valor) {
    // The C locale leaves out group separators by default; resetting its options turns grouping
    // back on, giving the "1,234.50" form that the loop rewrites.
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::DefaultNumberOptions);
    const QString texto = c.toString(valor, 'f', 2);  // "1,234.50"
    const QChar decimal = platform::system::decimalSeparator();
    const QChar grupo = decimal == QLatin1Char(',') ? QLatin1Char('.') : QLatin1Char(',');
    QString resultado;
    resultado.reserve(texto.size());
    // Both separators are swapped in a single pass, so they cannot collide: with ',' as the
    // decimal separator, "1,234.50" becomes "1.234,50".
    for (const QChar ch : texto) {
        resultado += ch == QLatin1Char('.') ? decimal : ch == QLatin1Char(',') ? grupo : ch;
    }
    return resultado;
}

void abreLote(Query& lote, double dia, double produto, double id) {
    // The query is closed before it is rebound so the new parameters take effect; id 0 is used to
    // ask for the current lot (step 2), and a real id to read back a lot just inserted (step 5).
    lote.close();
    lote.setDate(QStringLiteral("data_producao"), {dia});
    lote.setFloat(QStringLiteral("sequencial_produto"), produto);
    lote.setFloat(QStringLiteral("id_lote_separacao"), id);
    lote.open();
}

// The pre-labels of the production day are those created from `inicio`, the day's start, for
// one day: a box weighed after midnight but before the day's start hour continues the lots of
// the day before, under which it is booked.
void abrePreEtiqueta(Query& pre, double produto, double preEtiqueta, double ordem, double inicio) {
    // The query is closed before it is rebound. Step 2 passes pre-label 0 with the order to read
    // the day's aggregates, and step 7 passes the box's own pre-label with order 0.
    pre.close();
    pre.setFloat(QStringLiteral("SEQUENCIAL_PRODUTO"), produto);
    pre.setFloat(QStringLiteral("ID_PRE_ETIQUETA"), preEtiqueta);
    pre.setFloat(QStringLiteral("ID_TABELA_PCP"), ordem);
    pre.setDate(QStringLiteral("DATA_PRODUCAO"), {inicio});
    pre.open();
}

// Copies a stored value back as a parameter of the same kind, and a null stays null, so the sample
// fields of step 7 keep what the pre-label already holds.
void setValor(Query& q, const QString& nome, const Value& v) {
    if (v.isNull()) {
        q.setNull(nome);
    } else if (v.kind() == platform::db::FieldType::DateTime) {
        q.setDate(nome, v.asDate());
    } else if (v.kind() == platform::db::FieldType::String) {
        q.setString(nome, v.asString());
    } else {
        q.setFloat(nome, v.asFloat());
    }
}

}  // namespace

void AplicaLoteSeparacao(TDadosCaixa& caixa, TConsultasLeitura& q) {
    // A box already carrying an error from an earlier rule is left alone: no lot or pre-label is
    // touched.
    if (!caixa.vERRO.isEmpty()) {
        return;
    }
    // The order is taken from the ORDEM_PRODUCAO parameter bound on the product details query, not
    // from one of its fields.
    const double ordem = q.Q_DetalhesProduto.param(QStringLiteral("ORDEM_PRODUCAO")).asFloat();
    const double produto = caixa.FSequencialProduto.toDouble();
    // The day count is truncated to the whole day; its fraction is the time of day. Lots are bound
    // and looked up by this day.
    const double dia = std::floor(caixa.data_producao.asDate().days);
    const double inicioDia = InicioDiaProducao(dia, q);
    const double peso = caixa.Peso_Gravar;

    // 1. The destination's rules.
    Query& destino = q.Q_DestinoOP;
    destino.close();
    destino.setFloat(QStringLiteral("id_tabela_pcp"), ordem);
    destino.setFloat(QStringLiteral("sequencial_produto"), produto);
    destino.open();
    // With no destination row, or separation not set to 1, nothing is written and no error is set.
    if (destino.isEmpty() || campo(destino, "UTILIZA_SEPARACAO_LOTE") != 1) {
        return;
    }
    const double quantidadeProduzir = campo(destino, "QUANTIDADE_PRODUZIR");
    const bool porOrdem = campo(destino, "CONTROLE_LOTE_POR_OP") == 1;

    // 2. The current lot, its samples so far and the average box of the order this day.
    Query& lote = q.Q_LoteSeparacao;
    abreLote(lote, dia, produto, 0);
    const bool haLote = !lote.isEmpty();
    const double idLoteAtual = campo(lote, "ID_LOTE_SEPARACAO");
    Query& amostras = q.Q_PreEtiquetaQtdAmostra;
    amostras.close();
    amostras.setFloat(QStringLiteral("id_lote_separacao"), idLoteAtual);
    amostras.open();
    const double qtdAmostras = campo(amostras, "QTD_AMOSTRAS");
    Query& pre = q.Q_PreEtiqueta;
    abrePreEtiqueta(pre, produto, 0, ordem, inicioDia);
    // The average net weight of the order's pre-labels that day stands in for the expected next
    // box in steps 3, 6, 8 and 9.
    const double media = campo(pre, "MEDIA_PESO_LIQUIDO");
    const double totalLote = campo(pre, "TOTAL_PESO_LIQUIDO");
    const double ultimaSequencia = campo(pre, "ULTIMA_SEQUENCIA");
    const double amostrasAutomaticas = campo(pre, "TOTAL_AMOSTRA_AUTOMATICA");
    const Value criacaoUltima = pre.field(QStringLiteral("DATA_CRIACAO"));

    // 3. Lots bounded by the order: the order must have weight left, and no older order of the
    // line may still have weight to produce.
    if (porOrdem) {
        // This check applies only when a lot exists. For example, with 980 kg in the lot, a 30 kg
        // box and 1000 kg to produce, 1010 > 1000 sets ERROR_0021.
        if (haLote && totalLote + peso > quantidadeProduzir) {
            caixa.vERRO = kErro0021;
            return;
        }
        Query& ativas = q.Q_BuscaOPAtiva;
        ativas.close();
        ativas.setFloat(QStringLiteral("sequencial_produto"), produto);
        ativas.setFloat(QStringLiteral("id_linha_producao"), caixa.vLinhaProducao);
        ativas.setFloat(QStringLiteral("id_destino_abate"), campo(destino, "ID_DESTINO_ABATE"));
        ativas.setDate(QStringLiteral("data_producao"), {dia});
        ativas.open();
        // The first pass finds this order among the active ones and refuses the box when RESTANTE
        // is less than its weight; an order that is not listed passes this check.
        for (ativas.first(); !ativas.eof(); ativas.next()) {
            if (campo(ativas, "ID_TABELA_PCP") == ordem) {
                if (campo(ativas, "RESTANTE") - peso < 0) {
                    caixa.vERRO = kErro0021;
                    return;
                }
                break;
            }
        }
        // The second pass blocks the box while any other order that already has weight still lacks
        // more than one average box. For example, RESTANTE 50 with an average of 20 blocks, and
        // the text shows 50 through formataPeso.
        for (ativas.first(); !ativas.eof(); ativas.next()) {
            const double restante = campo(ativas, "RESTANTE");
            if (restante - media > 0 && campo(ativas, "PESO_LIQUIDO") > 0 &&
                campo(ativas, "ID_TABELA_PCP") != ordem) {
                caixa.vERRO = QStringLiteral("ERROR_0022: Operação não permitida! A O.P ( ") +
                              ativas.field(QStringLiteral("ID_TABELA_PCP")).asString() +
                              QStringLiteral(" ), falta pesar ") + formataPeso(restante) +
                              QStringLiteral(" Kg, é necessário concluir a mesma!");
                return;
            }
        }
    }

    // 4. A new lot when this box would reach the lot's limit or the lot has been idle too long.
    const double agora = AgoraServidor();
    // The weight the current lot would reach with this box.
    const double total = totalLote + peso;
    const double limiteAtual = campo(lote, "PESO_LIMITE_LOTE");
    // The time since the newest pre-label was created, in day-count units, compared against
    // TEMPO_PARADA_LOTE; without a creation date it counts as 0, so the lot is never idle.
    const double parado = criacaoUltima.isNull() ? 0 : agora - criacaoUltima.asDate().days;
    const bool novoLote =
        !haLote || total >= limiteAtual || parado > campo(destino, "TEMPO_PARADA_LOTE");

    double idLote = idLoteAtual;
    double sequenciaCaixa = 0;
    double amostrasAteAqui = 0;
    Query& aux = q.Q_Aux;
    if (novoLote) {
        // 5. Close the current lot and open the next one of the day.
        aux.setSql(
            QStringLiteral(" UPDATE KORVA_PCP.LOTE_SEPARACAO SET SITUACAO = 'F'\n"
                           "  WHERE ID_LOTE_SEPARACAO = :ID_LOTE_SEPARACAO "));
        // The current lot is marked 'F' by its id before the next one is created.
        aux.setFloat(QStringLiteral("ID_LOTE_SEPARACAO"), idLoteAtual);
        aux.execute();
        // The statement filters only by data_lote, so lot sequences are numbered per day across
        // all products: a day whose highest lot is 4 gets lot 5.
        aux.setSql(QStringLiteral(
            " select max(l.sequencia_lote) sequencia_lote from korva_pcp.lote_separacao l "
            "where l.data_lote = :data_lote"));
        aux.setDate(QStringLiteral("data_lote"), {dia});
        aux.open();
        const double sequencia = campo(aux, "SEQUENCIA_LOTE");
        aux.close();
        idLote = ProximoValorSequence(QStringLiteral("KORVA_PCP.SQ_LOTE_SEPARACAO"));
        Query& insere = q.Q_InsereLoteSeparacao;
        insere.setString(QStringLiteral("situacao"), QStringLiteral("A"));
        insere.setFloat(QStringLiteral("id_lote_separacao"), idLote);
        insere.setFloat(QStringLiteral("codigo_empresa"), caixa.codigoEmpresaPreEtiqueta);
        // The lot's day without the time of day: lots are found again by the day.
        insere.setDate(QStringLiteral("data_lote"), {dia});
        insere.setFloat(QStringLiteral("sequencial_produto"), produto);
        insere.setFloat(QStringLiteral("sequencia_lote"), sequencia + 1);
        // A lot bound by the order takes the order's whole quantity as its limit; otherwise the
        // destination's maximum kg per lot is used.
        insere.setFloat(QStringLiteral("peso_limite_lote"),
                        porOrdem ? quantidadeProduzir : campo(destino, "QTDE_MAXIMA_KG_LOTE"));
        // The new lot starts with this box's weight already counted as produced.
        insere.setFloat(QStringLiteral("peso_produzido"), peso);
        // The expected samples of the lot: first-box flag, plus last-box flag, plus the spread
        // count, for example 1 + 1 + 3 = 5.
        insere.setFloat(QStringLiteral("total_amostras"),
                        campo(destino, "COLETA_PRIMEIRA_CAIXA_LOTE") +
                            campo(destino, "COLETA_ULTIMA_CAIXA_LOTE") +
                            campo(destino, "QTDE_CAIXA_COLETA_LOTE"));
        insere.execute();
        sequenciaCaixa = 1;
        amostrasAteAqui = 0;
        // The lot query is reopened on the new id so that steps 8 and 9 read the new lot's limit,
        // produced weight and sample total.
        abreLote(lote, dia, produto, idLote);
    } else {
        // 6. The box joins the current lot, which closes when the next average box would not
        // fit.
        sequenciaCaixa = ultimaSequencia + 1;
        amostrasAteAqui = amostrasAutomaticas;
        aux.setSql(
            QStringLiteral(" UPDATE KORVA_PCP.LOTE_SEPARACAO \n"
                           "    SET PESO_PRODUZIDO = :PESO_PRODUZIDO\n"
                           "      , SITUACAO       = :SITUACAO\n"
                           "  WHERE ID_LOTE_SEPARACAO = :ID_LOTE_SEPARACAO "));
        aux.setFloat(QStringLiteral("PESO_PRODUZIDO"), campo(lote, "PESO_PRODUZIDO") + peso);
        // The lot closes when one more average box would exceed its limit: a limit of 1000, a
        // total of 975 and an average of 30 give 'F'.
        aux.setString(QStringLiteral("SITUACAO"),
                      total + media > limiteAtual ? QStringLiteral("F") : QStringLiteral("A"));
        aux.setFloat(QStringLiteral("ID_LOTE_SEPARACAO"), idLote);
        aux.execute();
    }

    // 7. The pre-label's values; the sample marks stay as they were.
    Query& altera = q.Q_AlteraPreEtiqueta;
    // The parameters are set before the pre-label is read back below; only the sample fields
    // depend on that read.
    altera.setFloat(QStringLiteral("peso_liquido"), peso);
    altera.setFloat(QStringLiteral("tara"), caixa.p_tara);
    altera.setFloat(QStringLiteral("pecas"), caixa.FPecas.trimmed().toDouble());
    altera.setFloat(QStringLiteral("id_lote_separacao"), idLote);
    altera.setDate(QStringLiteral("data_criacao"), {agora});
    altera.setFloat(QStringLiteral("sequencia_etiqueta"), sequenciaCaixa);
    altera.setFloat(QStringLiteral("id_tabela_pcp"), ordem);
    const double idPreEtiqueta = caixa.FNumeroCaixa.toDouble();
    // The pre-label query now holds this box's own row in place of the step-2 aggregates, so step
    // 9's TOTAL_PESO_LIQUIDO comes from this result, not from totalLote.
    abrePreEtiqueta(pre, produto, idPreEtiqueta, 0, inicioDia);
    // A box is not a sample unless step 8 chooses it.
    altera.setString(QStringLiteral("amostra"), QStringLiteral("N"));
    setValor(altera, QStringLiteral("amostra_automatica"),
             pre.field(QStringLiteral("AMOSTRA_AUTOMATICA")));
    setValor(altera, QStringLiteral("data_separacao_amostra"),
             pre.field(QStringLiteral("DATA_SEPARACAO_AMOSTRA")));
    setValor(altera, QStringLiteral("user_separacao_amostra"),
             pre.field(QStringLiteral("USER_SEPARACAO_AMOSTRA")));

    // 8. The sample choice: first box, last box, or spread over the lot's weight.
    const double limiteLote = campo(lote, "PESO_LIMITE_LOTE");
    // In a new lot this already includes the box, since the lot was inserted with its weight. In a
    // continued lot the query was not reopened after the update, so it is the weight before this
    // box.
    const double produzidoLote = campo(lote, "PESO_PRODUZIDO");
    if (campo(destino, "UTILIZA_COLETA_LOTE") == 1) {
        const double primeira = campo(destino, "COLETA_PRIMEIRA_CAIXA_LOTE");
        bool amostra = false;
        // Only the first box of a newly opened lot can be taken by the first-box rule.
        if (primeira == 1 && sequenciaCaixa == 1) {
            amostra = true;
        } else if (campo(destino, "COLETA_ULTIMA_CAIXA_LOTE") == 1 &&
                   (produzidoLote + media == limiteLote ||
                    produzidoLote + media >= quantidadeProduzir)) {
            amostra = true;
        } else if (campo(destino, "COLETA_ALEATORIA_CAIXA_LOTE") != 1) {
            // When neither first nor last applies and no spread sampling is set, ERROR_0018 is set
            // but nothing is marked; the lot and pre-label writes still happen.
            caixa.vERRO = kErro0018;
        } else {
            // No spread samples asked for (0 or null) takes no box: a step of 0 would take
            // every one.
            const auto n = static_cast<qint64>(campo(destino, "QTDE_CAIXA_COLETA_LOTE"));
            if (n > 0) {
                const auto produzido = static_cast<qint64>(std::trunc(produzidoLote));
                const auto passo = static_cast<qint64>(std::trunc(limiteLote / n));
                const double k = amostrasAteAqui - primeira + 1;
                // The step is the limit split into n parts, and k is the next spread sample, not
                // counting the first-box sample. For example, a limit of 1000 and n = 4 give a
                // step of 250; with 2 samples so far and primeira = 1, k = 2 and the threshold is
                // 500, so 510 kg produced takes the box. A k of 1 or less uses a single step.
                const double limiar = k > 1 ? k * passo : passo;
                amostra = produzido >= limiar;
            }
        }
        // The chosen box is marked with the time and user, and ERROR_0020 is set; the lot update
        // and the pre-label write below still go ahead.
        if (amostra) {
            altera.setString(QStringLiteral("amostra"), QStringLiteral("S"));
            altera.setFloat(QStringLiteral("amostra_automatica"), 1);
            altera.setDate(QStringLiteral("data_separacao_amostra"), {agora});
            altera.setString(QStringLiteral("user_separacao_amostra"), UsuarioAtual());
            caixa.vERRO = kErro0020;
        }
    }

    // 9. The lot's last box.
    const bool ultima = campo(lote, "TOTAL_AMOSTRAS") <= qtdAmostras ||
                        produzidoLote + media >= quantidadeProduzir ||
                        campo(pre, "TOTAL_PESO_LIQUIDO") + peso > limiteLote;
    altera.setFloat(QStringLiteral("ultima_etiqueta_lote"), ultima ? 1 : 0);

    // 10.
    altera.setFloat(QStringLiteral("id_pre_etiqueta"), idPreEtiqueta);
    altera.execute();
}
