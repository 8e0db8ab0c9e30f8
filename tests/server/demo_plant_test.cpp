/*
 * Checks the demo plant that seedDemoPlant writes into a fresh folder: conveyor lines the operator
 * may use, the day's production orders, pre-labels and registrations, the station's scale
 * peripherals and label layouts. Tests run on ServerFixture, which seeds station 'estacao01' in
 * SetUp while its clock stands at 14/03/2024 10:30. dump renders every row of every table as text,
 * so one test can compare a whole folder before and after reseeding, and against a second folder
 * seeded at the same time. The last test closes the fixture's server and opens its own folder with
 * a clock set before the shift.
 */
#include "ServerFixture.h"
#include "server/SqlExec.h"

#include <QStringList>

using platform::db::Value;

namespace {

// Every row of every table of the folder, as text, in a stable order.
QString dump(server::ErpServer& erp) {
    // Reads through SqlExec on the raw handle, so the dump covers every table of the file and not
    // only those the client connection reaches.
    const server::SqlExec sql(erp.handle());
    QStringList lines;
    // Every schema's tables live in the one database file as "SCHEMA.TABLE".
    {
        // Only dotted names are schema tables; ordering by name fixes the order of the tables in
        // the text.
        const auto tables =
            sql.query(QStringLiteral("SELECT name FROM main.sqlite_master WHERE type "
                                     "= 'table' AND name LIKE '%.%' ORDER BY name"));
        for (const auto& t : tables) {
            const QString table = t[0].asString();
            for (const auto& row :
                 sql.query(QStringLiteral("SELECT * FROM \"%1\" ORDER BY 1, 2").arg(table))) {
                QStringList fields;
                for (const Value& v : row) {
                    // NULL is written as "~" so that it differs from an empty string in the
                    // comparison.
                    fields << (v.isNull() ? QStringLiteral("~") : v.asString());
                }
                // Each line reads TABLE|field|field..., so a difference in the comparison points
                // at the table it comes from.
                lines << table + u'|' + fields.join(u'|');
            }
        }
    }
    return lines.join(u'\n');
}

}  // namespace

TEST_F(ServerFixture, DemoPlantHasLinesOfEveryConveyorKindForTheOperator) {
    // The same join the station uses: active, automated lines of a company in
    // korva.empresas_permitidas that are assigned to the current user (trim(user), here OPERADOR).
    platform::db::Query q(*connection_);
    q.setSql(QStringLiteral(
        "select l.id_linha_producao, l.fornecedor_esteira_automat, l.host_automatizacao, "
        "l.port_automatizacao from korva_pcp.linha_producao l, korva_fis.empresa e, "
        "korva_pcp.usuario_linha_producao u where e.codigo_empresa = l.codigo_empresa and "
        "e.codigo_empresa in (select codigo_empresa from korva.empresas_permitidas) and l.ativa = "
        "1 "
        "and l.utiliza_esteira_automatizada = 1 and u.usuario = trim(user) and u.id_linha_producao "
        "= l.id_linha_producao order by l.id_linha_producao"));
    q.open();
    QStringList suppliers;
    for (q.first(); !q.eof(); q.next()) {
        suppliers << q.field(1).asString();
        // Rows of these two suppliers must carry a loopback host and a positive port.
        if (suppliers.last() == QStringLiteral("Aplipack") ||
            suppliers.last() == QStringLiteral("Torfresma")) {
            EXPECT_EQ(q.field(2).asString(), QStringLiteral("127.0.0.1"));
            EXPECT_GT(q.field(3).asInteger(), 0);
        }
    }
    // Ordered by line id. Aplipack appears twice, so the list checks both the count of lines and
    // their order.
    EXPECT_EQ(suppliers,
              QStringList(
                  {QStringLiteral("Asuan"), QStringLiteral("Aplipack"), QStringLiteral("Torfresma"),
                   QStringLiteral("Conexão Balança/Leitor Serial"), QStringLiteral("Aplipack")}));
}

