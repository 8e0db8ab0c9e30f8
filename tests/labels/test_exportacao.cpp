#include "labels/LayoutExportacao.h"
#include "server/DemoData.h"
#include "tests/labels/EtiquetasFixture.h"

#include <QDateTime>

#include <algorithm>
#include <set>

namespace {

constexpr int kLayoutExp = 70;

// One field of a test export layout.
struct Campo {
    int registro;  // record order
    const char* tipo;
    const char* conteudo;
    const char* formato;
    int tamanho;
    int elimina;
};

}  // namespace

// Export layouts, with the print files in a private temporary folder.
class ExportacaoTeste : public EtiquetasTeste {
protected:
    void SetUp() override {
        ASSERT_TRUE(temporaria_.isValid());
        tmpAnterior_ = qgetenv("TMPDIR");
        qputenv("TMPDIR", temporaria_.path().toLocal8Bit());
        EtiquetasTeste::SetUp();
        porta_ = pasta_.filePath(QStringLiteral("impressora.prn"));
    }
    void TearDown() override {
        EtiquetasTeste::TearDown();
        qputenv("TMPDIR", tmpAnterior_);
    }

    // An export layout with records (fixed-width when in `fixos`) and their fields.
    void layoutExportacao(int id, const QString& sql, const std::vector<Campo>& campos,
                          std::initializer_list<int> fixos = {}, int ativo = 1) {
        inserirLayout(id, sql, QString(), 0, ativo);
        std::set<int> registros;
        for (const Campo& c : campos) {
            registros.insert(c.registro);
        }
        for (int r : registros) {
            executar(
                QStringLiteral("INSERT INTO KORVA_VEN.LAYOUT_EXP_REGISTRO (ID_LAYOUT_EXP_REGISTRO, "
                               "ID_LAYOUT_EXP, ORDEM, FIXO) VALUES (%1, %2, %3, %4)")
                    .arg(id * 100 + r)
                    .arg(id)
                    .arg(r)
                    .arg(std::find(fixos.begin(), fixos.end(), r) != fixos.end() ? 1 : 0));
        }
        int ordem = 0;
        for (const Campo& c : campos) {
            ++ordem;
            platform::db::Query q(*conexao_);
            q.setSql(QStringLiteral(
                "INSERT INTO KORVA_VEN.LAYOUT_EXP_CAMPO (ID_LAYOUT_EXP_CAMPO, "
                "ID_LAYOUT_EXP_REGISTRO, ORDEM, NOME, TIPO, CONTEUDO, FORMATO, TAMANHO, "
                "ELIMINA_ESPACO_VAZIO) VALUES (:id, :r, :o, 'CAMPO', :t, :c, :f, :w, :e)"));
            q.setFloat(QStringLiteral("id"), id * 100 + ordem);
            q.setFloat(QStringLiteral("r"), id * 100 + c.registro);
            q.setFloat(QStringLiteral("o"), ordem);
            q.setString(QStringLiteral("t"), QString::fromUtf8(c.tipo));
            q.setString(QStringLiteral("c"), QString::fromUtf8(c.conteudo));
            q.setString(QStringLiteral("f"), QString::fromUtf8(c.formato));
            q.setFloat(QStringLiteral("w"), c.tamanho);
            q.setFloat(QStringLiteral("e"), c.elimina);
            q.execute();
        }
    }

    TEtiqueta etiqueta(double layout, const QString& numero = QStringLiteral("00000001001")) {
        TEtiqueta etq;
        etq.numeroCaixa = numero;
        etq.idLinhaProducao = 1;
        etq.idLayoutImpressao = layout;
        etq.portaImpressora = porta_;
        return etq;
    }

    QByteArray porta() const {
        QFile f(porta_);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<nothing>");
    }
    // Print files left in the folder.
    QStringList sobras() const {
        return QDir(temporaria_.path() + QStringLiteral("/KORVA"))
            .entryList(QDir::Files | QDir::NoDotAndDotDot);
    }

    QTemporaryDir temporaria_;
    QByteArray tmpAnterior_;
    QString porta_;
};

