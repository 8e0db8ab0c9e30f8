/*
 * Tests export layouts, which build text lines from records and fields over a layout's SQL rows
 * and send them to a printer port, here a plain file. ExportacaoTeste points TMPDIR to a private
 * folder so that any print files left behind can be counted. layoutExportacao writes a layout with
 * its records and fields into LAYOUT_EXP, LAYOUT_EXP_REGISTRO and LAYOUT_EXP_CAMPO. Most tests run
 * whole jobs through the fixture's imprimir and read the port file back; others call
 * MontaSelectCampos and NomeArquivoImpressao directly. Failure cases check the operator message's
 * text and size, an empty port and no leftover file.
 */
#include "labels/LayoutExportacao.h"
#include "server/DemoData.h"
#include "tests/labels/EtiquetasFixture.h"
#include "tests/support/NumerosComVirgula.h"

#include <QDateTime>

#include <algorithm>
#include <set>

namespace {

// Test layouts use this id and the next two; record and field ids are derived from it by
// multiplying by 100.
constexpr int kLayoutExp = 70;

// One field of a test export layout.
struct Campo {
    // Fields with the same number belong to one record; records are inserted in ascending number,
    // since a std::set collects them.
    int registro;  // record order
    // F puts the content as fixed text, V the column it names, and U that column too, but sends
    // the whole layout the direct UTF-8 way.
    const char* tipo;
    const char* conteudo;
    // TO_CHAR format for V and U fields, empty for none.
    const char* formato;
    // In a fixed record a value is padded or cut to this width, and a width of 0 or below gives
    // nothing; in a free record 0 leaves the value whole.
    int tamanho;
    // 1 trims spaces from the value, including a fixed record's padding.
    int elimina;
};

}  // namespace

// Export layouts, with the print files in a private temporary folder.
class ExportacaoTeste : public EtiquetasTeste {
protected:
    void SetUp() override {
        // TMPDIR is redirected before the base SetUp runs and restored after the base TearDown, so
        // the whole fixture's life sees the private folder.
        ASSERT_TRUE(temporaria_.isValid());
        tmpAnterior_ = qgetenv("TMPDIR");
        qputenv("TMPDIR", temporaria_.path().toLocal8Bit());
        EtiquetasTeste::SetUp();
        // The port is a plain file in the fixture's temporary folder, so whatever reaches the port
        // can be read back.
        porta_ = pasta_.filePath(QStringLiteral("impressora.prn"));
    }
    void TearDown() override {
        EtiquetasTeste::TearDown();
        qputenv("TMPDIR", tmpAnterior_);
    }