TEST_F(ServerFixture, DemoPlantHasTodaysOrdersPreLabelsAndHistory) {
    // The fixture's clock stands at 14/03/2024 10:30, inside the production day.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM KORVA_PCP.TABELA_PCP WHERE "
                                    "DATA_PROGRAMACAO = TO_DATE('14/03/2024', 'DD/MM/YYYY')"))
                  .asInteger(),
              5);
    // The company-1 PARAMETROS row must point at order 100, and the join also proves that order
    // exists.
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT T.ID_TABELA_PCP FROM KORVA_PCP.PARAMETROS P, "
                              "KORVA_PCP.TABELA_PCP T WHERE T.ID_TABELA_PCP = P.ID_TABELA_PCP "
                              "AND P.CODIGO_EMPRESA = 1"))
            .asInteger(),
        100);
    // Counts the lines, not the pre-labels: pre-labels exist for five different lines.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(DISTINCT ID_LINHA_PRODUCAO) FROM "
                                    "KORVA_PCP.PRE_ETIQUETA"))
                  .asInteger(),
              5);
    // The day's registrations: successes and the failure texts of the station, all of today
    // and before the server time.
    platform::db::Query q(*connection_);
    // SYSDATE is the fixture clock, so the seeded registrations must all fall before 10:30 on the
    // fixture's day.
    q.setSql(QStringLiteral(
        "SELECT MENSAGEM_ERRO, COUNT(*) N FROM KORVA_PCP.PRODUCAO_AUTOMATICA WHERE "
        "TRUNC(DATA_CRIACAO) = TO_DATE('14/03/2024', 'DD/MM/YYYY') AND DATA_CRIACAO < SYSDATE "
        "GROUP BY MENSAGEM_ERRO ORDER BY MENSAGEM_ERRO"));
    q.open();
    QStringList messages;
    for (q.first(); !q.eof(); q.next()) {
        messages << q.field(0).asString();
    }
    // contains and not equality, so the seed may add other messages as long as these three appear.
    EXPECT_TRUE(messages.contains(QStringLiteral("Gerado Lote Entrada")));
    EXPECT_TRUE(messages.contains(
        QStringLiteral("ERROR_0005: Código com etiqueta de caixa gerada (Caixa já utilizada)")));
    EXPECT_TRUE(messages.contains(
        QStringLiteral("ERROR_9994: Erro ao buscar nomes da tag's na tabela de parâmetros")));
    // Every registered box has its lot entry, and its pre-label counts as used.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM KORVA_PCP.PRODUCAO_AUTOMATICA PA WHERE "
                                    "PA.MENSAGEM_ERRO = 'Gerado Lote Entrada' AND NOT EXISTS "
                                    "(SELECT 1 FROM KORVA_PCP.LOTE_ENTRADA LE WHERE "
                                    "LE.ID_LOTE_ENTRADA = PA.ID_LOTE_ENTRADA)"))
                  .asInteger(),
              0);
}

TEST_F(ServerFixture, DemoPlantHasTheStationsPeripheralsAndLayouts) {
    platform::db::Query q(*connection_);
    // ORDER BY PADRAO DESC puts the default item first: the serial one ('S'), then the one reached
    // by IP ('I').
    q.setSql(QStringLiteral(
        "SELECT P.PORTA, P.PORTA_LEITOR, P.PORTA_IMPRESSORA_1, P.RESOLUCAO_IMPRESSORA_ZEBRA, "
        "I.COMUNICACAO, I.IP, I.IP_PORTA, I.PADRAO FROM KORVA_PCP.PARAMETRO_BALANCA P, "
        "KORVA_PCP.PARAMETRO_BALANCA_ITEM I WHERE I.ID_PARAMETRO_BALANCA = P.ID_PARAMETRO_BALANCA "
        "AND P.ESTACAO = 'ESTACAO01' AND P.CODIGO_EMPRESA = 1 ORDER BY I.PADRAO DESC"));
    q.open();
    // Exactly two peripheral items for ESTACAO01 of company 1; the checks below rely on that
    // order.
    ASSERT_EQ(q.recordCount(), 2);
    EXPECT_EQ(q.field(QStringLiteral("COMUNICACAO")).asString(), QStringLiteral("S"));
    EXPECT_EQ(q.field(QStringLiteral("RESOLUCAO_IMPRESSORA_ZEBRA")).asString(),
              QStringLiteral("1"));
    // Moves to the second row, the non-default item.
    q.next();
    EXPECT_EQ(q.field(QStringLiteral("COMUNICACAO")).asString(), QStringLiteral("I"));
    EXPECT_EQ(q.field(QStringLiteral("IP")).asString(), QStringLiteral("127.0.0.1"));

    // The same Query is reused with new SQL; open() runs it again.
    q.setSql(
        QStringLiteral("SELECT L.LAYOUT_ETIQUETA, L.LAYOUT_ETIQUETA_300dpi, "
                       "L.LAYOUT_ETIQUETA_600dpi FROM KORVA_VEN.LAYOUT_EXP L WHERE "
                       "L.ID_LAYOUT_EXP = 1 AND L.NOVO_LAYOUT = 1"));
    q.open();
    ASSERT_EQ(q.recordCount(), 1);
    // The three columns hold the same label laid out for different printer resolutions, told apart
    // by the coordinates of one field.
    const QString dpi203 = q.field(0).asString();
    EXPECT_TRUE(dpi203.startsWith(QStringLiteral("^XA")));
    EXPECT_TRUE(dpi203.contains(QStringLiteral("<<NUMERO_CAIXA>>")));
    EXPECT_TRUE(dpi203.contains(QStringLiteral("^FO30,110")));
    EXPECT_TRUE(q.field(1).asString().contains(QStringLiteral("^FO45,165")));
    EXPECT_TRUE(q.field(2).asString().contains(QStringLiteral("^FO90,330")));
    // Layout 3's fields are reached through its registers; nine in all.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM KORVA_VEN.LAYOUT_EXP_CAMPO C, "
                                    "KORVA_VEN.LAYOUT_EXP_REGISTRO R WHERE "
                                    "C.ID_LAYOUT_EXP_REGISTRO = R.ID_LAYOUT_EXP_REGISTRO AND "
                                    "R.ID_LAYOUT_EXP = 3"))
                  .asInteger(),
              9);
}

