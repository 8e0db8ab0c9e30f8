/*
 * Tests loading of the peripheral parametrization from the database. The data is one scale model
 * row, a station row for ESTACAO01 of company 1 with every shared column set, default item 10 with
 * a model, and named item 11 without one. CarregarParametrizacaoPeriferico takes the company, the
 * station and an item id, where 0 selects the default item. The tests check how item columns
 * override station columns, how texts are upper-cased and turned into enums and numbers, and which
 * defaults remain when nothing matches. The two statement builders, sqlParametrosProducao and
 * sqlParametrizacaoPeriferico, are also run and inspected directly.
 */
#include <gtest/gtest.h>

#include "peripherals/CarregarParametrizacao.h"
#include "tests/peripherals/BancoFixture.h"

namespace {

using namespace peripherals;

class ParametrizacaoTest : public BancoFixture {
protected:
    void SetUp() override {
        BancoFixture::SetUp();
        // Model 1 is referenced only by item 10; its routine 'g', weight form 1 and sequence
        // positions 3 and 5 are expected back as G, 1, 3 and 5.
        exec(QStringLiteral(
            "INSERT INTO KORVA_PCP.BALANCA (ID_BALANCA, NOME_MODELO_BALANCA, ROTINA, "
            "FORMA_ENVIO_PESO, POSICAO_INICIO_SEQ_PESAGEM, TAMANHO_SEQ_PESAGEM) "
            "VALUES (1, 'toledo prix', 'g', 1, 3, 5)"));
        // Station "ESTACAO01" of company 1 with every shared column set.
        exec(QStringLiteral(
            "INSERT INTO KORVA_PCP.PARAMETRO_BALANCA (ID_PARAMETRO_BALANCA, CODIGO_EMPRESA, "
            "ESTACAO, BALANCA, ARMAZENA_BUFFER, BITS_DADOS, BITS_PARADA, BITS_SEGUNDOS, "
            "CARACTER_ESTAB, CARACTER_ZERADA, CONTROLE_FLUXO, FIM_STRING, INICIO_STRING, "
            "INTERVALO_PESO, MASCARA_STRING_PESO, NUMERO_DECIMAIS, PARIDADE, PORTA, "
            "POSICOES_ESTAB, POSICOES_PESO, QUANTIDADE_VERIFICACAO_PESO, SLEEP, TAMANHO_STRING, "
            "UTILIZA_ESTABILIZACAO_BALANCA, VARIACAO_VERIFICACAO_PESO, "
            "UTILIZA_ESTABILIZACAO_BALANCAO, PORTA_LEITOR, STRING_INICIO_LEITOR, "
            "STRING_FIM_LEITOR, BITS_SEGUNDOS_LEITOR, BITS_DADOS_LEITOR, BITS_PARADA_LEITOR, "
            "PARIDADE_LEITOR, CONTROLE_FLUXO_LEITOR, USA_SPOOL_IMPRESSAO_ETIQUETA, "
            "EQUIP_CLAS_CONFIRMACAO_AUTO, EQUIP_CLAS_BITS_PARADA, PORTA_IMPRESSORA_1, "
            "EQUIP_CLAS_PORTA, TERMINAL_SEM_PORTA_SERIAL) VALUES (7, 1, 'ESTACAO01', 'generica', "
            "1, 8, 1.5, 9600, 'Est', 'Zer', 'hardware', 13, 2, 100, '###', 3, NULL, 'com1', "
            "1, 3, 2, 50, 6, 0, 2.6, 0, '/dev/ttyUSB1', '#', '$', 19200, 7, 2, 'Ímpar', "
            "'Software', 1, 2, 1.5, 'LPT1', 'com9', 1)"));
        // Item 10 is the default item, with a model and nothing of its own but the port.
        // Item 11 overrides the port, the parity and the stability flag, without a model.
        exec(QStringLiteral(
            "INSERT INTO KORVA_PCP.PARAMETRO_BALANCA_ITEM (ID_PARAMETRO_BALANCA_ITEM, "
            "ID_PARAMETRO_BALANCA, ID_BALANCA, PADRAO, COMUNICACAO, PORTA, DETECTAR_PORTA_SERIAL, "
            "TAMANHO_BUFFER, PROTOCOLO_CAPTURA_PESO, COMANDO_LEITURA_BALANCA) "
            "VALUES (10, 7, 1, 1, 'S', 'com3', 1, 12, 1, 4)"));
        exec(QStringLiteral(
            "INSERT INTO KORVA_PCP.PARAMETRO_BALANCA_ITEM (ID_PARAMETRO_BALANCA_ITEM, "
            "ID_PARAMETRO_BALANCA, PADRAO, COMUNICACAO, PORTA, IP, IP_PORTA, PARIDADE, "
            "UTILIZA_ESTABILIZACAO_BALANCA, FORMA_ENVIO_PESO) "
            "VALUES (11, 7, 0, 'I', NULL, '10.0.0.5', 4001, 'nenhum', 1, 0)"));
    }
};

TEST_F(ParametrizacaoTest, DefaultItemWithStationFallbacks) {
    // Item 0 picks default item 10; anything not set on it comes from station 7 or model 1.
    const TParametrizacaoPeriferico p =
        CarregarParametrizacaoPeriferico(1, QStringLiteral("ESTACAO01"), 0);
    EXPECT_TRUE(p.Parametrizado);
    EXPECT_TRUE(p.ArmazenaBuffer);
    // The model name of item 10's model, upper-cased.
    EXPECT_EQ(p.Balanca, QStringLiteral("TOLEDO PRIX"));
    EXPECT_EQ(p.TipoRotinaBalanca, QStringLiteral("G"));
    // The item's com3, upper-cased, wins over the station's com1.
    EXPECT_EQ(p.PortaComunicacao, QStringLiteral("COM3"));
    EXPECT_EQ(p.TempoEspera, 50);
    // Only the first character of the station's 'Est' and 'Zer' texts is kept.
    EXPECT_EQ(p.CaracterEstab, QStringLiteral("E"));
    EXPECT_EQ(p.CaracterOsc, QStringLiteral("Z"));
    EXPECT_EQ(p.MascaraStringPeso, QStringLiteral("###"));
    // The station's 0 replaces the default of 1 that NoDefaultItemKeepsDefaults shows.
    EXPECT_EQ(p.UtilizaEstabilizacaoBalanca, 0);
    EXPECT_EQ(p.UtilizaEstabilizacaoBalancao, 0);
    // TAMANHO_BUFFER 12 comes from the item; the station row has no such column.
    EXPECT_EQ(p.TamanhoBuffer, 12);
    EXPECT_EQ(p.TamanhoString, 6);
    EXPECT_EQ(p.NumeroDecimais, 3);
    // INICIO_STRING 2 and FIM_STRING 13 are held as character codes.
    EXPECT_EQ(p.CaracterInicio, 2);
    EXPECT_EQ(p.CaracterFim, 13);
    // POSICOES_PESO 3 fills the weight start and POSICOES_ESTAB 1 the stability start.
    EXPECT_EQ(p.PosicoesInicioPeso, 3);
    EXPECT_EQ(p.PosicoesInicioEstab, 1);
    EXPECT_EQ(p.QuantidadeVerificacaoPeso, 2);
    EXPECT_EQ(p.VariacaoVerificacaoPeso, 2.0);  // read as a whole number
    EXPECT_EQ(p.BitsSegundos, 9600);
    EXPECT_EQ(p.BitsDados, 8);
    EXPECT_EQ(p.BitsParada, 1.5);
    EXPECT_EQ(p.Paridade, TParidadePeriferico::ppEspaco);  // null parity is space parity
    EXPECT_EQ(p.ControleFluxo, TControleFluxo::cfHardware);
    EXPECT_EQ(p.IntervaloPeso, 100);
    // Upper-casing applies to the reader port as well, even when it is a device path.
    EXPECT_EQ(p.PortaComunicacaoLeitor, QStringLiteral("/DEV/TTYUSB1"));
    EXPECT_EQ(p.StringInicioLeitor, QStringLiteral("#"));
    EXPECT_EQ(p.StringFimLeitor, QStringLiteral("$"));
    EXPECT_EQ(p.BitsSegundosLeitor, 19200);
    EXPECT_EQ(p.BitsDadosLeitor, 7);
    EXPECT_EQ(p.BitsParadaLeitor, 2.0);
    // 'Ímpar' and 'Software' are matched as written, and lower-case 'hardware' also matched, so
    // the flow-control match does not depend on letter case.
    EXPECT_EQ(p.ParidadeLeitor, TParidadePeriferico::ppImpar);
    EXPECT_EQ(p.ControleFluxoLeitor, TControleFluxo::cfSoftware);
    // The station row has no FORMA_ENVIO_PESO, so this value comes from model 1.
    EXPECT_EQ(p.FormaEnvioPeso, 1);
    EXPECT_EQ(p.PosicaoInicioIndicadorPesagem, 3);
    EXPECT_EQ(p.TamanhoIndicadorPesagem, 5);
    EXPECT_TRUE(p.UsaSpoolImpressaoEtiqueta);
    EXPECT_FALSE(p.EquipClasConfirmacaoAuto);  // only the value 1 is true
    // EQUIP_CLAS_BITS_PARADA 1.5 comes back as 1.0, unlike BITS_PARADA, which keeps 1.5.
    EXPECT_EQ(p.EquipClasBitsParada, 1.0);
    EXPECT_EQ(p.EquipClasPortaComunicacao, QStringLiteral("COM9"));
    EXPECT_EQ(p.TerminalSemPortaSerial, 1);
    EXPECT_EQ(p.portaImpressora1, QStringLiteral("LPT1"));
    EXPECT_EQ(p.ComandoLeituraPrix, 4);
    EXPECT_EQ(p.protocoloBalancaPrix, 1);
    EXPECT_EQ(p.protocoloCapturaPeso, 1);
    EXPECT_EQ(p.balancaComunicacao, QStringLiteral("S"));
    EXPECT_EQ(p.detectar_porta_serial, 1);
    EXPECT_EQ(p.id_parametro_balanca_item.toDouble(), 10.0);
    EXPECT_EQ(p.id_parametro_balanca.toDouble(), 7.0);
}

TEST_F(ParametrizacaoTest, NamedItemOverridesStationAndHasNoModel) {
    // Item 11 has no model, so Balanca falls back to the station's 'generica', upper-cased, while
    // the routine still reads G.
    const TParametrizacaoPeriferico p =
        CarregarParametrizacaoPeriferico(1, QStringLiteral("ESTACAO01"), 11);
    EXPECT_TRUE(p.Parametrizado);
    EXPECT_EQ(p.Balanca, QStringLiteral("GENERICA"));
    EXPECT_EQ(p.TipoRotinaBalanca, QStringLiteral("G"));
    EXPECT_EQ(p.PortaComunicacao, QStringLiteral("COM1"));  // null on the item: the station's
    EXPECT_EQ(p.Paridade, TParidadePeriferico::ppNenhum);
    EXPECT_EQ(p.UtilizaEstabilizacaoBalanca, 1);
    // Neither item 11 nor the station provides a buffer size or a sequence start, so these stay 0;
    // the weight form 0 is the item's own.
    EXPECT_EQ(p.TamanhoBuffer, 0);
    EXPECT_EQ(p.FormaEnvioPeso, 0);
    EXPECT_EQ(p.PosicaoInicioIndicadorPesagem, 0);
    EXPECT_EQ(p.balancaComunicacao, QStringLiteral("I"));
    EXPECT_EQ(p.balancaIP, QStringLiteral("10.0.0.5"));
    EXPECT_EQ(p.balancaIpPorta, 4001);
    EXPECT_EQ(p.id_parametro_balanca_item.toDouble(), 11.0);
}

TEST_F(ParametrizacaoTest, NoDefaultItemKeepsDefaults) {
    // With no default item, loading with item 0 finds nothing: Parametrizado is false and the
    // record keeps its defaults, meaning stabilization flags of 1, empty texts, no parity and zero
    // ids.
    exec(QStringLiteral("UPDATE KORVA_PCP.PARAMETRO_BALANCA_ITEM SET PADRAO = 0"));
    const TParametrizacaoPeriferico p =
        CarregarParametrizacaoPeriferico(1, QStringLiteral("ESTACAO01"), 0);
    EXPECT_FALSE(p.Parametrizado);
    EXPECT_EQ(p.UtilizaEstabilizacaoBalanca, 1);
    EXPECT_EQ(p.UtilizaEstabilizacaoBalancao, 1);
    EXPECT_TRUE(p.PortaComunicacao.isEmpty());
    EXPECT_TRUE(p.TipoRotinaBalanca.isEmpty());
    EXPECT_EQ(p.Paridade, TParidadePeriferico::ppNenhum);
    EXPECT_EQ(p.id_parametro_balanca_item.toDouble(), 0.0);
    EXPECT_EQ(p.id_parametro_balanca.toDouble(), 0.0);

    // A different company, a different station, or an item id with no row likewise leave the
    // record unparametrized.
    EXPECT_FALSE(CarregarParametrizacaoPeriferico(2, QStringLiteral("ESTACAO01"), 0).Parametrizado);
    EXPECT_FALSE(CarregarParametrizacaoPeriferico(1, QStringLiteral("OUTRA"), 0).Parametrizado);
    EXPECT_FALSE(
        CarregarParametrizacaoPeriferico(1, QStringLiteral("ESTACAO01"), 99).Parametrizado);
}

TEST_F(ParametrizacaoTest, StationWithoutItemsGivesStationValues) {
    // A station without items still loads: its own port and model name apply, communication stays
    // empty, and only the station id is set.
    exec(QStringLiteral("DELETE FROM KORVA_PCP.PARAMETRO_BALANCA_ITEM"));
    const TParametrizacaoPeriferico p =
        CarregarParametrizacaoPeriferico(1, QStringLiteral("ESTACAO01"), 0);
    EXPECT_TRUE(p.Parametrizado);
    EXPECT_EQ(p.PortaComunicacao, QStringLiteral("COM1"));
    EXPECT_EQ(p.TamanhoBuffer, 0);
    EXPECT_EQ(p.Balanca, QStringLiteral("GENERICA"));
    EXPECT_EQ(p.TipoRotinaBalanca, QStringLiteral("G"));
    EXPECT_TRUE(p.balancaComunicacao.isEmpty());
    EXPECT_EQ(p.id_parametro_balanca_item.toDouble(), 0.0);
    EXPECT_EQ(p.id_parametro_balanca.toDouble(), 7.0);
}

TEST_F(ParametrizacaoTest, ScreenVariantOfStatementRuns) {
    // Runs the production-screen statement directly: it takes the station name and the company as
    // named parameters, returns one row for ESTACAO01 with the raw, not upper-cased item port
    // com3, and has no FORMA_ENVIO_PESO column.
    platform::db::Query q(QStringLiteral("Data_Base"));
    q.setSql(sqlParametrosProducao());
    EXPECT_EQ(q.parameterNames(),
              (QStringList{QStringLiteral("NOME_ESTACAO"), QStringLiteral("CODIGO_EMPRESA")}));
    q.setString(QStringLiteral("NOME_ESTACAO"), QStringLiteral("ESTACAO01"));
    q.setInteger(QStringLiteral("CODIGO_EMPRESA"), 1);
    q.open();
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.field(QStringLiteral("PORTA")).asString(), QStringLiteral("com3"));
    EXPECT_EQ(q.field(QStringLiteral("PORTA_IMPRESSORA_1")).asString(), QStringLiteral("LPT1"));
    EXPECT_FALSE(q.hasField(QStringLiteral("FORMA_ENVIO_PESO")));
    // The true variant of the peripheral statement begins with the marked SELECT.
    EXPECT_TRUE(
        sqlParametrizacaoPeriferico(true).startsWith(QStringLiteral("SELECT /*ROTINASBALANCA*/")));
}

}  // namespace
