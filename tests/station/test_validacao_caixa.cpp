/*
 * Checks how one box reading is judged and booked: each test builds a reading with leituraCaixa,
 * feeds it to the fixture's processar, optionally with a conveyor name, and gets back the box data
 * holding the error text and the ids written. Booked boxes are checked against their rows in
 * korva_pcp.lote_entrada and korva_pcp.producao_automatica and against the registrations and
 * labels the fixture counts. Rejected boxes are checked against the station's error table and an
 * unchanged lot-entry count. Within one test, calls build on each other: the reprocessing line
 * reuses the thread's previous order search, so box order matters.
 */
#include "tests/station/ValidacaoFixture.h"

namespace {

// A box of contrafilé (code 1001) on the Aplipack line (its pre-labels 200006 to 200040 are
// free; odd ones are contrafilé, even ones picanha at standard weight).
QString contrafile(qint64 preEtiqueta, const QString& gramas, const QString& pecas = "12") {
    // The reading carries product code 1001, the given pre-label, the piece count and the gross
    // weight in grams.
    return leituraCaixa(QStringLiteral("1001"), preEtiqueta, pecas, gramas);
}

// A box of alcatra (code 1004) on the serial line, 20.100 kg net.
QString alcatra(qint64 preEtiqueta) {
    return leituraCaixa(QStringLiteral("1004"), preEtiqueta, QStringLiteral("12"),
                        QStringLiteral("20230"));
}

}  // namespace

// A good box is registered once and prints one label, whose text is the box number kept in the box
// data.
TEST_F(ValidacaoFixture, CaixaValidaGeraLoteEntradaEProducao) {
    TDadosCaixa& caixa = processar(contrafile(200007, "20000"));
    ASSERT_EQ(caixa.vERRO, QString());
    EXPECT_EQ(registradas_, 1);
    ASSERT_EQ(etiquetas_.size(), 1);
    EXPECT_EQ(etiquetas_.front(), caixa.numeroCaixa);
    EXPECT_FALSE(caixa.numeroCaixa.isEmpty());

    // The lot entry is read back by the id the booking stored in the box data.
    platform::db::Query le(*conexao_);
    le.setSql(QStringLiteral("select * from korva_pcp.lote_entrada where id_lote_entrada = :id"));
    le.setFloat(QStringLiteral("id"), caixa.vIdLoteEntrada);
    le.open();
    ASSERT_FALSE(le.isEmpty());
    EXPECT_EQ(le.field("NUMERO_CAIXA").asString(), caixa.numeroCaixa);
    EXPECT_EQ(le.field("ID_TABELA_PCP").asFloat(), 102);
    EXPECT_EQ(le.field("ID_ITEM_TABELA_PCP").asFloat(), 1021);
    EXPECT_EQ(le.field("SEQUENCIAL_PRODUTO").asFloat(), 1);
    // Gross 20 kg less the tare: box 0.50 + 12 plastic packs of 0.01, less the outer box
    // counted apart (0.50 - 0.01).
    EXPECT_NEAR(le.field("PESO").asFloat(), 19.87, 1e-9);
    // Worked: 0.50 + 12 × 0.01 − 0.49 = 0.13 kg of tare, and 20 − 0.13 = 19.87 kg for PESO above.
    EXPECT_NEAR(le.field("TARA_TOTAL").asFloat(), 0.13, 1e-9);
    EXPECT_EQ(le.field("QUANTIDADE").asFloat(), 12);
    EXPECT_EQ(le.field("TIPO_EMBALAGEM").asString(), QStringLiteral("1"));
    EXPECT_EQ(le.field("PRODUCAO").asFloat(), 1);
    EXPECT_EQ(le.field("ESTORNO").asFloat(), 0);
    EXPECT_EQ(le.field("TIPO_MOVIMENTO").asFloat(), 1);
    EXPECT_EQ(le.field("ESPECIE_MOVIMENTO").asString(), QStringLiteral("PRD"));
    EXPECT_EQ(le.field("CODIGO_ALMOXARIFADO").asFloat(), 10);
    EXPECT_EQ(le.field("ORIGEM").asString(), QStringLiteral("P"));
    EXPECT_EQ(le.field("NOME_TERMINAL").asString(), QStringLiteral("ESTACAO"));
    EXPECT_EQ(le.field("CODIGO_SIF").asFloat(), 4321);
    EXPECT_EQ(le.field("ID_LINHA_PRODUCAO").asFloat(), 2);
    EXPECT_EQ(le.field("USUARIO_CRIACAO").asString(), QStringLiteral("OPERADOR"));
    // The production date is the fixture's today, and validity falls thirty days later.
    EXPECT_EQ(le.field("DATA_PRODUCAO").asDate().days, hoje());
    EXPECT_EQ(le.field("DATA_VALIDADE").asDate().days, hoje() + 30);
    // The real standard weight stays null for this product; the standard-weight test below shows
    // it filled.
    EXPECT_TRUE(le.isNull("PESO_PADRAO_REAL"));
    // The SIF the fixture captured during the booking is the one written in the row.
    EXPECT_EQ(sif_.load(), 4321);

    platform::db::Query pa(*conexao_);
    pa.setSql(QStringLiteral(
        "select * from korva_pcp.producao_automatica where id_producao_automatica = :id"));
    pa.setFloat(QStringLiteral("id"), caixa.vIdProducaoAutomatica);
    pa.open();
    ASSERT_FALSE(pa.isEmpty());
    // The production row marks the booking, points at the lot entry, and keeps the raw reading as
    // STRING_PLC.
    EXPECT_EQ(pa.field("MENSAGEM_ERRO").asString(), QStringLiteral("Gerado Lote Entrada"));
    EXPECT_EQ(pa.field("ID_LOTE_ENTRADA").asFloat(), caixa.vIdLoteEntrada);
    EXPECT_EQ(pa.field("ID_PRE_ETIQUETA").asFloat(), 200007);
    EXPECT_EQ(pa.field("ID_TABELA_PCP").asFloat(), 102);
    EXPECT_EQ(pa.field("STRING_PLC").asString(), contrafile(200007, "20000"));

    // The same pre-label read again is a used box.
    EXPECT_EQ(
        processar(contrafile(200007, "20000")).vERRO,
        QStringLiteral("ERROR_0005: Código com etiqueta de caixa gerada (Caixa já utilizada)"));
}

