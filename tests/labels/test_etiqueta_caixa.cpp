/*
 * Tests the box label flow on top of EtiquetasTeste. MontaEtiquetaCaixa turns a box's data and two
 * open queries, for the product details and the production line, into a label job.
 * GeraEtiquetaCaixa hands such a job to the printer, and ImpressaoErro prints the error label of a
 * rejected box. The subclass prepares the two queries with chosen expiry days and dates. It also
 * builds one standard box, and the expected weights and dates are worked out from it.
 */
#include "server/DemoData.h"
#include "station/EtiquetaCaixa.h"
#include "station/ImpressaoErro.h"
#include "tests/labels/EtiquetasFixture.h"

#include <optional>

using platform::db::DayCount;
using platform::db::Value;

namespace {

// Equals the fixture's server clock date, so production and printed dates of the job equal this
// day.
constexpr double kHoje = 45365;  // 14/03/2024 as a day count

// Turns a day count into the QDateTime that job date fields are compared with.
QDateTime dia(double d) {
    return platform::db::fromDayCount(DayCount{d});
}

}  // namespace

class EtiquetaCaixaTeste : public EtiquetasTeste {
protected:
    // The product details as the reading thread's statement shows them, and its line.
    void detalhes(const Value& dataValidade, double diasValidade, const Value& dataAbate,
                  bool comOrdem = true) {
        // The queries are members because the job origin keeps raw pointers to them; they must
        // outlive every MontaEtiquetaCaixa or GeraEtiquetaCaixa call that uses them.
        produto_ = std::make_unique<platform::db::Query>(*conexao_);
        // With comOrdem false the ID_TABELA_PCP and ID_ITEM_TABELA_PCP columns are left out, and
        // the job then leaves those values unassigned rather than null.
        produto_->setSql(QStringLiteral("SELECT 1 sequencial_produto, '1001' codigo_produto, %1 "
                                        ":dv data_validade, :dias dias_validade, :da data_abate "
                                        "FROM DUAL")
                             .arg(comOrdem ? QStringLiteral("101 ID_TABELA_PCP, 1011 "
                                                            "ID_ITEM_TABELA_PCP,")
                                           : QString()));
        // A null Value binds SQL NULL, so the expiry and slaughter columns can be tested empty.
        auto data = [&](const char* nome, const Value& v) {
            if (v.isNull()) {
                produto_->setNull(QString::fromLatin1(nome));
            } else {
                produto_->setDate(QString::fromLatin1(nome), v.asDate());
            }
        };
        data("dv", dataValidade);
        produto_->setFloat(QStringLiteral("dias"), diasValidade);
        data("da", dataAbate);
        produto_->open();
        linha_ = std::make_unique<platform::db::Query>(*conexao_);
        linha_->setSql(
            QStringLiteral("SELECT codigo_fabrica FROM korva_pcp.linha_producao WHERE "
                           "id_linha_producao = 1"));
        linha_->open();
    }
    // The layout is always the demo ZPL box layout; an empty port is used where the test only
    // builds the job.
    TOrigemEtiquetaCaixa origem(const QString& porta = QString()) {
        TOrigemEtiquetaCaixa o;
        o.Q_DetalhesProduto = produto_.get();
        o.Q_LinhaProducao = linha_.get();
        o.portaImpressora = porta;
        o.idLayoutImpressao = server::demo::kLayoutCaixaZpl;
        return o;
    }
    // taraAgregada 0.62 equals tara_embalagem 0.27 plus peso_embalagem_externa 0.35; production is
    // today and the box's own slaughter date is five days back.
    static TDadosCaixa caixa() {
        TDadosCaixa c;
        c.FCodigoProduto = QStringLiteral("000001001");
        c.vLinhaProducao = 1;
        c.FPecas = QStringLiteral("012");
        c.Peso_Gravar = 19.6;
        c.taraAgregada = 0.62;
        c.tara_embalagem = 0.27;
        c.peso_embalagem_externa = 0.35;
        c.numero_lote = QStringLiteral("240314");
        c.idioma_padrao = 1;
        c.data_producao = Value::fromDate({kHoje});
        c.p_data = kHoje;
        c.data_abate = Value::fromDate({kHoje - 5});
        return c;
    }

