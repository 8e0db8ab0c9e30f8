#pragma once

#include <QString>

struct pg_result;

namespace server::pg {

// The Oracle-style text of a failed statement's result, so that the ERP's error translation
// (which looks for the ORA code) recognises it: a unique violation is "ORA-00001: unique
// constraint (name) violated", a missing table "ORA-00942: table or view does not exist", a
// lock wait given up "ORA-00054", a deadlock "ORA-00060"... Texts our stored units raise carry
// their own code and pass unchanged; anything else keeps PostgreSQL's message after the code.
QString oracleTextFor(const pg_result* result);

// The text for a connection that could not be made, naming the server as operators know it
// (`shown`) and never the password.
QString connectionErrorText(const char* libpqMessage, const QString& shown);

}  // namespace server::pg