    // An export layout with records (fixed-width when in `fixos`) and their fields.
    void layoutExportacao(int id, const QString& sql, const std::vector<Campo>& campos,
                          std::initializer_list<int> fixos = {}, int ativo = 1) {
        // Export layouts are inserted with no template and NOVO_LAYOUT 0.
        inserirLayout(id, sql, QString(), 0, ativo);
        // One record row per distinct number, with id layout × 100 + number, e.g. 7001 for record
        // 1 of layout 70; FIXO is 1 only when the number is listed in fixos.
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
        // Field order counts 1, 2, ... over all fields in list order, and field ids are layout ×
        // 100 + order, e.g. 7003 for the third field of layout 70.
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
        // The marker text makes a comparison fail readably when the port file was never written.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<nothing>");
    }
    // Print files left in the folder.
    QStringList sobras() const {
        // Print files are looked for in a KORVA folder under the redirected TMPDIR.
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
    // The demo export layout is id 3, the id the messages and the usage check below refer to.
    imprimir(etiqueta(server::demo::kLayoutExportacao));
    EXPECT_TRUE(mensagens().empty()) << mensagens()[0].texto.toStdString();
    EXPECT_TRUE(ultimaImpressa_);
    // One CR LF ends the whole text even though the print file held three lines.
    EXPECT_EQ(porta(), QByteArray("CAIXA 000000010011001 - CONTRAFILE BOVINO RESFRIADO CX 20KG"
                                  "19,600    12   14/03/2024  13/04/2024\r\n"));
    EXPECT_TRUE(sobras().isEmpty()) << sobras().join(u',').toStdString();
    // A successful print leaves DATA_UTILIZACAO set on the layout.
    EXPECT_FALSE(valor(QStringLiteral("SELECT DATA_UTILIZACAO FROM KORVA_VEN.LAYOUT_EXP WHERE "
                                      "ID_LAYOUT_EXP = 3"))
                     .isNull());
}

// Fixed and free records, padding, trimming, a value cut to its width, widths of 0 and below
// giving nothing (as RPAD does), and accents in the print file's code page (Latin-1 for the
// Windows ANSI page of the plant).
TEST_F(ExportacaoTeste, FieldsArePaddedTrimmedAndCut) {
    // Record 1 is fixed and record 2 free. In record 1, 12.5 in format 990D00 with the session's
    // decimal comma is 12,50, padded to 8, and ABCDEFGH is cut to 3, giving ABC. Record 2 trims
    // TEXTO and the " | " separator, leaving " |" at the end.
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
    // With no fields no record rows are inserted either, since records are taken from the fields'
    // numbers.
    layoutExportacao(kLayoutExp, QStringLiteral("SELECT 1 N FROM DUAL"), {});
    imprimir(etiqueta(kLayoutExp));
    EXPECT_TRUE(mensagens().empty());
    EXPECT_TRUE(ultimaImpressa_);
    // An empty text never creates the port file.
    EXPECT_FALSE(QFile::exists(porta_));
    EXPECT_TRUE(sobras().isEmpty());
}

// A Unicode field switches the whole layout to the direct road: every row's values joined and
// sent once in UTF-8, with no print file.
TEST_F(ExportacaoTeste, UnicodeFieldSendsTheLayoutDirect) {
    // Two rows with a V field and a U field in separate records; the U field alone sends the whole
    // layout direct.
    layoutExportacao(
        kLayoutExp,
        QStringLiteral("SELECT N, '41004200E700' HEXA FROM (SELECT 1 N FROM DUAL UNION "
                       "ALL SELECT 2 FROM DUAL) WHERE :NUMERO_CAIXA IS NOT NULL"),
        {{1, "V", "N", "0", 0, 1}, {2, "U", "HEXA", "", 0, 1}});
    imprimir(etiqueta(kLayoutExp));
    EXPECT_TRUE(mensagens().empty()) << mensagens()[0].texto.toStdString();
    EXPECT_TRUE(ultimaImpressa_);
    // The values of both rows are joined with no separator, and a single CR LF closes the whole
    // send.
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
    // An inactive layout gives two messages: its own at size 20, then the general print error at
    // size 9 with sound.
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
    // Neither failure wrote the port file or left a print file behind.
    EXPECT_FALSE(QFile::exists(porta_));
    EXPECT_TRUE(sobras().isEmpty());
}

// The select item of each kind of field.
TEST_F(ExportacaoTeste, FieldQueryBuilderItems) {
    // A lot entry row whose columns pick the form of the item: PESO gets TO_CHAR with the decimal
    // characters, DATA_PRODUCAO TO_CHAR with the format only, and NUMERO_CAIXA the bare column.
    platform::db::Query dados(*conexao_);
    dados.setSql(
        QStringLiteral("SELECT LE.PESO, LE.DATA_PRODUCAO, LE.NUMERO_CAIXA FROM "
                       "KORVA_PCP.LOTE_ENTRADA LE WHERE LE.ID_LOTE_ENTRADA = 1"));
    dados.open();
    // The NLS argument given to TO_CHAR on PESO, making comma the decimal and dot the group
    // character.
    const QString nls = QStringLiteral("'NLS_NUMERIC_CHARACTERS='',.'''");
    struct Caso {
        int fixo;
        int elimina;
        const char* tipo;
        const char* conteudo;
        QString item;  // empty: no item
    };
    // A fixed record pads with RPAD to width 7 unless trimming is asked, which drops the padding.
    // Single quotes in content and format are doubled, F content becomes a literal, and U fields
    // take the alias X2UNICODE instead of X2.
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
        // Appends one item to lista; direto ends true for a U field and false otherwise.
        MontaSelectCampos(def, dados, lista, direto);
        EXPECT_EQ(lista, QStringLiteral("SELECT ") + c.item) << c.tipo << " " << c.conteudo;
        EXPECT_EQ(direto, QByteArray(c.tipo) == "U");
        // A later item joins with a comma and a carriage return.
        MontaSelectCampos(def, dados, lista, direto);
        EXPECT_EQ(lista, QStringLiteral("SELECT ") + c.item + QStringLiteral(", \r") + c.item);
    }

