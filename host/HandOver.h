#pragma once

#include <QString>

namespace platform::db {
class Connection;
}

namespace host {

// Writes the rows through which the ERP hands its connection parameters to the module
// ("*BDE*" rows of korva.korva_session), replacing any left by an earlier run. The connection
// password is not among them: the module reads it from its own settings, so it is never
// written into a table.
void handOver(platform::db::Connection& connection, const QString& folder, const QString& user,
              const QString& company, const QString& language);

}  // namespace host
