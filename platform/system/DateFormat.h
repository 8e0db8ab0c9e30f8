#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

namespace platform::system {

// The process's format for short dates, in Qt's notation ("dd/MM/yyyy" is the ERP's
// "dd/mm/yyyy"). Every date the module writes or reads as text without an explicit format
// uses it. Reading and changing it is safe from any thread.
QString shortDateFormat();
void setShortDateFormat(const QString& format);

QString shortDate(const QDate& date);
// Reads a date in the short format; an invalid QDate when the text is not one.
QDate parseShortDate(const QString& text);

}  // namespace platform::system