    // A column name cannot close its quotes; a missing column raises.
    platform::db::Query def(*conexao_);
    // The content is no column of dados, so MontaSelectCampos throws rather than building an item
    // from it.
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
    // With no file of that name present, the name is just etiqueta_ plus the box number.
    EXPECT_EQ(NomeArquivoImpressao(pasta, QStringLiteral("123")),
              pasta + QStringLiteral("etiqueta_123"));
    QFile(pasta + QStringLiteral("etiqueta_123")).open(QIODevice::WriteOnly);
    // With etiqueta_123 already there, the name gets 15 more characters of time.
    const QString comHora = NomeArquivoImpressao(pasta, QStringLiteral("123"));
    EXPECT_TRUE(comHora.startsWith(pasta + QStringLiteral("etiqueta_123")));
    EXPECT_EQ(comHora.size(), (pasta + QStringLiteral("etiqueta_123")).size() + 15)
        << comHora.toStdString();
    // Slashes in the box number become underscores, so the name stays inside the folder.
    EXPECT_EQ(NomeArquivoImpressao(pasta, QStringLiteral("../../x")),
              pasta + QStringLiteral("etiqueta_.._.._x"));
}

// Values read "as a number": unassigned reads 0, null cannot be read and fails the label.
TEST_F(ExportacaoTeste, NullValueReadAsNumberFailsTheLabel) {
    // The statement selects the job's SEQUENCIAL_PRODUTO_SIMILAR parameter and prints it trimmed
    // with format 0.
    layoutExportacao(kLayoutExp,
                     QStringLiteral("SELECT :SEQUENCIAL_PRODUTO_SIMILAR S FROM DUAL WHERE "
                                    ":NUMERO_CAIXA IS NOT NULL"),
                     {{1, "V", "S", "0", 0, 1}});
    TEtiqueta etq = etiqueta(kLayoutExp);
    imprimir(etq);
    // Never assigned, the parameter reads as 0.
    EXPECT_EQ(porta(), QByteArray("0\r\n"));

    // The same job with the value set to null fails the label, and the message ends by naming the
    // parameter.
    etq.sequencialProdutoSimilar = TEtiqueta::nulo();
    imprimir(etq);
    EXPECT_FALSE(ultimaImpressa_);
    const auto m = mensagens();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_TRUE(m[0].texto.endsWith(QStringLiteral(
        "\r\rO valor de SEQUENCIAL_PRODUTO_SIMILAR está vazio e não pode ser lido como número.")))
        << m[0].texto.toStdString();
}

