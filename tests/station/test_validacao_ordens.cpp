// Which order a box is booked against, its tare and its expiry date, each as a table of cases
// worked out by hand against the demo plant.

#include "station/EtiquetaCaixa.h"
#include "station/OrdemProducao.h"
#include "tests/station/ValidacaoFixture.h"

namespace {

// A box of contrafilé (code 1001) on the Aplipack line: order 102, item 1021, 20 kg gross.
QString contrafile(qint64 preEtiqueta = 200007) {
    return leituraCaixa(QStringLiteral("1001"), preEtiqueta, QStringLiteral("12"),
                        QStringLiteral("20000"));
}

}  // namespace

// --- Order resolution -----------------------------------------------------------------------

// The serial line (4) has the company's default order 100 (priority 5, not programmed) with a
// contrafilé item of process 2; the cases add order 109 on the same line, priority 1, with a
// contrafilé item, and change the line, the process chosen and the shifts.
struct CasoOrdem {
    const char* nome;
    const char* preparo;
    const char* tipoProcesso;  // the line's process type
    double processo;           // the process chosen on the screen (0 = any)
    double ordem;              // the order booked; 0 for ERROR_0006
    int itens;                 // rows of Q_OrdemProducao that carry an item
};

class ResolucaoOrdem : public ValidacaoFixture, public ::testing::WithParamInterface<CasoOrdem> {};

TEST_P(ResolucaoOrdem, PrimeiraLinhaDeQOrdemProducao) {
    const CasoOrdem& caso = GetParam();
    executar(
        "insert into korva_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, descricao, situacao, "
        "operacao, origem, prioridade, id_linha_producao) "
        "values (109, 1, 'OP 109', 'A', 'P', 'P', 1, 4)");
    executar(
        "insert into korva_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp, "
        "sequencial_produto, situacao, quantidade_produzir, tipo_unidade_medida, id_processo, "
        "prioridade_producao) values (1091, 109, 1, 'A', 100, 'U', 2, 1)");
    executarTodos(caso.preparo);

    caixa_.vLinhaProducao = 4;
    caixa_.FCodigoProduto = QStringLiteral("1001");
    caixa_.Operacao = QString::fromLatin1(caso.tipoProcesso);
    contexto_.idProcesso = caso.processo;
    SelecionaOrdemProducao(caixa_, *consultas_, contexto_, caixa_.FCodigoProduto);

    platform::db::Query& ordens = consultas_->Q_OrdemProducao;
    if (caso.ordem == 0) {
        EXPECT_EQ(caixa_.vERRO, MensagensErro::Texto(6));
        return;
    }
    ASSERT_EQ(caixa_.vERRO, QString());
    ordens.first();
    EXPECT_EQ(ordens.field(QStringLiteral("ID_TABELA_PCP")).asFloat(), caso.ordem);
    int itens = 0;
    for (ordens.first(); !ordens.eof(); ordens.next()) {
        itens += ordens.isNull(QStringLiteral("ID_ITEM_TABELA_PCP")) ? 0 : 1;
    }
    EXPECT_EQ(itens, caso.itens);
}

// The third shift only: 22:00 to 06:00, so at 09:30 an order tied to it is not visible.
#define ORDEM_109_NA_MADRUGADA \
    "insert into korva_pcp.tabela_pcp_turno (id_tabela_pcp, id_turno) values (109, 3);"

