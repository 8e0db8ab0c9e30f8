#pragma once

#include "platform/Result.h"
#include "server/dialect/Translation.h"

#include <QString>

namespace server::dialect {

// Translates one Oracle statement or anonymous PL/SQL block into the steps the embedded
// engine runs. A construct the engine cannot honour yields an error that names it; nothing
// is ever translated into something that answers differently from Oracle.
platform::Result<Translation> translate(const QString& oracleSql, const Catalog& catalog);

}  // namespace server::dialect
