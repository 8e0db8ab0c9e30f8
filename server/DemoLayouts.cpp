/*
 * Seeds the demo plant's export layouts and supplies the row-insert helper that the seeders use.
 * insertRow turns column/value pairs into a parameterized INSERT run through SqlExec. seedLayouts
 * writes two ZPL label layouts: each is stored at 203 dpi and, through scaled, at 300 and 600 dpi.
 * It also writes a text export layout whose records and fields go into their own tables. Each
 * layout carries the SQL that fills it, so each query's column aliases must keep matching its
 * label's <<NAME>> markers or its fields' contents.
 */
#include "server/DemoData.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace server::demo {

// Names, placeholders and values are built in one loop, so the nth name always pairs with the nth
// bound value. Only values are bound; the table and column names are pasted into the SQL text. For
// columns A and B the statement is INSERT INTO t (A, B) VALUES (?, ?).
void insertRow(const SqlExec& sql, const QString& table, Columns columns) {
    QStringList names;
    QStringList marks;
    Row values;
    for (const auto& [name, value] : columns) {
        names << QString::fromLatin1(name);
        marks << QStringLiteral("?");
        values.push_back(value);
    }
    sql.execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                    .arg(table, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                values);
}

namespace {

// The box label at 203 dpi; the other resolutions scale its coordinates and font sizes.
const char* const kBoxLabel203 =
    "^XA\n"
    "^CI28\n"
    "^PW812\n"
    "^FO20,20^GB772,0,3^FS\n"
    "^FO30,35^A0N,30,30^FD<<EMPRESA>>^FS\n"
    "^FO30,70^A0N,22,22^FDSIF <<SIF>> - Linha <<LINHA>>^FS\n"
    "^FO30,110^A0N,40,40^FD<<DESCRICAO_PRODUTO>>^FS\n"
    "^FO30,160^A0N,28,28^FDProduto: <<CODIGO_PRODUTO>>   Pecas: <<QUANTIDADE>>^FS\n"
    "^FO30,200^A0N,28,28^FDPeso liquido: <<PESO_LIQUIDO>> kg   Peso bruto: <<PESO_BRUTO>> kg^FS\n"
    "^FO30,240^A0N,28,28^FDProducao: <<DATA_PRODUCAO>>   Validade: <<DATA_VALIDADE>>^FS\n"
    "^FO30,280^A0N,28,28^FDOP: <<ID_TABELA_PCP>>^FS\n"
    "^FO30,330^BY2^BCN,90,Y,N,N^FD<<NUMERO_CAIXA>>^FS\n"
    "^XZ\n";

// The rejected-box label: its <<NUMERO>> barcode carries the automatic-production record id, which
// the error layout's query reads through its :NUMERO_CAIXA parameter.
const char* const kErrorLabel203 =
    "^XA\n"
    "^CI28\n"
    "^FO30,30^A0N,40,40^FDCAIXA REJEITADA^FS\n"
    "^FO30,90^A0N,24,24^FB750,4,0,L^FD<<MENSAGEM_ERRO>>^FS\n"
    "^FO30,210^A0N,24,24^FDLinha: <<LINHA>>  Registro: <<DATA_CRIACAO>>^FS\n"
    "^FO30,250^BY2^BCN,70,Y,N,N^FD<<NUMERO>>^FS\n"
    "^XZ\n";

// Scales every number that follows a ZPL command's letters (coordinates, sizes, widths).
QString scaled(const QString& zpl, double factor) {
    // Group 1 is the command with its optional comma, group 2 the run of digits and commas after
    // it; text inside ^FD fields never follows one of these commands. For ^A0N,30,30 group 2 is
    // "30,30"; for ^BCN,90,Y,N,N it is "90,", ending at the letter Y.
    static const QRegularExpression numbers(
        QStringLiteral("(\\^(?:FO|A0N|GB|BY|BCN|PW),?)([0-9,]+)"));
    QString out;
    // Offset in zpl just past the last rewritten run; everything before it is already in out.
    qsizetype last = 0;
    QRegularExpressionMatchIterator it = numbers.globalMatch(zpl);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Copies the untouched text between runs, including the command letters of group 1.
        out += zpl.mid(last, m.capturedStart(2) - last);
        // A trailing comma yields an empty part, as in "90," of ^BCN; toInt fails on it, so the
        // part is joined back unchanged and the comma survives.
        QStringList parts = m.captured(2).split(u',');
        for (QString& p : parts) {
            bool ok = false;
            const int v = p.toInt(&ok);
            // Adding 0.5 before truncating rounds half up for these non-negative values: at 1.5,
            // ^FO30,35 becomes ^FO45,53 and ^GB772,0,3 becomes ^GB1158,0,5.
            if (ok && m.captured(1) != QStringLiteral("^BY")) {
                p = QString::number(static_cast<int>(v * factor + 0.5));
            } else if (ok) {
                // ^BY is clamped to at least 1, so a small factor never yields 0; at 1.5 its 2
                // becomes 3 (3.5 truncated), at 3.0 it becomes 6.
                p = QString::number(std::max(1, static_cast<int>(v * factor + 0.5)));
            }
        }
        out += parts.join(u',');
        last = m.capturedEnd(2);
    }
    // Appends the text after the last match, such as the closing ^XZ.
    out += zpl.mid(last);
    return out;
}

