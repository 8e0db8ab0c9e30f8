#pragma once

#include "PgFixture.h"
#include "platform/db/DbError.h"
#include "server/engine/Engine.h"
#include "server/pg/oracle/OracleSupport.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>
#include <memory>
#include <string>

// An embedded data folder and a database of the private cluster with korva_ora installed, so
// that one Oracle expression can be asked of both: the embedded engine answers the Oracle text,
// PostgreSQL the same text with each built-in called in korva_ora.
class OracleDiff : public PgFixture {
protected:
    // What a server answered: a kind, and the value as text (numbers in full, dates ISO, errors
    // by their Oracle code).
    struct Answer {
        std::string kind;  // "null", "number", "text", "date", "error"
        std::string text;
        double number = 0;
    };

    void SetUp() override {
        PgFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        const auto installed = server::pg::installOracleSupport(*session_);
        ASSERT_TRUE(installed.ok()) << installed.error().toStdString();
        // As every ERP session runs: korva_ora's operators before PostgreSQL's own.
        exec(QStringLiteral("SET search_path = korva_ora, pg_catalog"));
        ASSERT_TRUE(dir_.isValid());
        server::engine::OpenOptions options;
        options.dataFolder = dir_.filePath(QStringLiteral("data"));
        options.schemas = {QStringLiteral("KORVA")};
        options.user = QStringLiteral("operador");
        options.create = true;
        auto opened = server::engine::EngineConnection::open(options);
        ASSERT_TRUE(opened.ok()) << opened.error().toStdString();
        engine_ = std::move(opened).value();
        embedded_ = std::make_unique<platform::db::Connection>(QStringLiteral("EMBEDDED"));
        embedded_->attach(engine_->handle());
    }

    void TearDown() override {
        embedded_.reset();
        engine_.reset();
        PgFixture::TearDown();
    }

    // The date the cases write as @D, 2024-01-05 14:07:09 (a Friday).
    static QString embeddedText(QString oracle) {
        return oracle.replace(
            QStringLiteral("@D"),
            QStringLiteral("TO_DATE('2024-01-05 14:07:09', 'YYYY-MM-DD HH24:MI:SS')"));
    }

    // The PostgreSQL form of an Oracle expression: built-ins in korva_ora, '' as a null text.
    static QString pgText(const QString& oracle) {
        static const QRegularExpression call(QStringLiteral(
            "\\b(NVL2?|DECODE|TO_CHAR|TO_DATE|TO_NUMBER|ROUND|TRUNC|SUBSTR|INSTR|LPAD|RPAD|"
            "TRIM|LTRIM|RTRIM|REPLACE|UPPER|LOWER|LENGTH|CONCAT|LEAST|GREATEST|MOD|ABS|SIGN|"
            "FLOOR|CEIL|POWER|SQRT|CHR|ASCII|ADD_MONTHS|LAST_DAY)\\("));
        QString out;
        qsizetype last = 0;
        for (auto it = call.globalMatch(oracle); it.hasNext();) {
            const auto m = it.next();
            out += oracle.mid(last, m.capturedStart() - last);
            out += QStringLiteral("korva_ora.") + m.captured(1).toLower() + QLatin1Char('(');
            last = m.capturedEnd();
        }
        out += oracle.mid(last);
        out.replace(QStringLiteral("@D"), QStringLiteral("TIMESTAMP '2024-01-05 14:07:09'"));
        // A literal '' (not a doubled quote inside a literal) is the typed null.
        QString typed;
        for (qsizetype i = 0; i < out.size();) {
            if (out[i] != QLatin1Char('\'')) {
                typed += out[i++];
                continue;
            }
            qsizetype end = i + 1;
            while (end < out.size()) {
                if (out[end] == QLatin1Char('\'') && end + 1 < out.size() &&
                    out[end + 1] == QLatin1Char('\'')) {
                    end += 2;
                } else if (out[end] == QLatin1Char('\'')) {
                    break;
                } else {
                    ++end;
                }
            }
            const QString literal = out.mid(i, end + 1 - i);
            typed += literal == QStringLiteral("''") ? QStringLiteral("NULL::text") : literal;
            i = end + 1;
        }
        out = typed;
        return out;
    }