    std::unique_ptr<platform::db::Query> produto_;
    std::unique_ptr<platform::db::Query> linha_;
};

// The job of a box label: what it carries and what it leaves empty.
TEST_F(EtiquetaCaixaTeste, JobCarriesTheBoxOrderAndStation) {
    // The order gives expiry in 30 days and slaughter yesterday; MontaEtiquetaCaixa only builds
    // the job, so COM5 is carried along, not used.
    detalhes(Value::fromDate({kHoje + 30}), 30, Value::fromDate({kHoje - 1}));
    TDadosCaixa c = caixa();
    const TEtiqueta etq =
        MontaEtiquetaCaixa(c, QStringLiteral("00000001001"), origem(QStringLiteral("COM5")));
    EXPECT_EQ(etq.numeroCaixa, QStringLiteral("00000001001"));
    EXPECT_FALSE(etq.usaSpoolImpressora);
    EXPECT_TRUE(etq.dataBaseName.isEmpty());
    EXPECT_EQ(etq.idLinhaProducao, 1);
    EXPECT_EQ(etq.codigoFabricaCodBar, QStringLiteral("1"));
    EXPECT_EQ(etq.idLayoutImpressao, server::demo::kLayoutCaixaZpl);
    EXPECT_EQ(etq.portaImpressora, QStringLiteral("COM5"));
    EXPECT_EQ(etq.sequencialProduto, 1);
    EXPECT_EQ(etq.codigoProduto, QStringLiteral("1001"));
    EXPECT_EQ(etq.idTabelaPcp.toDouble(), 101);
    EXPECT_EQ(etq.idItemTabelaPcp.toDouble(), 1011);
    EXPECT_EQ(etq.dataProducao, dia(kHoje));
    EXPECT_EQ(etq.dataImpressa, dia(kHoje));
    EXPECT_EQ(etq.numeroLote, 240314);
    EXPECT_DOUBLE_EQ(etq.pesoLiquido, 19.6);
    // Gross weight is net plus the aggregated tare: 19.6 + 0.62 = 20.22.
    EXPECT_DOUBLE_EQ(etq.pesoBruto, 20.22);
    EXPECT_DOUBLE_EQ(etq.taraEmbalagem, 0.27);
    // taraCaixa comes from peso_embalagem_externa (0.35), taraEmbalagem from tara_embalagem
    // (0.27).
    EXPECT_DOUBLE_EQ(etq.taraCaixa, 0.35);
    EXPECT_EQ(etq.qtdPC, 0);  // the box's 12 pieces go to the lot entry only
    EXPECT_EQ(etq.idIdioma.toDouble(), 1);
    // These three hold null, unlike the two checked below, which hold nothing; the export tests
    // show why it matters, since unassigned reads as 0 while null fails a numeric read.
    for (const QVariant* nulo :
         {&etq.codigoCliente, &etq.codigoProdutoSimilar, &etq.sequencialProdutoSimilar}) {
        EXPECT_TRUE(nulo->isValid() && nulo->isNull());
    }
    EXPECT_FALSE(etq.idLoteEntrada.isValid());
    EXPECT_FALSE(etq.codigoEmpresa.isValid());

    // The box's own language wins; a lot number that is no number reads 0; an order without
    // order columns leaves them unassigned.
    c.idioma = 3;
    c.numero_lote = QStringLiteral("ABC");
    // The details are rebuilt without the order columns and without a slaughter date.
    detalhes(Value::fromDate({kHoje + 30}), 30, Value(), false);
    const TEtiqueta outra = MontaEtiquetaCaixa(c, QString(), origem());
    EXPECT_EQ(outra.idIdioma.toDouble(), 3);
    EXPECT_EQ(outra.numeroLote, 0);
    EXPECT_FALSE(outra.idTabelaPcp.isValid());
    EXPECT_FALSE(outra.idItemTabelaPcp.isValid());
}

