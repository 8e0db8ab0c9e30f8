/*
 * Tests per-session state against the fixture's databases. Package variables are seeded in
 * korva_ora.variavel, read with getvar_*, written with setvar, and compared across a rollback and
 * a second session. ALTER SESSION and sequence statements run on embedded_ and, as korva_ora
 * calls, on connection_, and their answers or error codes are compared. A reinstall of the support
 * functions must keep the rows already declared. errorOf and scalar run one statement on a given
 * Connection.
 */
#include "OracleDiff.h"

#include "platform/db/Query.h"

namespace {

using platform::db::Connection;
using platform::db::DbError;
using platform::db::Query;

// Returns the DbError text, or an empty string when the statement succeeds; other exception types
// propagate.
QString errorOf(Connection& c, const QString& sql) {
    try {
        Query q(c);
        q.setSql(sql);
        q.execute();
    } catch (const DbError& e) {
        return e.text();
    }
    return {};
}

// Reads column 0 of the first row.
platform::db::Value scalar(Connection& c, const QString& sql) {
    Query q(c);
    q.setSql(sql);
    q.open();
    q.first();
    return q.field(0);
}

}  // namespace

class OracleSession : public OracleDiff {
protected:
    void SetUp() override {
        OracleDiff::SetUp();
        // If OracleDiff's setup hit a fatal assertion, the seeding insert is skipped.
        if (HasFatalFailure()) {
            return;
        }
        // One variable per type: a NUMBER, a VARCHAR2 with a NULL initial value, and a DATE whose
        // initial text the first test reads back.
        exec(
            QStringLiteral("INSERT INTO korva_ora.variavel (nome, tipo, inicial) VALUES "
                           "('KORVA_PCP.PKG_LOTE.V_CANCELANDO', 'NUMBER', '0'), "
                           "('KORVA_PCP.PKG_LOTE.V_OPERADOR', 'VARCHAR2', NULL), "
                           "('KORVA_PCP.PKG_LOTE.V_INICIO', 'DATE', '2024-01-05 14:07:09')"));
    }

    // A second session on the same database, as another station's.
    std::unique_ptr<Connection> otherSession(std::shared_ptr<server::pg::PgSession>* keep) {
        // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions
        // returning void. `*keep` holds the session whose handle the returned connection uses, so
        // it must outlive that connection.
        auto session = server::pg::PgSession::connect(login());
        EXPECT_TRUE(session.ok()) << session.error().toStdString();
        *keep = std::move(session).value();
        auto c = std::make_unique<Connection>(QStringLiteral("OTHER"));
        c->attach((*keep)->handle());
        return c;
    }
};

