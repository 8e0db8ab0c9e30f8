/*
 * Holds the process-wide short-date format behind a mutex, starting at "dd/MM/yyyy". Each
 * formatting or parsing call uses the format in force at that moment.
 */
#include "platform/system/DateFormat.h"

#include <mutex>

namespace platform::system {

namespace {

std::mutex& guard() {
    static std::mutex m;
    return m;
}

QString& format() {
    static QString f = QStringLiteral("dd/MM/yyyy");
    return f;
}

}  // namespace

QString shortDateFormat() {
    std::lock_guard lock(guard());
    return format();
}

void setShortDateFormat(const QString& f) {
    std::lock_guard lock(guard());
    format() = f;
}

QString shortDate(const QDate& date) {
    return date.toString(shortDateFormat());
}

// Surrounding blanks are trimmed; any other mismatch gives an invalid QDate.
QDate parseShortDate(const QString& text) {
    return QDate::fromString(text.trimmed(), shortDateFormat());
}

}  // namespace platform::system
