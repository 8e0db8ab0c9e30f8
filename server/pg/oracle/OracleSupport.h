#pragma once

#include "platform/Result.h"

namespace server::pg {

class PgSession;

// Installs schema korva_ora on the session's database: Oracle's built-in functions, the date
// arithmetic operators, package variables and ALTER SESSION, with the (empty) tables of the
// catalog and of the package variables. Idempotent: installing again replaces the functions
// and keeps the tables' rows. Runs in a transaction of its own, so a failure leaves the
// database as it was. True once installed; the error text otherwise.
platform::Result<bool> installOracleSupport(PgSession& session);

}  // namespace server::pg