// Package variables start from their declared initial value in every session, keep what the
// session set through a ROLLBACK (as Oracle's package state does), and are private to it.
TEST_F(OracleSession, PackageVariablesArePerSessionAndSurviveRollback) {
    const QString number = QStringLiteral("'KORVA_PCP.PKG_LOTE.V_CANCELANDO'");
    // Initial values: the number reads 0 and the text reads NULL. The date is looked up by a
    // lower-case name, which the test expects to match the upper-case row.
    EXPECT_EQ(scalar(*connection_, "SELECT korva_ora.getvar_number(" + number + ")").asFloat(),
              0.0);
    EXPECT_EQ(scalar(*connection_, "SELECT korva_ora.getvar_date('korva_pcp.pkg_lote.v_inicio')")
                  .asDateTime(),
              QDateTime(QDate(2024, 1, 5), QTime(14, 7, 9)));
    EXPECT_TRUE(
        scalar(*connection_, "SELECT korva_ora.getvar_text('KORVA_PCP.PKG_LOTE.V_OPERADOR')")
            .isNull());

    // Values set inside the transaction must still read back after the rollback.
    session_->begin();
    exec("SELECT korva_ora.setvar(" + number + ", 1)");
    exec("SELECT korva_ora.setvar('KORVA_PCP.PKG_LOTE.V_OPERADOR', 'maria')");
    session_->rollback();
    EXPECT_EQ(scalar(*connection_, "SELECT korva_ora.getvar_number(" + number + ")").asFloat(),
              1.0);
    EXPECT_EQ(scalar(*connection_, "SELECT korva_ora.getvar_text('KORVA_PCP.PKG_LOTE.V_OPERADOR')")
                  .asString(),
              QStringLiteral("maria"));

    std::shared_ptr<server::pg::PgSession> keep;
    auto other = otherSession(&keep);
    // The new session starts from the initial 0, and a setvar on connection_ afterwards does not
    // reach it.
    EXPECT_EQ(scalar(*other, "SELECT korva_ora.getvar_number(" + number + ")").asFloat(), 0.0);
    exec(QStringLiteral("SELECT korva_ora.setvar(%1, 2.5)").arg(number));
    EXPECT_EQ(scalar(*other, "SELECT korva_ora.getvar_number(" + number + ")").asFloat(), 0.0);

    // A null is a value of its own, not a return to the initial one.
    exec("SELECT korva_ora.setvar(" + number + ", NULL::numeric)");
    // The ::numeric cast gives the NULL a type for the setvar call.
    EXPECT_TRUE(scalar(*connection_, "SELECT korva_ora.getvar_number(" + number + ")").isNull());
    // Values convert to the variable's type as an assignment does.
    exec("SELECT korva_ora.setvar(" + number + ", '7')");
    EXPECT_EQ(scalar(*connection_, "SELECT korva_ora.getvar_number(" + number + ")").asFloat(),
              7.0);
    // Text that does not convert to a number must raise ORA-01722.
    EXPECT_TRUE(errorOf(*connection_, "SELECT korva_ora.setvar(" + number + ", 'sete')")
                    .contains(QStringLiteral("ORA-01722")));
    EXPECT_TRUE(
        errorOf(*connection_, "SELECT korva_ora.getvar_number('KORVA.PKG.NADA')")
            .contains(QStringLiteral("PLS-00201: identifier 'KORVA.PKG.NADA' must be declared")));
    EXPECT_TRUE(errorOf(*connection_, "SELECT korva_ora.setvar('KORVA.PKG.NADA', 1)")
                    .contains(QStringLiteral("PLS-00201")));
}

// ALTER SESSION accepts what the embedded server accepts, refuses the rest with its errors,
// and the date format then applies where no model is given.
TEST_F(OracleSession, AlterSessionAsTheEmbeddedServer) {
    // Each case runs as ALTER SESSION on embedded_ and through alter_session on connection_. The
    // last case is a valid format, and the checks after the loop rely on it staying in effect.
    const struct {
        const char* name;
        const char* value;
    } cases[] = {
        {"NLS_NUMERIC_CHARACTERS", ",,"},
        {"NLS_NUMERIC_CHARACTERS", "1."},
        {"NLS_NUMERIC_CHARACTERS", ",.;"},
        {"NLS_DATE_FORMAT", "DD/MM/YYYY 9"},
        {"NLS_DATE_FORMAT", "QQQ"},
        {"NLS_LANGUAGE", "ENGLISH"},
        {"NLS_DATE_FORMAT", "DD/MM/YYYY HH24:MI"},
    };
    // Only the first ORA- or PLS- code is compared, so the wording of the messages may differ.
    static const QRegularExpression code(QStringLiteral("(ORA|PLS)-\\d{5}"));
    for (const auto& c : cases) {
        const QString statement = QStringLiteral("ALTER SESSION SET %1 = '%2'")
                                      .arg(QLatin1String(c.name), QLatin1String(c.value));
        const QString embeddedError = errorOf(*embedded_, statement);
        const QString pgError =
            errorOf(*connection_, QStringLiteral("SELECT korva_ora.alter_session('%1', '%2')")
                                      .arg(QLatin1String(c.name), QLatin1String(c.value)));
        // A message with no code yields an empty capture, so two successes compare equal.
        EXPECT_EQ(code.match(embeddedError).captured(0), code.match(pgError).captured(0))
            << statement.toStdString() << ": " << embeddedError.toStdString() << " / "
            << pgError.toStdString();
    }
    // TO_DATE and CAST without a model now parse with the session's format.
    same({"TO_DATE('05/01/2024 10:30')", "TO_DATE('05/01/2024')", "TO_DATE('2024-01-05')",
          "CAST('05/01/2024 10:30' AS DATE) => korva_ora.cast_date('05/01/2024 10:30')"});
    EXPECT_EQ(scalar(*connection_, "SELECT korva_ora.to_char(TIMESTAMP '2024-01-05 10:00:00')")
                  .asString(),
              QStringLiteral("05/01/2024 10:00"));
    std::shared_ptr<server::pg::PgSession> keep;
    auto other = otherSession(&keep);
    // A new session still has the default format, so the same value prints differently.
    EXPECT_EQ(
        scalar(*other, "SELECT korva_ora.to_char(TIMESTAMP '2024-01-05 10:00:00')").asString(),
        QStringLiteral("05-JAN-24"));
}

