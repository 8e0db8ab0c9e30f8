#pragma once

#include "platform/db/Value.h"

#include <QString>

#include <optional>

// The values of the box in hand on the reading thread: what the reading gave, what the
// validation found, the order and product the box is booked against, and its registration.
// One record lives as long as the reading thread; `limpar` clears the per-box part at the
// start of each cycle. The order and product values that the cycle does not clear keep the
// previous box's values, as the order resolution relies on (an "RE" line, an empty piece count).
struct TDadosCaixa {
    // --- Cycle ---
    // The box reading in the common reading format; empty when none was taken.
    QString FRetorno;
    // The error text of the box (a whole numbered text); empty means no error so far.
    QString vERRO;
    // Production line of the box's pre-label (0 until the pre-label is found).
    int vLinhaProducao = 0;
    // 1: print an error label for a failed box (the line's imprime_etiqueta_erro).
    int vImprimiEtiquetaErro = 0;

    // --- Box values cut from the reading ---
    QString FCodigoProduto;
    QString FNumeroCaixa;
    QString FTemperatura;
    QString FTipoLinha;
    QString FPecas;
    QString FPeso;
    // Gross and then net weight of the box, kg; after the standard-weight check the weight
    // booked.
    double Peso_Gravar = 0;
    // Company code of the pre-label's line.
    double codigoEmpresaPreEtiqueta = 0;
    double vIdLoteEntrada = 0;
    // Id of the automatic production row written for a registered box (0 before).
    double vIdProducaoAutomatica = 0;
    // The box number booked in the lot entry (empty when none could be made).
    QString numeroCaixa;
    double vPesoPadraoReal = 0;
    double pesopadraoMinimo = 0;
    double pesopadraoMaximo = 0;
    double codigo_almoxarifado = 0;
    QString Operacao;
    QString v_origem;
    QString Origem;
    QString v_especieMovimento;
    bool reprocessa = false;
    bool reimpressao = false;
    // Label language of the box; 0 means none.
    double idioma = 0;

    // --- Order and product values ---
    QString FSequencialProduto;
    QString numero_op;
    double vIdTabelaPcP = -1;
    double generica = 0;
    bool data_etiqueta_informada_op = false;
    double vIdProcesso = 0;
    double idioma_padrao = 0;
    double parametro_lote = 0;
    QString operacao_lote;
    QString numero_lote;
    double peso_minimo = 0;
    double peso_maximo = 0;
    double peca_minima = 0;
    double peca_maxima = 0;
    double tipo_movimento = 0;
    // Production, slaughter, print and expiry dates: null or a date (day count).
    platform::db::Value data_producao;
    platform::db::Value data_abate;
    platform::db::Value data_impressa;
    platform::db::Value data_Validade;
    // The production date as a plain date (day count).
    double p_data = 0;
    QString sexo;
    bool utilizaControlePC = false;
    bool DataProducaoDataAbate = false;
    bool v_permite_data_abate_impres_etq = false;
    bool v_imprime_data_abate_reprocesso = false;
    double vUtilizaEmbalagemPlastica = 0;
    double peso_embalagem_externa = 0;
    double peso_embalagem_agregado = 0;
    double taraAgregada = 0;
    double tara_embalagem = 0;
    double p_pesoCarretilha = 0;
    double p_pesoGancheira = 0;
    double vTaraTotalRecipiente = 0;
    double p_tara = 0;
    // The piece count bound to the tare statement; kept from box to box (none before the first).
    std::optional<double> p_qtd_pc;
    // The company's production parameters as last read by the thread (its own copy of the
    // screen's Q_Parametros): movement type of production, and whether reprocessing boxes use
    // the item's reprocessing layout.
    double parametroProducao = 0;
    double informar_layout_reprocesso = 0;
    // Whether an order search has filled Q_OrdemProducao on this thread (an "RE" line reuses
    // the last search and has nothing to book against before one).
    bool ordemPesquisada = false;

    // Clears the per-box values, as at the start of each cycle: the reading and its parts,
    // the error, the product's internal number, the order number, the production, expiry and
    // slaughter dates, and the ids of the lot entry, the process and the production row.
    void limpar() {
        vERRO.clear();
        FCodigoProduto.clear();
        FNumeroCaixa.clear();
        FTemperatura.clear();
        FTipoLinha.clear();
        FPecas.clear();
        FPeso.clear();
        FSequencialProduto.clear();
        FRetorno.clear();
        numero_op.clear();
        data_producao = platform::db::Value();
        data_Validade = platform::db::Value();
        data_abate = platform::db::Value();
        vIdLoteEntrada = 0;
        vPesoPadraoReal = 0;
        vIdProcesso = 0;
        vIdProducaoAutomatica = 0;
        numeroCaixa.clear();
    }
};