INSTANTIATE_TEST_SUITE_P(
    Ordens, ResolucaoOrdem,
    ::testing::Values(
        // The default order wins over a higher priority.
        CasoOrdem{"PadraoVenceAPrioridade", "", "D", 0, 100, 1},
        // A line of process type "I" never takes the default: the priority order comes first,
        // and the line books against its first item only.
        CasoOrdem{"LinhaIUsaAPrioridade", "", "I", 0, 109, 1},
        CasoOrdem{"LinhaIQuePermiteEscolherAOrdem",
                  "update korva_pcp.linha_producao set permite_selecionar_op = 1 "
                  "where id_linha_producao = 4",
                  "I", 0, 109, 2},
        // Process 1 chosen: the default's item is of process 2, order 109's is moved to 1.
        CasoOrdem{"ProcessoEscolhidoFiltraOPadrao",
                  "update korva_pcp.item_tabela_pcp set id_processo = 1 "
                  "where id_item_tabela_pcp = 1091",
                  "D", 1, 109, 1},
        CasoOrdem{"ProcessoSemItem", "", "D", 3, 0, 0},
        // Order 109 is produced in the night shift only: at 09:30 the default order remains.
        CasoOrdem{"TurnoEscondeAOrdem", ORDEM_109_NA_MADRUGADA, "I", 0, 100, 1},
        CasoOrdem{"TurnoSemItemNenhum",
                  ORDEM_109_NA_MADRUGADA
                  "insert into korva_pcp.tabela_pcp_turno (id_tabela_pcp, id_turno) "
                  "values (100, 3)",
                  "I", 0, 0, 0}),
    [](const ::testing::TestParamInfo<CasoOrdem>& info) { return std::string(info.param.nome); });

// --- Tares ----------------------------------------------------------------------------------

// Contrafilé's packaging is an outer box of 0.500 kg with plastic inner packs of 0.010 kg per
// piece; the box has 12 pieces. The company's trolley and hook-rack tares are 1.2 and 0.8 kg.
struct CasoTara {
    const char* nome;
    const char* preparo;
    double tara;
};

class Taras : public ValidacaoFixture, public ::testing::WithParamInterface<CasoTara> {};

TEST_P(Taras, TaraDaCaixa) {
    executarTodos(GetParam().preparo);
    processar(contrafile());
    EXPECT_NEAR(caixa_.p_tara, GetParam().tara, 1e-9);
}

#define SEM_PLASTICO "update korva_ven.embalagem set utiliza_embalagem_plastica = 0;"
#define CARCACA_COM_GANCHEIRA(carretilha, gancheira)                                   \
    "update korva_ven.produto set tipo_classificacao = 'CCO', utiliza_gancheira = 1, " \
    "tara_carretilha = " carretilha ", tara_gancheira = " gancheira                    \
    " where sequencial_produto "                                                       \
    "= 1;"

INSTANTIATE_TEST_SUITE_P(
    Casos, Taras,
    ::testing::Values(
        // Whole tare 0.500 + 12 × 0.010 = 0.620, less the outer box counted apart
        // (0.500 − 0.010 = 0.490): 0.130.
        CasoTara{"EmbalagemPlastica", "", 0.13}, CasoTara{"SoACaixa", SEM_PLASTICO, 0.5},
        // The item's own packaging tare replaces the packaging's.
        CasoTara{"TaraDaEmbalagemDoItem",
                 SEM_PLASTICO "update korva_pcp.item_tabela_pcp set tara_embalagem = 0.3 "
                              "where id_item_tabela_pcp = 1021",
                 0.3},
        CasoTara{"TaraDaOrdemDeProducao",
                 SEM_PLASTICO "update korva_pcp.item_tabela_pcp set tara_ordem_producao = 0.7 "
                              "where id_item_tabela_pcp = 1021",
                 0.7},
        // A carcass on a hook rack: the company's trolley and hook-rack tares stand in for the
        // product's zeros: 0.5 + 1.2 + 0.8.
        CasoTara{"CarcacaComTarasDaEmpresa", SEM_PLASTICO CARCACA_COM_GANCHEIRA("0", "0"), 2.5},
        // The product's own: 0.5 + 2.0 + 0.4.
        CasoTara{"CarcacaComTarasDoProduto", SEM_PLASTICO CARCACA_COM_GANCHEIRA("2", "0.4"), 2.9},
        // Without a hook rack only the trolley counts: 0.5 + 1.2.
        CasoTara{"CarcacaSemGancheira",
                 SEM_PLASTICO CARCACA_COM_GANCHEIRA(
                     "0", "0.4") "update korva_ven.produto set utiliza_gancheira = 0 where "
                                 "sequencial_produto = 1",
                 1.7}),
    [](const ::testing::TestParamInfo<CasoTara>& info) { return std::string(info.param.nome); });