// Installing again replaces the functions, keeps the declared rows, and a failed install leaves
// nothing half done.
TEST_F(OracleSession, InstallingAgainKeepsTheCatalogAndVariables) {
    // The catalog row is added before the reinstall; the three variable rows come from SetUp.
    exec("INSERT INTO korva_ora.catalogo (nome, tipo) VALUES ('KORVA.SQ_TESTE', 'SEQUENCE')");
    const auto again = server::pg::installOracleSupport(*session_);
    ASSERT_TRUE(again.ok()) << again.error().toStdString();
    EXPECT_EQ(scalar(*connection_, "SELECT count(*) FROM korva_ora.variavel").asInteger(), 3);
    EXPECT_EQ(scalar(*connection_, "SELECT count(*) FROM korva_ora.catalogo").asInteger(), 1);
    // The lpad call shows the replaced functions still work.
    EXPECT_EQ(scalar(*connection_, "SELECT korva_ora.lpad(7, 3, '0')").asString(),
              QStringLiteral("007"));
    session_->begin();
    // The install must report failure while a transaction is open.
    EXPECT_FALSE(server::pg::installOracleSupport(*session_).ok());
    session_->rollback();
}

// Sequences created, drawn and read by their Oracle names answer as the embedded server's,
// errors included.
TEST_F(OracleSession, SequencesAsTheEmbeddedServer) {
    // Created on connection_ only, before any sequence step.
    exec(QStringLiteral("CREATE SCHEMA korva"));
    // In order: currval before creation, a create, a repeated create, a zero increment, currval
    // before any nextval, nextval twice (the second by a lower-case name), then currval.
    const struct {
        const char* oracle;
        const char* pg;
    } steps[] = {
        {"SELECT KORVA.SQ_TESTE.CURRVAL FROM DUAL", "SELECT korva_ora.currval('KORVA.SQ_TESTE')"},
        {"CREATE SEQUENCE KORVA.SQ_TESTE START WITH 10 INCREMENT BY 5",
         "SELECT korva_ora.create_sequence('KORVA.SQ_TESTE', 10, 5)"},
        {"CREATE SEQUENCE KORVA.SQ_TESTE START WITH 1 INCREMENT BY 1",
         "SELECT korva_ora.create_sequence('KORVA.SQ_TESTE', 1, 1)"},
        {"CREATE SEQUENCE KORVA.SQ_ZERO START WITH 1 INCREMENT BY 0",
         "SELECT korva_ora.create_sequence('KORVA.SQ_ZERO', 1, 0)"},
        {"SELECT KORVA.SQ_TESTE.CURRVAL FROM DUAL", "SELECT korva_ora.currval('KORVA.SQ_TESTE')"},
        {"SELECT KORVA.SQ_TESTE.NEXTVAL FROM DUAL", "SELECT korva_ora.nextval('KORVA.SQ_TESTE')"},
        {"SELECT KORVA.SQ_TESTE.NEXTVAL FROM DUAL", "SELECT korva_ora.nextval('korva.sq_teste')"},
        {"SELECT KORVA.SQ_TESTE.CURRVAL FROM DUAL", "SELECT korva_ora.currval('KORVA.SQ_TESTE')"},
    };
    for (const auto& step : steps) {
        const Answer e = answerOf(*embedded_, QString::fromLatin1(step.oracle));
        const Answer p = answerOf(*connection_, QString::fromLatin1(step.pg));
        // A statement without rows answers null on both.
        EXPECT_EQ(e.kind, p.kind) << step.oracle << ": " << e.text << " / " << p.text;
        // Texts must match, error messages included.
        EXPECT_EQ(e.text, p.text) << step.oracle;
    }
    // For a sequence that was never created, only the answer texts are compared.
    EXPECT_EQ(
        answerOf(*embedded_, QStringLiteral("SELECT KORVA.SQ_NADA.NEXTVAL FROM DUAL")).text,
        answerOf(*connection_, QStringLiteral("SELECT korva_ora.nextval('KORVA.SQ_NADA')")).text);
}