// One row of the table; its name also names the generated test.
struct CasoCaixa {
    const char* nome;
    const char* preparo;  // statements run before the box, separated by ';'
    QString leitura;
    // The conveyor name passed to processar; the serial-line alcatra cases pass an empty one.
    const char* esteira;
    const char* erro;  // the code expected, or "" for a registered box
};

class TabelaCaixas : public ValidacaoFixture, public ::testing::WithParamInterface<CasoCaixa> {};

TEST_P(TabelaCaixas, ErroOuRegistro) {
    const CasoCaixa& caso = GetParam();
    executarTodos(caso.preparo);
    // Counting after the setup lets the comparison see only what the box adds: exactly one row on
    // success, none on a rejection.
    const double entradasAntes = valor("select count(*) from korva_pcp.lote_entrada").asFloat();
    TDadosCaixa& caixa = processar(caso.leitura, QString::fromLatin1(caso.esteira));
    const double entradasDepois = valor("select count(*) from korva_pcp.lote_entrada").asFloat();
    if (QByteArray(caso.erro).isEmpty()) {
        EXPECT_EQ(caixa.vERRO, QString());
        EXPECT_EQ(entradasDepois, entradasAntes + 1);
    } else {
        // The whole text, as the station's error table holds it under that code.
        EXPECT_EQ(caixa.vERRO, MensagensErro::Texto(QByteArray(caso.erro).mid(6).toInt()));
        EXPECT_EQ(entradasDepois, entradasAntes);
        // A rejected box is never registered.
        EXPECT_EQ(registradas_, 0);
    }
}

// Limits used below: contrafilé's outer box without plastic packs weighs 0.500 kg.
#define SEM_PLASTICO "update korva_ven.embalagem set utiliza_embalagem_plastica = 0;"
// The first boxes of the serial line's lot 1 were weighed ten minutes ago: the lot is not idle.
#define LOTE_RECENTE                                    \
    "update korva_pcp.pre_etiqueta set data_criacao = " \
    "to_date('15/12/2026 09:20','dd/mm/yyyy hh24:mi') where id_lote_separacao = 1;"

