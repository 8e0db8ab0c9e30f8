/*
 * Turns query results into the SQL console's tab-separated text. consoleTable writes the query's
 * field names as a header line, then reads the rows from first() until eof(). Each field goes
 * through consoleText for its printed form and through escaped, so that a text holding tabs or
 * line ends still stays on one line.
 */
#include "host/ResultPrinter.h"

#include "platform/db/Query.h"

#include <QStringList>

namespace host {

using platform::db::FieldType;
using platform::db::Value;

namespace {

// The backslash is doubled first. Doing it after the other replacements would double the
// backslashes they had just written, so a tab would come out as \\t instead of \t.
QString escaped(QString text) {
    text.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
    text.replace(QStringLiteral("\t"), QStringLiteral("\\t"));
    text.replace(QStringLiteral("\n"), QStringLiteral("\\n"));
    text.replace(QStringLiteral("\r"), QStringLiteral("\\r"));
    return text;
}

}  // namespace

QString consoleText(const Value& value, FieldType type) {
    if (value.isNull()) {
        return {};
    }
    // A DateTime column or a DateTime value both lead to the date branch. Apart from that case,
    // the column type is ignored and the value's own kind decides, so an Integer value in a Float
    // column prints as an integer.
    const FieldType kind = type == FieldType::DateTime || value.kind() == FieldType::DateTime
                               ? FieldType::DateTime
                               : value.kind();
    switch (kind) {
        case FieldType::DateTime:
            if (value.kind() == FieldType::String) {
                return value.asString();  // a text stored in a date column stays as it is
            }
            return value.asDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        case FieldType::Integer:
            return QString::number(value.asInteger());
        case FieldType::Float:
            return platform::db::plainNumber(value.asFloat());
        case FieldType::Blob:
            return QString::fromLatin1(value.asBlob().toHex());
        default:
            return value.asString();
    }
}

QString consoleTable(platform::db::Query& query) {
    QString out;
    QStringList header;
    for (int c = 0; c < query.fieldCount(); ++c) {
        header << escaped(query.fieldName(c));
    }
    out += header.join(u'\t') + u'\n';
    // The header line is written even when the query yields no rows, so an empty result still
    // shows its column names.
    for (query.first(); !query.eof(); query.next()) {
        QStringList fields;
        for (int c = 0; c < query.fieldCount(); ++c) {
            fields << escaped(consoleText(query.field(c), query.fieldType(c)));
        }
        out += fields.join(u'\t') + u'\n';
    }
    return out;
}

}  // namespace host
