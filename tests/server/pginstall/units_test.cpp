/*
 * Checks that the ERP units installed on PostgreSQL answer like the embedded server. Each Step
 * becomes one Oracle-dialect statement, a function read from DUAL, a procedure wrapped in a block
 * or a plain query, and it is run on both servers through ErpPair's postgresRun and embeddedRun.
 * The rows, or the error text, are flattened to a string and compared. Other tests compare the two
 * catalogs directly, check that package state on PostgreSQL outlives a rollback, and check that
 * the role check refuses the same cases without echoing the test password.
 */
#include "ErpPair.h"
#include "server/SqlExec.h"
#include "server/pginstall/ErpObjects.h"

#include <QStringList>

using platform::db::DbError;

namespace {

// An argument of a unit call, written for each server.
struct Arg {
    // kind decides how value is written as a literal in oracle(); value always holds text, even
    // for numbers and dates.
    enum Kind { Num, Text, Null, Date } kind;
    QString value;

    // A Num is pasted as it stands. A Text is quoted with each single quote doubled, so O'Brien
    // becomes 'O''Brien'. A Null becomes the keyword NULL. A Date is wrapped in TO_DATE with a
    // fixed mask, so its value must read like "2026-03-05 13:00:00".
    QString oracle() const {
        switch (kind) {
            case Num:
                return value;
            case Text:
                return QStringLiteral("'%1'").arg(
                    QString(value).replace(u'\'', QStringLiteral("''")));
            case Null:
                return QStringLiteral("NULL");
            case Date:
                return QStringLiteral("TO_DATE('%1', 'YYYY-MM-DD HH24:MI:SS')").arg(value);
        }
        // Reached only when kind holds none of the four enumerators; the empty text would then
        // leave a gap in the argument list.
        return {};
    }
};

// The number text comes from platform::db::plainNumber, so both servers receive the same literal
// for values such as 1.5 or 10.5.
Arg num(double v) {
    return {Arg::Num, platform::db::plainNumber(v)};
}
Arg text(const char* v) {
    return {Arg::Text, QString::fromUtf8(v)};
}
// The text is placed inside TO_DATE unquoted-escaped, so it must match the mask used in oracle().
Arg date(const char* v) {
    return {Arg::Date, QString::fromLatin1(v)};
}
// Shared argument for SQL NULL; its value is never read.
const Arg null{Arg::Null, {}};

// One step of a session run on both servers: a unit call (a function's value or a
// procedure's effect), or a query whose text both servers read alike.
struct Step {
    QString unit;  // empty for a query
    std::vector<Arg> args;
    // Used only when unit is empty; call() leaves it empty and query() leaves unit empty.
    QString query;
};

// With no arguments the unit is written without parentheses, as the module calls parameterless
// units.
Step call(const char* unit, std::vector<Arg> args = {}) {
    return {QString::fromLatin1(unit), std::move(args), {}};
}
Step query(const char* sql) {
    return {{}, {}, QString::fromLatin1(sql)};
}

class PgUnits : public ErpPair {
protected:
    // kind starts value-initialized, and the unit is run as a procedure only when the catalog
    // lookup reports Procedure; otherwise it is read as a function.
    bool isProcedure(const QString& unit) const {
        server::dialect::Catalog::Kind kind{};
        server::pginstall::ErpCatalog().lookup(unit, &kind);
        return kind == server::dialect::Catalog::Kind::Procedure;
    }

    // The statement a step runs on both servers: a function's value from DUAL, a procedure in
    // a block, as the module calls them.
    QString statement(const Step& s) const {
        // A query step is sent to both servers unchanged.
        if (s.unit.isEmpty()) {
            return s.query;
        }
        QStringList args;
        for (const Arg& a : s.args) {
            args << a.oracle();
        }
        // Empty arguments give no parentheses. For example, GET_EMPRESA becomes SELECT
        // KORVA.PKG_KORVA.GET_EMPRESA FROM DUAL, and SET_EMPRESA with num(77), a procedure,
        // becomes BEGIN KORVA.PKG_KORVA.SET_EMPRESA(77); END;
        const QString argList =
            args.isEmpty() ? QString() : QStringLiteral("(%1)").arg(args.join(u','));
        return isProcedure(s.unit) ? QStringLiteral("BEGIN %1%2; END;").arg(s.unit, argList)
                                   : QStringLiteral("SELECT %1%2 FROM DUAL").arg(s.unit, argList);
    }