// The demo export layout through the port road: the print file's three lines reach the port
// as one line; the file is gone afterwards.
TEST_F(ExportacaoTeste, DemoLayoutReachesThePortAsOneLine) {
    imprimir(etiqueta(server::demo::kLayoutExportacao));
    EXPECT_TRUE(mensagens().empty()) << mensagens()[0].texto.toStdString();
    EXPECT_TRUE(ultimaImpressa_);
    EXPECT_EQ(porta(), QByteArray("CAIXA 000000010011001 - CONTRAFILE BOVINO RESFRIADO CX 20KG"
                                  "19,600    12   14/03/2024  13/04/2024\r\n"));
    EXPECT_TRUE(sobras().isEmpty()) << sobras().join(u',').toStdString();
    EXPECT_FALSE(valor(QStringLiteral("SELECT DATA_UTILIZACAO FROM KORVA_VEN.LAYOUT_EXP WHERE "
                                      "ID_LAYOUT_EXP = 3"))
                     .isNull());
}

// Fixed and free records, padding, trimming, a value cut to its width, widths of 0 and below
// giving nothing (as RPAD does), and accents in the print file's code page (Latin-1 for the
// Windows ANSI page of the plant).
TEST_F(ExportacaoTeste, FieldsArePaddedTrimmedAndCut) {
    layoutExportacao(kLayoutExp,
                     QStringLiteral("SELECT 12.5 PESO, 'ABCDEFGH' LONGO, 'Coração' TEXTO FROM DUAL "
                                    "WHERE :NUMERO_CAIXA IS NOT NULL"),
                     {{1, "F", "ABC", "", 5, 0},
                      {1, "V", "PESO", "990D00", 8, 0},
                      {1, "V", "LONGO", "", 3, 0},
                      {1, "F", "ZERO", "", 0, 0},
                      {1, "F", "NEGATIVO", "", -2, 0},
                      {2, "V", "TEXTO", "", 0, 1},
                      {2, "F", " | ", "", 0, 0}},
                     {1});
    imprimir(etiqueta(kLayoutExp));
    EXPECT_TRUE(mensagens().empty()) << mensagens()[0].texto.toStdString();
    // "ABC  " + "12,50   " + "ABC", then "Coração" + " | " trimmed.
    EXPECT_EQ(porta(), QByteArray("ABC  12,50   ABCCora\xe7\xe3o |\r\n"));
}

// Without field definitions each row makes one empty line, which leaves nothing to send.
TEST_F(ExportacaoTeste, LayoutWithoutFieldsSendsNothing) {
    layoutExportacao(kLayoutExp, QStringLiteral("SELECT 1 N FROM DUAL"), {});
    imprimir(etiqueta(kLayoutExp));
    EXPECT_TRUE(mensagens().empty());
    EXPECT_TRUE(ultimaImpressa_);
    EXPECT_FALSE(QFile::exists(porta_));
    EXPECT_TRUE(sobras().isEmpty());
}

// A Unicode field switches the whole layout to the direct road: every row's values joined and
// sent once in UTF-8, with no print file.
TEST_F(ExportacaoTeste, UnicodeFieldSendsTheLayoutDirect) {
    layoutExportacao(
        kLayoutExp,
        QStringLiteral("SELECT N, '41004200E700' HEXA FROM (SELECT 1 N FROM DUAL UNION "
                       "ALL SELECT 2 FROM DUAL) WHERE :NUMERO_CAIXA IS NOT NULL"),
        {{1, "V", "N", "0", 0, 1}, {2, "U", "HEXA", "", 0, 1}});
    imprimir(etiqueta(kLayoutExp));
    EXPECT_TRUE(mensagens().empty()) << mensagens()[0].texto.toStdString();
    EXPECT_TRUE(ultimaImpressa_);
    EXPECT_EQ(porta(), QByteArray("1AB\xc3\xa7"
                                  "2AB\xc3\xa7\r\n"));
    EXPECT_TRUE(sobras().isEmpty());
}

