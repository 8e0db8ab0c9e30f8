// The embedded server's connection: its files, its built-ins, stored units, package
// variables, sequences and the session, reached with the ERP's own statements.

#include "tests/server/dialect/OracleFixture.h"

#include <sqlite3.h>

#include <QDir>
#include <QFileInfo>

#include <atomic>

using platform::db::DbError;
using platform::db::Value;
using server::engine::EngineConnection;
using server::engine::OpenOptions;

namespace {

QString pragma(sqlite3* db, const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    QString out;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
        out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    }
    sqlite3_finalize(stmt);
    return out;
}

}  // namespace

// Overrides the fixture's registration hook. The tests below call the two functions, the two
// procedures, the package variable and the two sequences added here.
class Engine : public OracleFixture {
protected:
    void registerUnits() override {
        // Registered in lower case but called in mixed and upper case by the tests, so unit names
        // match regardless of case. It takes no arguments and returns the session's "EMPRESA"
        // state, or 1 while SET_EMPRESA has not stored one.
        engine_->addFunction(QStringLiteral("korva.pkg_korva.get_empresa"), 0, 0,
                             [](EngineConnection& c, const std::vector<Value>&) {
                                 const auto it = c.session().state.find(QStringLiteral("EMPRESA"));
                                 return it == c.session().state.end() ? Value::fromFloat(1)
                                                                      : it->second;
                             });
        // Takes exactly one argument. A negative value throws before the state is written, so a
        // failing call leaves the previous empresa in place. A procedure returns an empty Value.
        engine_->addProcedure(QStringLiteral("KORVA.PKG_KORVA.SET_EMPRESA"), 1, 1,
                              [](EngineConnection& c, const std::vector<Value>& args) {
                                  if (args[0].asFloat() < 0) {
                                      throw DbError(QStringLiteral("ORA-20001: empresa inválida"));
                                  }
                                  c.session().state[QStringLiteral("EMPRESA")] = args[0];
                                  return Value();
                              });
        // Throws a plain std::runtime_error rather than a DbError.
        // UnitFailuresNameTheUnitAndKeepTheirText expects its text to reach the caller unchanged.
        engine_->addProcedure(QStringLiteral("KORVA.FALHA"), 0, 0,
                              [](EngineConnection&, const std::vector<Value>&) -> Value {
                                  throw std::runtime_error("falha do servidor");
                              });
        // Accepts 2 to 5 arguments and returns twice the first, plus 1 when a third argument is
        // present. For example, (2.5, 0, :q, 1, 0) gives 2.5 * 2 + 1 = 6.
        engine_->addFunction(
            QStringLiteral("KORVA_VEN.PESO_BRUTO_PRODUTO"), 2, 5,
            [this](EngineConnection&, const std::vector<Value>& args) {
                ++calls_;
                return Value::fromFloat(args[0].asFloat() * 2 + (args.size() > 2 ? 1 : 0));
            });
        // Starts at 0 in each session. PackageVariablesAreSessionState reads it through SELECT and
        // assigns it in a block.
        engine_->addPackageVariable(
            QStringLiteral("KORVA_PCP.PKG_LOTE_ENTRADA.V_CANCELANDO_IMPRESSAO"),
            Value::fromFloat(0));
        // Starts at 100 and steps by 1, so the first two NEXTVALs give 100 and 101.
        engine_->addSequence(QStringLiteral("KORVA_PCP.SQ_NUMERO_CAIXA"), 100, 1);
        // Registered without a start or step; the tests observe it handing out 1, 2, 3, 4 in turn.
        engine_->addSequence(QStringLiteral("korva_pcp.sq_lote_entrada"));
    }

    std::atomic<int> calls_{0};
};

