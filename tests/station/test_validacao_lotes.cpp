#include "platform/system/NumberFormat.h"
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

// An older order of the line with weight left: its remaining weight is written "#,##0.00" with
// the decimal separator in force, as the grid writes weights.
struct CasoOrdemAnterior {
    char separador;
    double maximoLote;  // the destination's lot bound, kg (the older order has 464.5 in a lot)
    const char* restante;
};

class OrdemAnterior : public LotesFixture, public ::testing::WithParamInterface<CasoOrdemAnterior> {
protected:
    void TearDown() override {
        platform::system::setDecimalSeparator(QLatin1Char(','));
        LotesFixture::TearDown();
    }
};

TEST_P(OrdemAnterior, ComPesoAFazerImpedeACaixa) {
    platform::system::setDecimalSeparator(QLatin1Char(GetParam().separador));
    loteRecente();
    executar(QStringLiteral("update korva_pec.destino_abate set controle_lote_por_op = 1, "
                            "qtde_maxima_kg_lote = %1 where id_destino_abate = 2")
                 .arg(GetParam().maximoLote));
    // Order 108 of the same line and destination has 464.5 kg in a lot.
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
              QStringLiteral("ERROR_0022: Operação não permitida! A O.P ( 108 ), falta pesar ") +
                  QString::fromUtf8(GetParam().restante) +
                  QStringLiteral(" Kg, é necessário concluir a mesma!"));
    EXPECT_EQ(conteudo("korva_pcp.lote_separacao"), antes);
}

INSTANTIATE_TEST_SUITE_P(Separadores, OrdemAnterior,
                         ::testing::Values(CasoOrdemAnterior{',', 500, "35,50"},
                                           CasoOrdemAnterior{'.', 500, "35.50"},
                                           CasoOrdemAnterior{',', 2000, "1.535,50"},
                                           CasoOrdemAnterior{'.', 2000, "1,535.50"}));

// An order item whose production date carries a time of day: its lot is stored under the day
// and found again by the next box, which joins it instead of opening a lot of its own.
TEST_F(LotesFixture, LoteDeDataComHoraGuardaODiaEEAchadoDeNovo) {
    executar(
        "update korva_pcp.item_tabela_pcp set data_producao = "
        "to_date('15/12/2026 10:45','dd/mm/yyyy hh24:mi') where id_item_tabela_pcp = 1051");
    EXPECT_EQ(processar(alcatra(5), "").vERRO, MensagensErro::Texto(20));
    ASSERT_EQ(lotes(), 2);
    const double novo = preEtiqueta(5, "id_lote_separacao").asFloat();
    EXPECT_EQ(lote(QStringLiteral("id_lote_separacao = %1").arg(novo), "data_lote").asDate().days,
              hoje());

    EXPECT_EQ(processar(alcatra(6), "").vERRO, QString());
    EXPECT_EQ(lotes(), 2);
    EXPECT_EQ(preEtiqueta(6, "id_lote_separacao").asFloat(), novo);
    EXPECT_EQ(preEtiqueta(6, "sequencia_etiqueta").asFloat(), 2);
}

// After midnight, before the production day's start at 06:00, the boxes still belong to the
// day before: the next box continues the lot the previous one opened instead of being taken
// as the first box (and sample) of the lot again.
TEST_F(LotesFixture, CaixasDaMadrugadaContinuamOLoteDoDiaDeProducao) {
    agora_ = QDateTime(QDate(2026, 12, 16), QTime(1, 30));
    EXPECT_EQ(processar(alcatra(5), "").vERRO, MensagensErro::Texto(20));
    const double novo = preEtiqueta(5, "id_lote_separacao").asFloat();
    EXPECT_EQ(lote(QStringLiteral("id_lote_separacao = %1").arg(novo), "data_lote").asDate().days,
              hoje());

    agora_ = agora_.addSecs(60);
    EXPECT_EQ(processar(alcatra(6), "").vERRO, QString());
    EXPECT_EQ(lotes(), 2);
    EXPECT_EQ(preEtiqueta(6, "id_lote_separacao").asFloat(), novo);
    EXPECT_EQ(preEtiqueta(6, "sequencia_etiqueta").asFloat(), 2);
    EXPECT_NEAR(
        lote(QStringLiteral("id_lote_separacao = %1").arg(novo), "peso_produzido").asFloat(), 40.2,
        1e-9);
}

