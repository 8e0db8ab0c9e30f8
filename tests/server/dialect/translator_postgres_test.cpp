// The PostgreSQL text the translator writes for the constructs where the engines differ; what
// that text answers is checked on a real server in tests/server/pg.

#include "server/dialect/Translator.h"

#include <gtest/gtest.h>

namespace {

using server::dialect::Catalog;
using server::dialect::Target;

// The catalog knows one function, one procedure and two package variables by their upper-case
// qualified names. Every other name is reported unknown.
class ErpCatalog : public Catalog {
public:
    // *kind is written only on a match. When the name is unknown the function returns false and
    // leaves *kind as it was.
    bool lookup(const QString& name, Kind* kind) const override {
        if (name == QLatin1String("KORVA.PKG_KORVA.GET_EMPRESA")) {
            *kind = Kind::Function;
        } else if (name == QLatin1String("KORVA_PCP.PKG_LOTE.FECHAR")) {
            *kind = Kind::Procedure;
        } else if (name == QLatin1String("KORVA_PCP.PKG_LOTE.V_LOTE") ||
                   name == QLatin1String("KORVA_PCP.PKG_LOTE.V_NOME")) {
            *kind = Kind::Variable;
        } else {
            return false;
        }
        return true;
    }
    // Any name ending in V_LOTE is NUMBER, which the expected text turns into getvar_number.
    // V_NOME gets an empty type, and so the last case fails with "of unknown type".
    QString variableType(const QString& name) const override {
        return name.endsWith(QLatin1String("V_LOTE")) ? QStringLiteral("NUMBER") : QString();
    }
};

// Translates to PostgreSQL and flattens the body into one string. Sql steps give their text, a
// Commit step gives COMMIT, and any other step gives ROLLBACK, all joined by " ; ". A failed
// translation returns "error: " plus its message, so texts and errors are compared the same way.
QString postgres(const char* oracle) {
    const ErpCatalog catalog;
    const auto t = server::dialect::translate(QString::fromUtf8(oracle), catalog, Target::Postgres);
    if (!t.ok()) {
        return QStringLiteral("error: ") + t.error();
    }
    // The BEGIN block below gives three steps: setvar, the procedure call and COMMIT. The ROLLBACK
    // of its exception handler does not appear in the body.
    QStringList steps;
    for (const auto& step : t.value().body) {
        steps << (step.kind == server::dialect::Step::Kind::Sql ? QString::fromStdString(step.sql)
                  : step.kind == server::dialect::Step::Kind::Commit ? QStringLiteral("COMMIT")
                                                                     : QStringLiteral("ROLLBACK"));
    }
    // An empty body gives an empty string, which is what the ORA_SCHEMA_COLUMN_CHECKS case
    // expects.
    return steps.join(QStringLiteral(" ; "));
}

}  // namespace

