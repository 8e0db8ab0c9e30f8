#pragma once

#include <QString>

#include <stdexcept>

namespace platform::db {

// A failure reported by the database server or by the database layer. `what()` and `text()`
// carry the server's text; `statement()` is the statement text that failed (empty when the
// failure is not tied to a statement).
class DbError : public std::runtime_error {
public:
    DbError(const QString& text, const QString& statement = {})
        : std::runtime_error(text.toStdString()), text_(text), statement_(statement) {}

    const QString& text() const { return text_; }
    const QString& statement() const { return statement_; }

private:
    QString text_;
    QString statement_;
};

}  // namespace platform::db
