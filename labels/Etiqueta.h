#pragma once

#include "platform/db/Value.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <cstdint>

// A label job: what a producer hands to the label generator for one label. A record starts
// fully cleared: numbers 0, flags false, texts empty, dates empty (printed as the zero date),
// variants unassigned. A variant that must reach the layout as null holds `nulo()`; an
// unassigned one is an invalid QVariant. The difference matters to export layouts, which read
// some values "as a number": unassigned gives 0 and null fails.
struct TEtiqueta {
    static QVariant nulo() { return QVariant::fromValue(nullptr); }
    // A value read from the database as a label variant: null stays null for the layout, texts
    // and dates keep their kind, and every number reaches the layout as a double.
    static QVariant deValor(const platform::db::Value& v) {
        if (v.isNull()) {
            return nulo();
        }
        switch (v.kind()) {
            case platform::db::FieldType::String:
                return v.asString();
            case platform::db::FieldType::DateTime:
                return v.asDateTime();
            default:
                return v.asFloat();
        }
    }

    // The fields the generator reads.
    QString numeroCaixa;         // empty: the generator numbers the box
    double idLinhaProducao = 0;  // 0 for error pre-labels
    QString codigoFabricaCodBar;
    double idLayoutImpressao = 0;  // KORVA_VEN.LAYOUT_EXP id
    QString portaImpressora;
    bool usaSpoolImpressora = false;  // queue road for print files, and no printer lock
    QString dataBaseName;             // blank: "data_base"

    // Label values bound to the layout's statement.
    QVariant idLoteEntrada;
    double numeroLote = 0;
    double pesoLiquido = 0;
    double pesoBruto = 0;
    double taraCaixa = 0;
    double taraEmbalagem = 0;
    std::int32_t qtdPC = 0;
    QString codigoProduto;
    double sequencialProduto = 0;
    QDateTime dataProducao;
    QDateTime dataImpressa;
    QDateTime dataValidade;
    QVariant dataAbate;
    QVariant idIdioma;
    QVariant idTabelaPcp;
    QVariant idItemTabelaPcp;
    QVariant codigoEmpresa;
    QVariant codigoCliente;
    QVariant codigoProdutoSimilar;
    QVariant sequencialProdutoSimilar;
    QVariant idCarcacaPesagem;
    QVariant idPallet;
    QVariant idGancheira;
    QString cracha;
    QString rastreabilidade;
    std::int32_t banda = 0;

    // Fields producers may fill and the generator does not read.
    std::int32_t iteracaoEtiquetas = 0;
    std::int32_t qtdEtiquetas = 0;
    std::int32_t qtdPcMinima = 0;
    std::int32_t qtdPcMaxima = 0;
    std::int32_t producao = 0;
    std::int32_t reimpressao = 0;
    std::int32_t reprocessamento = 0;
    std::int32_t reclassificacao = 0;
    std::int16_t atualizaLoteAbate = 0;

    bool geraLoteEntrada = false;
    bool geraProducaoAutomatica = false;
    bool validaTesteira = false;
    bool seta2ViaImpressa = false;
    bool validaPcPrdRastreabilidade = false;
    bool atualizaPrateleira = false;
    bool imprimeTesteira = false;
    bool utilizaRendimento = false;
    bool OrdemProducaoGenerica = false;
    bool retornoValidacaoTesteira = false;
    bool validaQtdMinima = false;
    bool validaQtdMaxima = false;
    bool validaPesoMinimoMaximo = false;
    bool ImprimePallet = false;
    bool validaTara = false;
    bool validaPeso = false;
    bool validarDataValidade = false;
    bool validaIdiomaProduto = false;
    bool imprimeCodigoFabricaCodBar = false;
    bool utilizaProcessoProducao = false;
    bool etiquetaInterna = false;
    bool atualizarQuantidadeEtiquetasInternasImpressas = false;
    bool setaImpressaoClassificacaoFinalRastreabilidade = false;
    bool etiquetaRetornoMateriaPrima = false;

    double pesoMinimo = 0;
    double pesoMaximo = 0;
    double tara = 0;
    double PreEtiquetaID = 0;
    double PreEtiquetaQtdePecas = 0;
    double tipoMovimento = 0;
    double idParametroLote = 0;
    double idLayoutImpressaoSecundaria = 0;
    double pesoPadraoReal = 0;
    double idProcesso = 0;
    double qtdeVara = 0;
    double idRecipienteIndustrial = 0;
    double taraTotalVara = 0;
    double pesoRecipiente = 0;
    double pesoRetornoMateriaPrima = 0;
    double qtdeEtiquetaRetorno = 0;

    QVariant idMotivoSegundaVia;
    QVariant idLoteEntradaGerado;
    QVariant dataCongelamento;
    QVariant sexo;
    QVariant idLocalProducao;
    QVariant tipoEmbalagem;
    QVariant idOrdemVenda;
    QVariant idLoteAnteriorRep;
    QVariant idRecepcaoOrigem;
    QVariant idRastreioOrigem;

    QString PreEtiquetasLeitura;
    QString origemProcessoLinha;
    QString operacaoProcessoTela;
    QString unidadeMedidaProduto;
    QString tipoPrateleira;
    QString especieMovimento;
    QString codigoSif;
    QString sqlFixaImpressao;
    QString nomeTerminal;
    QString agruparProcesso;
    QString codigoBarrasEtiquetaInterna;
    // The screen objects of the record (progress gauge, status bar, datasets, panel, timer,
    // text list) are always null for the station's jobs and are not carried here.
};