TEST(TranslatorPostgres, WritesNamesTypesAndCallsAsTheContractSays) {
    struct Case {
        const char* oracle;
        const char* postgres;
    };
    // Unquoted names become lower case and quoted, while "Serial" keeps its case. INTEGER becomes
    // numeric(38) and NOCACHE is dropped. ROWNUM <= 2 becomes LIMIT 2, and DUAL becomes a one-row
    // derived table with a dummy column. A select item without an alias is named after its own
    // text in lower case without spaces, so SYSDATE + 1 becomes "sysdate+1". DECODE compares with
    // IS NOT DISTINCT FROM, so its NULL search value matches a null.
    const Case cases[] = {
        // DDL: lower-case qualified names, mapped types, constraints, no embedded checks.
        {"CREATE TABLE KORVA_PCP.LOTE (ID NUMBER(10) NOT NULL, NOME VARCHAR2(30 CHAR) "
         "DEFAULT 'A', DATA DATE DEFAULT SYSDATE, \"Serial\" CHAR(2), QTD INTEGER "
         "CHECK (QTD > 0), CONSTRAINT PK_LOTE PRIMARY KEY (ID))",
         "CREATE TABLE \"korva_pcp\".\"lote\" (\"id\" numeric(10) NOT NULL, \"nome\" "
         "varchar(30) DEFAULT 'A', \"data\" timestamp(0) without time zone DEFAULT "
         "korva_ora.\"sysdate\"(), \"Serial\" char(2), \"qtd\" numeric(38) CHECK (\"qtd\" > 0), "
         "CONSTRAINT \"pk_lote\" PRIMARY KEY (\"id\"))"},
        {"CREATE TABLE KORVA_PCP.ITEM (ID NUMBER, ID_LOTE NUMBER REFERENCES KORVA_PCP.LOTE (ID) "
         "ON DELETE CASCADE, FOREIGN KEY (ID) REFERENCES KORVA_PCP.LOTE)",
         "CREATE TABLE \"korva_pcp\".\"item\" (\"id\" numeric, \"id_lote\" numeric REFERENCES "
         "\"korva_pcp\".\"lote\" (\"id\") ON DELETE CASCADE, FOREIGN KEY (\"id\") REFERENCES "
         "\"korva_pcp\".\"lote\")"},
        {"CREATE UNIQUE INDEX KORVA_PCP.UK_LOTE ON LOTE (NOME, DATA DESC)",
         "CREATE UNIQUE INDEX \"uk_lote\" ON \"korva_pcp\".\"lote\" (\"nome\", \"data\" DESC)"},
        {"CREATE SEQUENCE KORVA_PCP.SQ_LOTE START WITH 100 INCREMENT BY 5 NOCACHE",
         "CREATE SEQUENCE \"korva_pcp\".\"sq_lote\" START WITH 100 INCREMENT BY 5"},
        {"SELECT ORA_SCHEMA_COLUMN_CHECKS('KORVA')", ""},
        {"ALTER TABLE KORVA_PCP.LOTE ADD (OBS VARCHAR2(10) DEFAULT 'x' NOT NULL, PESO NUMBER)",
         "ALTER TABLE \"korva_pcp\".\"lote\" ADD COLUMN \"obs\" varchar(10) DEFAULT 'x' NOT NULL, "
         "ADD COLUMN \"peso\" numeric"},
        {"ALTER TABLE KORVA_PCP.LOTE DROP (OBS, PESO)",
         "ALTER TABLE \"korva_pcp\".\"lote\" DROP COLUMN \"obs\", DROP COLUMN \"peso\""},
        {"ALTER TABLE KORVA_PCP.LOTE MODIFY (OBS VARCHAR2(20))",
         "error: ORA-00900: construct not supported by the PostgreSQL server: ALTER TABLE MODIFY"},
        // Queries: aliases, DUAL, ROWNUM, dates, '' and the engine's functions.
        {"SELECT L.ID, NVL(L.NOME, '') N FROM KORVA_PCP.LOTE L WHERE ROWNUM <= 2",
         "SELECT \"l\".\"id\" AS \"id\", coalesce(\"l\".\"nome\", NULL) AS \"n\" FROM "
         "\"korva_pcp\".\"lote\" AS \"l\" LIMIT 2"},
        {"SELECT 7/2 \"Half\", SYSDATE + 1, 'a' || NULL FROM DUAL",
         "SELECT korva_ora.\"div\"(7, 2) AS \"Half\", korva_ora.\"sysdate\"() + 1 AS "
         "\"sysdate+1\", korva_ora.\"concat\"('a', CAST(NULL AS text)) AS \"'a'||null\" FROM "
         "(SELECT "
         "CAST('X' AS varchar(1)) AS \"dummy\") AS \"dual\""},
        {"SELECT DECODE(ID, 1, 'um', NULL, 'nulo', 'outro') D, DATE '2024-02-29' FROM "
         "KORVA_PCP.LOTE FOR UPDATE",
         "SELECT (CASE WHEN \"id\" IS NOT DISTINCT FROM 1 THEN 'um' WHEN \"id\" IS NOT DISTINCT "
         "FROM NULL THEN 'nulo' ELSE 'outro' END) AS \"d\", CAST('2024-02-29' AS timestamp(0)) "
         "AS \"date'2024-02-29'\" FROM \"korva_pcp\".\"lote\" AS \"lote\" FOR UPDATE"},
        {"SELECT KORVA_PCP.SQ_LOTE.NEXTVAL, KORVA_PCP.SQ_LOTE.CURRVAL FROM DUAL D",
         "SELECT korva_ora.\"nextval\"('KORVA_PCP.SQ_LOTE') AS \"nextval\", "
         "korva_ora.\"currval\"('KORVA_PCP.SQ_LOTE') AS \"currval\" FROM (SELECT CAST('X' AS "
         "varchar(1)) AS \"dummy\") AS \"d\""},
        // Units, package variables and session settings.
        {"SELECT KORVA.PKG_KORVA.GET_EMPRESA(:ID), KORVA_PCP.PKG_LOTE.V_LOTE FROM DUAL X",
         "SELECT \"korva\".\"pkg_korva__get_empresa\"(:ID) AS "
         "\"korva.pkg_korva.get_empresa(:id)\", korva_ora.getvar_number('KORVA_PCP.PKG_LOTE."
         "V_LOTE') AS \"korva_pcp.pkg_lote.v_lote\" FROM (SELECT CAST('X' AS varchar(1)) AS "
         "\"dummy\") AS \"x\""},
        {"BEGIN KORVA_PCP.PKG_LOTE.V_LOTE := 5; KORVA_PCP.PKG_LOTE.FECHAR(:ID); COMMIT; "
         "EXCEPTION WHEN OTHERS THEN ROLLBACK; END;",
         "SELECT korva_ora.\"setvar\"('KORVA_PCP.PKG_LOTE.V_LOTE', 5) ; SELECT "
         "\"korva_pcp\".\"pkg_lote__fechar\"(:ID) ; COMMIT"},
        {"ALTER SESSION SET NLS_DATE_FORMAT = 'DD/MM/YYYY' NLS_NUMERIC_CHARACTERS = ',.'",
         "SELECT korva_ora.\"alter_session\"('NLS_DATE_FORMAT', 'DD/MM/YYYY'), "
         "korva_ora.\"alter_session\"('NLS_NUMERIC_CHARACTERS', ',.')"},
        {"SET ROLE KORVA_ROLE IDENTIFIED BY \"s3 cr'et\"",
         "SELECT FROM korva_ora.set_role('KORVA_ROLE', 's3 cr''et')"},
        // What PostgreSQL cannot be given fails naming the construct.
        {"SELECT KORVA_PCP.PKG_LOTE.V_NOME FROM DUAL",
         "error: ORA-00900: construct not supported by the PostgreSQL server: package variable "
         "KORVA_PCP.PKG_LOTE.V_NOME of unknown type"},
    };
    // Both sides are converted to std::string so that gtest prints the full texts when they
    // differ.
    for (const auto& c : cases) {
        EXPECT_EQ(postgres(c.oracle).toStdString(), c.postgres) << c.oracle;
    }
}

// The script's semicolons inside a line comment, a string default and a block comment do not end
// statements. The block comment after the last real semicolon produces no third statement.
TEST(TranslatorPostgres, SplitsScriptsAtTheSemicolonsThatEndStatements) {
    const QString script = QStringLiteral(
        "-- a comment; not a statement\nCREATE TABLE A.B (X VARCHAR2(3) DEFAULT ';');\n"
        "INSERT INTO A.B VALUES ('x'), ('y') ;\n/* ; */\n");
    // Each statement comes back without its ending semicolon. The first ends at the closing
    // parenthesis of DEFAULT ';'.
    const QStringList statements = server::dialect::splitScript(script);
    ASSERT_EQ(statements.size(), 2);
    EXPECT_TRUE(statements[0].endsWith(QLatin1String("DEFAULT ';')")));
    // A split statement can be translated on its own. The INSERT target also gets an alias named
    // after the table.
    EXPECT_EQ(postgres(statements[1].toUtf8().constData()),
              QStringLiteral("INSERT INTO \"a\".\"b\" AS \"b\" VALUES ('x'), ('y')"));
}