// Spread sampling asked for with no count of samples (0 or none) takes no box as a sample: the
// lot at 250 kg of 1000 books the box.
class SemQuantidadeDeAmostras : public LotesFixture,
                                public ::testing::WithParamInterface<const char*> {};

TEST_P(SemQuantidadeDeAmostras, NenhumaCaixaEAmostraEspalhada) {
    loteRecente();
    executar(QStringLiteral("update korva_pec.destino_abate set coleta_primeira_caixa_lote = 0, "
                            "qtde_caixa_coleta_lote = %1 where id_destino_abate = 2")
                 .arg(QLatin1String(GetParam())));
    executar(
        "update korva_pcp.pre_etiqueta set amostra_automatica = 0 where id_lote_separacao = 1");
    executar("update korva_pcp.lote_separacao set peso_limite_lote = 1000, peso_produzido = 250");
    EXPECT_EQ(processar(alcatra(5), "").vERRO, QString());
    EXPECT_EQ(preEtiqueta(5, "amostra").asString(), QStringLiteral("N"));
    EXPECT_EQ(preEtiqueta(5, "id_lote_separacao").asFloat(), 1);
}

INSTANTIATE_TEST_SUITE_P(Quantidades, SemQuantidadeDeAmostras, ::testing::Values("0", "null"));

