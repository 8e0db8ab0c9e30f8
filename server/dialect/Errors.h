#pragma once

#include <QString>

namespace server::dialect {

// Turns a SQLite failure into the text Oracle gives for it, so that the ERP's error
// translation (which looks for the ORA code) recognises it: "ORA-00001: unique constraint
// (T.C) violated", "ORA-00942: table or view does not exist (T)", ... SQLite's detail is kept
// where Oracle's text names no object. Texts that already carry an Oracle code ("ORA-nnnnn:",
// "PLS-nnnnn:") pass unchanged, and so does any other text of a plain SQLite error that is not
// one of SQLite's own messages: those are the texts raised by the server's stored units.
//
// `statement`, when given, is the statement that failed (Oracle or translated text); it only
// tells a DELETE or UPDATE from an INSERT where Oracle's codes differ (ORA-02292 "child record
// found", ORA-01407 "cannot update to NULL").
QString oracleErrorText(int sqliteCode, const QString& sqliteMessage,
                        const QString& statement = QString());

}  // namespace server::dialect