// The data folder holds a single ERP.db instead of a file per schema. The main database runs WAL
// with synchronous = 2, which SQLite calls FULL.
TEST_F(Engine, KeepsEverySchemaInOneDurableFile) {
    sqlite3* db = engine_->handle();
    const QDir folder(options_.dataFolder);
    EXPECT_TRUE(QFileInfo::exists(folder.filePath(QStringLiteral("ERP.db"))));
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("KORVA.db"))));
    EXPECT_EQ(pragma(db, "PRAGMA main.journal_mode"), QStringLiteral("wal"));
    EXPECT_EQ(pragma(db, "PRAGMA main.synchronous"), QStringLiteral("2"));
    // Tables of two schemas are two tables of the one file, so one commit covers both.
    exec(QStringLiteral("CREATE TABLE KORVA.A (X NUMBER)"));
    exec(QStringLiteral("CREATE TABLE KORVA_PCP.A (X NUMBER)"));
    exec(QStringLiteral("INSERT INTO KORVA.A VALUES (1)"));
    // Schema-qualified tables are stored in main under dotted names such as "KORVA.A". The inner
    // ORDER BY makes group_concat's order fixed for the comparison.
    EXPECT_EQ(pragma(db,
                     "SELECT group_concat(name, ',') FROM (SELECT name FROM main.sqlite_schema "
                     "WHERE name LIKE '%.A' ORDER BY name)"),
              QStringLiteral("KORVA.A,KORVA_PCP.A"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM KORVA_PCP.A")).asFloat(), 0);
    // A three-part schema.table.column reference resolves against the dotted table name.
    EXPECT_EQ(scalar(QStringLiteral("SELECT KORVA.A.X FROM KORVA.A")).asFloat(), 1);
    // Checked on the raw handle, so foreign keys are enforced by the connection itself and not
    // only by ERP statements.
    EXPECT_EQ(pragma(db, "PRAGMA foreign_keys"), QStringLiteral("1"));
    // Double quotes are identifiers only.
    EXPECT_TRUE(pragma(db, "SELECT \"DUMMY\" FROM DUAL") == QStringLiteral("X"));
    // Run straight through sqlite3_exec: a double-quoted name that matches no column is an error
    // rather than SQLite's fallback to a string literal.
    EXPECT_NE(sqlite3_exec(db, "SELECT \"not a column\" FROM DUAL", nullptr, nullptr, nullptr),
              SQLITE_OK);
    // The catalog names the units, variables and sequences.
    EXPECT_EQ(pragma(db,
                     "SELECT KIND FROM temp.ORA_CATALOG WHERE NAME = "
                     "'KORVA.PKG_KORVA.GET_EMPRESA'"),
              QStringLiteral("FUNCTION"));
    // Registered as "korva_pcp.sq_lote_entrada" but listed in upper case, as the lower-case
    // get_empresa is too, so the catalog stores canonical upper-case names.
    EXPECT_EQ(pragma(db,
                     "SELECT KIND FROM temp.ORA_CATALOG WHERE NAME = "
                     "'KORVA_PCP.SQ_LOTE_ENTRADA'"),
              QStringLiteral("SEQUENCE"));
}

// With create off, a missing folder is refused, and so is an existing empty one. The error names
// ERP.db and the folder is left empty, so a refused open writes nothing.
TEST_F(Engine, OpeningWithoutCreateNeedsTheFiles) {
    OpenOptions missing = options_;
    missing.create = false;
    missing.dataFolder = dir_.filePath(QStringLiteral("nowhere"));
    EXPECT_FALSE(EngineConnection::open(missing).ok());
    QDir().mkpath(missing.dataFolder);
    const auto opened = EngineConnection::open(missing);
    ASSERT_FALSE(opened.ok());
    EXPECT_TRUE(opened.error().contains(QStringLiteral("ERP.db"))) << opened.error().toStdString();
    EXPECT_TRUE(QDir(missing.dataFolder).isEmpty());
}

// DUAL has exactly one row and is also reachable as SYS.DUAL. Writes to it fail with ORA-01031,
// including the DELETE form without FROM.
TEST_F(Engine, DualHasOneRowThatNobodyChanges) {
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM DUAL")).asInteger(), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT DUMMY FROM SYS.DUAL")).asString(), QStringLiteral("X"));
    EXPECT_TRUE(failure(QStringLiteral("INSERT INTO DUAL VALUES ('Y')"))
                    .startsWith(QStringLiteral("ORA-01031")));
    EXPECT_TRUE(failure(QStringLiteral("DELETE DUAL")).startsWith(QStringLiteral("ORA-01031")));
}

