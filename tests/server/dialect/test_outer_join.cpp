// Oracle's old outer-join form "(+)" answers exactly as the equivalent ANSI join, on the same
// data; forms Oracle refuses, or that cannot be rewritten exactly, fail naming the construct.

#include "OracleFixture.h"

class OuterJoin : public OracleFixture {
protected:
    void SetUp() override {
        OracleFixture::SetUp();
        exec(QStringLiteral(
            "CREATE TABLE KORVA.PEDIDO (ID NUMBER, GRUPO NUMBER, NOME VARCHAR2(10))"));
        exec(
            QStringLiteral("CREATE TABLE KORVA_PCP.ITEM (ID NUMBER, PEDIDO_ID NUMBER, "
                           "GRUPO NUMBER, TIPO CHAR(1), VALOR NUMBER)"));
        // Order 3 has no item; order 2 only items of type 'N'; item 25 has no order.
        for (const char* sql : {
                 "INSERT INTO KORVA.PEDIDO VALUES (1, 10, 'um')",
                 "INSERT INTO KORVA.PEDIDO VALUES (2, 20, 'dois')",
                 "INSERT INTO KORVA.PEDIDO VALUES (3, 30, 'tres')",
                 "INSERT INTO KORVA_PCP.ITEM VALUES (21, 1, 10, 'S', 5)",
                 "INSERT INTO KORVA_PCP.ITEM VALUES (22, 1, 11, 'N', 6)",
                 "INSERT INTO KORVA_PCP.ITEM VALUES (23, 2, 20, 'N', 7)",
                 "INSERT INTO KORVA_PCP.ITEM VALUES (24, 1, 10, 'S', 8)",
                 "INSERT INTO KORVA_PCP.ITEM VALUES (25, 9, 10, 'S', 9)",
             }) {
            exec(QString::fromUtf8(sql));
        }
    }

    // The rows as text, one line per row, so that differences show plainly.
    QStringList answer(const QString& sql) {
        QStringList lines;
        for (const auto& row : rows(sql)) {
            QStringList fields;
            for (const auto& v : row) {
                fields << (v.isNull() ? QStringLiteral("null") : v.asString());
            }
            lines << fields.join(QLatin1Char('|'));
        }
        return lines;
    }
};

