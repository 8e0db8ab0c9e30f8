// No statement brings the server down: deep nesting, long chains and SQLite's size limits end
// with Oracle-style errors (or answers), and a bounded random run goes through the fuzz entry.

#include "OracleFixture.h"

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

// Declared with C linkage to match the fuzz entry's definition, so the random test calls the same
// function the fuzzer drives.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// Joins times copies of piece. A times of zero or less gives an empty string.
QString repeated(const char* piece, int times) {
    QString out;
    for (int i = 0; i < times; ++i) {
        out += QString::fromUtf8(piece);
    }
    return out;
}

}  // namespace

class Robustness : public OracleFixture {};

// Each statement nests between 1000 and 5000 levels: parentheses, nested calls, NOT, unary minus,
// derived tables and blocks. Each must fail with the nesting message instead of crashing or
// answering.
TEST_F(Robustness, DeepNestingFailsWithAnError) {
    const QString statements[] = {
        QStringLiteral("select ") + repeated("(", 2000) + QStringLiteral("1") +
            repeated(")", 2000) + QStringLiteral(" from dual"),
        QStringLiteral("select ") + repeated("nvl(", 3000) + QStringLiteral("1") +
            repeated(", 2)", 3000) + QStringLiteral(" from dual"),
        QStringLiteral("select 1 from dual where ") + repeated("not ", 5000) +
            QStringLiteral("1 = 1"),
        QStringLiteral("select ") + repeated("- ", 5000) + QStringLiteral("1 from dual"),
        QStringLiteral("select * from ") + repeated("(select * from ", 1000) +
            QStringLiteral("dual") + repeated(")", 1000),
        repeated("begin ", 1000) + QStringLiteral("null;") + repeated(" end;", 1000),
    };
    // Only the prefix of the error text is compared. On failure just its first 200 characters are
    // printed, because the error may quote the very long statement.
    for (const auto& sql : statements) {
        const QString text = failure(sql);
        EXPECT_TRUE(
            text.startsWith(QStringLiteral("ORA-00900: construct not supported by the "
                                           "embedded server: statement nested")))
            << text.left(200).toStdString();
    }
    // Nesting as deep as real statements go still answers.
    EXPECT_EQ(scalar(QStringLiteral("select ") + repeated("nvl(", 20) + QStringLiteral("1") +
                     repeated(", 2)", 20) + QStringLiteral(" from dual"))
                  .asInteger(),
              1);
}

TEST_F(Robustness, ConcatenationChainsOfAnyLength) {
    // Long chains translate and run; their result stops at Oracle's 4000 characters.
    for (const int length : {2, 127, 128, 3999, 5000, 30000}) {
        // Each repetition appends || 'b' || null, and a null adds nothing to a concatenation, so
        // length 3 gives 'abbb'. Length 3999 gives exactly 4000 characters and still answers,
        // while 5000 gives 5001 characters and must fail with ORA-01489.
        const QString sql = QStringLiteral("select 'a'") + repeated(" || 'b' || null", length) +
                            QStringLiteral(" from dual");
        if (length < 4000) {
            EXPECT_EQ(scalar(sql).asString(), QStringLiteral("a") + repeated("b", length))
                << length;
        } else {
            EXPECT_EQ(failure(sql),
                      QStringLiteral("ORA-01489: result of string concatenation is too long"));
        }
        // However many null pieces come before it, the result is only 'ab'. This holds even at
        // 30000 pieces, where the chain of 'b' pieces fails.
        const QString nulls = QStringLiteral("select 'a'") + repeated(" || null", length) +
                              QStringLiteral(" || 'b' from dual");
        EXPECT_EQ(scalar(nulls).asString(), QStringLiteral("ab")) << length;
    }
}