    static Answer answerOf(platform::db::Connection& c, const QString& sql) {
        Answer a;
        try {
            platform::db::Query q(c);
            q.setSql(sql);
            q.open();
            q.first();
            const platform::db::Value v = q.field(0);
            switch (v.kind()) {
                case platform::db::FieldType::Unknown:
                    a.kind = "null";
                    break;
                case platform::db::FieldType::Integer:
                case platform::db::FieldType::Float:
                    a.kind = "number";
                    a.number = v.asFloat();
                    a.text = platform::db::plainNumber(a.number).toStdString();
                    break;
                case platform::db::FieldType::DateTime:
                    a.kind = "date";
                    a.text = v.asDateTime().toString(Qt::ISODate).toStdString();
                    break;
                default:
                    a.kind = v.isNull() ? "null" : "text";
                    a.text = v.asString().toStdString();
                    break;
            }
        } catch (const platform::db::DbError& e) {
            // The innermost Oracle code: a server may wrap the function's own error in another.
            static const QRegularExpression code(QStringLiteral("(ORA|PLS)-\\d{5}"));
            a.kind = "error";
            for (auto it = code.globalMatch(e.text()); it.hasNext();) {
                a.text = it.next().captured(0).toStdString();
            }
            if (a.text.empty()) {
                a.text = e.text().toStdString();
            }
        }
        return a;
    }

    Answer embedded(const QString& oracle) {
        return answerOf(*embedded_,
                        QStringLiteral("SELECT %1 FROM DUAL").arg(embeddedText(oracle)));
    }

    // Both servers give the same answer: kind and value (numbers to 12 significant digits).
    // `pg` is the PostgreSQL form where it is not the Oracle text with korva_ora's functions
    // (operators the translator writes as calls).
    void expectSame(const QString& oracle, const QString& pg = QString()) {
        const Answer e = embedded(oracle);
        const QString pgForm = pg.isEmpty() ? pgText(oracle) : pgText(pg);
        const Answer p = answerOf(*connection_, QStringLiteral("SELECT %1").arg(pgForm));
        const std::string where = oracle.toStdString() + "  [pg: " + pgForm.toStdString() + "]";
        EXPECT_EQ(e.kind, p.kind) << where << " embedded " << e.text << " postgres " << p.text;
        if (e.kind != p.kind) {
            return;
        }
        if (e.kind == "number") {
            EXPECT_NEAR(e.number, p.number, std::fabs(e.number) * 1e-12 + 1e-12) << where;
        } else {
            EXPECT_EQ(e.text, p.text) << where;
        }
    }

    // Each case is an Oracle expression asked of both servers, optionally with its PostgreSQL
    // form after " => " where the translator writes an operator as a call.
    void same(std::initializer_list<const char*> cases) {
        for (const char* c : cases) {
            const QStringList forms = QString::fromUtf8(c).split(QStringLiteral(" => "));
            expectSame(forms.front(), forms.size() > 1 ? forms.back() : QString());
        }
    }

    // Runs one Oracle statement on both servers (ALTER SESSION as korva_ora.alter_session).
    void alterSession(const QString& name, const QString& value) {
        platform::db::Query e(*embedded_);
        e.setSql(QStringLiteral("ALTER SESSION SET %1 = '%2'").arg(name, value));
        e.execute();
        exec(QStringLiteral("SELECT korva_ora.alter_session('%1', '%2')").arg(name, value));
    }

    QTemporaryDir dir_;
    std::unique_ptr<server::engine::EngineConnection> engine_;
    std::unique_ptr<platform::db::Connection> embedded_;
};
