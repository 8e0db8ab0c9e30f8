#include "tests/labels/EtiquetasFixture.h"

#include "server/DemoData.h"
#include "tests/support/NumerosComVirgula.h"

namespace {

// Id for the layouts these tests insert themselves. The ids from here to kLayoutTeste + 3 are
// used, and 99 serves as an id with no layout at all.
constexpr int kLayoutTeste = 90;

TEtiqueta etiquetaCaixa(const QString& porta, double layout = server::demo::kLayoutCaixaZpl) {
    TEtiqueta etq;
    etq.numeroCaixa = QStringLiteral("00000001001");
    etq.idLinhaProducao = 1;
    etq.idLayoutImpressao = layout;
    etq.portaImpressora = porta;
    return etq;
}

}  // namespace

// The demo box label reaches the printer byte for byte with the template of the station
// printer's resolution.
TEST_F(EtiquetasTeste, DemoBoxLabelAtEachResolution) {
    // Each station resolution code is paired with the file holding the bytes that code's template
    // must produce.
    const struct {
        const char* codigo;
        const char* arquivo;
    } casos[] = {{"1", "caixa_203.zpl"}, {"2", "caixa_300.zpl"}, {"3", "caixa_600.zpl"}};
    // The simulator keeps every job across iterations, so the expected count grows by one each
    // pass: 1, 2, then 3.
    int n = 0;
    for (const auto& c : casos) {
        definirResolucao(QString::fromLatin1(c.codigo));
        imprimir(etiquetaCaixa(portaTcp()));
        ASSERT_TRUE(impressora_->waitForJobs(++n, 5000)) << c.arquivo;
        EXPECT_EQ(trabalhos().last(), esperado(QString::fromLatin1(c.arquivo))) << c.arquivo;
        EXPECT_TRUE(ultimaImpressa_);
    }
    EXPECT_TRUE(mensagens().empty());
    // Printing also stamps a usage date on row 1 of LAYOUT_EXP.
    EXPECT_FALSE(valor(QStringLiteral("SELECT DATA_UTILIZACAO FROM KORVA_VEN.LAYOUT_EXP WHERE "
                                      "ID_LAYOUT_EXP = 1"))
                     .isNull());
}

// A station without printer parameters prints at 203 dpi; here over the pseudo-terminal road.
TEST_F(EtiquetasTeste, StationWithoutParametersPrintsAt203OnASerialPrinter) {
    // ClientName selects the station. OUTRA_ESTACAO has no printer parameters, so the expected
    // bytes are the 203 file's.
    qputenv("ClientName", "OUTRA_ESTACAO");
    imprimir(etiquetaCaixa(impressora_->devicePath()));
    ASSERT_TRUE(impressora_->waitForJobs(1, 5000));
    // "pty" shows the job arrived through the simulator's device path rather than its TCP port.
    EXPECT_EQ(impressora_->jobs().last().source, QStringLiteral("pty"));
    EXPECT_EQ(trabalhos().last(), esperado(QStringLiteral("caixa_203.zpl")));
}

// Placeholders: once the exact spelling is found every occurrence is replaced, whatever its
// case; a placeholder only in other letters stays; Unicode placeholders are decoded; unknown
// placeholders and unused columns are left alone; text reaches the printer in UTF-8.
TEST_F(EtiquetasTeste, PlaceholdersAndUnicodeText) {
    // The statement returns four columns. NOME holds hex text that only the <<UNICODE NOME>>
    // placeholder decodes. The WHERE clause needs :NUMERO_CAIXA bound, or no row comes back. SOBRA
    // is a column that the template names only in lower case.
    inserirLayout(kLayoutTeste,
                  QStringLiteral("SELECT 12.5 PESO, '41004200E700' NOME, 'Coração' TEXTO, 'x' "
                                 "SOBRA FROM DUAL WHERE :NUMERO_CAIXA IS NOT NULL"),
                  QStringLiteral("^XA<<PESO>>|<<PESO>>|<<peso>>|<<UNICODE NOME>>|<<TEXTO>>|"
                                 "<<sobra>>|<<NADA>>^XZ"));
    imprimir(etiquetaCaixa(portaTcp(), kLayoutTeste));
    ASSERT_TRUE(impressora_->waitForJobs(1, 5000));
    // <<peso>> is replaced because the exact <<PESO>> is found first. <<sobra>> stays because
    // SOBRA never appears in its exact spelling, and <<NADA>> matches no column. The direct road
    // appends the trailing CR LF.
    EXPECT_EQ(
        trabalhos().last(),
        QByteArray("^XA12.5|12.5|12.5|AB\xc3\xa7|Cora\xc3\xa7\xc3\xa3o|<<sobra>>|<<NADA>>^XZ\r\n"));
    EXPECT_TRUE(ultimaImpressa_);
}