// Each alias matches one <<NAME>> marker of kBoxLabel203. The gross weight adds the box's total
// tare to the net weight, taking a missing tare as 0.
const char* const kBoxLabelSql =
    "SELECT LE.NUMERO_CAIXA, PR.CODIGO_PRODUTO, PR.DESCRICAO DESCRICAO_PRODUTO,\n"
    "       TO_CHAR(LE.PESO, 'FM9990D000') PESO_LIQUIDO,\n"
    "       TO_CHAR(LE.PESO + NVL(LE.TARA_TOTAL, 0), 'FM9990D000') PESO_BRUTO,\n"
    "       LE.QUANTIDADE, TO_CHAR(LE.DATA_PRODUCAO, 'DD/MM/YYYY') DATA_PRODUCAO,\n"
    "       TO_CHAR(LE.DATA_VALIDADE, 'DD/MM/YYYY') DATA_VALIDADE, LE.ID_TABELA_PCP,\n"
    "       L.DESCRICAO LINHA, E.RAZAO_SOCIAL EMPRESA, E.SIF\n"
    "  FROM KORVA_PCP.LOTE_ENTRADA LE\n"
    "  JOIN KORVA_VEN.PRODUTO PR ON PR.SEQUENCIAL_PRODUTO = LE.SEQUENCIAL_PRODUTO\n"
    "  JOIN KORVA_PCP.LINHA_PRODUCAO L ON L.ID_LINHA_PRODUCAO = LE.ID_LINHA_PRODUCAO\n"
    "  JOIN KORVA_FIS.EMPRESA E ON E.CODIGO_EMPRESA = L.CODIGO_EMPRESA\n"
    " WHERE LE.NUMERO_CAIXA = :NUMERO_CAIXA";

// The parameter keeps the name :NUMERO_CAIXA but is compared with the automatic-production id. The
// LEFT JOIN with NVL still returns the record when it has no matching line, printing '-' as the
// line.
const char* const kErrorLabelSql =
    "SELECT PA.ID_PRODUCAO_AUTOMATICA NUMERO, PA.MENSAGEM_ERRO,\n"
    "       TO_CHAR(PA.DATA_CRIACAO, 'DD/MM/YYYY HH24:MI:SS') DATA_CRIACAO,\n"
    "       NVL(L.DESCRICAO, '-') LINHA\n"
    "  FROM KORVA_PCP.PRODUCAO_AUTOMATICA PA\n"
    "  LEFT JOIN KORVA_PCP.LINHA_PRODUCAO L ON L.ID_LINHA_PRODUCAO = PA.ID_LINHA_PRODUCAO\n"
    " WHERE PA.ID_PRODUCAO_AUTOMATICA = :NUMERO_CAIXA";

// Its columns are the ones named by the "V" fields in seedLayouts, such as PESO and DATA_PRODUCAO.
const char* const kExportSql =
    "SELECT LE.NUMERO_CAIXA, PR.CODIGO_PRODUTO, PR.DESCRICAO, LE.PESO, LE.QUANTIDADE,\n"
    "       LE.DATA_PRODUCAO, LE.DATA_VALIDADE\n"
    "  FROM KORVA_PCP.LOTE_ENTRADA LE, KORVA_VEN.PRODUTO PR\n"
    " WHERE PR.SEQUENCIAL_PRODUTO = LE.SEQUENCIAL_PRODUTO\n"
    "   AND LE.NUMERO_CAIXA = :NUMERO_CAIXA";

}  // namespace