// The block binds ":empresa" while the parameter map uses "EMPRESA", so bind names match
// regardless of case. A function with no arguments may be called without parentheses, and a column
// alias may follow it.
TEST_F(Engine, StoredUnitsAnswerWithAndWithoutParentheses) {
    exec(QStringLiteral("BEGIN KORVA.PKG_KORVA.SET_EMPRESA(:empresa); END;"),
         {{QStringLiteral("EMPRESA"), Value::fromFloat(7)}});
    EXPECT_EQ(
        scalar(QStringLiteral("select KORVA.PKG_KORVA.Get_Empresa EMPRESA from dual")).asInteger(),
        7);
    EXPECT_EQ(scalar(QStringLiteral("select korva.pkg_korva.get_empresa() from dual")).asInteger(),
              7);
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT korva_ven.peso_bruto_produto(2.5, 0, :q, 1, "
                                           "0) FROM DUAL"),
                            {{QStringLiteral("q"), Value::fromInteger(3)}})
                         .asFloat(),
                     6.0);
    // CALL takes a procedure, as a block does.
    exec(QStringLiteral("CALL KORVA.PKG_KORVA.SET_EMPRESA(3)"));
    // The value set by CALL is what a later call without parentheses reads, as with the block
    // form.
    EXPECT_EQ(scalar(QStringLiteral("SELECT KORVA.PKG_KORVA.GET_EMPRESA FROM DUAL")).asInteger(),
              3);
}

// Each case must only start with its expected text, so any detail that follows is allowed. The
// cases cover a wrong argument count (PLS-00306, naming the unit in upper case), a unit's own
// DbError, a non-DbError exception, an unknown unit (PLS-00201), a function used as a statement
// (PLS-00221) and a procedure used in a SELECT (ORA-00904).
TEST_F(Engine, UnitFailuresNameTheUnitAndKeepTheirText) {
    const std::pair<const char*, const char*> cases[] = {
        {"BEGIN KORVA.PKG_KORVA.SET_EMPRESA; END;",
         "PLS-00306: wrong number or types of arguments in call to "
         "'KORVA.PKG_KORVA.SET_EMPRESA'"},
        {"BEGIN KORVA.PKG_KORVA.SET_EMPRESA(-1); END;", "ORA-20001: empresa inválida"},
        {"BEGIN KORVA.FALHA; END;", "falha do servidor"},
        {"BEGIN KORVA.NAO_EXISTE(1); END;",
         "PLS-00201: identifier 'KORVA.NAO_EXISTE' must be "
         "declared"},
        {"BEGIN KORVA.PKG_KORVA.GET_EMPRESA; END;", "PLS-00221"},
        {"SELECT KORVA.PKG_KORVA.SET_EMPRESA(1) FROM DUAL", "ORA-00904"},
    };
    for (const auto& [sql, expected] : cases) {
        const QString error = failure(QString::fromUtf8(sql));
        EXPECT_TRUE(error.startsWith(QString::fromUtf8(expected)))
            << sql << " -> " << error.toStdString();
    }
}

// The variable reads 0 at first. The lower-case assignment with :v = 1 stores 1 + 1 = 2 under the
// upper-case full name in engine_->session().packageVariables, where the test then reads it
// directly. Assigning an undeclared variable fails with PLS-00201.
TEST_F(Engine, PackageVariablesAreSessionState) {
    EXPECT_EQ(scalar(QStringLiteral("SELECT KORVA_PCP.PKG_LOTE_ENTRADA.V_CANCELANDO_IMPRESSAO "
                                    "FROM DUAL"))
                  .asInteger(),
              0);
    exec(QStringLiteral("begin korva_pcp.pkg_lote_entrada.v_cancelando_impressao := :v + 1; end;"),
         {{QStringLiteral("v"), Value::fromFloat(1)}});
    EXPECT_EQ(scalar(QStringLiteral("SELECT NVL(KORVA_PCP.PKG_LOTE_ENTRADA.V_CANCELANDO_IMPRESSAO, "
                                    "0) FROM DUAL"))
                  .asInteger(),
              2);
    EXPECT_EQ(
        engine_->session()
            .packageVariables[QStringLiteral("KORVA_PCP.PKG_LOTE_ENTRADA.V_CANCELANDO_IMPRESSAO")]
            .asInteger(),
        2);
    EXPECT_TRUE(failure(QStringLiteral("BEGIN KORVA.PKG.NAO_EXISTE := 1; END;"))
                    .startsWith(QStringLiteral("PLS-00201")));
}

