#pragma once

#include "platform/Result.h"
#include "server/dialect/Translation.h"

#include <QString>
#include <QStringList>

namespace server::dialect {

// The engine a translation is written for. Both read the same Oracle SQL; the output differs
// only where the engines do: names, types, and how Oracle's functions are reached.
enum class Target {
    Embedded,  // SQLite with the embedded server's ORA_ functions
    Postgres,  // PostgreSQL with the korva_ora schema first on the search path
};

// Translates one Oracle statement or anonymous PL/SQL block into the steps `target` runs. A
// construct the engine cannot honour yields an error that names it; nothing is ever
// translated into something that answers differently from Oracle.
platform::Result<Translation> translate(const QString& oracleSql, const Catalog& catalog,
                                        Target target = Target::Embedded);

// The statements of a script, split at the semicolons that end them (none inside literals,
// quoted names or comments), each without its semicolon; blank statements are left out.
QStringList splitScript(const QString& script);

}  // namespace server::dialect
