// The station's kinds of statements, in Oracle SQL, asked of the embedded server and of
// PostgreSQL through the same client: both must answer row for row, value for value.

#include "PgFixture.h"
#include "platform/db/DbError.h"
#include "server/engine/Engine.h"
#include "server/pg/oracle/OracleSupport.h"

#include <QTemporaryDir>

#include <variant>

namespace {

using Binds = std::vector<std::pair<QString, QVariant>>;
using platform::db::Connection;
using platform::db::FieldType;
using platform::db::Query;
using platform::db::Value;

// A statement's answer as text: its column names and types, then each row's values by kind
// (numbers compared as numbers, whether the engine keeps them whole or not), or its error's
// Oracle code.
QString answerOf(Connection& c, const QString& sql, const Binds& binds) {
    Query q(c);
    q.setSql(sql);
    for (const auto& [name, value] : binds) {
        q.setValue(name, value);
    }
    QStringList out;
    try {
        if (!sql.startsWith(QLatin1String("SELECT"))) {
            q.execute();
            return QString();
        }
        q.open();
        QStringList header;
        for (int i = 0; i < q.fieldCount(); ++i) {
            header << q.fieldNames().at(i);
        }
        out << header.join(QLatin1Char('|'));
        for (; !q.eof(); q.next()) {
            QStringList row;
            for (int i = 0; i < q.fieldCount(); ++i) {
                const Value v = q.field(i);
                switch (v.kind()) {
                    case FieldType::Unknown:
                        row << QStringLiteral("null");
                        break;
                    case FieldType::Integer:
                    case FieldType::Float:
                        row << QStringLiteral("n:") + QString::number(v.asFloat(), 'g', 12);
                        break;
                    case FieldType::DateTime:
                        row << QStringLiteral("d:") + QString::number(v.asDate().days, 'f', 6);
                        break;
                    default:
                        row << QStringLiteral("s:") + v.asString();
                        break;
                }
            }
            out << row.join(QLatin1Char('|'));
        }
    } catch (const platform::db::DbError& e) {
        out << e.text().left(9);
    }
    return out.join(QLatin1Char('\n'));
}

}  // namespace

class PgStationDiff : public PgFixture {
protected:
    void SetUp() override {
        PgFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        const auto installed = server::pg::installOracleSupport(*session_);
        ASSERT_TRUE(installed.ok()) << installed.error().toStdString();
        session_->command("CREATE SCHEMA korva", QStringLiteral("CREATE SCHEMA"));
        openErpConnection();
        if (HasFatalFailure()) {
            return;
        }

        ASSERT_TRUE(dir_.isValid());
        server::engine::OpenOptions options;
        options.dataFolder = dir_.filePath(QStringLiteral("data"));
        options.schemas = {QStringLiteral("KORVA")};
        options.user = QStringLiteral("operador");
        options.create = true;
        auto opened = server::engine::EngineConnection::open(options);
        ASSERT_TRUE(opened.ok()) << opened.error().toStdString();
        engine_ = std::move(opened).value();
        embedded_ = std::make_unique<Connection>(QStringLiteral("EMBEDDED"));
        embedded_->attach(engine_->handle());
    }

    void TearDown() override {
        embedded_.reset();
        engine_.reset();
        PgFixture::TearDown();
    }

    // Runs `sql` on both servers and expects the same answer; returns it.
    QString both(const QString& sql, const Binds& binds = {}) {
        const QString embedded = answerOf(*embedded_, sql, binds);
        const QString postgres = answerOf(*erp_, sql, binds);
        EXPECT_EQ(postgres.toStdString(), embedded.toStdString()) << sql.toStdString();
        return embedded;
    }

    QTemporaryDir dir_;
    std::unique_ptr<server::engine::EngineConnection> engine_;
    std::unique_ptr<Connection> embedded_;
};