// CURRVAL before any NEXTVAL in the session fails with ORA-08002.
TEST_F(Engine, SequencesDrawOneValuePerRowAndNeverTheSameTwice) {
    EXPECT_TRUE(failure(QStringLiteral("SELECT KORVA_PCP.SQ_NUMERO_CAIXA.CURRVAL FROM DUAL"))
                    .startsWith(QStringLiteral("ORA-08002")));
    const QString next =
        QStringLiteral("SELECT korva_pcp.sq_numero_caixa.nextval SEQUENCIAL FROM DUAL");
    EXPECT_EQ(scalar(next).asInteger(), 100);
    EXPECT_EQ(scalar(next).asInteger(), 101);
    // Every reference in one row sees the one value drawn for it.
    const auto same = rows(QStringLiteral(
        "SELECT KORVA_PCP.SQ_NUMERO_CAIXA.NEXTVAL A, KORVA_PCP.SQ_NUMERO_CAIXA.NEXTVAL B, "
        "KORVA_PCP.SQ_NUMERO_CAIXA.CURRVAL C FROM DUAL"));
    // A single DUAL row draws once: both NEXTVALs and the CURRVAL in it give 102, the value after
    // 100 and 101.
    ASSERT_EQ(same.size(), 1u);
    EXPECT_EQ(column(same, 0), (std::vector<double>{102}));
    EXPECT_EQ(column(same, 1), (std::vector<double>{102}));
    EXPECT_EQ(column(same, 2), (std::vector<double>{102}));
    // One value per row of an INSERT ... SELECT.
    exec(QStringLiteral("CREATE TABLE KORVA_PCP.LOTE (ID NUMBER PRIMARY KEY, N NUMBER)"));
    exec(QStringLiteral("INSERT INTO KORVA_PCP.LOTE VALUES (10, 1)"));
    exec(QStringLiteral("INSERT INTO KORVA_PCP.LOTE VALUES (20, 1)"));
    // The source table has the two rows 10 and 20, so the INSERT ... SELECT draws 1 and 2, one per
    // row, and reports 2 rows inserted.
    EXPECT_EQ(
        exec(QStringLiteral("INSERT INTO KORVA_PCP.LOTE (ID, N) "
                            "SELECT KORVA_PCP.SQ_LOTE_ENTRADA.NEXTVAL, N FROM KORVA_PCP.LOTE")),
        2);
    EXPECT_EQ(column(rows(QStringLiteral("SELECT ID FROM KORVA_PCP.LOTE ORDER BY ID"))),
              (std::vector<double>{1, 2, 10, 20}));
    // A value drawn inside work that is undone is not handed out again.
    const QString undone = failure(QStringLiteral(
        "BEGIN INSERT INTO KORVA_PCP.LOTE (ID, N) VALUES (KORVA_PCP.SQ_LOTE_ENTRADA.NEXTVAL, 2); "
        "INSERT INTO KORVA_PCP.LOTE (ID, N) VALUES (10, 2); END;"));
    // The block's first INSERT draws 3, then the second hits the existing ID 10 with ORA-00001.
    // The whole block is undone, so the count stays at 4, but the next NEXTVAL gives 4 and skips
    // the 3 already drawn.
    EXPECT_TRUE(undone.startsWith(QStringLiteral("ORA-00001"))) << undone.toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM KORVA_PCP.LOTE")).asInteger(), 4);
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT KORVA_PCP.SQ_LOTE_ENTRADA.NEXTVAL FROM DUAL")).asInteger(),
        4);
    // ... nor after a restart.
    reopen();
    // After reopen() the sequence continues from the last value handed out, 102, giving 103.
    EXPECT_EQ(scalar(next).asInteger(), 103);
    // An unknown sequence gives exactly this text, with nothing appended.
    EXPECT_EQ(failure(QStringLiteral("SELECT KORVA_PCP.NAO_EXISTE.NEXTVAL FROM DUAL")),
              QStringLiteral("ORA-02289: sequence does not exist"));
    // A sequence made with Oracle's DDL lasts as well.
    exec(QStringLiteral("CREATE SEQUENCE KORVA.SQ_TESTE START WITH 5 INCREMENT BY 5 NOCACHE"));
    // START WITH 5 INCREMENT BY 5 gives 5 and then 10.
    EXPECT_EQ(scalar(QStringLiteral("SELECT KORVA.SQ_TESTE.NEXTVAL FROM DUAL")).asInteger(), 5);
    EXPECT_EQ(scalar(QStringLiteral("SELECT KORVA.SQ_TESTE.NEXTVAL FROM DUAL")).asInteger(), 10);
    // A second CREATE of the same name fails with ORA-00955, even with no options given.
    EXPECT_TRUE(failure(QStringLiteral("CREATE SEQUENCE KORVA.SQ_TESTE"))
                    .startsWith(QStringLiteral("ORA-00955")));
}

