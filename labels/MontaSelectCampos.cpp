/*
 * Turns one layout field definition into one select item of the export statement and appends it to
 * a list that starts with SELECT. Fixed fields print CONTEUDO as a literal. "V" and "U" fields
 * name a column of the opened data statement, and its type picks TO_CHAR for numbers and dates or
 * the bare column for text. ELIMINA_ESPACO_VAZIO wraps the item in TRIM; otherwise FIXO pads it
 * with RPAD to TAMANHO. Each item is aliased X plus the record order, with UNICODE appended for
 * "U" fields.
 */
#include "labels/LayoutExportacao.h"
#include "labels/TextosEtiqueta.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"

using platform::db::FieldType;
using platform::db::Query;

namespace {

// x as an SQL string literal.
QString literal(const QString& x) {
    // Embedded quotes are doubled, so O'K becomes 'O''K'.
    QString s = x;
    s.replace(u'\'', QStringLiteral("''"));
    return u'\'' + s + u'\'';
}

// A column name as a quoted identifier; an inner double quote is doubled, so the name can
// never close the identifier and change the statement.
QString identificador(const QString& x) {
    QString s = x;
    s.replace(u'"', QStringLiteral("\"\""));
    return u'"' + s + u'"';
}

// Fixo is a literal field. Outro is a column type that none of the other cases takes, and it
// produces no item.
enum class Tipo { Fixo, Numero, DataHora, Texto, Outro };

}  // namespace

void MontaSelectCampos(const Query& definicao, const Query& dados, QString& lista, bool& direto) {
    const QString tipoCampo = definicao.field(QStringLiteral("TIPO")).asString();
    const QString c = definicao.field(QStringLiteral("CONTEUDO")).asString();
    const QString f = literal(definicao.field(QStringLiteral("FORMATO")).asString());
    const QString t = definicao.field(QStringLiteral("TAMANHO")).asString();
    const QString o = definicao.field(QStringLiteral("ORDEM_REGISTRO")).asString();
    const bool unicode = tipoCampo == QStringLiteral("U");
    const QString s = unicode ? QStringLiteral("UNICODE") : QString();
    if (unicode) {
        direto = true;
    }
    const bool fixo = definicao.field(QStringLiteral("FIXO")).asFloat() == 1;
    const bool apara = definicao.field(QStringLiteral("ELIMINA_ESPACO_VAZIO")).asFloat() == 1;

    // Any TIPO other than "V" or "U" stays Fixo and is never looked up in `dados`.
    Tipo tipo = Tipo::Fixo;
    if (tipoCampo == QStringLiteral("V") || unicode) {
        const int indice = dados.fieldIndex(c);
        if (indice < 0) {
            throw platform::db::DbError(
                TextoEtiqueta("Campo '%1' não encontrado no comando SQL do layout.").arg(c));
        }
        switch (dados.fieldType(indice)) {
            case FieldType::Float:
            case FieldType::Integer:
                tipo = Tipo::Numero;
                break;
            case FieldType::DateTime:
                tipo = Tipo::DataHora;
                break;
            case FieldType::String:
                tipo = Tipo::Texto;
                break;
            default:
                tipo = Tipo::Outro;
                break;
        }
    }

    const QString col = identificador(c);
    // Makes TO_CHAR print a comma for decimals and a dot for groups, whatever the session's
    // settings.
    const QString nls = QStringLiteral(", 'NLS_NUMERIC_CHARACTERS='',.''')");
    const QString x = QStringLiteral(" AS X") + o;
    QString item;
    switch (tipo) {
        case Tipo::Fixo:
            item = apara  ? QStringLiteral(" TRIM(") + literal(c) + QStringLiteral(")") + x
                   : fixo ? QStringLiteral(" RPAD(") + literal(c) + QStringLiteral(", ") + t +
                                QStringLiteral(")") + x
                          : literal(c) + x;
            break;
        // Example: CONTEUDO PESO, FORMATO 990D00, FIXO 1, TAMANHO 10 and record order 2 give
        // RPAD(TRIM(TO_CHAR("PESO", '990D00', 'NLS_NUMERIC_CHARACTERS='',.''')), 10) AS X2.
        case Tipo::Numero: {
            const QString numero =
                QStringLiteral("TO_CHAR(") + col + QStringLiteral(", ") + f + nls;
            if (apara) {
                item = (fixo ? QStringLiteral(" TRIM(") : QStringLiteral(" TRIM( ")) + numero +
                       QStringLiteral(")") + x + s;
            } else if (fixo) {
                item = QStringLiteral(" RPAD(TRIM(") + numero + QStringLiteral("), ") + t +
                       QStringLiteral(")") + x + s;
            } else {
                item = u' ' + numero + x + s;
            }
            break;
        }
        // Dates use FORMATO as the TO_CHAR picture without the numeric-character setting, and a
        // padded date is not trimmed first.
        case Tipo::DataHora: {
            const QString data =
                QStringLiteral("TO_CHAR(") + col + QStringLiteral(" , ") + f + QStringLiteral(")");
            if (apara) {
                item = (fixo ? QStringLiteral(" TRIM(") : QStringLiteral(" TRIM( ")) + data +
                       QStringLiteral(")") + x + s;
            } else if (fixo) {
                item = QStringLiteral(" RPAD(") + data + QStringLiteral(", ") + t +
                       QStringLiteral(")") + x + s;
            } else {
                item = u' ' + data + x + s;
            }
            break;
        }
        case Tipo::Texto:
            item = apara  ? QStringLiteral(" TRIM(") + col + QStringLiteral(")") + x + s
                   : fixo ? QStringLiteral(" RPAD(") + col + QStringLiteral(", ") + t +
                                QStringLiteral(")") + x + s
                          : u' ' + col + x + s;
            break;
        case Tipo::Outro:
            break;
    }
    // An Outro column leaves the item empty and nothing is appended, so that field is absent from
    // the print.
    if (item.trimmed().isEmpty()) {
        return;
    }
    // The first item opens the list with SELECT, and each later item follows a comma and a
    // carriage return.
    lista = lista.isEmpty() ? QStringLiteral("SELECT ") + item
                            : lista + QStringLiteral(", ") + QChar(13) + item;
}