// Weights are judged net of tare: without plastic packs a 10000-gram reading is 9.5 kg, so a
// minimum of 9.6 rejects it and 9.5 accepts it. With both limits zero and the product's gross
// weight at 10, net 7.0 and 17.0 kg pass while a gram lower or higher fails. Pieces 40 pass, 00
// and 41 fail with their own codes, and 00 on the Asuan line gets another. Code 1002 is held to
// its standard weight: 10150 grams passes, 10700 does not. The lambda names each case after nome.
INSTANTIATE_TEST_SUITE_P(
    Validacao, TabelaCaixas,
    ::testing::Values(
        CasoCaixa{"ProdutoZero", "", contrafile(200007, "20000").replace(0, 9, "000000000"),
                  "Aplipack", "ERROR_0001"},
        CasoCaixa{"PreEtiquetaZero", "", contrafile(200007, "20000").replace(9, 10, "0000000000"),
                  "Aplipack", "ERROR_0001"},
        CasoCaixa{"PesoZero", "", contrafile(200007, "0"), "Aplipack", "ERROR_0002"},
        CasoCaixa{"CaixaInexistente", "", contrafile(299999, "20000"), "Aplipack", "ERROR_0004"},
        CasoCaixa{"CaixaJaUtilizada", "", contrafile(200001, "20000"), "Aplipack", "ERROR_0005"},
        CasoCaixa{"ProdutoSemOrdem", "", leituraCaixa("1003", 200007, "12", "20000"), "Aplipack",
                  "ERROR_0006"},
        CasoCaixa{"PesoAbaixo",
                  SEM_PLASTICO "update korva_pcp.item_tabela_pcp set limite_minimo_peso = 9.6, "
                               "limite_maximo_peso = 12 where id_item_tabela_pcp = 1021",
                  contrafile(200007, "10000"), "Aplipack", "ERROR_0008"},
        CasoCaixa{"PesoNoLimiteMinimo",
                  SEM_PLASTICO "update korva_pcp.item_tabela_pcp set limite_minimo_peso = 9.5, "
                               "limite_maximo_peso = 12 where id_item_tabela_pcp = 1021",
                  contrafile(200007, "10000"), "Aplipack", ""},
        CasoCaixa{"PesoAcima", "", contrafile(200007, "30000"), "Aplipack", "ERROR_0009"},
        CasoCaixa{"FaixaPadraoSeteKg",
                  SEM_PLASTICO
                  "update korva_ven.produto set peso_bruto = 10 where sequencial_produto = 1;"
                  "update korva_pcp.item_tabela_pcp set limite_minimo_peso = 0, "
                  "limite_maximo_peso = 0 where id_item_tabela_pcp = 1021",
                  contrafile(200007, "7500"), "Aplipack", ""},
        CasoCaixa{"FaixaPadraoAbaixoDeSete",
                  SEM_PLASTICO
                  "update korva_ven.produto set peso_bruto = 10 where sequencial_produto = 1;"
                  "update korva_pcp.item_tabela_pcp set limite_minimo_peso = 0, "
                  "limite_maximo_peso = 0 where id_item_tabela_pcp = 1021",
                  contrafile(200007, "7499"), "Aplipack", "ERROR_0008"},
        CasoCaixa{"FaixaPadraoDezessete",
                  SEM_PLASTICO
                  "update korva_ven.produto set peso_bruto = 10 where sequencial_produto = 1;"
                  "update korva_pcp.item_tabela_pcp set limite_minimo_peso = 0, "
                  "limite_maximo_peso = 0 where id_item_tabela_pcp = 1021",
                  contrafile(200007, "17500"), "Aplipack", ""},
        CasoCaixa{"FaixaPadraoAcimaDeDezessete",
                  SEM_PLASTICO
                  "update korva_ven.produto set peso_bruto = 10 where sequencial_produto = 1;"
                  "update korva_pcp.item_tabela_pcp set limite_minimo_peso = 0, "
                  "limite_maximo_peso = 0 where id_item_tabela_pcp = 1021",
                  contrafile(200007, "17501"), "Aplipack", "ERROR_0009"},
        CasoCaixa{"AsuanSemPecas", "", leituraCaixa("1001", 100007, "00", "20000"), "Asuan",
                  "ERROR_0010"},
        CasoCaixa{"PecasAbaixo", "", contrafile(200007, "20000", "00"), "Aplipack", "ERROR_0011"},
        CasoCaixa{"PecasAcima", "", contrafile(200007, "20000", "41"), "Aplipack", "ERROR_0012"},
        CasoCaixa{"PecasNoLimite", "", contrafile(200007, "20000", "40"), "Aplipack", ""},
        CasoCaixa{"LinhaInativa",
                  "update korva_pcp.linha_producao set ativa = 0 where id_linha_producao = 2",
                  contrafile(200007, "20000"), "Aplipack", "ERROR_0014"},
        CasoCaixa{"AmostraNaoColetadaEmLinhaInativa",
                  "update korva_pcp.linha_producao set ativa = 0 where id_linha_producao = 2;"
                  "update korva_pcp.pre_etiqueta set amostra = 'S' where id_pre_etiqueta = "
                  "200007",
                  contrafile(200007, "20000"), "Aplipack", "ERROR_0018"},
        CasoCaixa{"PesoPadraoForaDaTolerancia", "", leituraCaixa("1002", 200008, "12", "10700"),
                  "Aplipack", "ERROR_0015"},
        CasoCaixa{"PesoPadraoNaTolerancia", "", leituraCaixa("1002", 200008, "12", "10150"),
                  "Aplipack", ""},
        CasoCaixa{"PecasAlemDaMateriaPrima",
                  "update korva_pec.destino_abate set utiliza_controle_peca = 1 where "
                  "id_destino_abate = 1",
                  contrafile(200007, "20000"), "Aplipack", "ERROR_0017"},
        // Separation lots of the serial line's alcatra (order 105): the day's lot 1 is idle, so
        // the box opens lot 2 and is its first-box sample.
        CasoCaixa{"PrimeiraCaixaDoLoteEAmostra", "", alcatra(400005), "", "ERROR_0020"},
        CasoCaixa{"ColetaSemRegraQueSeAplique",
                  LOTE_RECENTE "update korva_pec.destino_abate set coleta_primeira_caixa_lote = 0, "
                               "coleta_aleatoria_caixa_lote = 0 where id_destino_abate = 2",
                  alcatra(400005), "", "ERROR_0018"},
        CasoCaixa{"OrdemSemPesoRestante",
                  LOTE_RECENTE
                  "update korva_pec.destino_abate set controle_lote_por_op = 1 where "
                  "id_destino_abate = 2;"
                  "update korva_pcp.item_tabela_pcp set quantidade_produzir = 90 where "
                  "id_item_tabela_pcp = 1051",
                  alcatra(400005), "", "ERROR_0021"}),
    [](const ::testing::TestParamInfo<CasoCaixa>& info) { return std::string(info.param.nome); });