// SYSDATE is the fixture's clock_ converted to a day count. Moving clock_ forward a day moves the
// next SYSDATE with it, so SYSDATE - 1 equals the value first read.
TEST_F(Engine, SysdateAndUserComeFromTheSession) {
    const double expected = platform::db::toDayCount(clock_).days;
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT SYSDATE \"Data\" FROM DUAL")).asFloat(),
                     expected);
    clock_ = clock_.addDays(1);
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT SYSDATE - 1 FROM DUAL")).asFloat(), expected);
    // The same statement run again reads the clock again.
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT SYSDATE \"Data\" FROM DUAL")).asFloat(),
                     expected + 1);
    // USER is the session's user, OPERADOR here, and a quoted alias is accepted.
    EXPECT_EQ(scalar(QStringLiteral("select user \"USER\" from dual")).asString(),
              QStringLiteral("OPERADOR"));
    // Positional-looking names are names too, as the error dialog binds them.
    EXPECT_EQ(scalar(QStringLiteral("select :1 || user mensagem from dual"),
                     {{QStringLiteral("1"), Value::fromString(QStringLiteral("x"))}})
                  .asString(),
              QStringLiteral("xOPERADOR"));
}

// With no SYS.SET_ROLE unit registered, SET ROLE fails with ORA-01924 naming the role. Once the
// unit exists, the statement calls it with the role and the password.
TEST_F(Engine, SetRoleChecksThePasswordAndNeverShowsIt) {
    const QString setRole =
        QStringLiteral("SET ROLE KORVA_USER IDENTIFIED BY QRZ740263957W3MNP8805KB097654");
    EXPECT_EQ(failure(setRole),
              QStringLiteral("ORA-01924: role 'KORVA_USER' not granted or does not exist"));

    engine_->addProcedure(
        QStringLiteral("SYS.SET_ROLE"), 2, 2,
        [](EngineConnection& c, const std::vector<Value>& args) -> Value {
            // Compares against the same password that setRole carries. On a mismatch the unit
            // deliberately puts the password into its error text.
            if (args[1].asString() != QLatin1String("QRZ740263957W3MNP8805KB097654")) {
                // A careless unit that quotes what it got.
                throw DbError(QStringLiteral("ORA-01979: missing or invalid password for role "
                                             "'%1' (%2)")
                                  .arg(args[0].asString(), args[1].asString()));
            }
            // Stores the role name exactly as the unit receives it; the test expects KORVA_USER
            // after the final SET ROLE.
            c.session().activeRole = args[0].asString();
            return Value();
        });
    // Leading spaces and a lower-case role name are accepted forms of the statement.
    const QString wrong = QStringLiteral("  SET ROLE korva_user IDENTIFIED BY S3cr3t!Wrong");
    try {
        exec(wrong);
        ADD_FAILURE() << "wrong password accepted";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.text().startsWith(QStringLiteral("ORA-01979"))) << e.text().toStdString();
        // The unit's message included the password, yet neither the error text nor the statement
        // kept on the DbError contains it.
        EXPECT_FALSE(e.text().contains(QStringLiteral("S3cr3t"))) << e.text().toStdString();
        EXPECT_FALSE(e.statement().contains(QStringLiteral("S3cr3t")));
    }
    // A rejected password leaves no role active.
    EXPECT_TRUE(engine_->session().activeRole.isEmpty());
    // A malformed statement is refused without quoting any of it.
    const QString malformed = failure(QStringLiteral("SET ROLE KORVA_USER IDENTIFIED BY S3cr3t x"));
    // Refused with exactly this message, so none of the statement, password included, is echoed.
    EXPECT_EQ(malformed, QStringLiteral("ORA-00933: SQL command not properly ended"));
    exec(setRole);
    EXPECT_EQ(engine_->session().activeRole, QStringLiteral("KORVA_USER"));
}

