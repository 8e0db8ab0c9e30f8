/*
 * Checks oracleErrorText, which turns an SQLite result code, its message and the failing statement
 * into the text an Oracle client would receive. Each case fixes one mapping: constraint failures,
 * missing tables, columns and functions, syntax and value-count errors, busy or locked databases,
 * read-only writes and some engine limits. The statement argument matters only where the message
 * alone cannot choose the Oracle code, as for NOT NULL and FOREIGN KEY. Texts that already carry
 * an ORA- or PLS- code, and messages of the server's own units, come back unchanged.
 */
#include "server/dialect/Errors.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

using server::dialect::oracleErrorText;

TEST(OracleErrorText, SqliteMessagesBecomeOraclesTexts) {
    struct Case {
        int code;
        const char* message;
        const char* statement;
        const char* expected;
    };
    // The same NOT NULL message gives ORA-01400 for an INSERT but ORA-01407 for " update", so the
    // verb is found after leading blanks and in any case. The DELETE case starts with a comment,
    // so comments before the verb are skipped too.
    const Case cases[] = {
        {SQLITE_CONSTRAINT, "UNIQUE constraint failed: LOTE_ENTRADA.ID_LOTE_ENTRADA", "",
         "ORA-00001: unique constraint (LOTE_ENTRADA.ID_LOTE_ENTRADA) violated"},
        {SQLITE_CONSTRAINT, "NOT NULL constraint failed: ITEM.NOME", "INSERT INTO ITEM",
         "ORA-01400: cannot insert NULL into (\"ITEM\".\"NOME\")"},
        {SQLITE_CONSTRAINT, "NOT NULL constraint failed: ITEM.NOME", " update ITEM set x = 1",
         "ORA-01407: cannot update (\"ITEM\".\"NOME\") to NULL"},
        {SQLITE_CONSTRAINT, "FOREIGN KEY constraint failed", "INSERT INTO X",
         "ORA-02291: integrity constraint (FOREIGN KEY) violated - parent key not found"},
        {SQLITE_CONSTRAINT, "FOREIGN KEY constraint failed", "/*PRG*/ DELETE X",
         "ORA-02292: integrity constraint (FOREIGN KEY) violated - child record found"},
        {SQLITE_CONSTRAINT, "CHECK constraint failed: CK_SITUACAO", "",
         "ORA-02290: check constraint (CK_SITUACAO) violated"},
        {SQLITE_ERROR, "no such table: KORVA_PCP.X", "",
         "ORA-00942: table or view does not exist (KORVA_PCP.X)"},
        {SQLITE_ERROR, "no such column: T.X", "", "ORA-00904: \"T\".\"X\": invalid identifier"},
        {SQLITE_ERROR, "no such function: FOO", "", "ORA-00904: \"FOO\": invalid identifier"},
        {SQLITE_ERROR, "near \"FROM\": syntax error", "",
         "ORA-00900: invalid SQL statement (near \"FROM\": syntax error)"},
        {SQLITE_ERROR, "table ITEM has 3 columns but 2 values were supplied", "",
         "ORA-00947: not enough values"},
        {SQLITE_ERROR, "sub-select returns 2 columns - expected 1", "",
         "ORA-00913: too many values"},
        {SQLITE_BUSY, "database is locked", "",
         "ORA-00054: resource busy and acquire with NOWAIT specified or timeout expired"},
        {SQLITE_LOCKED | (1 << 8), "database table is locked", "",
         "ORA-00054: resource busy and acquire with NOWAIT specified or timeout expired"},
        {SQLITE_READONLY, "attempt to write a readonly database", "",
         "ORA-16000: database or pluggable database open for read-only access"},
        {SQLITE_ERROR, "HAVING clause on a non-aggregate query", "",
         "ORA-00937: not a single-group group function"},
        {SQLITE_ERROR, "unrecognized token: \"'abc\ndef\"", "",
         "ORA-00911: invalid character (\"'abc\ndef\")"},
        {SQLITE_ERROR, "table T has no column named B", "", "ORA-00904: \"B\": invalid identifier"},
        {SQLITE_ERROR, "too many arguments on function ORA_DECODE", "",
         "ORA-00939: too many arguments for function"},
        {SQLITE_ERROR, "Expression tree is too large (maximum depth 1000)", "",
         "ORA-00900: construct not supported by the embedded server: expression nested more "
         "than 1000 levels deep"},
        {SQLITE_ERROR, "argument of ntile must be a positive integer", "",
         "ORA-01428: argument is out of range"},
        {SQLITE_ERROR, "circular reference: T", "",
         "ORA-32031: illegal reference of a query name in WITH clause"},
        {SQLITE_ERROR, "ON clause references tables to its right", "",
         "ORA-00904: (join): invalid identifier"},
        {SQLITE_ERROR, "window function calls may not be nested", "",
         "ORA-30483: window  functions are not allowed here"},
        // Texts that carry an Oracle code, and texts of the server's own units, pass unchanged.
        {SQLITE_ERROR, "ORA-01722: invalid number", "", "ORA-01722: invalid number"},
        {SQLITE_ERROR, "PLS-00201: identifier 'X' must be declared", "",
         "PLS-00201: identifier 'X' must be declared"},
        {SQLITE_ERROR, "Empresa não permitida para o usuário", "",
         "Empresa não permitida para o usuário"},
    };
    // Streaming c.message labels each failure with the SQLite text that produced it.
    for (const auto& c : cases) {
        EXPECT_EQ(
            oracleErrorText(c.code, QString::fromUtf8(c.message), QString::fromUtf8(c.statement))
                .toStdString(),
            c.expected)
            << c.message;
    }
}
