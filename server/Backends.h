#pragma once

#include <QString>

#include <functional>

namespace server {

// Registers the ERP servers' backends with this process's client layer: a connection whose
// "SERVER NAME" is a PostgreSQL URI (or libpq's "key=value" form) opens a PostgreSQL session;
// any other name is the embedded server's data folder. Handles lent by either kind of server
// are recognised by Connection::attach. `rolePassword` gives the role password an embedded
// server opened here checks (read when a session opens). Registering again replaces it.
void registerBackends(std::function<QString()> rolePassword);
// Forgets the backends that open sessions; lent handles stay recognised.
void unregisterBackends();

}  // namespace server