// One label per row, stamped each time; the box label has no lot entry id. No row prints
// nothing and tells the operator.
TEST_F(EtiquetasTeste, OneLabelPerRow) {
    // Three rows, so three labels. The first row's L shows 'NULO' when ID_LOTE_ENTRADA is bound
    // null, as it is for a box label.
    inserirLayout(kLayoutTeste,
                  QStringLiteral("SELECT 1 N, NVL(TO_CHAR(:ID_LOTE_ENTRADA), 'NULO') L FROM DUAL "
                                 "UNION ALL SELECT 2, 'B' FROM DUAL UNION ALL SELECT 3, 'C' FROM "
                                 "DUAL"),
                  QStringLiteral("^XA<<N>><<L>>^XZ"));
    // A statement that can return no row.
    inserirLayout(kLayoutTeste + 1, QStringLiteral("SELECT 1 N FROM DUAL WHERE 1 = 0"),
                  QStringLiteral("^XA<<N>>^XZ"));
    imprimir(etiquetaCaixa(portaTcp(), kLayoutTeste));
    ASSERT_TRUE(impressora_->waitForJobs(3, 5000));
    // One job per row, in row order.
    EXPECT_EQ(trabalhos(), (QList<QByteArray>{"^XA1NULO^XZ\r\n", "^XA2B^XZ\r\n", "^XA3C^XZ\r\n"}));

    EXPECT_TRUE(mensagens().empty());

    // The empty layout only adds a message. The total stays at the three jobs from the first
    // print.
    imprimir(etiquetaCaixa(portaTcp(), kLayoutTeste + 1));
    EXPECT_FALSE(ultimaImpressa_);
    ASSERT_EQ(mensagens().size(), 1u);
    EXPECT_EQ(mensagens()[0].texto,
              QStringLiteral("O Comando SQL do Layout Etiqueta (%1) não retornou nenhuma linha. "
                             "Nenhuma etiqueta foi impressa. Por favor verifique.")
                  .arg(kLayoutTeste + 1));
    EXPECT_EQ(trabalhos().size(), 3);
}

// A resolution without a template of its own composes empty labels, which send nothing.
TEST_F(EtiquetasTeste, UnknownResolutionSendsNothing) {
    // Code "4" has no template, so every composed label is empty.
    definirResolucao(QStringLiteral("4"));
    imprimir(etiquetaCaixa(portaTcp()));
    EXPECT_TRUE(ultimaImpressa_);
    EXPECT_TRUE(mensagens().empty());
    // The short wait must time out. emptyConnections being 0 shows not even an empty connection
    // was opened, since blank text sends nothing.
    EXPECT_FALSE(impressora_->waitForJobs(1, 300));
    EXPECT_EQ(impressora_->emptyConnections(), 0);
}

