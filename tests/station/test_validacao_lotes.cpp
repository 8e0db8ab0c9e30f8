#include "tests/station/ValidacaoFixture.h"

namespace {

// A box of alcatra (code 1004, order 105 for the European destination with separation lots and
// sampling) on the serial line; its pre-labels 400005 to 400010 are free. 20.230 kg gross less
// the tare of 0.130 kg is 20.100 kg net.
QString alcatra(int k, const QString& gramas = QStringLiteral("20230")) {
    return leituraCaixa(QStringLiteral("1004"), 400000 + k, QStringLiteral("12"), gramas);
}

}  // namespace

class LotesFixture : public ValidacaoFixture {
protected:
    // The first four boxes of the day's lot 1 were weighed ten minutes ago, so the lot is not
    // idle.
    void loteRecente() {
        executar(
            QStringLiteral("update korva_pcp.pre_etiqueta set data_criacao = "
                           "to_date('15/12/2026 09:20','dd/mm/yyyy hh24:mi') "
                           "where id_lote_separacao = 1"));
    }

    platform::db::Value preEtiqueta(int k, const char* coluna) {
        return valor(QStringLiteral("select %1 from korva_pcp.pre_etiqueta where "
                                    "id_pre_etiqueta = %2")
                         .arg(QLatin1String(coluna))
                         .arg(400000 + k));
    }

    platform::db::Value lote(const QString& onde, const char* coluna) {
        return valor(QStringLiteral("select %1 from korva_pcp.lote_separacao where %2")
                         .arg(QLatin1String(coluna), onde));
    }

    double lotes() { return valor("select count(*) from korva_pcp.lote_separacao").asFloat(); }
    double entradas() { return valor("select count(*) from korva_pcp.lote_entrada").asFloat(); }
};

TEST_F(LotesFixture, LoteParadoAbreNovoLoteEPrimeiraCaixaEAmostra) {
    // Lot 1's newest box is from 06:04 and the destination allows two idle hours.
    const double antes = entradas();
    EXPECT_EQ(processar(alcatra(5), "").vERRO,
              QStringLiteral("ERROR_0020: Caixa selecionada para amostra."));
    EXPECT_EQ(entradas(), antes);
    EXPECT_EQ(lote("id_lote_separacao = 1", "situacao").asString(), QStringLiteral("F"));
    ASSERT_EQ(lotes(), 2);
    const QString novo = QStringLiteral("id_lote_separacao <> 1");
    EXPECT_EQ(lote(novo, "sequencia_lote").asFloat(), 2);
    EXPECT_EQ(lote(novo, "situacao").asString(), QStringLiteral("A"));
    EXPECT_NEAR(lote(novo, "peso_produzido").asFloat(), 20.1, 1e-9);
    EXPECT_EQ(lote(novo, "peso_limite_lote").asFloat(), 500);
    EXPECT_EQ(lote(novo, "total_amostras").asFloat(), 5);
    EXPECT_EQ(preEtiqueta(5, "id_lote_separacao").asFloat(),
              lote(novo, "id_lote_separacao").asFloat());
    EXPECT_EQ(preEtiqueta(5, "sequencia_etiqueta").asFloat(), 1);
    EXPECT_EQ(preEtiqueta(5, "amostra").asString(), QStringLiteral("S"));
    EXPECT_EQ(preEtiqueta(5, "amostra_automatica").asFloat(), 1);
    EXPECT_EQ(preEtiqueta(5, "user_separacao_amostra").asString(), QStringLiteral("OPERADOR"));
    EXPECT_NEAR(preEtiqueta(5, "peso_liquido").asFloat(), 20.1, 1e-9);
    EXPECT_NEAR(preEtiqueta(5, "tara").asFloat(), 0.13, 1e-9);
    EXPECT_EQ(preEtiqueta(5, "pecas").asFloat(), 12);
    EXPECT_EQ(preEtiqueta(5, "id_tabela_pcp").asFloat(), 105);
}

TEST_F(LotesFixture, LoteDeQuinhentosQuilosFechaComCaixaQueNaoCabe) {
    loteRecente();
    executar("update korva_pcp.pre_etiqueta set peso_liquido = 122.5 where id_lote_separacao = 1");
    executar(
        "update korva_pcp.item_tabela_pcp set limite_minimo_peso = 10 where "
        "id_item_tabela_pcp = 1051");
    // 490 kg recorded and a box of 12 kg: the lot of 500 kg is closed and a new one opened.
    EXPECT_EQ(processar(alcatra(5, "12130"), "").vERRO,
              QStringLiteral("ERROR_0020: Caixa selecionada para amostra."));
    EXPECT_EQ(lote("id_lote_separacao = 1", "situacao").asString(), QStringLiteral("F"));
    ASSERT_EQ(lotes(), 2);
    EXPECT_NEAR(lote("id_lote_separacao <> 1", "peso_produzido").asFloat(), 12, 1e-9);
    EXPECT_EQ(preEtiqueta(5, "sequencia_etiqueta").asFloat(), 1);
}

