#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

namespace server::pg {
class PgSession;
}

namespace server::pginstall {

// What the copy of the demo plant wrote.
struct DemoCopyResult {
    int tables = 0;  // tables that received rows
    int rows = 0;
};

// Puts the demo plant, with the peripheral parameters of `station`, into the ERP installed on
// the session's database, from its one definition: the plant is seeded into an embedded server
// on a temporary folder, as the embedded server seeds its own demo, and every table's rows are
// copied with their types (dates as dates, numbers as numbers, nulls as nulls); then each
// sequence is set where the embedded one stands. Tables the installation already filled (with
// the same rows on both servers) are left as they are. A database that already holds a plant
// is refused. Runs inside the caller's transaction; throws platform::db::DbError on failure.
// The plant's dates follow `clock` (local time when empty), as the embedded seed's follow its
// server clock.
DemoCopyResult copyDemoPlant(server::pg::PgSession& session, const QString& station,
                             const std::function<QDateTime()>& clock = {});

}  // namespace server::pginstall
