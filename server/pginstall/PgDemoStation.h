#pragma once

#include <QString>

namespace server::pg {
class PgSession;
}

namespace server::pginstall {

// Gives `station` the demo plant's peripheral parameters (scale, reader, printer and PLC
// settings, with their scale items) on a database that holds the demo plant, as a copy of the
// first station's, so that several stations can each run on one server. Nothing happens when
// the station has its parameters already. Returns whether it added them; throws
// platform::db::DbError when the plant has no station to copy or the copy fails, writing
// nothing then.
bool addDemoStation(server::pg::PgSession& session, const QString& station);

}  // namespace server::pginstall
