/*
 * Checks how ScriptSplitter cuts SQL script text into units of kind Statement, Block, Command or
 * Rerun, each with its kept text and the line it starts on. The first test feeds whole scripts
 * through the static split and compares the result with expected lists. The second drives one
 * splitter line by line with addLine. addLine appends finished units to a vector the caller owns,
 * keeps unfinished text, and reports that text through pending and pendingLines. Units are
 * compared with ScriptUnit's equality, so kind, text and line must all match.
 */
#include "host/ScriptSplitter.h"

#include <gtest/gtest.h>

#include <vector>

using host::ScriptSplitter;
using host::ScriptUnit;
using Kind = ScriptUnit::Kind;

namespace {

// One table row: a name shown on failure, the script text, and the units split must return, in
// order.
struct SplitCase {
    const char* name;
    const char* input;
    std::vector<ScriptUnit> expected;
};

// Builds an expected unit from UTF-8 text; line is the 1-based line of the unit's first kept
// character, e.g. 5 for the statement that follows four comment or blank lines.
ScriptUnit unit(Kind kind, const char* text, int line) {
    return {kind, QString::fromUtf8(text), line};
}

// Renders each unit on its own bracketed line, with the kind as its enum integer, so a failed case
// shows what split actually produced.
std::string describe(const std::vector<ScriptUnit>& units) {
    std::string s;
    for (const ScriptUnit& u : units) {
        s += "[" + std::to_string(static_cast<int>(u.kind)) + " line " + std::to_string(u.line) +
             ": " + u.text.toStdString() + "]\n";
    }
    return s;
}

}  // namespace

// Each row covers one rule. Terminators are dropped from statement text, and semicolons inside
// quotes, q-quotes or comments don't cut. A slash line closes a block and is not kept. A slash
// with nothing pending becomes a Rerun unit. Console commands take their whole line, semicolons
// included, but only at the start of a unit. A CR LF counts as one line end.
TEST(ScriptSplitter, CutsScriptsAsTheErpsSqlToolDoes) {
    const SplitCase cases[] = {
        {"closing semicolon",
         "select 1 from dual;",
         {unit(Kind::Statement, "select 1 from dual", 1)}},
        {"two on one line",
         "select 1 from dual; select 2 from dual;",
         {unit(Kind::Statement, "select 1 from dual", 1),
          unit(Kind::Statement, "select 2 from dual", 1)}},
        {"no terminator at the end",
         "select 1 x from dual",
         {unit(Kind::Statement, "select 1 x from dual", 1)}},
        {"empty statements dropped",
         "select 1 from dual;;\n;",
         {unit(Kind::Statement, "select 1 from dual", 1)}},
        {"semicolons in texts, names and q-quotes",
         "select ';' a, \"B;C\", q'[it's; here]' from dual;",
         {unit(Kind::Statement, "select ';' a, \"B;C\", q'[it's; here]' from dual", 1)}},
        {"a text across lines",
         "insert into t values ('a\nb;');",
         {unit(Kind::Statement, "insert into t values ('a\nb;')", 1)}},
        {"line comment holds a semicolon",
         "select 1 -- one; two\nfrom dual;",
         {unit(Kind::Statement, "select 1 -- one; two\nfrom dual", 1)}},
        {"comment lines before a statement are dropped",
         "-- header; of the script\n\n/* a; b\n c; */\nselect 1 from dual\n/",
         {unit(Kind::Statement, "select 1 from dual", 5)}},
        {"a statement that starts with a comment keeps it",
         "/*PRG*/ select 1 from dual;",
         {unit(Kind::Statement, "/*PRG*/ select 1 from dual", 1)}},
        {"anonymous block ends with a slash line",
         "begin\n  null;\nend;\n/\nselect 1 from dual;",
         {unit(Kind::Block, "begin\n  null;\nend;", 1),
          unit(Kind::Statement, "select 1 from dual", 5)}},
        {"declare block",
         "DECLARE x NUMBER; BEGIN x := 1; END;\n/",
         {unit(Kind::Block, "DECLARE x NUMBER; BEGIN x := 1; END;", 1)}},
        {"block given whole without slash",
         "begin null; end;",
         {unit(Kind::Block, "begin null; end;", 1)}},
        {"stored unit source",
         "create or replace procedure p is\nbegin\n  null;\nend;\n/",
         {unit(Kind::Block, "create or replace procedure p is\nbegin\n  null;\nend;", 1)}},
        {"create table is a statement",
         "create table t (a number);\ndrop table t;",
         {unit(Kind::Statement, "create table t (a number)", 1),
          unit(Kind::Statement, "drop table t", 2)}},
        {"slash with nothing pending repeats",
         "insert into t values (1);\n/\n",
         {unit(Kind::Statement, "insert into t values (1)", 1), unit(Kind::Rerun, "/", 2)}},
        {"console commands take their line",
         "SET ECHO OFF\nprompt Hello; there\nREM a remark; ignored\nselect 1 from dual;\nexit;",
         {unit(Kind::Command, "SET ECHO OFF", 1), unit(Kind::Command, "prompt Hello; there", 2),
          unit(Kind::Statement, "select 1 from dual", 4), unit(Kind::Command, "exit;", 5)}},
        {"SET ROLE is SQL",
         "set role korva_user identified by x;",
         {unit(Kind::Statement, "set role korva_user identified by x", 1)}},
        {"command words inside a statement are SQL",
         "select 1\nexit\nfrom dual;",
         {unit(Kind::Statement, "select 1\nexit\nfrom dual", 1)}},
        {"windows line ends",
         "select 1 from dual;\r\nselect 2 from dual;\r\n",
         {unit(Kind::Statement, "select 1 from dual", 1),
          unit(Kind::Statement, "select 2 from dual", 2)}},
    };
    // The case name and the actual units go into the failure message, since a plain vector
    // comparison would not say which row failed.
    for (const SplitCase& c : cases) {
        const auto units = ScriptSplitter::split(QString::fromUtf8(c.input));
        EXPECT_EQ(units, c.expected) << c.name << "\n" << describe(units);
    }
}

TEST(ScriptSplitter, TellsWhenAUnitIsPendingForTheContinuationPrompt) {
    ScriptSplitter splitter;
    std::vector<ScriptUnit> units;
    // A line holding only a comment starts no unit, so nothing is pending.
    splitter.addLine(QStringLiteral("-- only a comment"), units);
    EXPECT_FALSE(splitter.pending());
    splitter.addLine(QStringLiteral("select 1"), units);
    // The blank line stays inside the pending statement: two lines are pending, and the finished
    // text keeps both newlines.
    splitter.addLine(QString(), units);
    EXPECT_TRUE(splitter.pending());
    EXPECT_EQ(splitter.pendingLines(), 2);
    // The semicolon ends the statement mid-line; the rest of the line, begin, starts a block
    // numbered 4, the line on which it was fed.
    splitter.addLine(QStringLiteral("from dual; begin"), units);
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(units[0], (ScriptUnit{Kind::Statement, QStringLiteral("select 1\n\nfrom dual"), 2}));
    EXPECT_TRUE(splitter.pending());
    splitter.addLine(QStringLiteral("null; end;"), units);
    EXPECT_TRUE(splitter.pending());  // a block waits for its slash line
    // A slash with spaces around it still counts as the closing slash line, so the block is
    // emitted and nothing stays pending.
    splitter.addLine(QStringLiteral(" / "), units);
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[1], (ScriptUnit{Kind::Block, QStringLiteral("begin\nnull; end;"), 4}));
    EXPECT_FALSE(splitter.pending());
}