// Expiry and slaughter dates by the box's operation and origin.
TEST_F(EtiquetaCaixaTeste, ExpiryAndSlaughterDates) {
    // The product's own expiry days, read from the demo data, for the case where the order gives
    // neither a date nor days.
    const double diasProduto =
        valor(QStringLiteral("SELECT DIAS_VALIDADE FROM KORVA_VEN.PRODUTO WHERE CODIGO_PRODUTO = "
                             "'1001'"))
            .asFloat();
    struct Caso {
        const char* nome;
        const char* operacao;
        const char* origem;
        bool abateReprocesso;
        Value dataValidade;
        double dias;
        Value dataAbate;
        double validadeEsperada;
        std::optional<double> abateEsperado;  // none: null
    };
    const Value validade = Value::fromDate({kHoje + 40});
    const Value abate = Value::fromDate({kHoje - 2});
    // Cases with operation P and origin P take the order's expiry date, else today plus the
    // order's days, else, with 0 days, the product's days. Operation RE or origin T ignore the
    // order's dates and leave slaughter null. With v_imprime_data_abate_reprocesso set, the box's
    // own slaughter date (kHoje - 5) replaces the order's, while expiry follows the same rules.
    const Caso casos[] = {
        {"order's expiry and slaughter", "P", "P", false, validade, 12, abate, kHoje + 40,
         kHoje - 2},
        {"days of the order", "P", "P", false, Value(), 12, Value(), kHoje + 12, std::nullopt},
        {"days of the product", "P", "P", false, Value(), 0, abate, kHoje + diasProduto, kHoje - 2},
        {"reprocessing ignores the order's date", "RE", "P", false, validade, 12, abate, kHoje + 12,
         std::nullopt},
        {"line of origin T", "P", "T", false, validade, 7, abate, kHoje + 7, std::nullopt},
        {"reprocessing prints the thread's slaughter date", "RE", "P", true, validade, 12, abate,
         kHoje + 12, kHoje - 5},
        {"the thread's slaughter date wins", "P", "P", true, validade, 12, abate, kHoje + 40,
         kHoje - 5},
    };
    for (const Caso& k : casos) {
        detalhes(k.dataValidade, k.dias, k.dataAbate);
        TDadosCaixa c = caixa();
        c.Operacao = QString::fromLatin1(k.operacao);
        c.Origem = QString::fromLatin1(k.origem);
        c.v_imprime_data_abate_reprocesso = k.abateReprocesso;
        const TEtiqueta etq = MontaEtiquetaCaixa(c, QString(), origem());
        EXPECT_EQ(etq.dataValidade, dia(k.validadeEsperada)) << k.nome;
        if (k.abateEsperado) {
            EXPECT_EQ(etq.dataAbate.toDateTime(), dia(*k.abateEsperado)) << k.nome;
        } else {
            // A null date is a valid QVariant holding null, not an empty QVariant.
            EXPECT_TRUE(etq.dataAbate.isValid() && etq.dataAbate.isNull()) << k.nome;
        }
    }
}

// The hand-off prints the box's label and waits for it; a box without product prints nothing;
// a job that cannot be filled comes back as an error for ERROR_9992.
TEST_F(EtiquetaCaixaTeste, HandOffPrintsTheBoxLabel) {
    detalhes(Value::fromDate({kHoje + 30}), 30, Value());
    // The call waits for the job, and the bytes the simulator then holds must equal the stored
    // expected file.
    EXPECT_TRUE(GeraEtiquetaCaixa(caixa(), QStringLiteral("00000001001"), origem(portaTcp())).ok());
    ASSERT_TRUE(impressora_->waitForJobs(1, 5000));
    EXPECT_EQ(trabalhos().last(), esperado(QStringLiteral("caixa_203.zpl")));

    TDadosCaixa semProduto = caixa();
    // A product code of only spaces counts as no product: the call succeeds but prints nothing, as
    // the later wait for a second job confirms.
    semProduto.FCodigoProduto = QStringLiteral("   ");
    EXPECT_TRUE(GeraEtiquetaCaixa(semProduto, QStringLiteral("1"), origem(portaTcp())).ok());

    TOrigemEtiquetaCaixa incompleta = origem(portaTcp());
    // With no product details query the job cannot be filled, so the call reports failure without
    // showing the operator anything.
    incompleta.Q_DetalhesProduto = nullptr;
    EXPECT_FALSE(GeraEtiquetaCaixa(caixa(), QStringLiteral("1"), incompleta).ok());
    // A 200 ms wait for a second job must time out: neither the productless box nor the failed one
    // printed.
    EXPECT_FALSE(impressora_->waitForJobs(2, 200));
    EXPECT_TRUE(mensagens().empty());
}