// Export layouts have the same bounds as the others: a statement that changes data, more rows
// than one box's labels and a print text beyond the size bound are each refused with the
// layout named, and nothing is sent.
TEST_F(ExportacaoTeste, BoundsOfTheLayout) {
    // At most 3 rows, 500 characters and 300 ms per layout; TearDown clears them.
    TLimitesLayout limites;
    limites.linhas = 3;
    limites.caracteres = 500;
    limites.tempoMs = 300;
    DefinirLimitesLayout(limites);
    // Layout 70 changes data; 71 returns 4 rows against the bound of 3; 72 returns 2 rows of 300
    // characters, 600 in all, past the bound of 500.
    layoutExportacao(kLayoutExp,
                     QStringLiteral("UPDATE KORVA_PCP.LINHA_PRODUCAO SET DESCRICAO = 'ALTERADA' "
                                    "WHERE ID_LINHA_PRODUCAO = 1"),
                     {{1, "F", "A", "", 0, 1}});
    layoutExportacao(kLayoutExp + 1,
                     QStringLiteral("SELECT 1 N FROM DUAL UNION ALL SELECT 2 FROM DUAL UNION ALL "
                                    "SELECT 3 FROM DUAL UNION ALL SELECT 4 FROM DUAL"),
                     {{1, "V", "N", "0", 0, 1}});
    layoutExportacao(kLayoutExp + 2,
                     QStringLiteral("SELECT RPAD('X', 300, 'X') T FROM DUAL UNION ALL SELECT "
                                    "RPAD('Y', 300, 'Y') FROM DUAL"),
                     {{1, "V", "T", "", 0, 1}});
    const struct {
        int layout;
        QString texto;
    } casos[] = {
        {kLayoutExp, QStringLiteral("O Comando SQL do Layout Etiqueta (%1) altera dados. O comando "
                                    "de um layout só pode consultar. Por favor verifique.")},
        {kLayoutExp + 1, QStringLiteral("O Comando SQL do Layout Etiqueta (%1) retornou mais de 3 "
                                        "linhas, o limite de etiquetas de uma caixa. Por favor "
                                        "verifique.")},
        {kLayoutExp + 2, QStringLiteral("A etiqueta do Layout Etiqueta (%1) passa de 500 "
                                        "caracteres. Por favor verifique.")},
    };
    for (const auto& c : casos) {
        mensagens_.clear();
        imprimir(etiqueta(c.layout));
        const auto m = mensagens();
        ASSERT_EQ(m.size(), 1u) << c.layout;
        EXPECT_EQ(m[0].texto, QStringLiteral("Erro ao Imprimir Etiqueta. Verifique Lay-Out de "
                                             "Impressão !\r%1 - LAYOUT DE TESTE %1!\r\r")
                                      .arg(c.layout) +
                                  c.texto.arg(c.layout));
        EXPECT_FALSE(ultimaImpressa_);
    }
    // The refused update left the line's description unchanged.
    EXPECT_EQ(valor(QStringLiteral("SELECT DESCRICAO FROM KORVA_PCP.LINHA_PRODUCAO WHERE "
                                   "ID_LINHA_PRODUCAO = 1"))
                  .asString()
                  .contains(QStringLiteral("ALTERADA")),
              false);
    EXPECT_FALSE(QFile::exists(porta_));
    EXPECT_TRUE(sobras().isEmpty());
}