// Layouts that cannot print tell the operator and send nothing.
TEST_F(ExportacaoTeste, FailuresAreShownAndNothingIsSent) {
    const int exp = server::demo::kLayoutExportacao;
    // No row for the box: the parameter list.
    imprimir(etiqueta(exp, QStringLiteral("999")));
    auto m = mensagens();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].texto,
              QStringLiteral("Etiqueta não impressa, faça a pesagem novamente.Layout "
                             "(3) ! Parametros: NUMERO_CAIXA = 999\rTotal parametros: 1"));
    EXPECT_EQ(m[0].tamanho, 20);
    EXPECT_FALSE(ultimaImpressa_);

    // Inactive: its own message, then the general one.
    mensagens_.clear();
    executar(QStringLiteral("UPDATE KORVA_VEN.LAYOUT_EXP SET ATIVO = 0 WHERE ID_LAYOUT_EXP = 3"));
    imprimir(etiqueta(exp));
    m = mensagens();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].texto,
              QStringLiteral("O Layout Informado(3) encontra-se inativo! Por favor, verifique!"));
    EXPECT_EQ(m[0].tamanho, 20);
    EXPECT_TRUE(m[1].texto.startsWith(QStringLiteral(
        "Erro ao Imprimir Etiqueta. Verifique Lay-Out de Impressão !\r3 - ETIQUETA CAIXA "
        "EXPORTACAO (TEXTO)!\r\r")))
        << m[1].texto.toStdString();
    EXPECT_EQ(m[1].tamanho, 9);
    EXPECT_TRUE(m[1].som);

    // A column the statement lacks, and a statement that fails.
    layoutExportacao(kLayoutExp, QStringLiteral("SELECT 1 N FROM DUAL"),
                     {{1, "V", "FALTA", "", 5, 0}});
    layoutExportacao(kLayoutExp + 1, QStringLiteral("SELEC 1 N FROM DUAL"),
                     {{1, "V", "N", "", 5, 0}});
    for (int layout : {kLayoutExp, kLayoutExp + 1}) {
        mensagens_.clear();
        imprimir(etiqueta(layout));
        m = mensagens();
        ASSERT_EQ(m.size(), 1u) << layout;
        EXPECT_TRUE(m[0].texto.startsWith(
            QStringLiteral("Erro ao Imprimir Etiqueta. Verifique Lay-Out de Impressão !\r%1 - "
                           "LAYOUT DE TESTE %1!\r\r")
                .arg(layout)))
            << m[0].texto.toStdString();
        EXPECT_EQ(m[0].tamanho, 9);
        EXPECT_FALSE(ultimaImpressa_);
    }
    EXPECT_FALSE(QFile::exists(porta_));
    EXPECT_TRUE(sobras().isEmpty());
}

// The select item of each kind of field.
TEST_F(ExportacaoTeste, FieldQueryBuilderItems) {
    platform::db::Query dados(*conexao_);
    dados.setSql(
        QStringLiteral("SELECT LE.PESO, LE.DATA_PRODUCAO, LE.NUMERO_CAIXA FROM "
                       "KORVA_PCP.LOTE_ENTRADA LE WHERE LE.ID_LOTE_ENTRADA = 1"));
    dados.open();
    const QString nls = QStringLiteral("'NLS_NUMERIC_CHARACTERS='',.'''");
    struct Caso {
        int fixo;
        int elimina;
        const char* tipo;
        const char* conteudo;
        QString item;  // empty: no item
    };
    const Caso casos[] = {
        {1, 0, "F", "AB'C", QStringLiteral(" RPAD('AB''C', 7) AS X2")},
        {1, 1, "F", "ABC", QStringLiteral(" TRIM('ABC') AS X2")},
        {0, 0, "F", "ABC", QStringLiteral("'ABC' AS X2")},
        {0, 1, "F", "ABC", QStringLiteral(" TRIM('ABC') AS X2")},
        {1, 0, "V", "PESO",
         QStringLiteral(" RPAD(TRIM(TO_CHAR(\"PESO\", '9''0D0', %1)), 7) AS X2").arg(nls)},
        {1, 1, "V", "PESO",
         QStringLiteral(" TRIM(TO_CHAR(\"PESO\", '9''0D0', %1)) AS X2").arg(nls)},
        {0, 0, "V", "PESO", QStringLiteral(" TO_CHAR(\"PESO\", '9''0D0', %1) AS X2").arg(nls)},
        {0, 1, "U", "PESO",
         QStringLiteral(" TRIM( TO_CHAR(\"PESO\", '9''0D0', %1)) AS X2UNICODE").arg(nls)},
        {1, 0, "V", "DATA_PRODUCAO",
         QStringLiteral(" RPAD(TO_CHAR(\"DATA_PRODUCAO\" , '9''0D0'), 7) AS X2")},
        {1, 1, "V", "DATA_PRODUCAO",
         QStringLiteral(" TRIM(TO_CHAR(\"DATA_PRODUCAO\" , '9''0D0')) AS X2")},
        {0, 0, "V", "DATA_PRODUCAO",
         QStringLiteral(" TO_CHAR(\"DATA_PRODUCAO\" , '9''0D0') AS X2")},
        {0, 1, "V", "DATA_PRODUCAO",
         QStringLiteral(" TRIM( TO_CHAR(\"DATA_PRODUCAO\" , '9''0D0')) AS X2")},
        {1, 0, "U", "NUMERO_CAIXA", QStringLiteral(" RPAD(\"NUMERO_CAIXA\", 7) AS X2UNICODE")},
        {1, 1, "V", "NUMERO_CAIXA", QStringLiteral(" TRIM(\"NUMERO_CAIXA\") AS X2")},
        {0, 0, "V", "NUMERO_CAIXA", QStringLiteral(" \"NUMERO_CAIXA\" AS X2")},
        {0, 1, "V", "NUMERO_CAIXA", QStringLiteral(" TRIM(\"NUMERO_CAIXA\") AS X2")},
    };
    for (const Caso& c : casos) {
        platform::db::Query def(*conexao_);
        def.setSql(
            QStringLiteral("SELECT 2 ORDEM_REGISTRO, :t TIPO, :c CONTEUDO, '9''0D0' FORMATO, "
                           "7 TAMANHO, :e ELIMINA_ESPACO_VAZIO, :f FIXO FROM DUAL"));
        def.setString(QStringLiteral("t"), QString::fromLatin1(c.tipo));
        def.setString(QStringLiteral("c"), QString::fromLatin1(c.conteudo));
        def.setFloat(QStringLiteral("e"), c.elimina);
        def.setFloat(QStringLiteral("f"), c.fixo);
        def.open();
        QString lista;
        bool direto = false;
        MontaSelectCampos(def, dados, lista, direto);
        EXPECT_EQ(lista, QStringLiteral("SELECT ") + c.item) << c.tipo << " " << c.conteudo;
        EXPECT_EQ(direto, QByteArray(c.tipo) == "U");
        // A later item joins with a comma and a carriage return.
        MontaSelectCampos(def, dados, lista, direto);
        EXPECT_EQ(lista, QStringLiteral("SELECT ") + c.item + QStringLiteral(", \r") + c.item);
    }

    // A column name cannot close its quotes; a missing column raises.
    platform::db::Query def(*conexao_);
    def.setSql(
        QStringLiteral("SELECT 1 ORDEM_REGISTRO, 'V' TIPO, 'X\" FROM DUAL--' CONTEUDO, "
                       "NULL FORMATO, 1 TAMANHO, 0 ELIMINA_ESPACO_VAZIO, 0 FIXO FROM DUAL"));
    def.open();
    QString lista;
    bool direto = false;
    EXPECT_THROW(MontaSelectCampos(def, dados, lista, direto), std::exception);
}