    // A server's answer: its rows shown, or its error text.
    template <typename Run>
    static QString answer(Run&& run) {
        // Cells of a row are joined with '|' and rows with newlines. A DbError is caught and added
        // as a line "ERROR <text>", so a refusal is compared as text like any result instead of
        // ending the test.
        QStringList out;
        try {
            for (const auto& row : run()) {
                QStringList cells;
                for (const auto& v : row) {
                    cells << shown(v);
                }
                out << cells.join(u'|');
            }
        } catch (const DbError& e) {
            out << QStringLiteral("ERROR ") + e.text();
        }
        return out.join(u'\n');
    }

    // Steps run in list order on the same two sessions, so state left by one step, such as the
    // company from SET_EMPRESA, is what later steps read. A mismatch reports the statement that
    // caused it.
    void runOnBoth(const std::vector<Step>& steps) {
        for (const Step& s : steps) {
            const QString sql = statement(s);
            EXPECT_EQ(answer([&] { return postgresRun(sql); }).toStdString(),
                      answer([&] { return embeddedRun(sql); }).toStdString())
                << sql.toStdString();
        }
    }
};

// Name and kind pairs are compared as sorted lists, so order does not matter but a duplicate on
// one side still fails. SYS.SET_ROLE is left out of the embedded list, for the reason given in the
// comment above.
TEST_F(PgUnits, TheCatalogNamesWhatTheEmbeddedServerRegisters) {
    // The check behind SET ROLE is reached by that statement alone on PostgreSQL.
    QStringList embedded;
    for (const auto& row :
         server::SqlExec(erp_->handle())
             .query(QStringLiteral("SELECT NAME || ' ' || KIND FROM "
                                   "temp.ORA_CATALOG WHERE NAME <> 'SYS.SET_ROLE'"))) {
        embedded << row[0].asString();
    }
    QStringList postgres;
    for (const auto& row :
         pg().query(QStringLiteral("SELECT nome || ' ' || tipo FROM korva_ora.catalogo"))) {
        // If nome or tipo is NULL, the concatenation is NULL on PostgreSQL and shows here as an
        // empty string.
        postgres << row[0].value_or(QString());
    }
    embedded.sort();
    postgres.sort();
    EXPECT_EQ(postgres, embedded);
}

TEST_F(PgUnits, SessionCompanyAndErrorTextsAnswerAsOnTheEmbeddedServer) {
    // The company is read before it is set, set to NULL, to 77 and to the fractional 1.5, then
    // read again, and finally set to 1. MENSAGEM_ERRO gets multi-line error stacks, a blank
    // message, a code inside a line, an unknown code, plain text, a prefix that is not a code, and
    // NULL.
    runOnBoth({
        call("KORVA.PKG_KORVA.GET_EMPRESA"),
        call("KORVA.PKG_KORVA.SET_EMPRESA", {null}),
        call("KORVA.PKG_KORVA.SET_EMPRESA", {num(77)}),
        call("KORVA.PKG_KORVA.SET_EMPRESA", {num(1.5)}),
        call("KORVA.PKG_KORVA.GET_EMPRESA"),
        call("KORVA.PKG_KORVA.SET_EMPRESA", {num(1)}),
        call("KORVA.PKG_KORVA.GET_EMPRESA"),
        call("KORVA.SET_NLS_PARAMETERS"),
        call("KORVA.PKG_ERRO.MENSAGEM_ERRO",
             {text("ORA-20001: Empresa não informada.\nORA-06512: at \"KORVA.PKG_KORVA\"")}),
        call("KORVA.PKG_ERRO.MENSAGEM_ERRO", {text("ORA-20005:   \nORA-00001: unique constraint "
                                                   "(KORVA_PCP.PK) violated")}),
        call("KORVA.PKG_ERRO.MENSAGEM_ERRO", {text("ORA-20007: falta peso ORA-06512: linha 3")}),
        call("KORVA.PKG_ERRO.MENSAGEM_ERRO", {text("ORA-06512: at X\nORA-01400: cannot insert")}),
        call("KORVA.PKG_ERRO.MENSAGEM_ERRO", {text("ORA-99999: desconhecido")}),
        call("KORVA.PKG_ERRO.MENSAGEM_ERRO", {text("  Texto para o operador.  ")}),
        call("KORVA.PKG_ERRO.MENSAGEM_ERRO", {text("database is locked")}),
        call("KORVA.PKG_ERRO.MENSAGEM_ERRO", {text("XORA-00001 não é código")}),
        call("KORVA.PKG_ERRO.MENSAGEM_ERRO", {null}),
    });
}

TEST_F(PgUnits, ProductionAndSalesUnitsAnswerAsOnTheEmbeddedServer) {
    // The smallest scale item id is used as a real key for SETAR_PORTA_SERIAL_BALANCA. The test
    // stops if the answer is empty, since the argument would then be an empty literal.
    const QString item = scalar(
        "SELECT min(id_parametro_balanca_item) FROM "
        "korva_pcp.parametro_balanca_item");
    ASSERT_FALSE(item.isEmpty());
    // Built directly as Num, so the id text read from the database is pasted unchanged instead of
    // passing through plainNumber.
    const Arg scaleItem{Arg::Num, item};
    std::vector<Step> steps;
    // Each order number goes through three units, giving 21 steps before the extra cases are
    // added.
    for (double order : {100, 101, 102, 103, 104, 105, 999}) {
        steps.push_back(
            call("KORVA_PCP.PKG_HISTORICO_HORAS_TABELA_PCP.SITUACAO_HISTORICO", {num(order)}));
        steps.push_back(
            call("KORVA_PCP.PKG_HISTORICO_HORAS_TABELA_PCP.SITUACAO_TABELA_PCP", {num(order)}));
        steps.push_back(
            call("KORVA_PCP.PKG_LINHA_PRODUCAO.VISUALIZAOPTURNO", {num(order), num(1)}));
    }
    // Extra cases cover wrong argument counts, NULLs, dates with and without time, and format
    // texts that contain double quotes. Procedures that write are each followed by a query of the
    // table they change, so their effects are compared as well as their errors.
    const std::vector<Step> more = {
        call("KORVA_PCP.PKG_HISTORICO_HORAS_TABELA_PCP.SITUACAO_HISTORICO", {num(100), num(1)}),
        call("KORVA_PCP.PKG_HISTORICO_HORAS_TABELA_PCP.SITUACAO_HISTORICO", {num(100), num(6)}),
        call("KORVA_PCP.PKG_HISTORICO_HORAS_TABELA_PCP.SITUACAO_HISTORICO", {null}),
        call("KORVA_PCP.PKG_LINHA_PRODUCAO.VISUALIZAOPTURNO", {num(999), num(999)}),
        call("KORVA_PCP.PKG_LINHA_PRODUCAO.VISUALIZAOPTURNO", {num(999), num(999), text("X")}),
        call("KORVA_PCP.PKG_LINHA_PRODUCAO.VISUALIZAOPTURNO", {null, null, null}),
        call("KORVA_PCP.PKG_LOTE_SEPARACAO.ETIQUETA_LOTE",
             {date("2026-03-05 00:00:00"), text("42"), num(7), null}),
        call("KORVA_PCP.PKG_LOTE_SEPARACAO.ETIQUETA_LOTE",
             {date("2026-03-05 13:00:00"), text(" 42 "), num(7.9), text("AAAA\"-L\"JJJ-PPPPP-SS")}),
        call("KORVA_PCP.PKG_LOTE_SEPARACAO.ETIQUETA_LOTE",
             {date("2026-12-31 00:00:00"), text("123456"), num(12345),
              text("dd/mm/aa P-S x\"aberto")}),
        call("KORVA_PCP.PKG_LOTE_SEPARACAO.ETIQUETA_LOTE", {null, text("1"), num(1), null}),
        call("KORVA_PCP.PKG_LOTE_SEPARACAO.ETIQUETA_LOTE",
             {date("2026-03-05 00:00:00"), text("1"), null, null}),
        call("KORVA_VEN.PESO_BRUTO_PRODUTO", {num(1), num(10.5), num(12)}),
        call("KORVA_VEN.PESO_BRUTO_PRODUTO", {num(2), num(10), num(3), num(2), num(0.8)}),
        call("KORVA_VEN.PESO_BRUTO_PRODUTO", {num(4), num(0), num(0)}),
        call("KORVA_VEN.PESO_BRUTO_PRODUTO", {num(3), null, null, null, null}),
        call("KORVA_VEN.PESO_BRUTO_PRODUTO", {num(999), num(1), num(1)}),
        call("KORVA_VEN.PESO_BRUTO_PRODUTO", {null, num(1), num(1)}),
        call("KORVA_PCP.PKG_PARAMETRO_BALANCA_ITEM.SETAR_PORTA_SERIAL_BALANCA",
             {scaleItem, text(" /dev/ttyS1 ")}),
        call("KORVA_PCP.PKG_PARAMETRO_BALANCA_ITEM.SETAR_PORTA_SERIAL_BALANCA",
             {scaleItem, text("  ")}),
        call("KORVA_PCP.PKG_PARAMETRO_BALANCA_ITEM.SETAR_PORTA_SERIAL_BALANCA",
             {num(9999.5), text("COM3")}),
        query("SELECT ID_PARAMETRO_BALANCA_ITEM, PORTA FROM KORVA_PCP.PARAMETRO_BALANCA_ITEM "
              "ORDER BY ID_PARAMETRO_BALANCA_ITEM"),
        call("KORVA_VEN.PKG_LAYOUT_EXP.SETAR_DATA_UTILIZACAO", {num(3)}),
        call("KORVA_VEN.PKG_LAYOUT_EXP.SETAR_DATA_UTILIZACAO", {num(999)}),
        query("SELECT ID_LAYOUT_EXP, USUARIO_UTILIZACAO, CASE WHEN DATA_UTILIZACAO IS NULL THEN 0 "
              "ELSE 1 END FROM "
              "KORVA_VEN.LAYOUT_EXP ORDER BY ID_LAYOUT_EXP"),
    };
    // Appended after the per-order reads, so the writes to the scale and layout tables happen
    // last.
    steps.insert(steps.end(), more.begin(), more.end());
    runOnBoth(steps);
}

// REGISTRA_INCONSISTENCIA keeps entries in the session until GRAVA_INCONSISTENCIA writes them, and
// ZERA_INCONSISTENCIA drops the pending ones. K3 is registered and then dropped before the second
// GRAVA, and the final query shows which rows each server recorded.
TEST_F(PgUnits, AccountingInconsistenciesWaitInTheSessionUntilRecorded) {
    runOnBoth({
        call("KORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.REGISTRA_INCONSISTENCIA",
             {num(1), date("2026-03-01 00:00:00"), text("K1"), text("NF"), text("123"),
              text("Conta não encontrada")}),
        call("KORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.REGISTRA_INCONSISTENCIA",
             {num(1), date("2026-03-02 08:00:00"), text("K2"), null, null, text("Sem centro")}),
        call("KORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.GRAVA_INCONSISTENCIA"),
        call("KORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.REGISTRA_INCONSISTENCIA",
             {num(2), null, text("K3"), null, null, text("descartada")}),
        call("KORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.ZERA_INCONSISTENCIA"),
        call("KORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.GRAVA_INCONSISTENCIA"),
        query("SELECT ID_INCONSISTENCIA, CODIGO_EMPRESA, DATA, CHAVE, ESPECIE, DOCUMENTO, "
              "DESCRICAO_ERRO, USUARIO FROM KORVA_FIS.INCONSISTENCIA_CONTABILIZACAO ORDER BY "
              "ID_INCONSISTENCIA"),
    });
}

// Runs on PostgreSQL alone. The company and a pending inconsistency are set inside a transaction
// that is rolled back, yet the company still reads 1 and GRAVA still writes 'pendente'. This shows
// that the package state is held outside the transaction.
TEST_F(PgUnits, PackageStateOutlivesARollbackAsOnTheEmbeddedServer) {
    pg().script(QStringLiteral("BEGIN"));
    pg().script(QStringLiteral(
        "SELECT korva.pkg_korva__set_empresa(1); SELECT "
        "korva_fis.pkg_inconsistencia_contabil__registra_inconsistencia(1, NULL, 'K', NULL, NULL, "
        "'pendente')"));
    pg().script(QStringLiteral("ROLLBACK"));
    // The user's default company is cleared first, so the 1 expected next is not read from that
    // column.
    pg().script(QStringLiteral("UPDATE korva.usuario SET codigo_empresa_padrao = NULL"));
    EXPECT_EQ(scalar("SELECT korva.pkg_korva__get_empresa()"), QStringLiteral("1"));
    pg().script(
        QStringLiteral("SELECT korva_fis.pkg_inconsistencia_contabil__grava_inconsistencia()"));
    EXPECT_EQ(scalar("SELECT string_agg(descricao_erro, ',') FROM "
                     "korva_fis.inconsistencia_contabilizacao"),
              QStringLiteral("pendente"));
}

TEST_F(PgUnits, TheRoleCheckRefusesAsTheEmbeddedServerAndKeepsNoPassword) {
    struct Case {
        QString role;
        std::optional<QString> password;
    };
    // Cases: the right password; the role padded and in lower case; a wrong password; the right
    // password with a trailing space; no password; another role; and NONE.
    const std::vector<Case> cases = {
        {QStringLiteral("KORVA_USER"), kTestRolePassword},
        {QStringLiteral(" korva_user "), kTestRolePassword},
        {QStringLiteral("KORVA_USER"), QStringLiteral("errada")},
        {QStringLiteral("KORVA_USER"), kTestRolePassword + QStringLiteral(" ")},
        {QStringLiteral("KORVA_USER"), std::nullopt},
        {QStringLiteral("DBA"), kTestRolePassword},
        {QStringLiteral("NONE"), std::nullopt},
    };
    for (const Case& c : cases) {
        QString embedded;
        try {
            platform::db::Query q(*embedded_);
            // Without a password, the one-argument form is sent, so the embedded side gets no
            // second argument; on PostgreSQL a NULL text parameter stands in for it.
            q.setSql(c.password ? QStringLiteral("BEGIN SYS.SET_ROLE(:R, :P); END;")
                                : QStringLiteral("BEGIN SYS.SET_ROLE(:R); END;"));
            q.setString(QStringLiteral("R"), c.role);
            if (c.password) {
                q.setString(QStringLiteral("P"), *c.password);
            }
            q.execute();
            // Success is shown as "ok " followed by the active role, so the role actually taken is
            // compared too.
            embedded = QStringLiteral("ok ") + erp_->connection().session().activeRole;
        } catch (const DbError& e) {
            embedded = e.text();
        }
        QString postgres;
        try {
            using server::pginstall::PgParam;
            pg().query(QStringLiteral("SELECT korva_ora.set_role($1, $2)"),
                       {server::pginstall::textParam(c.role),
                        c.password ? server::pginstall::textParam(*c.password)
                                   : PgParam{server::pginstall::kTextType, std::nullopt}});
            // current_setting with missing_ok true returns NULL, instead of raising an error, when
            // korva.role was never set.
            postgres = QStringLiteral("ok ") + scalar("SELECT current_setting('korva.role', true)");
        } catch (const DbError& e) {
            postgres = e.text();
        }
        EXPECT_EQ(postgres.toStdString(), embedded.toStdString()) << c.role.toStdString();
        // Whether the answer is a success or an error, the PostgreSQL text must never contain the
        // test password.
        EXPECT_FALSE(postgres.contains(kTestRolePassword));
    }
    // The statement the module runs, translated on each server.
    for (const QString& sql :
         {QStringLiteral("SET ROLE KORVA_USER IDENTIFIED BY \"%1\"").arg(kTestRolePassword),
          QStringLiteral("SET ROLE KORVA_USER IDENTIFIED BY \"errada\""),
          QStringLiteral("SET ROLE DBA IDENTIFIED BY qualquer"), QStringLiteral("SET ROLE NONE")}) {
        // The SET ROLE statements as the module writes them go through each server's translation
        // and are compared with the same formatting as runOnBoth.
        const QString postgres = answer([&] { return postgresRun(sql); });
        EXPECT_EQ(postgres.toStdString(), answer([&] { return embeddedRun(sql); }).toStdString())
            << sql.toStdString();
        EXPECT_FALSE(postgres.contains(kTestRolePassword));
    }
}

}  // namespace