TEST_F(OuterJoin, AnswersAsTheEquivalentAnsiJoin) {
    const struct {
        const char* oldForm;
        const char* ansi;
    } cases[] = {
        // The marker on either side; unmatched orders keep a row of nulls.
        {"SELECT p.id, i.valor FROM korva.pedido p, korva_pcp.item i "
         "WHERE p.id = i.pedido_id(+) ORDER BY 1, 2",
         "SELECT p.id, i.valor FROM korva.pedido p LEFT JOIN korva_pcp.item i "
         "ON p.id = i.pedido_id ORDER BY 1, 2"},
        {"SELECT p.id, i.valor FROM korva.pedido p, korva_pcp.item i "
         "WHERE i.pedido_id(+) = p.id ORDER BY 1, 2",
         "SELECT p.id, i.valor FROM korva.pedido p LEFT JOIN korva_pcp.item i "
         "ON p.id = i.pedido_id ORDER BY 1, 2"},
        // A constant on the outer side joins with the table instead of filtering the rows.
        {"SELECT p.id, i.valor FROM korva.pedido p, korva_pcp.item i "
         "WHERE p.id = i.pedido_id(+) AND i.tipo(+) = 'S' ORDER BY 1, 2",
         "SELECT p.id, i.valor FROM korva.pedido p LEFT JOIN korva_pcp.item i "
         "ON p.id = i.pedido_id AND i.tipo = 'S' ORDER BY 1, 2"},
        // A condition on the outer table without the marker filters after the join.
        {"SELECT p.id, i.valor FROM korva.pedido p, korva_pcp.item i "
         "WHERE p.id = i.pedido_id(+) AND i.tipo = 'S' ORDER BY 1, 2",
         "SELECT p.id, i.valor FROM korva.pedido p LEFT JOIN korva_pcp.item i "
         "ON p.id = i.pedido_id WHERE i.tipo = 'S' ORDER BY 1, 2"},
        // Several conditions on one pair, and one on the inner table alone.
        {"SELECT p.id, i.id FROM korva.pedido p, korva_pcp.item i "
         "WHERE p.id = i.pedido_id(+) AND p.grupo = i.grupo(+) AND p.id < 3 ORDER BY 1, 2",
         "SELECT p.id, i.id FROM korva.pedido p LEFT JOIN korva_pcp.item i "
         "ON p.id = i.pedido_id AND p.grupo = i.grupo WHERE p.id < 3 ORDER BY 1, 2"},
        // Columns without a qualifier, and the outer table listed first.
        {"SELECT nome, valor FROM korva_pcp.item, korva.pedido "
         "WHERE korva.pedido.id = pedido_id(+) ORDER BY 1, 2",
         "SELECT nome, valor FROM korva.pedido LEFT JOIN korva_pcp.item "
         "ON korva.pedido.id = pedido_id ORDER BY 1, 2"},
        // A chain: an item of an item, each outer-joined to the one before.
        {"SELECT p.id, a.id, b.id FROM korva.pedido p, korva_pcp.item a, korva_pcp.item b "
         "WHERE p.id = a.pedido_id(+) AND a.grupo = b.grupo(+) AND b.id(+) <> a.id "
         "ORDER BY 1, 2, 3",
         "SELECT p.id, a.id, b.id FROM korva.pedido p LEFT JOIN korva_pcp.item a "
         "ON p.id = a.pedido_id LEFT JOIN korva_pcp.item b ON a.grupo = b.grupo AND b.id <> a.id "
         "ORDER BY 1, 2, 3"},
        // Inside a subquery that reads a column of the enclosing query.
        {"SELECT p.id, (SELECT COUNT(b.id) FROM korva_pcp.item a, korva_pcp.item b "
         "WHERE a.pedido_id = p.id AND a.grupo = b.grupo(+) AND b.tipo(+) = 'N') "
         "FROM korva.pedido p ORDER BY 1",
         "SELECT p.id, (SELECT COUNT(b.id) FROM korva_pcp.item a LEFT JOIN korva_pcp.item b "
         "ON a.grupo = b.grupo AND b.tipo = 'N' WHERE a.pedido_id = p.id) "
         "FROM korva.pedido p ORDER BY 1"},
    };
    for (const auto& c : cases) {
        const QStringList expected = answer(QString::fromUtf8(c.ansi));
        EXPECT_FALSE(expected.isEmpty()) << c.ansi;
        EXPECT_EQ(answer(QString::fromUtf8(c.oldForm)), expected) << c.oldForm;
    }
}

TEST_F(OuterJoin, RefusedFormsNameTheConstruct) {
    const QString from = QStringLiteral("SELECT p.id FROM korva.pedido p, korva_pcp.item i WHERE ");
    const struct {
        const char* where;
        const char* error;
    } cases[] = {
        {"p.id = i.pedido_id(+) OR p.id = 1", "ORA-01719"},
        {"i.pedido_id(+) IN (1, 2)", "ORA-01719"},
        {"p.id(+) = i.pedido_id(+)", "ORA-01468"},
        {"p.id = i.pedido_id(+) AND i.grupo = p.grupo(+)", "ORA-01416"},
        {"i.pedido_id(+) = (SELECT 1 FROM dual)", "ORA-01799"},
        {"i.tipo(+) = 'S'", "ORA-00900: construct not supported by the embedded server: (+)"},
    };
    for (const auto& c : cases) {
        const QString text = failure(from + QString::fromUtf8(c.where));
        EXPECT_TRUE(text.startsWith(QString::fromUtf8(c.error)))
            << c.where << ": " << text.toStdString();
    }
    EXPECT_TRUE(failure(QStringLiteral("SELECT p.id(+) FROM korva.pedido p"))
                    .startsWith(QStringLiteral("ORA-30563")));
    EXPECT_TRUE(failure(QStringLiteral("SELECT p.id FROM korva.pedido p JOIN korva_pcp.item i "
                                       "ON p.id = i.id, dual d WHERE d.dummy(+) = p.nome"))
                    .startsWith(QStringLiteral("ORA-25156")));
    EXPECT_TRUE(failure(QStringLiteral("SELECT * FROM korva_pcp.item i, korva.pedido p "
                                       "WHERE p.id = i.pedido_id(+)"))
                    .contains(QStringLiteral("SELECT *")));
}
