/*
 * Masks the word after IDENTIFIED BY, quoted or not, keeping the keywords: "IDENTIFIED BY secret"
 * becomes "IDENTIFIED BY ********".
 */
#include "platform/db/Redaction.h"

#include <QRegularExpression>

namespace platform::db {

QString redactedStatement(const QString& sql) {
    static const QRegularExpression secret(QStringLiteral(R"((\bIDENTIFIED\s+BY\s+)("[^"]*"|\S+))"),
                                           QRegularExpression::CaseInsensitiveOption);
    QString out = sql;
    out.replace(secret, QStringLiteral("\\1********"));
    return out;
}

}  // namespace platform::db