// The newest box of the newest lot with its lot's totals, as the station's statement finds it,
// is the first row that the day's boxes totalled per lot give, for any product, pre-label,
// order and day asked for.
TEST_F(LotesFixture, PreEtiquetaDaAMaisNovaCaixaComOsTotaisDoSeuLote) {
    executar(
        "insert into korva_pcp.lote_separacao (id_lote_separacao, codigo_empresa, data_lote, "
        "sequencial_produto, sequencia_lote, peso_limite_lote, peso_produzido, total_amostras, "
        "situacao) select 2, 1, data_lote, 4, 2, 500, 60, 5, 'A' from korva_pcp.lote_separacao "
        "where id_lote_separacao = 1");
    // Lot 2: three boxes of today on orders 105 and 106, and one of the day before.
    executar(
        "update korva_pcp.pre_etiqueta set id_lote_separacao = 2, sequencia_etiqueta = "
        "id_pre_etiqueta - 400004, peso_liquido = id_pre_etiqueta - 399985, amostra_automatica = "
        "mod(id_pre_etiqueta, 2), data_criacao = to_date('15/12/2026 08:00','dd/mm/yyyy "
        "hh24:mi'), id_tabela_pcp = decode(id_pre_etiqueta, 400007, 106, 105) where "
        "id_pre_etiqueta between 400005 and 400007");
    executar(
        "update korva_pcp.pre_etiqueta set id_lote_separacao = 2, sequencia_etiqueta = 9, "
        "peso_liquido = 30, data_criacao = to_date('14/12/2026 08:00','dd/mm/yyyy hh24:mi') "
        "where id_pre_etiqueta = 400008");
    // A contrafilé box of today in lot 1.
    executar(
        "update korva_pcp.pre_etiqueta set id_lote_separacao = 1, sequencia_etiqueta = 7, "
        "peso_liquido = 19, data_criacao = to_date('15/12/2026 07:00','dd/mm/yyyy hh24:mi') "
        "where id_pre_etiqueta = 200007");
    platform::db::Query referencia(*conexao_);
    referencia.setSql(QStringLiteral(
        "select * from (\n"
        "select T.*, S.DATA_LOTE,\n"
        "  sum(T.PESO_LIQUIDO) over (partition by S.ID_LOTE_SEPARACAO) TOTAL_PESO_LIQUIDO,\n"
        "  max(T.SEQUENCIA_ETIQUETA) over (partition by S.ID_LOTE_SEPARACAO) ULTIMA_SEQUENCIA,\n"
        "  sum(T.AMOSTRA_AUTOMATICA) over (partition by S.ID_LOTE_SEPARACAO)\n"
        "      TOTAL_AMOSTRA_AUTOMATICA,\n"
        "  round(sum(T.PESO_LIQUIDO) over (partition by S.ID_LOTE_SEPARACAO) /\n"
        "        count(*) over (partition by S.ID_LOTE_SEPARACAO), 2) MEDIA_PESO_LIQUIDO,\n"
        "  decode(T.AMOSTRA,'S','Pesagem Selecionada para Amostra',null) DESCRICAO_AMOSTRA,\n"
        "  korva_pcp.PKG_LOTE_SEPARACAO.ETIQUETA_LOTE(S.DATA_LOTE, PR.CODIGO_PRODUTO,\n"
        "      S.SEQUENCIA_LOTE, D.FORMATACAO_LOTE) ETIQUETA_LOTE,\n"
        "  D.QTDE_MAXIMA_KG_LOTE, D.QTDE_CAIXA_COLETA_LOTE, PR.CODIGO_PRODUTO,\n"
        "  PR.DESCRICAO DESCRICAO_PRODUTO, to_char(T.DATA_CRIACAO,'HH24:MI') HORA_CRIACAO,\n"
        "  lpad(PR.CODIGO_PRODUTO,9,'0') || lpad(T.ID_PRE_ETIQUETA,10,'0') ETIQUETA\n"
        "  from korva_pcp.pre_etiqueta T\n"
        "  join korva_pcp.lote_separacao S on S.ID_LOTE_SEPARACAO = T.ID_LOTE_SEPARACAO\n"
        "  join korva_ven.produto PR on PR.SEQUENCIAL_PRODUTO = T.SEQUENCIAL_PRODUTO\n"
        "  left join korva_pcp.tabela_pcp OP on OP.ID_TABELA_PCP = T.ID_TABELA_PCP\n"
        "  left join korva_pcp.item_tabela_pcp IT on IT.ID_TABELA_PCP = T.ID_TABELA_PCP\n"
        "   and IT.SEQUENCIAL_PRODUTO = T.SEQUENCIAL_PRODUTO\n"
        "  left join korva_ven.ordem_venda OV\n"
        "    on OV.ID_ORDEM_VENDA = nvl(IT.ID_ORDEM_VENDA, OP.ID_ORDEM_VENDA)\n"
        "  left join korva_pec.destino_abate D on D.ID_DESTINO_ABATE = OV.ID_DESTINO_ABATE\n"
        " where trunc(T.DATA_CRIACAO) = :DATA_PRODUCAO\n"
        "   and T.SEQUENCIAL_PRODUTO = "
        "decode(:SEQUENCIAL_PRODUTO,0,T.SEQUENCIAL_PRODUTO,:SEQUENCIAL_PRODUTO)\n"
        "   and T.ID_PRE_ETIQUETA = decode(:ID_PRE_ETIQUETA,0,T.ID_PRE_ETIQUETA,:ID_PRE_ETIQUETA)\n"
        "   and nvl(T.ID_TABELA_PCP,0) = "
        "decode(:ID_TABELA_PCP,0,nvl(T.ID_TABELA_PCP,0),:ID_TABELA_PCP)\n"
        " order by S.SEQUENCIA_LOTE desc, T.SEQUENCIA_ETIQUETA desc)\n"
        " where rownum = 1"));
    platform::db::Query& estacao = consultas_->Q_PreEtiqueta;
    const double hoje = platform::db::toDayCount(QDateTime(QDate(2026, 12, 15), QTime())).days;
    int comLinha = 0;
    for (const double dia : {hoje, hoje - 1}) {
        for (const double produto : {0, 4, 1}) {
            for (const double pre : {0, 400001, 400006, 400008, 200007, 999}) {
                for (const double ordem : {0, 105, 106}) {
                    for (platform::db::Query* q : {&referencia, &estacao}) {
                        q->close();
                        q->setFloat(QStringLiteral("SEQUENCIAL_PRODUTO"), produto);
                        q->setFloat(QStringLiteral("ID_PRE_ETIQUETA"), pre);
                        q->setFloat(QStringLiteral("ID_TABELA_PCP"), ordem);
                        q->setDate(QStringLiteral("DATA_PRODUCAO"), {dia});
                        q->open();
                    }
                    const auto caso = QStringLiteral("dia %1 produto %2 pre-etiqueta %3 ordem %4")
                                          .arg(dia - hoje)
                                          .arg(produto)
                                          .arg(pre)
                                          .arg(ordem)
                                          .toStdString();
                    ASSERT_EQ(estacao.isEmpty(), referencia.isEmpty()) << caso;
                    if (referencia.isEmpty()) {
                        continue;
                    }
                    ++comLinha;
                    ASSERT_EQ(estacao.fieldNames(), referencia.fieldNames()) << caso;
                    for (int i = 0; i < referencia.fieldCount(); ++i) {
                        EXPECT_EQ(estacao.field(i).asString(), referencia.field(i).asString())
                            << caso << " " << referencia.fieldName(i).toStdString();
                    }
                }
            }
        }
    }
    // Both lots, both orders, a single box and the day before were among the answers.
    EXPECT_GE(comLinha, 12);
}