// --- Expiry ---------------------------------------------------------------------------------

// Contrafilé's shelf life is 30 days; item 1021 has 0 days, no label date and the slaughter
// day 14/12. The production day is 15/12. The reprocessing line (6) books its boxes on the
// orders of the last box searched, here a box of line 2.
struct CasoValidade {
    const char* nome;
    const char* preparo;
    bool reprocesso;
    int dias;  // days after the production day; -1 for no expiry date
};

class Validade : public ValidacaoFixture, public ::testing::WithParamInterface<CasoValidade> {};

TEST_P(Validade, DataDaEntradaEDaEtiqueta) {
    const CasoValidade& caso = GetParam();
    executarTodos(caso.preparo);
    QDateTime naEtiqueta;
    contexto_.geraEtiquetaCaixa = [&](TDadosCaixa& caixa, TConsultasLeitura& q,
                                      const QString& numero) {
        TOrigemEtiquetaCaixa origem;
        origem.Q_DetalhesProduto = &q.Q_DetalhesProduto;
        origem.Q_LinhaProducao = &q.Q_LinhaProducao;
        naEtiqueta = MontaEtiquetaCaixa(caixa, numero, origem).dataValidade;
    };
    if (caso.reprocesso) {
        ASSERT_EQ(processar(contrafile(200009)).vERRO, QString());
    }
    const TDadosCaixa& caixa = processar(contrafile(caso.reprocesso ? 600005 : 200007));
    ASSERT_EQ(caixa.vERRO, QString());
    if (caso.dias < 0) {
        EXPECT_TRUE(caixa.data_Validade.isNull());
        return;
    }
    ASSERT_FALSE(caixa.data_Validade.isNull());
    EXPECT_EQ(caixa.data_Validade.asDate().days, hoje() + caso.dias);
    EXPECT_EQ(valor(QStringLiteral("select data_validade from korva_pcp.lote_entrada "
                                   "where id_lote_entrada = %1")
                        .arg(caixa.vIdLoteEntrada))
                  .asDate()
                  .days,
              hoje() + caso.dias);
    EXPECT_EQ(naEtiqueta, platform::db::fromDayCount({hoje() + caso.dias}));
}

#define ITEM_1021(colunas) \
    "update korva_pcp.item_tabela_pcp set " colunas " where id_item_tabela_pcp = 1021;"

INSTANTIATE_TEST_SUITE_P(
    Casos, Validade,
    ::testing::Values(CasoValidade{"DiasDoProdutoQuandoOItemNaoTem", "", false, 30},
                      CasoValidade{"DiasDoItem", ITEM_1021("dias_validade = 10"), false, 10},
                      // The item's date: its label date 13/12 + 10 days.
                      CasoValidade{"DataDoItemSobreAEtiqueta",
                                   ITEM_1021("dias_validade = 10, data_etiqueta = "
                                             "to_date('13/12/2026','dd/mm/yyyy')"),
                                   false, 8},
                      // Counted from the slaughter day 14/12 when the product says so.
                      CasoValidade{
                          "DataDoItemSobreOAbate",
                          ITEM_1021("dias_validade = 10") "update korva_ven.produto set "
                                                          "calcula_validade_sobre = 'A' where "
                                                          "sequencial_produto = 1",
                          false, 9},
                      CasoValidade{"SemValidadeConhecida",
                                   "update korva_ven.produto set dias_validade = null where "
                                   "sequencial_produto = 1",
                                   false, -1},
                      // A reprocessed box lasts as long as the same product packed on line 2.
                      CasoValidade{"ReprocessoComOsDiasDoProduto", "", true, 30},
                      CasoValidade{"ReprocessoComOsDiasDoItemSemADataDele",
                                   ITEM_1021("dias_validade = 10, data_etiqueta = "
                                             "to_date('13/12/2026','dd/mm/yyyy')"),
                                   true, 10}),
    [](const ::testing::TestParamInfo<CasoValidade>& info) {
        return std::string(info.param.nome);
    });