// A standard-weight box is booked at exactly 10 kg, while the measured net, 10.50 kg read less
// tare, is kept apart as 10.15.
TEST_F(ValidacaoFixture, PesoPadraoGravaDezQuilosEGuardaPesoReal) {
    TDadosCaixa& caixa = processar(leituraCaixa("1002", 200008, "12", "10500"));
    ASSERT_EQ(caixa.vERRO, QString());
    platform::db::Query le(*conexao_);
    le.setSql(
        QStringLiteral("select peso, peso_padrao_real from korva_pcp.lote_entrada "
                       "where id_lote_entrada = :id"));
    le.setFloat(QStringLiteral("id"), caixa.vIdLoteEntrada);
    le.open();
    EXPECT_EQ(le.field("PESO").asFloat(), 10.0);
    EXPECT_NEAR(le.field("PESO_PADRAO_REAL").asFloat(), 10.15, 1e-9);
}

// With quantity zero on both items, the Asuan box leaves item 1011 open as 'A', while the Aplipack
// box closes 1021 as 'C'.
TEST_F(ValidacaoFixture, ItemAtingidoFechaSalvoNaAsuan) {
    executar(
        "update korva_pcp.item_tabela_pcp set quantidade_produzir = 0 "
        "where id_item_tabela_pcp in (1011, 1021)");
    ASSERT_EQ(processar(leituraCaixa("1001", 100007, "12", "20000"), "Asuan").vERRO, QString());
    EXPECT_EQ(valor("select situacao from korva_pcp.item_tabela_pcp where id_item_tabela_pcp "
                    "= 1011")
                  .asString(),
              QStringLiteral("A"));
    ASSERT_EQ(processar(contrafile(200007, "20000")).vERRO, QString());
    EXPECT_EQ(valor("select situacao from korva_pcp.item_tabela_pcp where id_item_tabela_pcp "
                    "= 1021")
                  .asString(),
              QStringLiteral("C"));

    // A reprocessing line reuses the last order search, so its next box finds the item closed.
    executar(
        "update korva_pcp.linha_producao set tipo_processo = 'RE' where id_linha_producao "
        "= 2");
    // Item 1021 is now 'C' and the reused search still points at it, so the box is refused.
    EXPECT_EQ(processar(contrafile(200009, "20000")).vERRO,
              QStringLiteral("ERROR_0016: Item já concluído!"));
}