// NLS_NUMERIC_CHARACTERS = ',.' makes ',' the decimal separator. Numbers converted to text then
// read "1,5", TO_NUMBER parses "2,5" as 2.5, and session().decimalSeparator holds ','.
TEST_F(Engine, AlterSessionChangesTheNumericCharacters) {
    EXPECT_EQ(scalar(QStringLiteral("SELECT 1.5 || '' FROM DUAL")).asString(),
              QStringLiteral("1.5"));
    exec(QStringLiteral("ALTER SESSION SET NLS_NUMERIC_CHARACTERS = ',.'"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT 1.5 || '' FROM DUAL")).asString(),
              QStringLiteral("1,5"));
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT TO_NUMBER('2,5') FROM DUAL")).asFloat(), 2.5);
    EXPECT_EQ(engine_->session().decimalSeparator, QLatin1Char(','));
    // Other NLS parameters are refused with an error that names the parameter.
    EXPECT_TRUE(failure(QStringLiteral("ALTER SESSION SET NLS_SORT = 'BINARY_CI'"))
                    .contains(QStringLiteral("NLS_SORT")));
}

// N is a primary key, so inserting the same value twice makes a step fail inside a block.
TEST_F(Engine, BlocksRunTheirStepsAsOneStatement) {
    exec(QStringLiteral("CREATE TABLE KORVA.LOG (N NUMBER PRIMARY KEY)"));
    // The handler runs after a failure; the work before the failing step stays.
    exec(
        QStringLiteral("BEGIN INSERT INTO KORVA.LOG VALUES (1); INSERT INTO KORVA.LOG VALUES (1); "
                       "EXCEPTION WHEN OTHERS THEN INSERT INTO KORVA.LOG VALUES (2); END;"));
    // The first 1 is kept, the duplicate 1 fails, and the handler adds 2, giving {1, 2}.
    EXPECT_EQ(column(rows(QStringLiteral("SELECT N FROM KORVA.LOG ORDER BY N"))),
              (std::vector<double>{1, 2}));
    // Without a handler the whole block is undone, except what it committed.
    const QString error = failure(QStringLiteral(
        "BEGIN INSERT INTO KORVA.LOG VALUES (3); COMMIT; INSERT INTO KORVA.LOG VALUES (4); "
        "KORVA.PKG_KORVA.SET_EMPRESA(-1); END;"));
    // Without a handler, the unit's own text is the whole error.
    EXPECT_EQ(error, QStringLiteral("ORA-20001: empresa inválida"));
    // Row 3 survives because the block committed it; row 4, inserted after the COMMIT, is undone,
    // giving {1, 2, 3}.
    EXPECT_EQ(column(rows(QStringLiteral("SELECT N FROM KORVA.LOG ORDER BY N"))),
              (std::vector<double>{1, 2, 3}));
    // The error form's clearing block: a procedure and a DELETE without FROM, no separators.
    exec(QStringLiteral("BEGIN") + QStringLiteral("  KORVA.PKG_KORVA.SET_EMPRESA(2);") +
         QStringLiteral("  DELETE KORVA.LOG;") + QStringLiteral("END;"));
    // The concatenated block has no separator between "BEGIN" and the first step, and none between
    // "DELETE KORVA.LOG;" and "END;". DELETE without FROM empties the table, and SET_EMPRESA(2)
    // also changes the session's empresa.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM KORVA.LOG")).asInteger(), 0);
}