// --- Raw material -----------------------------------------------------------------------------

// The pieces still allowed for item 1021 (order 102, contrafilé, product 1). The cases start
// from an order without boxes, a plant without weighings, carcasses, product groups or
// composition families, and line 5 turned into a slaughter line
// ('M'); lines 1 to 4 debone ('D'). Products: 1 contrafilé, 2 picanha (item 1022), 3 and 4 others
// of the plant.
struct CasoMateriaPrima {
    const char* nome;
    const char* preparo;
    double restante;
};

class MateriaPrima : public ValidacaoFixture,
                     public ::testing::WithParamInterface<CasoMateriaPrima> {};

TEST_P(MateriaPrima, PecasRestantes) {
    executar("delete from korva_pcp.lote_entrada where id_tabela_pcp = 102");
    executar("delete from korva_pcp.pesagem_desossa");
    executar("delete from korva_pec.carcaca_classificacao");
    executar("delete from korva_pcp.grupo_produto_desossa_item");
    executar("delete from korva_pcp.grupo_materia_prima_desossa");
    executar("delete from korva_pcp.familia_composicao_produto");
    executar("update korva_pcp.linha_producao set tipo_processo = 'M' where id_linha_producao = 5");
    executarTodos(GetParam().preparo);
    platform::db::Query& q = consultas_->Q_ValidarEtiqueta;
    q.close();
    q.setFloat(QStringLiteral("ID_ITEM_TABELA_PCP"), 1021);
    q.setString(QStringLiteral("CODIGO_PRODUTO"), QStringLiteral("1001"));
    q.open();
    ASSERT_FALSE(q.isEmpty());
    EXPECT_NEAR(q.field(QStringLiteral("QUANTIDADE_PC_RESTANTE")).asFloat(), GetParam().restante,
                1e-9);
}

#define PESAGEM(id, linha, produto, pecas, estorno)                                 \
    "insert into korva_pcp.pesagem_desossa (id_pesagem_desossa, id_tabela_pcp, "    \
    "id_linha_producao, sequencial_produto, quantidade_pecas, estorno) values (" id \
    ", 102, " linha ", " produto ", " pecas ", " estorno ");"
#define CAIXA(id, produto, item, pecas)                                                          \
    "insert into korva_pcp.lote_entrada (id_lote_entrada, id_tabela_pcp, id_item_tabela_pcp, "   \
    "sequencial_produto, quantidade, estorno, producao) values (" id ", 102, " item ", " produto \
    ", " pecas ", 0, 1);"
#define CARCACA(id, resultado, pecas, estorno)                                               \
    "insert into korva_pec.carcaca_classificacao (id_carcaca_classificacao, id_tabela_pcp, " \
    "id_item_tabela_pcp, id_linha_producao, resultado_classificacao, quantidade_pecas, "     \
    "estorno) values (" id ", 102, 1021, 5, '" resultado "', " pecas ", " estorno ");"
#define GRUPO_1_COM(produto)                                                       \
    "insert into korva_pcp.grupo_produto_desossa_item (id_grupo_produto_desossa, " \
    "sequencial_produto) values (1, " produto ");"
#define FAMILIA(id, familia, produto)                                                   \
    "insert into korva_pcp.familia_composicao_produto (id_familia_composicao_produto, " \
    "id_familia_composicao, sequencial_produto) values (" id ", " familia ", " produto ");"