// The error label of a rejected box on the serial line, which asks for error labels.
TEST_F(EtiquetaCaixaTeste, ErrorLabelOfARejectedBox) {
    ASSERT_EQ(valor(QStringLiteral("SELECT IMPRIME_ETIQUETA_ERRO FROM KORVA_PCP.LINHA_PRODUCAO "
                                   "WHERE ID_LINHA_PRODUCAO = 4"))
                  .asFloat(),
              1);
    const double layout =
        valor(QStringLiteral("SELECT ID_LAYOUT_PRE_ETQ_ERRO FROM "
                             "KORVA_PCP.LINHA_PRODUCAO WHERE ID_LINHA_PRODUCAO = 4"))
            .asFloat();
    const QString id =
        valor(
            QStringLiteral("SELECT MIN(ID_PRODUCAO_AUTOMATICA) FROM KORVA_PCP.PRODUCAO_AUTOMATICA "
                           "WHERE ID_LINHA_PRODUCAO = 4 AND MENSAGEM_ERRO LIKE 'ERROR_0004%'"))
            .asString();
    ASSERT_FALSE(id.isEmpty());
    EXPECT_TRUE(
        ImpressaoErro(id, 0, QStringLiteral("  ") + portaTcp() + QStringLiteral(" "), layout));
    ASSERT_TRUE(impressora_->waitForJobs(1, 5000));
    const QString rotulo = QString::fromUtf8(trabalhos().last());
    EXPECT_TRUE(
        rotulo.startsWith(QStringLiteral("^XA\n^CI28\n^FO30,30^A0N,40,40^FDCAIXA REJEITADA^FS\n")))
        << rotulo.toStdString();
    EXPECT_TRUE(rotulo.contains(QStringLiteral("^FDERROR_0004"))) << rotulo.toStdString();
    EXPECT_TRUE(rotulo.contains(QStringLiteral("Linha: LINHA 04 - BALANCA E LEITOR SERIAL")));
    // The label ends with the id field and the ZPL end, then a CR LF line end added when it is
    // sent.
    EXPECT_TRUE(rotulo.endsWith(QStringLiteral("^FD%1^FS\n^XZ\n\r\n").arg(id)));
    EXPECT_TRUE(mensagens().empty());
}

// The error label's language (14 when none is given) and the session's company.
TEST_F(EtiquetaCaixaTeste, ErrorLabelLanguageAndCompany) {
    // Layout 95 prints language, company and box number between bars, so their values can be read
    // straight off the printed jobs.
    inserirLayout(
        95, QStringLiteral("SELECT :ID_IDIOMA I, :CODIGO_EMPRESA E, :NUMERO_CAIXA N FROM DUAL"),
        QStringLiteral("^XA<<I>>|<<E>>|<<N>>^XZ"));
    EXPECT_TRUE(ImpressaoErro(QStringLiteral("77"), 0, portaTcp(), 95));
    EXPECT_TRUE(ImpressaoErro(QStringLiteral("78"), 3, portaTcp(), 95));
    ASSERT_TRUE(impressora_->waitForJobs(2, 5000));
    // Language 0 prints as 14 and language 3 as 3; company 1 is the one SetUp set for the session.
    EXPECT_EQ(trabalhos(), (QList<QByteArray>{"^XA14|1|77^XZ\r\n", "^XA3|1|78^XZ\r\n"}));

    // A label that cannot be printed still ran its job: the operator is told, the cycle goes on.
    EXPECT_TRUE(
        ImpressaoErro(QStringLiteral("79"), 0, QStringLiteral("/dev/korva-impressora"), 95));
    ASSERT_EQ(mensagens().size(), 1u);
}
