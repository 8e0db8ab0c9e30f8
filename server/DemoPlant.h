#pragma once

#include "server/engine/Engine.h"

#include <QString>

namespace server {

// The operator of the demo plant: the user the host opens the server with by default.
inline constexpr char kDemoOperator[] = "OPERADOR";
// The demo plant's company.
inline constexpr int kDemoCompany = 1;

// What seeding did.
struct DemoSeedResult {
    bool plantSeeded = false;   // the plant was new and has been created
    bool stationAdded = false;  // the station's peripheral parameters were added
};

// Seeds a deterministic demo plant into a migrated data folder: one company with its
// parameters, the operator with lines of every conveyor kind, products with packaging, tares
// and limits, orders and items programmed for the current production day, a destination with
// separation lots and sampling, pre-labels for a day of boxes on each line with a history of
// the day's registrations, label layouts, and the peripheral parameters of `station`. Dates
// follow the server clock of `connection`. An already seeded plant is left as it is; only the
// parameters of a station it does not know yet are added. Runs in one transaction; throws
// platform::db::DbError on failure, leaving nothing half written.
DemoSeedResult seedDemoPlant(server::engine::EngineConnection& connection, const QString& station);

}  // namespace server
