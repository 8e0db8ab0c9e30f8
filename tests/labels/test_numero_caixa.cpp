#include "database/RotinasBanco.h"
#include "labels/NumeroCaixa.h"
#include "tests/labels/EtiquetasFixture.h"

// The numeric pictures of box numbers.
TEST(NumeroCaixaImagem, Pictures) {
    const struct {
        double valor;
        const char* imagem;
        const char* esperado;
    } casos[] = {
        {5, "00000000", "00000005"},
        {1234, "00000000", "00001234"},
        {123456789, "00000000", "123456789"},  // more digits than positions
        {7, "000", "007"},
        {1234, "000", "1234"},
        {42, "#####0", "42"},
        {0, "#", ""},
        {0, "##0", "0"},
        {1234, "'CX'000000", "CX001234"},
        {1234, "\"LOTE-\"0000", "LOTE-1234"},
        {1234567, "0000-0000", "0123-4567"},
        {1234567, "#,##0", "1.234.567"},
        {5, "00;(00);'zero'", "05"},
        {0, "00;(00);'zero'", "zero"},
        {-5, "00;(00)", "(05)"},
        {-5, "00", "-05"},
        {12, "0.00", "12,00"},
        {12, "0.##", "12"},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(FormatarNumeroImagem(c.valor, QString::fromUtf8(c.imagem)),
                  QString::fromUtf8(c.esperado))
            << c.valor << " with " << c.imagem;
    }
}

// Box numbers drawn from the sequence on the label-number parameters of the line's company.
TEST_F(EtiquetasTeste, BoxNumbersFollowTheCompanyParameters) {
    struct Caso {
        const char* formato;  // null: none stored
        int imprimeEmpresa;
        const char* fabrica;  // factory code of line 1
        double linha;
        // The expected number for sequence value n.
        std::function<QString(qint64)> esperado;
        const char* fabricaLida;
    };
    const auto oito = [](qint64 n) { return QStringLiteral("%1").arg(n, 8, 10, QLatin1Char('0')); };
    const Caso casos[] = {
        {nullptr, 0, "1", 1, oito, "1"},
        {"00000000", 1, "7", 1, [&](qint64 n) { return oito(n) + QStringLiteral("007"); }, "7"},
        {"'CX'000000", 0, "12", 1,
         [](qint64 n) { return QStringLiteral("CX%1").arg(n, 6, 10, QLatin1Char('0')); }, "12"},
        {"000000", 1, "1234", 1,
         [](qint64 n) { return QStringLiteral("%1").arg(n, 6, 10, QLatin1Char('0')) + "1234"; },
         "1234"},
        // A line that does not exist: no company, no parameters, the eight-digit form.
        {"0000", 1, "7", 0, oito, ""},
        // A factory code that is not a number: no number at all.
        {"00000000", 1, "ABC", 1, [](qint64) { return QString(); }, "ABC"},
    };
    for (const Caso& c : casos) {
        platform::db::Query parametros(*conexao_);
        parametros.setSql(
            QStringLiteral("UPDATE KORVA_PCP.PARAMETRO_NUMERO_ETIQUETA SET "
                           "FORMATO_NUMERO_CAIXA = :f, IMPRIME_EMPRESA = :i"));
        parametros.setString(QStringLiteral("f"), QString::fromLatin1(c.formato ? c.formato : ""));
        parametros.setFloat(QStringLiteral("i"), c.imprimeEmpresa);
        parametros.execute();
        platform::db::Query linha(*conexao_);
        linha.setSql(
            QStringLiteral("UPDATE KORVA_PCP.LINHA_PRODUCAO SET CODIGO_FABRICA = :c "
                           "WHERE ID_LINHA_PRODUCAO = 1"));
        linha.setString(QStringLiteral("c"), QString::fromLatin1(c.fabrica));
        linha.execute();
        const auto n =
            static_cast<qint64>(ProximoValorSequence(QStringLiteral("KORVA_PCP.SQ_NUMERO_CAIXA")));
        QString fabrica = QStringLiteral("anterior");
        EXPECT_EQ(GerarNumeroCaixa(c.linha, QStringLiteral("Data_Base"), &fabrica),
                  c.esperado(n + 1))
            << (c.formato ? c.formato : "null") << " / " << c.fabrica;
        EXPECT_EQ(fabrica, QString::fromLatin1(c.fabricaLida));
        // The value drawn is used up even when no number could be made.
        EXPECT_EQ(ProximoValorSequence(QStringLiteral("KORVA_PCP.SQ_NUMERO_CAIXA")), n + 2);
    }
}