// Layouts that cannot print show their message once (size 20, error sound) and send nothing.
TEST_F(EtiquetasTeste, BadLayoutsShowTheirMessage) {
    // Each layout fails in its own way. LOTE is not a parameter the routine binds, the second
    // statement is blank, SELEC is a syntax error the database rejects, and kLayoutTeste + 3 loses
    // its 600 dpi template below.
    inserirLayout(kLayoutTeste, QStringLiteral("SELECT 1 N FROM DUAL WHERE :LOTE = 1"),
                  QStringLiteral("^XA^XZ"));
    inserirLayout(kLayoutTeste + 1, QStringLiteral("   "), QStringLiteral("^XA^XZ"));
    inserirLayout(kLayoutTeste + 2, QStringLiteral("SELEC 1 N FROM DUAL"),
                  QStringLiteral("^XA^XZ"));
    inserirLayout(kLayoutTeste + 3, QStringLiteral("SELECT :ID_IDIOMA N FROM DUAL"),
                  QStringLiteral("^XA<<N>>^XZ"));
    executar(QStringLiteral("UPDATE KORVA_VEN.LAYOUT_EXP SET LAYOUT_ETIQUETA_600DPI = NULL WHERE "
                            "ID_LAYOUT_EXP = %1")
                 .arg(kLayoutTeste + 3));
    const QString n = QString::number(kLayoutTeste);
    struct Caso {
        double layout;
        const char* resolucao;
        QVariant idioma;
        QString texto;  // empty: only the start is checked
        QString inicio;
    };
    // The last case shows the message carries the id as an integer: kLayoutExportacao + 100
    // appears as 103.
    const Caso casos[] = {
        {99, "1", {}, QStringLiteral("Verifique a existência do Layout Informado(99)!"), {}},
        {kLayoutTeste,
         "1",
         {},
         QStringLiteral("Parâmetro (LOTE) informado no SQL do Layout de Etiqueta (%1) não "
                        "previsto na Rotina de Impressão")
             .arg(n),
         {}},
        {kLayoutTeste + 1,
         "1",
         {},
         QStringLiteral("O campo Comando SQL do Layout Etiqueta (%1) está vazio. Por favor "
                        "verifique.")
             .arg(kLayoutTeste + 1),
         {}},
        {kLayoutTeste + 3,
         "3",
         {},
         QStringLiteral("O campo Código ZPL 600 dpi do Layout Etiqueta (%1) está vazio. Por favor "
                        "verifique.")
             .arg(kLayoutTeste + 3),
         {}},
        {kLayoutTeste + 3,
         "1",
         QVariant(QStringLiteral("abc")),
         QStringLiteral("Atenção Problemas no parâmetro ID_IDIOMA com valor abc e tipo de dados 6"),
         {}},
        {kLayoutTeste + 2, "1", {}, {}, QStringLiteral("ORA-")},
        {server::demo::kLayoutExportacao + 100,
         "1",
         {},
         QStringLiteral("Verifique a existência do Layout Informado(103)!"),
         {}},
    };
    // The resolution is set per case because only the 600 dpi case ("3") reaches the nulled
    // template.
    for (const Caso& c : casos) {
        definirResolucao(QString::fromLatin1(c.resolucao));
        // Clearing first means the single expected message belongs to this case alone.
        mensagens_.clear();
        TEtiqueta etq = etiquetaCaixa(portaTcp(), c.layout);
        // A text ID_IDIOMA fails when the parameter is bound, and the message reports the value it
        // was given.
        etq.idIdioma = c.idioma;
        imprimir(etq);
        const auto m = mensagens();
        ASSERT_EQ(m.size(), 1u) << c.layout;
        if (!c.texto.isEmpty()) {
            EXPECT_EQ(m[0].texto, c.texto);
        } else {
            EXPECT_TRUE(m[0].texto.startsWith(c.inicio)) << m[0].texto.toStdString();
        }
        EXPECT_EQ(m[0].tamanho, 20);
        EXPECT_TRUE(m[0].som);
        EXPECT_FALSE(ultimaImpressa_);
    }
    // None of the failing layouts may have sent anything.
    EXPECT_FALSE(impressora_->waitForJobs(1, 200));
}