TEST_F(Robustness, LimitsAndUnboundValuesGetOracleTexts) {
    QStringList columns;
    for (int i = 0; i < 2100; ++i) {
        columns << QStringLiteral("1");
    }
    // Column a serves the long AND and multiplication chains. The INSERT names a column b the
    // table lacks, so it gets the invalid-identifier error.
    exec(QStringLiteral("create table korva.t (a number)"));
    const struct {
        QString sql;
        const char* error;
    } cases[] = {
        {QStringLiteral("select :nada from dual"), "ORA-01008"},
        {QStringLiteral("insert into korva.t (b) values (1)"),
         "ORA-00904: \"B\": invalid identifier"},
        {QStringLiteral("select ") + columns.join(u',') + QStringLiteral(" from dual"),
         "ORA-01792"},
        {QStringLiteral("select 1 from dual") + repeated(" union all select 1 from dual", 600),
         "ORA-00900: construct not supported by the embedded server: compound"},
        {QStringLiteral("select 1") + repeated(" + 1", 1500) + QStringLiteral(" from dual"),
         "ORA-00900: construct not supported by the embedded server: "},
        {QStringLiteral("select 1 from dual where 1 = 1") + repeated(" and a = 1", 100000),
         "ORA-00900: construct not supported by the embedded server: expression of more"},
        {QStringLiteral("select 2") + repeated(" * a", 100000) + QStringLiteral(" from dual"),
         "ORA-00900: construct not supported by the embedded server: expression of more"},
        {QStringLiteral("select decode(1") + repeated(", 1", 200) + QStringLiteral(") from dual"),
         "ORA-00939"},
        {QStringLiteral("select add_months(sysdate, 100000) from dual"), "ORA-01841"},
        {QStringLiteral("select add_months(1e300, 1) from dual"), "ORA-01841"},
        {QStringLiteral("select last_day(-1e300) from dual"), "ORA-01841"},
    };
    // Some expected texts are bare codes and others full messages. Both are matched as prefixes,
    // and the start of the statement and the actual text are printed on a mismatch.
    for (const auto& c : cases) {
        const QString text = failure(c.sql);
        EXPECT_TRUE(text.startsWith(QString::fromUtf8(c.error)))
            << c.sql.left(80).toStdString() << ": " << text.toStdString();
    }
    // ADD_MONTHS from 30 November 9999, the last day of its month, lands on 31 December 9999. That
    // date is still answered, while 100000 months past SYSDATE fails.
    EXPECT_EQ(scalar(QStringLiteral("select add_months(date '9999-11-30', 1) from dual"))
                  .asDateTime()
                  .date(),
              QDate(9999, 12, 31));
}

// Bounded random statements through the fuzz entry, which checks that every failure has an
// Oracle-style text; the sanitizers watch everything else. Fragments of the dialect are drawn
// more often than single characters, so that the statements get past the first tokens.
TEST(RobustnessRandom, RandomStatementsThroughTheFuzzEntry) {
    // Fragments include the old outer-join marker, a bind parameter and both test tables with
    // their columns, so random statements reach the translator's deeper paths.
    const char* const fragments[] = {
        "select ",
        " from ",
        "dual",
        " where ",
        "(",
        ")",
        ",",
        " || ",
        "'a'",
        "1",
        " + ",
        " - ",
        "sysdate",
        "nvl(",
        "decode(",
        " and ",
        " or ",
        " not ",
        "(+)",
        " = ",
        "korva_pcp.lote l",
        "korva.item i",
        "l.id",
        "i.lote",
        ":p",
        " union all ",
        " order by 1",
        "to_char(",
        "to_date(",
        "trunc(",
        "case when ",
        " then ",
        " else ",
        " end",
        "rownum",
        " is null",
        "max(",
        "*",
    };
    // The seed is fixed, so every run draws the same 3000 statements and any failure repeats
    // exactly.
    std::mt19937 random(20261215);
    // Counts run from 0 to 40 pieces, so an empty statement is among the inputs.
    std::uniform_int_distribution<int> pieces(0, 40);
    std::uniform_int_distribution<std::size_t> fragment(0, std::size(fragments) - 1);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> percent(0, 99);
    for (int i = 0; i < 3000; ++i) {
        std::string sql;
        const int count = pieces(random);
        for (int k = 0; k < count; ++k) {
            // About one piece in ten is a raw byte, which may be a NUL or start invalid UTF-8.
            if (percent(random) < 90) {
                sql += fragments[fragment(random)];
            } else {
                sql += static_cast<char>(byte(random));
            }
        }
        // The entry always returns 0. An error text that does not fit the Oracle-style check
        // aborts the process inside the entry rather than failing this assertion.
        ASSERT_EQ(
            LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(sql.data()), sql.size()),
            0);
    }
}