// The print file's name: the box number, or with the time when that file exists; never a path
// out of the folder.
TEST(NomeArquivoImpressao, ExistingFileTakesTheTimeAndSeparatorsStayInside) {
    QTemporaryDir dir;
    const QString pasta = dir.path() + u'/';
    EXPECT_EQ(NomeArquivoImpressao(pasta, QStringLiteral("123")),
              pasta + QStringLiteral("etiqueta_123"));
    QFile(pasta + QStringLiteral("etiqueta_123")).open(QIODevice::WriteOnly);
    const QString comHora = NomeArquivoImpressao(pasta, QStringLiteral("123"));
    EXPECT_TRUE(comHora.startsWith(pasta + QStringLiteral("etiqueta_123")));
    EXPECT_EQ(comHora.size(), (pasta + QStringLiteral("etiqueta_123")).size() + 15)
        << comHora.toStdString();
    EXPECT_EQ(NomeArquivoImpressao(pasta, QStringLiteral("../../x")),
              pasta + QStringLiteral("etiqueta_.._.._x"));
}

// Values read "as a number": unassigned reads 0, null cannot be read and fails the label.
TEST_F(ExportacaoTeste, NullValueReadAsNumberFailsTheLabel) {
    layoutExportacao(kLayoutExp,
                     QStringLiteral("SELECT :SEQUENCIAL_PRODUTO_SIMILAR S FROM DUAL WHERE "
                                    ":NUMERO_CAIXA IS NOT NULL"),
                     {{1, "V", "S", "0", 0, 1}});
    TEtiqueta etq = etiqueta(kLayoutExp);
    imprimir(etq);
    EXPECT_EQ(porta(), QByteArray("0\r\n"));

    etq.sequencialProdutoSimilar = TEtiqueta::nulo();
    imprimir(etq);
    EXPECT_FALSE(ultimaImpressa_);
    const auto m = mensagens();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_TRUE(m[0].texto.endsWith(QStringLiteral(
        "\r\rO valor de SEQUENCIAL_PRODUTO_SIMILAR está vazio e não pode ser lido como número.")))
        << m[0].texto.toStdString();
}