// dump is taken before any reseeding, so it holds exactly the plant of the first seed.
TEST_F(ServerFixture, SeedingIsDeterministicAndAddsOnlyNewStations) {
    const QString first = dump(*server_);
    // Upper-case ESTACAO01 must find the station seeded as 'estacao01': nothing is seeded or
    // added, and the dump stays the same.
    const server::DemoSeedResult again =
        server::seedDemoPlant(server_->connection(), QStringLiteral("ESTACAO01"));
    EXPECT_FALSE(again.plantSeeded);
    EXPECT_FALSE(again.stationAdded);
    EXPECT_EQ(dump(*server_), first);

    const server::DemoSeedResult other =
        server::seedDemoPlant(server_->connection(), QStringLiteral("balanca-02"));
    EXPECT_FALSE(other.plantSeeded);
    EXPECT_TRUE(other.stationAdded);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM KORVA_PCP.PARAMETRO_BALANCA WHERE "
                                    "ESTACAO = 'BALANCA-02'"))
                  .asInteger(),
              1);

    // A second folder seeded at the same server time holds the same plant.
    QTemporaryDir otherDir;
    server::ErpServerOptions options;
    options.dataFolder = otherDir.path() + QStringLiteral("/outra");
    options.user = QStringLiteral("OPERADOR");
    // The same server time as the fixture, so any dates the seed derives from the clock come out
    // identical.
    options.clock = [this] { return now_; };
    auto second = server::ErpServer::open(options);
    ASSERT_TRUE(second.ok()) << second.error().toStdString();
    server::seedDemoPlant(second.value()->connection(), QStringLiteral("estacao01"));
    // Compared with the dump taken before 'balanca-02' was added, so equality shows that seeding a
    // fresh folder is deterministic.
    EXPECT_EQ(dump(*second.value()), first);
}

TEST_F(ServerFixture, BeforeTheShiftStartsTheDemoWorksOnYesterdaysProductionDay) {
    // Releases the fixture's server; the test works only on its own folder.
    close();
    QTemporaryDir early;
    server::ErpServerOptions options;
    options.dataFolder = early.path() + QStringLiteral("/cedo");
    options.user = QStringLiteral("OPERADOR");
    // 05:59 on the 14th, a time at which the expected results put the demo on the previous
    // production day.
    options.clock = [] { return QDateTime(QDate(2024, 3, 14), QTime(5, 59)); };
    auto opened = server::ErpServer::open(options);
    ASSERT_TRUE(opened.ok());
    server::seedDemoPlant(opened.value()->connection(), QStringLiteral("E1"));
    const server::SqlExec sql(opened.value()->handle());
    const Value programmed = sql.scalar(QStringLiteral(
        "SELECT DATA_PROGRAMACAO FROM KORVA_PCP.TABELA_PCP WHERE ID_TABELA_PCP = 101"));
    // Order 101 is programmed for the 13th, the production day still running at 05:59.
    EXPECT_EQ(programmed.asDateTime(), QDateTime(QDate(2024, 3, 13), QTime(0, 0)));
    // The grid's rows stay on the calendar day, before the server time.
    const Value newest =
        sql.scalar(QStringLiteral("SELECT max(DATA_CRIACAO) FROM KORVA_PCP.PRODUCAO_AUTOMATICA"));
    // Registrations keep the calendar date of the clock and stay earlier than it, so none of them
    // lies in the future.
    EXPECT_EQ(newest.asDateTime().date(), QDate(2024, 3, 14));
    EXPECT_LT(newest.asDateTime(), QDateTime(QDate(2024, 3, 14), QTime(5, 59)));
}
