#pragma once

#include <QString>

namespace platform::db {

// The statement text as it may appear in an error: a role password is never shown.
QString redactedStatement(const QString& sql);

}  // namespace platform::db
