/*
 * Compares the demo plant on both servers after ErpPair has set them up: each table's rows, the
 * next value of each production sequence, and the refusal of a second demo install. Rows are read
 * from the embedded server through Oracle SQL and from PostgreSQL directly, rendered through
 * shown() and shownPg() so numbers and nulls take one form, and compared as sorted lists because
 * neither query orders its rows.
 */
#include "ErpPair.h"
#include "server/Migrations.h"
#include "server/units/Units.h"

#include <QStringList>

namespace {

class PgDemoCopy : public ErpPair {};

TEST_F(PgDemoCopy, EveryTableHoldsTheSameRowsOnBothServers) {
    QStringList schemas;
    for (const QString& schema : server::erpSchemas()) {
        // Names are lowercased and quoted for the IN list, matching the lowercase schema names the
        // PostgreSQL catalog holds for the install.
        schemas << QStringLiteral("'%1'").arg(schema.toLower());
    }
    // The rows of the key table for IN lists belong to sessions, not to the plant.
    const auto columns = pg().query(
        QStringLiteral(
            "SELECT c.table_schema || '.' || c.table_name, string_agg(c.column_name, ',' "
            "ORDER BY c.ordinal_position) FROM information_schema.columns c JOIN "
            "information_schema.tables t USING (table_schema, table_name) WHERE "
            "t.table_type = 'BASE TABLE' AND c.table_schema IN (%1) AND c.table_name <> "
            "'clausula_in_sessao' GROUP BY 1 "
            "ORDER BY 1")
            .arg(schemas.join(u',')));
    ASSERT_GT(columns.size(), 40u);
    int filled = 0;
    for (const auto& table : columns) {
        const QString name = table[0].value_or(QString());
        const QString list = table[1].value_or(QString());
        // One column list serves both sides, so cell i is the same column on each; the embedded
        // side gets the text upper-cased.
        const QString sql = QStringLiteral("SELECT %1 FROM %2").arg(list, name);
        QStringList embedded;
        std::vector<bool> numbers;
        for (const auto& row : embeddedRun(sql.toUpper())) {
            QStringList cells;
            numbers.clear();
            for (const auto& v : row) {
                cells << shown(v);
                numbers.push_back(isNumber(v));
            }
            embedded << cells.join(u'|');
        }
        // A column's kind on PostgreSQL, so that numbers compare by value also where every
        // embedded row holds null.
        const auto types = pg().query(
            QStringLiteral("SELECT data_type FROM information_schema.columns WHERE table_schema || "
                           "'.' || table_name = $1 ORDER BY ordinal_position"),
            {server::pginstall::textParam(name)});
        QStringList postgres;
        for (const auto& row : pg().query(sql)) {
            QStringList cells;
            for (size_t i = 0; i < row.size(); ++i) {
                // types and the column list are both ordered by ordinal_position, so types[i]
                // describes cell i; only numeric columns go through plainNumber, on both sides.
                const bool number = types[i][0] == QStringLiteral("numeric");
                cells << shownPg(row[i], number);
            }
            postgres << cells.join(u'|');
        }
        // Sorting makes the comparison independent of row order.
        embedded.sort();
        postgres.sort();
        EXPECT_EQ(postgres, embedded) << name.toStdString();
        filled += embedded.isEmpty() ? 0 : 1;
    }
    // Guards against every table being empty, which would make all the comparisons above pass
    // trivially.
    EXPECT_GT(filled, 25);
}

TEST_F(PgDemoCopy, SequencesGoOnWhereTheEmbeddedOnesStand) {
    for (const auto& s : server::units::productionSequences()) {
        const auto embedded =
            embeddedRun(QStringLiteral("SELECT %1.NEXTVAL FROM DUAL").arg(s.name));
        ASSERT_EQ(embedded.size(), 1u);
        // Each side draws one value, so they match only if both sequences stood at the same
        // position before the draw.
        EXPECT_EQ(scalar(QStringLiteral("SELECT nextval('%1')").arg(s.name.toLower())),
                  shown(embedded[0][0]))
            << s.name.toStdString();
    }
}

TEST_F(PgDemoCopy, ASecondDemoOnTheSameDatabaseIsRefusedAndChangesNothing) {
    const QString before = scalar("SELECT count(*) FROM korva_pcp.pre_etiqueta");
    const auto again = install([](server::pg::PgSession& s) {
        server::pginstall::copyDemoPlant(s, QStringLiteral("OUTRA"), clock);
    });
    ASSERT_FALSE(again.ok());
    EXPECT_TRUE(again.error().contains(QStringLiteral("já contém uma planta")))
        << again.error().toStdString();
    // The label count is unchanged, so the refused install wrote no rows.
    EXPECT_EQ(scalar("SELECT count(*) FROM korva_pcp.pre_etiqueta"), before);
}

}  // namespace