// The production day turns at six: a box at 5:59 is dated the day before, one at 6:00 the same
// day.
TEST_F(ValidacaoFixture, DiaDeProducaoComecaAsSeis) {
    agora_ = QDateTime(QDate(2026, 12, 15), QTime(5, 59, 0));
    TDadosCaixa& antes = processar(contrafile(200007, "20000"));
    ASSERT_EQ(antes.vERRO, QString());
    EXPECT_EQ(antes.data_producao.asDate().days, hoje() - 1);
    agora_ = QDateTime(QDate(2026, 12, 15), QTime(6, 0, 0));
    TDadosCaixa& depois = processar(contrafile(200009, "20000"));
    ASSERT_EQ(depois.vERRO, QString());
    EXPECT_EQ(depois.data_producao.asDate().days, hoje());
}

TEST_F(ValidacaoFixture, LeituraNaoNumericaEncerraOCiclo) {
    // A letter in the weight or in the product throws instead of returning an error code.
    EXPECT_ANY_THROW(processar(contrafile(200007, "2O000")));
    EXPECT_ANY_THROW(processar(contrafile(200007, "20000").replace(0, 9, "00000A001")));
    // The throw leaves no transaction open on the fixture's connection.
    EXPECT_FALSE(conexao_->inTransaction());
}

// The demo's reprocessing line books its boxes on the orders of the thread's last search: the
// first box of a thread has none to book on.
TEST_F(ValidacaoFixture, LinhaDeReprocessoUsaABuscaAnteriorDaThread) {
    // As the thread's first box, this reprocessing pre-label finds no earlier search to book on.
    EXPECT_EQ(processar(contrafile(600001, "20000")).vERRO,
              QStringLiteral("ERROR_0006: Código sem ordem de produção"));
    // This ordinary box leaves order 102 and item 1021 as the thread's last search.
    ASSERT_EQ(processar(contrafile(200007, "20000")).vERRO, QString());
    TDadosCaixa& reprocessada = processar(contrafile(600002, "20000"));
    ASSERT_EQ(reprocessada.vERRO, QString());
    platform::db::Query le(*conexao_);
    le.setSql(
        QStringLiteral("select id_tabela_pcp, id_item_tabela_pcp from korva_pcp.lote_entrada "
                       "where id_lote_entrada = :id"));
    le.setFloat(QStringLiteral("id"), reprocessada.vIdLoteEntrada);
    le.open();
    // The reprocessed box lands on that same order and item.
    EXPECT_EQ(le.field("ID_TABELA_PCP").asInteger(), 102);
    EXPECT_EQ(le.field("ID_ITEM_TABELA_PCP").asInteger(), 1021);
}

// The demo's half-carcass item of line 03 is six boxes from its quantity: the sixth closes it
// and the seventh goes to the next order of the line.
TEST_F(ValidacaoFixture, ItemPertoDaQuantidadeFechaELinhaSegueNaProximaOrdem) {
    std::vector<double> ordens;
    // Seven half-carcass boxes, even pre-labels 300006 to 300018, one piece and 112 kg gross each.
    for (int k = 6; k <= 18; k += 2) {
        TDadosCaixa& caixa =
            processar(leituraCaixa("1003", 300000 + k, "1", "112000"), "Torfresma");
        ASSERT_EQ(caixa.vERRO, QString()) << "pre-label " << 300000 + k;
        // vIdTabelaPcP is the order each box was booked on.
        ordens.push_back(caixa.vIdTabelaPcP);
    }
    // Six boxes fill item 1032 of order 103, and the seventh moves on to order 107.
    EXPECT_EQ(ordens, (std::vector<double>{103, 103, 103, 103, 103, 103, 107}));
    EXPECT_EQ(valor("select situacao from korva_pcp.item_tabela_pcp where id_item_tabela_pcp "
                    "= 1032")
                  .asString(),
              QStringLiteral("C"));
}