TEST_F(LotesFixture, AmostragemEspalhadaACadaDuzentosECinquentaQuilos) {
    loteRecente();
    executar(
        "update korva_pec.destino_abate set coleta_primeira_caixa_lote = 0 where "
        "id_destino_abate = 2");
    executar(
        "update korva_pcp.pre_etiqueta set amostra_automatica = 0 where "
        "id_lote_separacao = 1");
    executar("update korva_pcp.lote_separacao set peso_limite_lote = 1000, peso_produzido = 240");
    // 240 kg produced of a lot of 1000 kg with four samples: below the 250 kg step.
    TDadosCaixa& caixa = processar(alcatra(5), "");
    EXPECT_EQ(caixa.vERRO, QString());
    EXPECT_EQ(preEtiqueta(5, "amostra").asString(), QStringLiteral("N"));
    EXPECT_EQ(preEtiqueta(5, "sequencia_etiqueta").asFloat(), 5);
    EXPECT_EQ(preEtiqueta(5, "id_lote_separacao").asFloat(), 1);
    EXPECT_EQ(preEtiqueta(5, "ultima_etiqueta_lote").asFloat(), 0);
    EXPECT_NEAR(lote("id_lote_separacao = 1", "peso_produzido").asFloat(), 260.1, 1e-9);
    EXPECT_EQ(lote("id_lote_separacao = 1", "situacao").asString(), QStringLiteral("A"));
    EXPECT_EQ(valor("select count(*) from korva_pcp.producao_automatica where "
                    "id_pre_etiqueta = 400005 and id_lote_entrada is not null")
                  .asFloat(),
              1);

    // At 250 kg the next box is the lot's sample.
    executar("update korva_pcp.lote_separacao set peso_produzido = 250");
    EXPECT_EQ(processar(alcatra(6), "").vERRO,
              QStringLiteral("ERROR_0020: Caixa selecionada para amostra."));
    EXPECT_EQ(preEtiqueta(6, "amostra").asString(), QStringLiteral("S"));
    EXPECT_EQ(preEtiqueta(6, "sequencia_etiqueta").asFloat(), 6);
    EXPECT_NEAR(lote("id_lote_separacao = 1", "peso_produzido").asFloat(), 270.1, 1e-9);
}

TEST_F(LotesFixture, ColetaSemRegraQueSeApliqueRejeitaMasGravaOLote) {
    loteRecente();
    executar(
        "update korva_pec.destino_abate set coleta_primeira_caixa_lote = 0, "
        "coleta_aleatoria_caixa_lote = 0 where id_destino_abate = 2");
    EXPECT_EQ(processar(alcatra(5), "").vERRO,
              QStringLiteral("ERROR_0018: Coleta de amostra não realizada!"));
    EXPECT_NEAR(lote("id_lote_separacao = 1", "peso_produzido").asFloat(), 80.4 + 20.1, 1e-9);
    EXPECT_EQ(preEtiqueta(5, "id_lote_separacao").asFloat(), 1);
    EXPECT_EQ(preEtiqueta(5, "amostra").asString(), QStringLiteral("N"));
}

TEST_F(LotesFixture, OrdemSemPesoRestanteNaoGravaNada) {
    loteRecente();
    executar(
        "update korva_pec.destino_abate set controle_lote_por_op = 1 where "
        "id_destino_abate = 2");
    executar(
        "update korva_pcp.item_tabela_pcp set quantidade_produzir = 90 where "
        "id_item_tabela_pcp = 1051");
    const QString antes = conteudo("korva_pcp.lote_separacao") + conteudo("korva_pcp.pre_etiqueta");
    EXPECT_EQ(processar(alcatra(5), "").vERRO,
              QStringLiteral("ERROR_0021: Esta O.P já atingiu a quantidade de peso programada "
                             "para este produto!"));
    EXPECT_EQ(conteudo("korva_pcp.lote_separacao") + conteudo("korva_pcp.pre_etiqueta"), antes);
}

TEST_F(LotesFixture, OrdemAnteriorComPesoAFazerImpedeACaixa) {
    loteRecente();
    executar(
        "update korva_pec.destino_abate set controle_lote_por_op = 1 where "
        "id_destino_abate = 2");
    // Order 108 of the same line and destination has 464.5 of its 500 kg in a lot.
    executar(
        "insert into korva_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, descricao, "
        "situacao, operacao, origem, data_programacao, prioridade, id_linha_producao, "
        "id_ordem_venda) select 108, 1, 'OP 108', 'A', 'P', 'P', data_programacao, 3, 4, 1 "
        "from korva_pcp.tabela_pcp where id_tabela_pcp = 105");
    executar(
        "insert into korva_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp, "
        "sequencial_produto, situacao, quantidade_produzir, tipo_unidade_medida) "
        "values (1081, 108, 4, 'A', 500, 'P')");
    executar(
        "update korva_pcp.pre_etiqueta set id_tabela_pcp = 108, sequencial_produto = 4, "
        "peso_liquido = 464.5, "
        "id_lote_separacao = 1, sequencia_etiqueta = 9 where id_pre_etiqueta = 400040");
    const QString antes = conteudo("korva_pcp.lote_separacao");
    EXPECT_EQ(processar(alcatra(5), "").vERRO,
              QStringLiteral("ERROR_0022: Operação não permitida! A O.P ( 108 ), falta pesar "
                             "35,50 Kg, é necessário concluir a mesma!"));
    EXPECT_EQ(conteudo("korva_pcp.lote_separacao"), antes);
}