INSTANTIATE_TEST_SUITE_P(
    Casos, MateriaPrima,
    ::testing::Values(
        // Deboning weighings of the order on deboning lines: 100; the slaughter line's 50 and
        // the reversed 30 do not count. Boxes of the product: 12 + 8. 100 − 20 = 80.
        CasoMateriaPrima{"PesagensDeDesossa",
                         PESAGEM("1", "2", "1", "100", "0") PESAGEM("2", "5", "1", "50", "0")
                             PESAGEM("3", "2", "1", "30", "1") CAIXA("9001", "1", "1021", "12")
                                 CAIXA("9002", "1", "1021", "8"),
                         80},
        // A raw-material group for the product's group: only weighings of its raw material
        // (product 3) count: 60 of 160.
        CasoMateriaPrima{"GrupoDeMateriaPrima",
                         PESAGEM("1", "2", "3", "60", "0") PESAGEM("2", "2", "4", "100", "0")
                             GRUPO_1_COM("1") "insert into korva_pcp.grupo_materia_prima_desossa "
                                              "(id_grupo_produto_desossa, sequencial_produto_mp) "
                                              "values (1, 3);",
                         60},
        // Factor 2: 100 weighed pieces give 200; the product's boxes 10; the group's other
        // product 20 pieces at its item's factor 4 is 5, times the factor 2: 10. 200 − 20 = 180.
        CasoMateriaPrima{
            "FatorEGrupoDeProdutos",
            "update korva_pcp.item_tabela_pcp set fator_rastreabilidade_desossa = 2 where "
            "id_item_tabela_pcp = 1021;"
            "update korva_pcp.item_tabela_pcp set fator_rastreabilidade_desossa = 4 where "
            "id_item_tabela_pcp = 1022;" PESAGEM("1", "2", "1", "100", "0")
                CAIXA("9001", "1", "1021", "10") CAIXA("9002", "2", "1022", "20") GRUPO_1_COM("1")
                    GRUPO_1_COM("2"),
            180},
        // The other product's factor 3: 20 / 3 = 6.666…, rounded at the end: 100 − 6.67.
        CasoMateriaPrima{
            "ArredondaADuasCasas",
            "update korva_pcp.item_tabela_pcp set fator_rastreabilidade_desossa = 3 where "
            "id_item_tabela_pcp = 1022;" PESAGEM("1", "2", "1", "100", "0")
                CAIXA("9002", "2", "1022", "20") GRUPO_1_COM("1") GRUPO_1_COM("2"),
            93.33},
        // Carcasses of the item on the slaughter line, the order without a sales order (the
        // domestic destination takes every result): 10 + 5; the reversed 7 does not count.
        CasoMateriaPrima{"CarcacasSemOrdemDeVenda",
                         CARCACA("1", "EX", "10", "0") CARCACA("2", "NR", "5", "0")
                             CARCACA("3", "EX", "7", "1"),
                         15},
        // With the European sales order (traceability model 'S') only 'EX' counts.
        CasoMateriaPrima{"CarcacasDeDestinoRastreado",
                         "update korva_pcp.tabela_pcp set id_ordem_venda = 1 where "
                         "id_tabela_pcp = 102;" CARCACA("1", "EX", "10", "0")
                             CARCACA("2", "NR", "5", "0"),
                         10},
        // Composition families: family 1 holds products 1, 2 and 3 (boxes of 7 and 9 pieces
        // of 2 and 3), family 2 holds 1 and 4 (4 pieces of 4). Each family counts its largest
        // product once: 9 + 4. 100 − 13 = 87.
        CasoMateriaPrima{"FamiliasDeComposicao",
                         PESAGEM("1", "2", "1", "100", "0") CAIXA("9001", "2", "1022", "7")
                             CAIXA("9002", "3", "1022", "9") CAIXA("9003", "4", "1022", "4")
                                 FAMILIA("1", "1", "1") FAMILIA("2", "1", "2")
                                     FAMILIA("3", "1", "3") FAMILIA("4", "2", "1")
                                         FAMILIA("5", "2", "4"),
                         87}),
    [](const ::testing::TestParamInfo<CasoMateriaPrima>& info) {
        return std::string(info.param.nome);
    });