TEST_F(PgStationDiff, TheStationsStatementsAnswerAlikeOnBothServers) {
    // The same schema on both, from the same Oracle DDL.
    for (const char* ddl :
         {"CREATE TABLE KORVA.LOTE (ID NUMBER(10) NOT NULL, NOME VARCHAR2(30), PESO NUMBER(12,3), "
          "DATA DATE, PRIMARY KEY (ID))",
          "CREATE TABLE KORVA.CAIXA (ID NUMBER NOT NULL, ID_LOTE NUMBER, PESO NUMBER, "
          "OBS VARCHAR2(20), PRIMARY KEY (ID))",
          "CREATE SEQUENCE KORVA.SQ_CAIXA START WITH 10 INCREMENT BY 1"}) {
        both(QString::fromUtf8(ddl));
    }
    const QString insertLote = QStringLiteral(
        "INSERT INTO KORVA.LOTE (ID, NOME, PESO, DATA) VALUES (:ID, :NOME, :PESO, "
        "TO_DATE(:DIA, 'YYYY-MM-DD HH24:MI:SS'))");
    const auto text = [](const char* s) { return QVariant(QString::fromUtf8(s)); };
    both(insertLote, {{QStringLiteral("ID"), QVariant(1)},
                      {QStringLiteral("NOME"), text("Paleta")},
                      {QStringLiteral("PESO"), QVariant(10.0)},
                      {QStringLiteral("DIA"), text("2024-01-05 14:07:09")}});
    both(insertLote, {{QStringLiteral("ID"), QVariant(2.0)},
                      {QStringLiteral("NOME"), text("")},
                      {QStringLiteral("PESO"), QVariant()},
                      {QStringLiteral("DIA"), text("2024-02-29 00:00:00")}});
    both(insertLote, {{QStringLiteral("ID"), QVariant(3)},
                      {QStringLiteral("NOME"), text("Costela")},
                      {QStringLiteral("PESO"), QVariant(2.5)},
                      {QStringLiteral("DIA"), QVariant()}});
    const QString insertCaixa = QStringLiteral(
        "INSERT INTO KORVA.CAIXA (ID, ID_LOTE, PESO, OBS) VALUES (KORVA.SQ_CAIXA.NEXTVAL, :LOTE, "
        ":PESO, :OBS)");
    both(insertCaixa, {{QStringLiteral("LOTE"), QVariant(1)},
                       {QStringLiteral("PESO"), QVariant(1.25)},
                       {QStringLiteral("OBS"), text("")}});
    both(insertCaixa, {{QStringLiteral("LOTE"), QVariant(1)},
                       {QStringLiteral("PESO"), QVariant(2.0)},
                       {QStringLiteral("OBS"), text("quebrada")}});

    struct Case {
        const char* sql;
        const char* expected;  // the answer both give
    };
    const Case cases[] = {
        // (+) outer join: lots without boxes keep their row.
        {"SELECT L.ID, C.ID CAIXA, C.OBS FROM KORVA.LOTE L, KORVA.CAIXA C "
         "WHERE C.ID_LOTE(+) = L.ID ORDER BY L.ID, C.ID",
         "ID|CAIXA|OBS\nn:1|n:10|null\nn:1|n:11|s:quebrada\nn:2|null|null\nn:3|null|null"},
        // ROWNUM over an ordered subquery, and in the select list.
        {"SELECT ID, ROWNUM R FROM (SELECT ID FROM KORVA.LOTE ORDER BY ID DESC) "
         "WHERE ROWNUM <= 2",
         "ID|R\nn:3|n:1\nn:2|n:2"},
        // NVL, NVL2 and DECODE with nulls; '' stored as null.
        {"SELECT NVL(NOME, 'sem nome') N, NVL2(PESO, 'com', 'sem') P, "
         "DECODE(PESO, NULL, 'nulo', 10, 'dez', 'outro') D FROM KORVA.LOTE ORDER BY ID",
         "N|P|D\ns:Paleta|s:com|s:dez\ns:sem nome|s:sem|s:nulo\ns:Costela|s:com|s:outro"},
        // Dates compared, added and subtracted.
        {"SELECT ID, DATA + 1 AMANHA, DATA - TO_DATE('2024-01-01', 'YYYY-MM-DD') DIAS "
         "FROM KORVA.LOTE WHERE DATA > TO_DATE('2024-01-05', 'YYYY-MM-DD') ORDER BY ID",
         "ID|AMANHA|DIAS\nn:1|d:45297.588299|n:4.58829861111\nn:2|d:45352.000000|n:59"},
        // Oracle's division and concatenation with nulls.
        {"SELECT 7/2 META, 'a' || NULL || 'b' J, NOME || '-' || ID K FROM KORVA.LOTE "
         "WHERE ID < 3 ORDER BY ID",
         "META|J|K\nn:3.5|s:ab|s:Paleta-1\nn:3.5|s:ab|s:-2"},
        // Oracle's functions, '' among their arguments; FOR UPDATE locks as it reads.
        {"SELECT UPPER('') U, LENGTH(NOME) L, TO_CHAR(DATA, 'DD/MM/YYYY HH24:MI') D, TRUNC(PESO) "
         "P FROM KORVA.LOTE WHERE ID IN (1, 3) ORDER BY ID FOR UPDATE",
         "U|L|D|P\nnull|n:6|s:05/01/2024 14:07|n:10\nnull|n:7|null|n:2"},
        // The sequence: CURRVAL is the value NEXTVAL drew last.
        {"SELECT KORVA.SQ_CAIXA.CURRVAL FROM DUAL", "CURRVAL\nn:11"},
        {"SELECT COUNT(*) N, SUM(PESO) S FROM KORVA.CAIXA WHERE OBS IS NULL", "N|S\nn:1|n:1.25"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(both(QString::fromUtf8(c.sql)).toStdString(), c.expected) << c.sql;
    }

    // A block: the work before its COMMIT stays when a later step fails and the handler runs;
    // without a handler the failure undoes the block's work and reaches the caller.
    both(
        QStringLiteral("BEGIN INSERT INTO KORVA.CAIXA (ID, ID_LOTE) VALUES (100, 1); COMMIT; "
                       "INSERT INTO KORVA.CAIXA (ID) VALUES (100); EXCEPTION WHEN OTHERS THEN "
                       "INSERT INTO KORVA.CAIXA (ID, OBS) VALUES (101, 'erro'); END;"));
    EXPECT_EQ(both(QStringLiteral("BEGIN INSERT INTO KORVA.CAIXA (ID) VALUES (102); "
                                  "INSERT INTO KORVA.CAIXA (ID) VALUES (101); END;"))
                  .toStdString(),
              "ORA-00001");
    EXPECT_EQ(both(QStringLiteral("SELECT ID, OBS FROM KORVA.CAIXA WHERE ID >= 100 ORDER BY ID"))
                  .toStdString(),
              "ID|OBS\nn:100|null\nn:101|s:erro");
}