// Every parameter an export layout's statement may declare carries its job value to its own
// field of the line.
TEST_F(ExportacaoTeste, EveryParameterLandsInItsField) {
    NumerosComVirgula virgula;
    const QString maquina =
        valor(QStringLiteral("SELECT ID_PARAMETRO_BALANCA FROM KORVA_PCP.PARAMETRO_BALANCA WHERE "
                             "UPPER(ESTACAO) = 'ESTACAO01'"))
            .asString();
    ASSERT_FALSE(maquina.isEmpty());
    enum Tipo { Texto, Numero, Data };
    const struct {
        const char* nome;
        Tipo tipo;
        QString texto;
    } parametros[] = {
        {"ID_LOTE_ENTRADA", Numero, QStringLiteral("5001,00")},
        {"NUMERO_CAIXA", Texto, QStringLiteral("00000001001")},
        {"ID_IDIOMA", Numero, QStringLiteral("2,00")},
        {"MAQUINA", Texto, maquina},
        {"DATA_IMPRESSA", Data, QStringLiteral("14/03/2024 10:30:15")},
        {"DATA_PRODUCAO", Data, QStringLiteral("13/03/2024 06:00:00")},
        {"PESO", Numero, QStringLiteral("19,60")},
        {"NUMERO_LOTE", Numero, QStringLiteral("240314,00")},
        {"DATA_VALIDADE", Data, QStringLiteral("13/04/2024 00:00:00")},
        {"QUANTIDADE", Numero, QStringLiteral("12,00")},
        {"CODIGO_PRODUTO", Texto, QStringLiteral("1001")},
        {"TARA_CAIXA", Numero, QStringLiteral("0,35")},
        {"TARA_EMBALAGEM", Numero, QStringLiteral("0,27")},
        {"PESO_BRUTO", Numero, QStringLiteral("20,22")},
        {"PESO_LIQUIDO", Numero, QStringLiteral("19,60")},
        {"SEQUENCIAL_PRODUTO", Numero, QStringLiteral("17,00")},
        {"CODIGO_EMPRESA", Numero, QStringLiteral("5,00")},
        {"EMPRESA", Numero, QStringLiteral("5,00")},
        {"CLIENTE", Numero, QStringLiteral("321,00")},
        {"CODIGO_FABRICA", Texto, QStringLiteral("7")},
        {"PRODUTO_SIMILAR", Texto, QStringLiteral("1002")},
        {"SEQUENCIAL_PRODUTO_SIMILAR", Numero, QStringLiteral("18,00")},
        {"ID_CARCACA_PESAGEM", Numero, QStringLiteral("9001,00")},
        {"CRACHA", Texto, QStringLiteral("C-55")},
        {"DATA_ABATE", Data, QStringLiteral("10/03/2024 00:00:00")},
        {"EMPRESA_CONECTADA", Numero, QStringLiteral("1,00")},
        {"ID_PALLET", Numero, QStringLiteral("77,00")},
        {"ID_GANCHEIRA", Numero, QStringLiteral("78,00")},
        {"BANDA", Numero, QStringLiteral("3,00")},
    };
    QStringList colunas;
    QStringList esperados;
    std::vector<QByteArray> nomes;
    std::vector<Campo> campos;
    int i = 0;
    for (const auto& p : parametros) {
        // Column aliases P01 to P29 follow the list order, so printed values are matched to
        // parameters by position.
        const QString coluna = QStringLiteral("P%1").arg(++i, 2, 10, QLatin1Char('0'));
        // Date parameters go through TO_CHAR with seconds, so the printed value shows the time as
        // well.
        colunas << (p.tipo == Data ? QStringLiteral("TO_CHAR(:%1, 'DD/MM/YYYY HH24:MI:SS') %2")
                                   : QStringLiteral(":%1 %2"))
                       .arg(QString::fromLatin1(p.nome), coluna);
        esperados << p.texto;
        nomes.push_back(coluna.toLatin1());
    }
    ASSERT_EQ(colunas.size(), 29);
    // Value fields alternate with a fixed | separator, all trimmed, so the line splits back into
    // 29 values on |; numbers use 99999990D99, which prints 19.6 as 19,60.
    for (size_t k = 0; k < nomes.size(); ++k) {
        if (k > 0) {
            campos.push_back({1, "F", "|", "", 0, 1});
        }
        campos.push_back({1, "V", nomes[k].constData(),
                          parametros[k].tipo == Numero ? "99999990D99" : "", 0, 1});
    }
    layoutExportacao(kLayoutExp,
                     QStringLiteral("SELECT ") + colunas.join(QStringLiteral(", ")) +
                         QStringLiteral(" FROM DUAL"),
                     campos);

    TEtiqueta etq = etiqueta(kLayoutExp);
    // idLinhaProducao is 0 here instead of the helper's 1.
    etq.idLinhaProducao = 0;
    etq.idLoteEntrada = 5001.0;
    etq.idIdioma = 2.0;
    etq.dataImpressa = QDateTime(QDate(2024, 3, 14), QTime(10, 30, 15));
    etq.dataProducao = QDateTime(QDate(2024, 3, 13), QTime(6, 0));
    etq.pesoLiquido = 19.6;
    etq.numeroLote = 240314;
    // Expiry is set with the time 17:45 but must print as 13/04/2024 00:00:00, so the time is
    // dropped on the way.
    etq.dataValidade = QDateTime(QDate(2024, 4, 13), QTime(17, 45));
    etq.qtdPC = 12;
    etq.codigoProduto = QStringLiteral("1001");
    etq.taraCaixa = 0.35;
    etq.taraEmbalagem = 0.27;
    etq.pesoBruto = 20.22;
    etq.sequencialProduto = 17;
    // CODIGO_EMPRESA and EMPRESA both print 5, from codigoEmpresa, while EMPRESA_CONECTADA prints
    // 1, the session's company.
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
    imprimir(etq);
    EXPECT_TRUE(mensagens().empty()) << mensagens()[0].texto.toStdString();
    // chopped(2) drops the closing CR LF before the line is split on |.
    const QStringList impressos = QString::fromLatin1(porta()).chopped(2).split(u'|');
    ASSERT_EQ(impressos.size(), 29) << porta().toStdString();
    for (int k = 0; k < 29; ++k) {
        EXPECT_EQ(impressos[k], esperados[k]) << parametros[k].nome;
    }
}
