/*
 * Replaces the connection parameter rows of a session table: every row whose name starts with
 * "*BDE*" is deleted, then six rows are inserted in a fixed order.
 */
#include "host/HandOver.h"

#include "platform/db/Connection.h"
#include "platform/db/Query.h"

#include <utility>

namespace host {

void handOver(platform::db::Connection& connection, const QString& folder, const QString& user,
              const QString& company, const QString& language) {
    const std::pair<QString, QString> rows[] = {
        {QStringLiteral("SERVER NAME"), folder},
        {QStringLiteral("USER NAME"), user},
        {QStringLiteral("NET PROTOCOL"), QStringLiteral("TNS")},
        {QStringLiteral("OPEN MODE"), QStringLiteral("READ/WRITE")},
        {QStringLiteral("DEFAULT COMPANY"), company},
        {QStringLiteral("LANGUAGE"), language},
    };
    platform::db::Query clear(connection);
    // Deleting first means a second run leaves one set of rows instead of adding duplicates.
    clear.setSql(QStringLiteral("delete korva.korva_session where name like '*BDE*%'"));
    clear.execute();
    int order = 1;
    for (const auto& [key, value] : rows) {
        platform::db::Query q(connection);
        q.setSql(QStringLiteral(
            "insert into korva.korva_session (name, c_value, n_value) values (:name, :value, :n)"));
        q.setString(QStringLiteral("name"), QStringLiteral("*BDE*") + key);
        q.setString(QStringLiteral("value"), value);
        // Each row's numeric column carries its position in the list above, 1 to 6.
        q.setFloat(QStringLiteral("n"), order++);
        q.execute();
    }
}

}  // namespace host