// A printer that cannot be reached gives the direct road's text; the job ends normally.
TEST_F(EtiquetasTeste, UnreachablePrinterGivesThePortText) {
    // The port is built while the simulator still runs, and reset then stops it, so the address
    // points at a closed port.
    const QString porta = QStringLiteral("socket://127.0.0.1:%1").arg(impressora_->port());
    impressora_.reset();
    imprimir(etiquetaCaixa(porta));
    const auto m = mensagens();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(
        m[0].texto,
        QStringLiteral("Problemas ao abrir conexão com a porta %1 da impressora !").arg(porta));
    EXPECT_FALSE(ultimaImpressa_);
}

// Every parameter a layout statement may declare carries its job value to its own place on the
// label, numbers with the point whatever the process's C library formats them with.
TEST_F(EtiquetasTeste, EveryParameterLandsInItsPlace) {
    // Held for the whole test, so the point-decimal expectations below are checked while it is in
    // force.
    NumerosComVirgula virgula;
    // MAQUINA is expected to carry the id of ESTACAO01's scale parameters, read here from the
    // database.
    const QString maquina =
        valor(QStringLiteral("SELECT ID_PARAMETRO_BALANCA FROM KORVA_PCP.PARAMETRO_BALANCA WHERE "
                             "UPPER(ESTACAO) = 'ESTACAO01'"))
            .asString();
    ASSERT_FALSE(maquina.isEmpty());
    const struct {
        const char* nome;
        QString texto;
    } parametros[] = {
        {"ID_LOTE_ENTRADA", QStringLiteral("5001")},
        {"NUMERO_CAIXA", QStringLiteral("00000001001")},
        {"ID_IDIOMA", QStringLiteral("2")},
        {"MAQUINA", maquina},
        {"DATA_IMPRESSA", QStringLiteral("14/03/2024 10:30:15")},
        {"DATA_PRODUCAO", QStringLiteral("13/03/2024 06:00:00")},
        {"DATA", QStringLiteral("13/03/2024 06:00:00")},
        {"PESO", QStringLiteral("19.6")},
        {"NUMERO_LOTE", QStringLiteral("240314")},
        {"DATA_VALIDADE", QStringLiteral("13/04/2024 00:00:00")},
        {"QUANTIDADE", QStringLiteral("12")},
        {"CODIGO_PRODUTO", QStringLiteral("1001")},
        {"TARA_CAIXA", QStringLiteral("0.35")},
        {"TARA_EMBALAGEM", QStringLiteral("0.27")},
        {"PESO_BRUTO", QStringLiteral("20.22")},
        {"PESO_LIQUIDO", QStringLiteral("19.6")},
        {"SEQUENCIAL_PRODUTO", QStringLiteral("17")},
        {"CODIGO_EMPRESA", QStringLiteral("5")},
        {"EMPRESA", QStringLiteral("5")},
        {"CLIENTE", QStringLiteral("321")},
        {"CODIGO_FABRICA", QStringLiteral("7")},
        {"PRODUTO_SIMILAR", QStringLiteral("1002")},
        {"SEQUENCIAL_PRODUTO_SIMILAR", QStringLiteral("18")},
        {"ID_CARCACA_PESAGEM", QStringLiteral("9001")},
        {"CRACHA", QStringLiteral("C-55")},
        {"DATA_ABATE", QStringLiteral("10/03/2024 00:00:00")},
        {"EMPRESA_CONECTADA", QStringLiteral("1")},
        {"ID_PALLET", QStringLiteral("77")},
        {"ID_GANCHEIRA", QStringLiteral("78")},
        {"BANDA", QStringLiteral("3")},
        {"RASTREABILIDADE", QStringLiteral("R-XYZ")},
        {"ID_TABELA_PCP", QStringLiteral("101")},
        {"ID_ITEM_TABELA_PCP", QStringLiteral("1011")},
    };
    QStringList colunas;
    QStringList marcas;
    QStringList esperados;
    int i = 0;
    for (const auto& p : parametros) {
        const QString nome = QString::fromLatin1(p.nome);
        // Columns are named P01 to P33 in order. For example, the first parameter gives "P01".
        const QString coluna = QStringLiteral("P%1").arg(++i, 2, 10, QLatin1Char('0'));
        // Parameters whose names start with DATA are turned into text in SQL, so the printed form
        // is fixed by the format mask, for example 14/03/2024 10:30:15.
        colunas << (nome.startsWith(QLatin1String("DATA"))
                        ? QStringLiteral("TO_CHAR(:%1, 'DD/MM/YYYY HH24:MI:SS') %2")
                        : QStringLiteral(":%1 %2"))
                       .arg(nome, coluna);
        marcas << QStringLiteral("<<") + coluna + QStringLiteral(">>");
        esperados << p.texto;
    }
    // One column per parameter in the table above.
    ASSERT_EQ(colunas.size(), 33);
    inserirLayout(kLayoutTeste,
                  QStringLiteral("SELECT ") + colunas.join(QStringLiteral(", ")) +
                      QStringLiteral(" FROM DUAL"),
                  QStringLiteral("^XA") + marcas.join(u'|') + QStringLiteral("^XZ"));

    // No line id is set. Several parameters share a field: PESO and PESO_LIQUIDO both come from
    // pesoLiquido, DATA and DATA_PRODUCAO from dataProducao, and EMPRESA and CODIGO_EMPRESA from
    // codigoEmpresa.
    TEtiqueta etq;
    etq.numeroCaixa = QStringLiteral("00000001001");
    etq.idLayoutImpressao = kLayoutTeste;
    etq.portaImpressora = portaTcp();
    etq.idLoteEntrada = 5001.0;
    etq.idIdioma = 2.0;
    etq.dataImpressa = QDateTime(QDate(2024, 3, 14), QTime(10, 30, 15));
    etq.dataProducao = QDateTime(QDate(2024, 3, 13), QTime(6, 0));
    etq.pesoLiquido = 19.6;
    etq.numeroLote = 240314;
    etq.dataValidade = QDateTime(QDate(2024, 4, 13), QTime(0, 0));
    etq.qtdPC = 12;
    etq.codigoProduto = QStringLiteral("1001");
    etq.taraCaixa = 0.35;
    etq.taraEmbalagem = 0.27;
    etq.pesoBruto = 20.22;
    etq.sequencialProduto = 17;
    etq.codigoEmpresa = 5.0;
    etq.codigoCliente = 321.0;
    etq.codigoFabricaCodBar = QStringLiteral("7");
    etq.codigoProdutoSimilar = QStringLiteral("1002");
    etq.sequencialProdutoSimilar = 18.0;
    etq.idCarcacaPesagem = 9001.0;
    etq.cracha = QStringLiteral("C-55");
    etq.dataAbate = QDateTime(QDate(2024, 3, 10), QTime(0, 0));
    etq.idPallet = 77.0;
    etq.idGancheira = 78.0;
    etq.banda = 3;
    etq.rastreabilidade = QStringLiteral("R-XYZ");
    etq.idTabelaPcp = 101.0;
    etq.idItemTabelaPcp = 1011.0;
    imprimir(etq);
    EXPECT_TRUE(mensagens().empty()) << mensagens()[0].texto.toStdString();
    ASSERT_TRUE(impressora_->waitForJobs(1, 5000));
    // Strips the frame and splits on the separator. This works only because no expected value
    // contains '|'.
    const QStringList impressos = QString::fromUtf8(trabalhos().last())
                                      .chopped(5)  // "^XZ\r\n"
                                      .mid(3)      // "^XA"
                                      .split(u'|');
    // A count other than 33 would mean a placeholder was dropped or a value split apart.
    ASSERT_EQ(impressos.size(), 33);
    for (int k = 0; k < 33; ++k) {
        EXPECT_EQ(impressos[k], esperados[k]) << parametros[k].nome;
    }
}