// Language ids 1, 14 and 3 refer to rows of KORVA.IDIOMA written by the plant seeder.
void seedLayouts(const SqlExec& sql) {
    const QString box = QString::fromUtf8(kBoxLabel203);
    const QString error = QString::fromUtf8(kErrorLabel203);
    const QString table = QStringLiteral("KORVA_VEN.LAYOUT_EXP");
    // kLayoutCaixaZpl is also the layout of every material seeded in DemoPlant.cpp.
    insertRow(sql, table,
              {{"ID_LAYOUT_EXP", num(kLayoutCaixaZpl)},
               {"DESCRICAO", txt("ETIQUETA CAIXA PRODUCAO (ZPL)")},
               {"TIPO", txt("E")},
               {"ID_IDIOMA", num(1)},
               {"SQL", txt(kBoxLabelSql)},
               {"ATIVO", num(1)},
               {"NOVO_LAYOUT", num(1)},
               {"LAYOUT_ETIQUETA", txt(box)},
               {"LAYOUT_ETIQUETA_300DPI", txt(scaled(box, 1.5))},
               {"LAYOUT_ETIQUETA_600DPI", txt(scaled(box, 3.0))}});
    insertRow(sql, table,
              {{"ID_LAYOUT_EXP", num(kLayoutErroZpl)},
               {"DESCRICAO", txt("ETIQUETA ERRO ESTEIRA AUTOMATICA (ZPL)")},
               {"TIPO", txt("E")},
               {"ID_IDIOMA", num(14)},
               {"SQL", txt(kErrorLabelSql)},
               {"ATIVO", num(1)},
               {"NOVO_LAYOUT", num(1)},
               {"LAYOUT_ETIQUETA", txt(error)},
               {"LAYOUT_ETIQUETA_300DPI", txt(scaled(error, 1.5))},
               {"LAYOUT_ETIQUETA_600DPI", txt(scaled(error, 3.0))}});
    // No ZPL text here; its content lives in the record and field tables below. Order items 1032
    // and 1071 use this layout.
    insertRow(sql, table,
              {{"ID_LAYOUT_EXP", num(kLayoutExportacao)},
               {"DESCRICAO", txt("ETIQUETA CAIXA EXPORTACAO (TEXTO)")},
               {"PREFIXO", txt("ETQ")},
               {"EXTENSAO", txt("PRN")},
               {"TIPO", txt("E")},
               {"ID_IDIOMA", num(3)},
               {"SQL", txt(kExportSql)},
               {"ATIVO", num(1)},
               {"NOVO_LAYOUT", num(0)}});

    // Records of the export layout: a fixed-width header, a free product line and a fixed
    // line with weight and dates.
    const QString records = QStringLiteral("KORVA_VEN.LAYOUT_EXP_REGISTRO");
    // Record ids 1 to 3 are hard-coded, and the record member of each entry in fields refers to
    // them, so both must change together.
    insertRow(sql, records,
              {{"ID_LAYOUT_EXP_REGISTRO", num(1)},
               {"ID_LAYOUT_EXP", num(kLayoutExportacao)},
               {"ORDEM", num(1)},
               {"DESCRICAO", txt("CABECALHO")},
               {"FIXO", num(1)}});
    insertRow(sql, records,
              {{"ID_LAYOUT_EXP_REGISTRO", num(2)},
               {"ID_LAYOUT_EXP", num(kLayoutExportacao)},
               {"ORDEM", num(2)},
               {"DESCRICAO", txt("PRODUTO")},
               {"FIXO", num(0)}});
    insertRow(sql, records,
              {{"ID_LAYOUT_EXP_REGISTRO", num(3)},
               {"ID_LAYOUT_EXP", num(kLayoutExportacao)},
               {"ORDEM", num(3)},
               {"DESCRICAO", txt("PESO E DATAS")},
               {"FIXO", num(1)}});

    struct Field {
        int record;
        int order;
        const char* name;
        const char* kind;
        const char* content;
        const char* format;
        int width;
        int trim;
    };
    // Kind "F" puts the content in as written; kind "V" names a column of kExportSql. Widths add
    // up to 20 characters for record 1, 53 for record 2 and 39 for record 3. Only record 2, the
    // one with FIXO 0, has fields that set ELIMINA_ESPACO_VAZIO.
    const Field fields[] = {
        {1, 1, "TITULO", "F", "CAIXA", "", 6, 0},
        {1, 2, "NUMERO", "V", "NUMERO_CAIXA", "", 14, 0},
        {2, 1, "CODIGO", "V", "CODIGO_PRODUTO", "", 10, 1},
        {2, 2, "SEPARADOR", "F", " - ", "", 3, 0},
        {2, 3, "DESCRICAO", "V", "DESCRICAO", "", 40, 1},
        {3, 1, "PESO", "V", "PESO", "9990D000", 10, 0},
        {3, 2, "PECAS", "V", "QUANTIDADE", "990", 5, 0},
        {3, 3, "PRODUCAO", "V", "DATA_PRODUCAO", "DD/MM/YYYY", 12, 0},
        {3, 4, "VALIDADE", "V", "DATA_VALIDADE", "DD/MM/YYYY", 12, 0},
    };
    // Field ids run 1 to 9 in array order, so reordering the array renumbers the fields.
    int id = 1;
    for (const Field& f : fields) {
        insertRow(sql, QStringLiteral("KORVA_VEN.LAYOUT_EXP_CAMPO"),
                  {{"ID_LAYOUT_EXP_CAMPO", num(id++)},
                   {"ID_LAYOUT_EXP_REGISTRO", num(f.record)},
                   {"ORDEM", num(f.order)},
                   {"NOME", txt(f.name)},
                   {"TIPO", txt(f.kind)},
                   {"CONTEUDO", txt(f.content)},
                   {"FORMATO", txt(f.format)},
                   {"TAMANHO", num(f.width)},
                   {"ELIMINA_ESPACO_VAZIO", num(f.trim)}});
    }
}

}  // namespace server::demo
