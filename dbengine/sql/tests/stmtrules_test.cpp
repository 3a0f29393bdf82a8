// Tests of the statement and procedural rules: data manipulation statements,
// constant clauses of definitions and administration, routines, blocks,
// declarations, assignments and the procedural statements.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "dbengine/sql/tests/tree_dump.h"
#include "tests/support/dbengine_compile_fixture.h"

namespace dbengine {
namespace stmtrules_test {
namespace {

using K = TokenKind;

// The fixture's catalog plus the rows of triggers: OldRow.x and NewRow.x are
// Integer columns of the trigger's row list.
class StatementExpr : public TestCompiledExpr {
  public:
    // Grammar and flags are set at construction, so a test that builds a StatementExpr and passes
    // it to CompileOutcome needs no further setup. A change here affects nearly every expected
    // outcome below.
    StatementExpr() {
        Grammar = FixtureGrammar::fgStatement;
        Flags = ppDynamicParameters | ppQueries | ppSchemaQualifier | ppTableQualifier | ppInto;
    }
    // Binds a column reference whose qualifier is OldRow or NewRow, in any letter case, to the row
    // list of the trigger around it. A token with another qualifier is left untouched. The column
    // name itself is not looked up: NewRow.x and a made-up NewRow.q would both become Integer, so
    // these tests cannot show that a trigger column is missing.
    void BindRowReference(TBVXExprToken* Token) override {
        const bool oldRow = SameTextCI(Token->QualifierName, "OldRow");
        if (!oldRow && !SameTextCI(Token->QualifierName, "NewRow")) return;
        TBVXExprToken* trigger = Token->Parent;
        // The walk stops at whichever comes first. From an assignment in the trigger body it meets
        // the trigger node, while from a WHEN condition it meets the enclosing CREATE statement,
        // and the trigger is then taken from that statement's definition object.
        while (trigger && trigger->Kind != K::tkTrigger && trigger->Kind != K::tkStatement)
            trigger = trigger->Parent;
        // A WHEN condition lies beside the trigger, in the CREATE statement.
        if (trigger && trigger->Kind == K::tkStatement)
            trigger = ItemAt(trigger, kDefinitionObject);
        // The kind changes before the row list is looked up, so a reference found where there is
        // no list still becomes a row column reference, but without a target or a type.
        Token->Kind = K::tkRowColumnReference;
        TBVXExprToken* rows = ItemAt(trigger, kRoutineRows);
        if (!rows) return;
        // The order of the row list matters: item 0 is the old row and item 1 the new one.
        // Swapping them would turn the trigger outcomes around, since the tests allow writes to
        // one row where they refuse them to the other.
        Token->Reference = rows->Items[oldRow ? 0 : 1];  // OldRow, NewRow
        Token->DataType = static_cast<int32_t>(DATATYPE_INTEGER);
    }
    // Keeps a reference that BindRowReference has already resolved. Such a token points at a row
    // variable, so the call returns early and its Integer type and target stay as they were set.
    // Other tokens take the base fixture's binding, including a row column reference that has no
    // target.
    void BindToken(TBVXExprToken* Token, TokenKind Kind) override {
        if (Kind == K::tkRowColumnReference && Token->Reference &&
            Token->Reference->Kind == K::tkRowVariable)
            return;
        TestCompiledExpr::BindToken(Token, Kind);
    }
};

// Builds a new expression object for each text, so the tree, the parameters and the validator
// state of one case cannot influence the next. Tests that look at the tree afterwards build their
// own StatementExpr instead, because this one is gone on return.
std::string Compile(const std::string& Text) {
    StatementExpr e;
    return CompileOutcome(e, Text);
}

// Outcomes: "ok", or the whole error outcome: code, position and message.
struct Case {
    // One complete SQL text. Where it is written as several adjacent literals, the compiler joins
    // them into one line, so the column in an expected position counts straight across the pieces.
    const char* Text;
    // Positions are line:column and both start at 1. In INSERT INTO T (a, b) VALUES (1) the
    // opening parenthesis is character 29 and the 1 is character 30, which gives 1:30. Editing a
    // text to the left of the error therefore means counting the column again.
    const char* Expected;
};

// Compares the full outcome text, so a changed word, position or type list fails the case.
// EXPECT_EQ does not stop the loop: the remaining cases still run, and SCOPED_TRACE adds the SQL
// text to a failure so that the row can be found in the table.
void RunCases(const Case* Cases, size_t N) {
    for (size_t i = 0; i < N; ++i) {
        const Case& c = Cases[i];
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(Compile(c.Text), c.Expected);
    }
}

// Covers INSERT, UPDATE and DELETE against the fixture's catalog. Value counts are checked row by
// row: with columns (a, b), the rows (1, 'x'), (3) fail at 1:40, the lone 3 of the second row. For
// INSERT with SELECT the error names the first selected expression, so SELECT x, y for one column
// is reported at x and not at the surplus y.
TEST(StatementRules, DataManipulation) {
    // The list of accepted types in a message follows the target column: a takes numbers and
    // intervals, while h takes Boolean and the integer types. A WHERE condition has to be Boolean,
    // so the column b alone is refused, and so is c + 1. Column references are printed in double
    // quotes and literals as written.
    static const Case kCases[] = {
        {"INSERT INTO T (a, b) VALUES (1, 'x')", "ok"},
        {"INSERT INTO T (a, b) VALUES (1, 'x'), (2, 'y')", "ok"},
        {"INSERT INTO T (a, b) VALUES (1)",
         "error 700 at 1:30: Invalid expression (1) found, the number of INSERT values does not "
         "match the number of columns"},
        {"INSERT INTO T (a, b) VALUES (1, 'x'), (3)",
         "error 700 at 1:40: Invalid expression (3) found, the number of INSERT values does not "
         "match the number of columns"},
        {"INSERT INTO T (a) VALUES ('x')",
         "error 700 at 1:27: Expected NULL, SmallInt, Integer, BigInt, Float, Decimal, Interval "
         "Year, Interval Month, Interval Day, Interval Hour, Interval Minute, Interval Second, or "
         "Interval MSecond expression for the column a but instead found 'x'"},
        {"INSERT INTO T (zz) VALUES (1)", "error 700 at 1:16: the column zz does not exist"},
        {"INSERT INTO Nope (a) VALUES (1)", "error 700 at 1:13: the table Nope does not exist"},
        {"INSERT INTO T (a) SELECT x FROM U", "ok"},
        {"INSERT INTO T (a) SELECT x, y FROM U",
         "error 700 at 1:26: Invalid expression x found, the number of INSERT values does not "
         "match "
         "the number of columns"},
        {"INSERT INTO T (a, h) SELECT x, y FROM U",
         "error 700 at 1:32: Expected NULL, Boolean, SmallInt, Integer, or BigInt expression for "
         "the column h but instead found \"y\""},
        {"UPDATE T SET a = 1, b = 'x' WHERE a > 2", "ok"},
        {"UPDATE T SET (a, i) = (1, 2)", "ok"},
        {"UPDATE T SET a = 'x'",
         "error 700 at 1:18: Expected NULL, SmallInt, Integer, BigInt, Float, Decimal, Interval "
         "Year, Interval Month, Interval Day, Interval Hour, Interval Minute, Interval Second, or "
         "Interval MSecond expression for the column a but instead found 'x'"},
        {"UPDATE T SET a = 1 WHERE b",
         "error 700 at 1:26: Expected Boolean expression but instead found \"b\""},
        {"UPDATE T SET a = 1 WHERE zz = 1", "error 700 at 1:26: the column zz does not exist"},
        {"DELETE FROM T WHERE a = 1 AND NOT (b = 'x')", "ok"},
        {"DELETE FROM T", "ok"},
        {"DELETE FROM T WHERE c + 1",
         "error 700 at 1:21: Expected Boolean expression but instead found \"c\" + 1"},
        {"DELETE FROM Nope", "error 700 at 1:13: the table Nope does not exist"},
    };
    RunCases(kCases, std::size(kCases));
}

// INSERT without a column list fills every column of the table, in order.
TEST(StatementRules, InsertWithoutColumnList) {
    // Table U has the columns x, y, a in that order, so exactly three values are needed. (1, 2)
    // and (1, 2, 3, 4) both fail at 1:23, the first value, and the message prints the whole row.
    // With the right count, types are matched by position: 'x' in second place is refused for the
    // column y, and a DATE in third place for the column a.
    static const Case kCases[] = {
        {"INSERT INTO U VALUES (1, 2, 3)", "ok"},
        {"INSERT INTO U VALUES (1, 2.5, 3), (4, 5, 6)", "ok"},
        {"INSERT INTO U VALUES (1, NULL, 3)", "ok"},
        {"INSERT INTO U SELECT x, y, a FROM U", "ok"},
        {"INSERT INTO U SELECT * FROM U", "ok"},
        {"INSERT INTO U SELECT a, c, i FROM T", "ok"},
        {"INSERT INTO U VALUES (1, 2)",
         "error 700 at 1:23: Invalid expression (1, 2) found, the number of INSERT values does not "
         "match the number of columns"},
        {"INSERT INTO U VALUES (1, 2, 3, 4)",
         "error 700 at 1:23: Invalid expression (1, 2, 3, 4) found, the number of INSERT values "
         "does not match the number of columns"},
        {"INSERT INTO U VALUES (1, 2, 3), (4, 5)",
         "error 700 at 1:34: Invalid expression (4, 5) found, the number of INSERT values does not "
         "match the number of columns"},
        {"INSERT INTO T VALUES (1, 'b')",
         "error 700 at 1:23: Invalid expression (1, 'b') found, the number of INSERT values does "
         "not match the number of columns"},
        {"INSERT INTO U SELECT x, y FROM U",
         "error 700 at 1:22: Invalid expression x found, the number of INSERT values does not "
         "match "
         "the number of columns"},
        {"INSERT INTO U VALUES (1, 'x', 3)",
         "error 700 at 1:26: Expected NULL, SmallInt, Integer, BigInt, Float, or Decimal "
         "expression for the column y but instead found 'x'"},
        {"INSERT INTO U VALUES ('x', 2, 3)",
         "error 700 at 1:23: Expected NULL, SmallInt, Integer, BigInt, Float, Decimal, Interval "
         "Year, Interval Month, Interval Day, Interval Hour, Interval Minute, Interval Second, or "
         "Interval MSecond expression for the column x but instead found 'x'"},
        {"INSERT INTO U VALUES (1, 2, DATE '2024-01-01')",
         "error 700 at 1:29: Expected NULL, SmallInt, Integer, BigInt, Float, Decimal, Interval "
         "Year, Interval Month, Interval Day, Interval Hour, Interval Minute, Interval Second, or "
         "Interval MSecond expression for the column a but instead found DATE '2024-01-01'"},
        {"INSERT INTO U SELECT x, b, a FROM T",
         "error 700 at 1:25: Expected NULL, SmallInt, Integer, BigInt, Float, or Decimal "
         "expression for the column y but instead found \"b\""},
        {"INSERT INTO U VALUES (1, 2, zz)", "error 700 at 1:29: the column zz does not exist"},
    };
    RunCases(kCases, std::size(kCases));
}

// Looks at the tree rather than the outcome. The statement names no columns, yet after compiling
// the query holds a column clause with x, y and a. Each question mark takes the type of the column
// at its position: the second has type 8 like y, the first and third type 6 like x and a.
TEST(StatementRules, InsertWithoutColumnListTypesItsColumnsAndParameters) {
    StatementExpr e;
    ASSERT_EQ(CompileOutcome(e, "INSERT INTO U VALUES (?, ?, ?)"), "ok");
    TBVXExprToken* query = ItemAt(e.Tree, kDataChangeQuery);
    EXPECT_EQ(DumpTree(ItemAt(query, kQueryInsertColumns)),
              "(Clause (ColumnReference x type=6) (ColumnReference y type=8) "
              "(ColumnReference a type=6))");
    EXPECT_EQ(DumpTree(ItemAt(query, kQueryParameters)),
              "(Clause (DynamicParameter:166 Parameter1 type=6) (DynamicParameter:166 Parameter2 "
              "type=8) (DynamicParameter:166 Parameter3 type=6))");
    // The direction is a state of the validator and outlives the VALUES clause, so it has to be
    // back at its In value once the statement is done.
    EXPECT_EQ(e.Validator.ParameterDirection, CodeByte(ClauseCode::ccIn));
}

// Parameters inside VALUES are marked InOut, although the validator's current direction reads In
// again afterwards. The mark on the parameter token therefore has to be taken while the VALUES
// clause is being processed.
TEST(StatementRules, InsertValuesParametersAreInOut) {
    StatementExpr e;
    ASSERT_EQ(CompileOutcome(e, "INSERT INTO T (a, b) VALUES (?, ?)"), "ok");
    TBVXExprToken* params = ItemAt(ItemAt(e.Tree, kDataChangeQuery), kQueryParameters);
    // Asserted before the loop, because the items are then read by index and a shorter list would
    // be read past its end.
    ASSERT_EQ(params->Count, 2);
    for (int32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(params->Items[i]->Code, CodeByte(ClauseCode::ccInOut));
        // Unnamed parameters are numbered from 1 in the order of the text, so item 0 is Parameter1
        // and item 1 is Parameter2.
        EXPECT_EQ(params->Items[i]->Name, "Parameter" + std::to_string(i + 1));
    }
    EXPECT_EQ(params->Items[0]->DataType, static_cast<int32_t>(DATATYPE_INTEGER));
    EXPECT_EQ(e.Validator.ParameterDirection, CodeByte(ClauseCode::ccIn));
}

// Two values for the single column a make the statement fail, and the direction must still return
// to In. A reset placed only on the path of success would pass the test above and fail here,
// leaving the wrong direction in the validator. The message is not compared, only that the outcome
// is an error.
TEST(StatementRules, DirectionRestoredAfterFailedValues) {
    StatementExpr e;
    EXPECT_NE(CompileOutcome(e, "INSERT INTO T (a) VALUES (?, ?)"), "ok");
    EXPECT_EQ(e.Validator.ParameterDirection, CodeByte(ClauseCode::ccIn));
}

// The condition b + 1 = 2 fails, since b is a text column. The fixture records the tables that are
// entered and left, and T must appear exactly once in both lists. This shows that the DELETE
// target goes out of scope again even when its WHERE clause is in error.
TEST(StatementRules, DeleteBindsTargetAndGivesItBack) {
    StatementExpr e;
    EXPECT_NE(CompileOutcome(e, "DELETE FROM T WHERE b + 1 = 2"), "ok");
    // The size is asserted first so that reading element 0 is valid. It also catches a target that
    // is entered twice.
    ASSERT_EQ(e.Entered.size(), 1u);
    EXPECT_EQ(e.Entered[0], "T");
    ASSERT_EQ(e.Left.size(), 1u);
    EXPECT_EQ(e.Left[0], "T");
}

// Covers the constant clauses of CREATE TABLE and ALTER TABLE. An error code must be an integer of
// at least 10000, limit included: 10000 passes, while 9999, 500 and 12 fail. The type is tested
// before the range, so 'x' gives the type message. The same limit holds for NOT NULL, for a
// constraint and for a column altered with AS.
TEST(StatementRules, TableDefinitions) {
    // Some rows fix less obvious behaviour. A text DEFAULT on an INTEGER column compiles, because
    // its type is not compared here. An identity on VARCHAR is reported at the type, 1:19.
    // DESCRIPTION takes a plain constant, so ('a' || 'b') is refused and printed with + as its
    // operator. Three column names over a two-column SELECT are reported at the first selected
    // column, 1:36.
    static const Case kCases[] = {
        {"CREATE TABLE X (a INTEGER NOT NULL ERROR CODE 10000 MESSAGE 'x')", "ok"},
        {"CREATE TABLE X (a INTEGER NOT NULL ERROR CODE 500 MESSAGE 'x')",
         "error 700 at 1:47: Invalid expression 500 found, an invalid error code was specified, "
         "the error code must be greater than or equal to 10000"},
        {"CREATE TABLE X (a INTEGER NOT NULL ERROR CODE 10000 MESSAGE 5)",
         "error 700 at 1:61: Expected Char, GUID, or VarChar expression but instead found 5"},
        {"CREATE TABLE X (a INTEGER NOT NULL ERROR CODE 'x' MESSAGE 'm')",
         "error 700 at 1:47: Expected SmallInt, Integer, or BigInt expression but instead found "
         "'x'"},
        {"CREATE TABLE X (a INTEGER GENERATED ALWAYS AS IDENTITY (START WITH 10, INCREMENT BY 2))",
         "ok"},
        {"CREATE TABLE X (a VARCHAR(10) GENERATED ALWAYS AS IDENTITY)",
         "error 700 at 1:19: Expected SmallInt, Integer, or BigInt expression but instead found "
         "()"},
        {"CREATE TABLE X (a INTEGER GENERATED BY DEFAULT AS IDENTITY (START WITH 'x'))",
         "error 700 at 1:72: Expected SmallInt, Integer, or BigInt expression but instead found "
         "'x'"},
        {"CREATE TABLE X (a INTEGER COMPRESSION 'x')",
         "error 700 at 1:39: Expected SmallInt, Integer, or BigInt expression but instead found "
         "'x'"},
        {"CREATE TABLE X (a INTEGER DESCRIPTION 5)",
         "error 700 at 1:39: Expected Char, GUID, or VarChar expression but instead found 5"},
        {"CREATE TABLE X (a INTEGER, CONSTRAINT pk PRIMARY KEY (a) ERROR CODE 12 MESSAGE 'm')",
         "error 700 at 1:69: Invalid expression 12 found, an invalid error code was specified, the "
         "error code must be greater than or equal to 10000"},
        {"CREATE TABLE X (a INTEGER, CONSTRAINT pk PRIMARY KEY (a) DESCRIPTION 'pk')", "ok"},
        {"CREATE TABLE X (a INTEGER DEFAULT 'not checked here')", "ok"},
        {"CREATE TABLE X (a INTEGER) DESCRIPTION 'x' VERSION 1.5 INDEX PAGE SIZE 8192", "ok"},
        {"CREATE TABLE X (a INTEGER) VERSION 'x'",
         "error 700 at 1:36: Expected SmallInt, Integer, BigInt, Float, or Decimal expression but "
         "instead found 'x'"},
        {"CREATE TABLE X (a INTEGER) BLOB BLOCK SIZE 1.5",
         "error 700 at 1:44: Expected SmallInt, Integer, or BigInt expression but instead found "
         "1.5"},
        {"CREATE TABLE X (a INTEGER) DESCRIPTION ('a' || 'b')",
         "error 700 at 1:41: Expected constant value expression but instead found ('a' + 'b')"},
        {"CREATE TABLE X AS SELECT x, y FROM U WITH DATA", "ok"},
        {"CREATE TABLE X (p, q) AS SELECT x, y FROM U WITH DATA", "ok"},
        {"CREATE TABLE X (p, q, r) AS SELECT x, y FROM U WITH NO DATA",
         "error 700 at 1:36: Invalid expression \"x\" found, the number of query columns does not "
         "match the number of defined columns for the table"},
        {"ALTER TABLE T ADD COLUMN z INTEGER AT 'x'",
         "error 700 at 1:39: Expected SmallInt, Integer, or BigInt expression but instead found "
         "'x'"},
        {"ALTER TABLE T ADD COLUMN z INTEGER AT 2", "ok"},
        {"ALTER TABLE T ALTER COLUMN a MOVE TO 'x'",
         "error 700 at 1:38: Expected SmallInt, Integer, or BigInt expression but instead found "
         "'x'"},
        {"ALTER TABLE T ALTER COLUMN a RESTART WITH 5", "ok"},
        {"ALTER TABLE T ALTER COLUMN a DESCRIPTION 7",
         "error 700 at 1:42: Expected Char, GUID, or VarChar expression but instead found 7"},
        {"ALTER TABLE T ALTER CONSTRAINT c DESCRIPTION 7",
         "error 700 at 1:46: Expected Char, GUID, or VarChar expression but instead found 7"},
        {"ALTER TABLE T ALTER COLUMN a AS BIGINT NOT NULL ERROR CODE 9999 MESSAGE 'm'",
         "error 700 at 1:60: Invalid expression 9999 found, an invalid error code was specified, "
         "the error code must be greater than or equal to 10000"},
        {"ALTER TABLE T DROP COLUMN a", "ok"},
    };
    RunCases(kCases, std::size(kCases));
}

// VARCHAR(12) is stored on the column's element as DATATYPE_CHAR with length 12, so the
// variable-length type cannot be told from DataType here.
TEST(StatementRules, ColumnDefinitionTakesItsType) {
    StatementExpr e;
    ASSERT_EQ(CompileOutcome(e, "CREATE TABLE X (a VARCHAR(12))"), "ok");
    TBVXExprToken* column = ItemAt(ItemAt(e.Tree, kTableDefElements)->Items[0], kElement);
    EXPECT_EQ(column->DataType, static_cast<int32_t>(DATATYPE_CHAR));
    EXPECT_EQ(column->Length, 12);
}

// Runs through the other kinds of object. Paths, passwords, attributes and descriptions need text,
// while the indexed word length needs an integer. The query of a view is validated against the
// catalog when the view is created, so an unknown column zz fails at its place in the SELECT,
// 1:25.
TEST(StatementRules, ObjectDefinitions) {
    static const Case kCases[] = {
        {"CREATE DATABASE d PATH '/tmp/d' DESCRIPTION 'x'", "ok"},
        {"CREATE DATABASE d PATH 5",
         "error 700 at 1:24: Expected Char, GUID, or VarChar expression but instead found 5"},
        {"CREATE INDEX i ON T (a) DESCRIPTION 'x'", "ok"},
        {"CREATE INDEX i ON T (a) DESCRIPTION 1",
         "error 700 at 1:37: Expected Char, GUID, or VarChar expression but instead found 1"},
        {"CREATE USER u PASSWORD 'p' DESCRIPTION 'd'", "ok"},
        {"CREATE USER u PASSWORD 12",
         "error 700 at 1:24: Expected Char, GUID, or VarChar expression but instead found 12"},
        {"CREATE ROLE r ATTRIBUTES 3",
         "error 700 at 1:26: Expected Char, GUID, or VarChar expression but instead found 3"},
        {"CREATE MODULE m PATH 'x.so'", "ok"},
        {"CREATE TEXT FILTER f TYPE 7 MODULE m",
         "error 700 at 1:27: Expected Char, GUID, or VarChar expression but instead found 7"},
        {"CREATE TEXT INDEX i ON T (b) INDEXED WORD LENGTH 'x'",
         "error 700 at 1:50: Expected SmallInt, Integer, or BigInt expression but instead found "
         "'x'"},
        {"CREATE TEXT INDEX i ON T (b) INDEXED WORD LENGTH 30", "ok"},
        {"CREATE MIGRATOR m MODULE x DESCRIPTION 1",
         "error 700 at 1:40: Expected Char, GUID, or VarChar expression but instead found 1"},
        {"CREATE STORE s AS LOCAL PATH 'p'", "ok"},
        {"CREATE STORE s AS LOCAL PATH 1",
         "error 700 at 1:30: Expected Char, GUID, or VarChar expression but instead found 1"},
        {"CREATE VIEW v AS SELECT a FROM T VERSION 2", "ok"},
        {"CREATE VIEW v AS SELECT zz FROM T", "error 700 at 1:25: the column zz does not exist"},
        {"CREATE VIEW v AS SELECT a FROM T ATTRIBUTES 1",
         "error 700 at 1:45: Expected Char, GUID, or VarChar expression but instead found 1"},
        {"DROP TABLE T", "ok"},
    };
    RunCases(kCases, std::size(kCases));
}

// Covers backup, import, export, migration and session statements. Delimiter, quote and decimal
// characters must be text and not empty, which is a separate check with its own message.
TEST(StatementRules, Administration) {
    // The clauses differ in how much of an expression they allow. MAX ROWS takes a constant or a
    // unary operator, so -5 passes and (1 + 2) does not. The USING values of MIGRATE are described
    // as constants alone. The position of a refused (1 + 2) is that of the 1, not of the
    // parenthesis: 1:42 for MAX ROWS, where the parenthesis is at 41.
    static const Case kCases[] = {
        {"BACKUP DATABASE d AS b TO STORE s DESCRIPTION 'x' COMPRESSION 6", "ok"},
        {"BACKUP DATABASE d AS b TO STORE s COMPRESSION 'x'",
         "error 700 at 1:47: Expected SmallInt, Integer, or BigInt expression but instead found "
         "'x'"},
        {"SAVE UPDATES FOR DATABASE d AS u TO STORE s DESCRIPTION 4",
         "error 700 at 1:57: Expected Char, GUID, or VarChar expression but instead found 4"},
        {"IMPORT TABLE T FROM f IN STORE s DELIMITER CHAR ','", "ok"},
        {"IMPORT TABLE T FROM f IN STORE s DELIMITER CHAR ''",
         "error 700 at 1:49: Invalid expression '' found, the delimiter character cannot be empty"},
        {"EXPORT TABLE T TO f IN STORE s QUOTE CHAR ''",
         "error 700 at 1:43: Invalid expression '' found, the quote character cannot be empty"},
        {"EXPORT TABLE T TO f IN STORE s DECIMAL CHAR ''",
         "error 700 at 1:45: Invalid expression '' found, the decimal character cannot be empty"},
        {"EXPORT TABLE T TO f IN STORE s DATE FORMAT 5",
         "error 700 at 1:44: Expected Char, GUID, or VarChar expression but instead found 5"},
        {"EXPORT TABLE T TO f IN STORE s MAX ROWS -5", "ok"},
        {"EXPORT TABLE T TO f IN STORE s MAX ROWS 10", "ok"},
        {"EXPORT TABLE T TO f IN STORE s MAX ROWS 'x'",
         "error 700 at 1:41: Expected SmallInt, Integer, or BigInt expression but instead found "
         "'x'"},
        {"EXPORT TABLE T TO f IN STORE s MAX ROWS (1 + 2)",
         "error 700 at 1:42: Expected constant value or unary operator expression but instead "
         "found (1 + 2)"},
        {"MIGRATE DATABASE FROM m USING a = 'x', b = 2", "ok"},
        {"MIGRATE DATABASE FROM m USING a = (1 + 2)",
         "error 700 at 1:36: Expected constant value expression but instead found (1 + 2)"},
        {"DISCONNECT SERVER SESSION 12", "ok"},
        {"REMOVE SERVER SESSION 'x'",
         "error 700 at 1:23: Expected SmallInt, Integer, or BigInt expression but instead found "
         "'x'"},
    };
    RunCases(kCases, std::size(kCases));
}

// Names are unique within a block, whatever their case, so a and A clash. Parameters share the
// scope of the routine's outer block, and DECLARE a after a parameter a is a duplicate. An inner
// BEGIN block may declare the name again. Result cursors are counted for the whole routine
// instead: a second one fails even in an inner block.
TEST(StatementRules, RoutinesAndDeclarations) {
    // A cursor declared FOR s also declares the statement s, which is why a separate DECLARE s
    // STATEMENT before it gives a duplicate. Arrays are compared by maximum size: 5 into 5 passes,
    // 10 into 5 fails at the source variable z. Mixing an array and a single value names the
    // array, whether it is the target or the source, but an element such as x[1] is assignable.
    static const Case kCases[] = {
        {"CREATE PROCEDURE p (IN a INTEGER, OUT b INTEGER) BEGIN SET b = a; END", "ok"},
        {"CREATE PROCEDURE p (IN a INTEGER) BEGIN SET a = 1; END",
         "error 700 at 1:45: Invalid expression a found, a value cannot be assigned to an INPUT "
         "parameter"},
        {"CREATE PROCEDURE p (INOUT a INTEGER) BEGIN SET a = 1; END", "ok"},
        {"CREATE PROCEDURE p (a INTEGER, A VARCHAR(5)) BEGIN END",
         "error 700 at 1:32: Invalid expression A found, duplicate variable declaration A found"},
        {"CREATE PROCEDURE p BEGIN DECLARE a INTEGER; DECLARE a VARCHAR(10); END",
         "error 700 at 1:53: Invalid expression a found, duplicate variable declaration a found"},
        {"CREATE PROCEDURE p BEGIN DECLARE a INTEGER; BEGIN DECLARE a VARCHAR(10); END; END", "ok"},
        {"CREATE PROCEDURE p (a INTEGER) BEGIN DECLARE a INTEGER; END",
         "error 700 at 1:46: Invalid expression a found, duplicate variable declaration a found"},
        {"CREATE PROCEDURE p BEGIN DECLARE s STATEMENT; DECLARE c CURSOR FOR s; END",
         "error 700 at 1:68: Invalid expression s found, duplicate statement declaration s found"},
        {"CREATE PROCEDURE p BEGIN DECLARE s, s STATEMENT; END",
         "error 700 at 1:37: Invalid expression s found, duplicate statement declaration s found"},
        {"CREATE PROCEDURE p BEGIN DECLARE c CURSOR FOR s; DECLARE c CURSOR FOR t; END",
         "error 700 at 1:58: Invalid expression c found, duplicate cursor declaration c found"},
        {"CREATE PROCEDURE p BEGIN DECLARE c CURSOR WITH RETURN FOR s; "
         "DECLARE d CURSOR WITH RETURN FOR t; END",
         "error 700 at 1:70: Invalid expression d found, duplicate result cursor declaration d "
         "found"},
        {"CREATE PROCEDURE p BEGIN DECLARE c CURSOR WITH RETURN FOR s; BEGIN "
         "DECLARE d CURSOR WITH RETURN FOR t; END; END",
         "error 700 at 1:76: Invalid expression d found, duplicate result cursor declaration d "
         "found"},
        {"CREATE PROCEDURE p BEGIN DECLARE x INTEGER ARRAY [10]; END", "ok"},
        {"CREATE PROCEDURE p BEGIN DECLARE x INTEGER ARRAY ['a']; END",
         "error 700 at 1:51: Expected SmallInt, Integer, or BigInt expression but instead found "
         "'a'"},
        {"CREATE PROCEDURE p BEGIN DECLARE x INTEGER DEFAULT zz; END",
         "error 700 at 1:52: the column zz does not exist"},
        {"CREATE FUNCTION f (a INTEGER) RETURNS INTEGER BEGIN RETURN a + 1; END", "ok"},
        {"CREATE FUNCTION f () RETURNS INTEGER BEGIN RETURN 'x'; END",
         "error 700 at 1:51: Expected NULL, SmallInt, Integer, BigInt, Float, Decimal, Interval "
         "Year, Interval Month, Interval Day, Interval Hour, Interval Minute, Interval Second, or "
         "Interval MSecond expression but instead found 'x'"},
        {"CREATE FUNCTION f () RETURNS INTEGER EXTERNAL NAME m", "ok"},
        {"CREATE PROCEDURE p BEGIN DECLARE x, y INTEGER ARRAY [5]; DECLARE z INTEGER ARRAY [10]; "
         "SET x = y; END",
         "ok"},
        {"CREATE PROCEDURE p BEGIN DECLARE x INTEGER ARRAY [5]; DECLARE z INTEGER ARRAY [10]; "
         "SET x = z; END",
         "error 700 at 1:93: Invalid expression z found, maximum array cardinality exceeded"},
        {"CREATE PROCEDURE p BEGIN DECLARE x INTEGER ARRAY [5]; SET x = 1; END",
         "error 700 at 1:59: Invalid expression x found, invalid array assignment"},
        {"CREATE PROCEDURE p BEGIN DECLARE x INTEGER ARRAY [5]; DECLARE i INTEGER; SET i = x; END",
         "error 700 at 1:82: Invalid expression x found, invalid array assignment"},
        {"CREATE PROCEDURE p BEGIN DECLARE x INTEGER ARRAY [5]; SET x[1] = 1; END", "ok"},
    };
    RunCases(kCases, std::size(kCases));
}

// Declaring a cursor WITH RETURN has to leave a link on the routine node itself, so that the
// result cursor can be found without searching the body. The link is a reference token that points
// to the declaration.
TEST(StatementRules, ResultCursorLinksTheRoutine) {
    StatementExpr e;
    ASSERT_EQ(CompileOutcome(e, "CREATE PROCEDURE p BEGIN DECLARE c CURSOR WITH RETURN FOR s; END"),
              "ok");
    TBVXExprToken* routine = ItemAt(e.Tree, kDefinitionObject);
    TBVXExprToken* link = ItemAt(routine, kRoutineResultCursor);
    // The pointer checks use ASSERT because the lines after them read through these pointers, and
    // a plain EXPECT would go on to a null access.
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->Kind, K::tkStatementReference);
    ASSERT_NE(link->Reference, nullptr);
    EXPECT_EQ(link->Reference->Kind, K::tkStatementDeclaration);
    // The link must have the routine as its parent, not the block in which the cursor was
    // declared, so walking up from it leads straight to the routine.
    EXPECT_EQ(link->Parent, routine);
}

// Covers the statements allowed inside a block. Conditions of IF and WHILE take Boolean or an
// integer type, which is wider than the Boolean-only WHERE clause. Mismatched counts are reported
// at the first item without a partner: the third argument of a CALL to P1, which takes two, or 'y'
// when FETCH lists 'x', 'y' but has one target.
TEST(StatementRules, ProceduralStatements) {
    // ITERATE is refused when its nearest block is a plain BEGIN, even inside a LOOP. Statements
    // and cursors must be declared before use, with a message for each kind. Columns of a cursor
    // are given as text constants, not identifiers. FETCH into an IN parameter is reported as a
    // missing variable. In RAISE with code 1 and message 2, the outcome names the message and not
    // the low code.
    static const Case kCases[] = {
        {"CREATE PROCEDURE p BEGIN DECLARE i INTEGER; IF i > 1 THEN SET i = 2; ELSEIF i = 0 THEN "
         "SET i = 3; ELSE SET i = 4; END IF; END",
         "ok"},
        {"CREATE PROCEDURE p BEGIN DECLARE s VARCHAR(5); IF s THEN SET s = 'a'; END IF; END",
         "error 700 at 1:51: Expected Boolean, SmallInt, Integer, or BigInt expression but instead "
         "found s"},
        {"CREATE PROCEDURE p BEGIN DECLARE i INTEGER; IF i > 1 THEN SET i = 'x'; END IF; END",
         "error 700 at 1:67: Expected NULL, SmallInt, Integer, BigInt, Float, Decimal, Interval "
         "Year, Interval Month, Interval Day, Interval Hour, Interval Minute, Interval Second, or "
         "Interval MSecond expression but instead found 'x'"},
        {"CREATE PROCEDURE p BEGIN DECLARE i INTEGER; CASE i WHEN 1 THEN SET i = 2; END CASE; END",
         "ok"},
        {"CREATE PROCEDURE p BEGIN DECLARE i INTEGER; WHILE i < 10 DO SET i = i + 1; END WHILE; "
         "END",
         "ok"},
        {"CREATE PROCEDURE p BEGIN DECLARE i INTEGER; WHILE 'x' DO SET i = 1; END WHILE; END",
         "error 700 at 1:51: Expected Boolean, SmallInt, Integer, or BigInt expression but instead "
         "found 'x'"},
        {"CREATE PROCEDURE p BEGIN DECLARE i INTEGER; REPEAT SET i = i + 1; UNTIL i > 5 END "
         "REPEAT; END",
         "ok"},
        {"CREATE PROCEDURE p BEGIN DECLARE i INTEGER; LOOP SET i = zz; END LOOP; END",
         "error 700 at 1:58: the column zz does not exist"},
        {"CREATE PROCEDURE p BEGIN LOOP LEAVE; END LOOP; END", "ok"},
        {"CREATE PROCEDURE p BEGIN LOOP BEGIN ITERATE; END; END LOOP; END",
         "error 700 at 1:37: Invalid expression ITERATE found, ITERATE not allowed in non-looping "
         "statement block"},
        {"CREATE PROCEDURE p BEGIN CALL P1(1, 'x'); END", "ok"},
        {"CREATE PROCEDURE p BEGIN CALL P1(1, 'x', 3); END",
         "error 700 at 1:42: Invalid expression 3 found, invalid number of parameters specified"},
        {"CREATE PROCEDURE p BEGIN DECLARE s STATEMENT; PREPARE s FROM 'SELECT 1'; "
         "EXECUTE s USING 1; UNPREPARE s; END",
         "ok"},
        {"CREATE PROCEDURE p BEGIN DECLARE s STATEMENT; PREPARE s FROM 5; END",
         "error 700 at 1:62: Expected Char, GUID, or VarChar expression but instead found 5"},
        {"CREATE PROCEDURE p BEGIN PREPARE s FROM 'x'; END",
         "error 700 at 1:34: Invalid expression s found, the referenced statement does not exist"},
        {"CREATE PROCEDURE p BEGIN EXECUTE IMMEDIATE 'DELETE FROM T'; END", "ok"},
        {"CREATE PROCEDURE p BEGIN EXECUTE IMMEDIATE 1; END",
         "error 700 at 1:44: Expected Char, GUID, or VarChar expression but instead found 1"},
        {"CREATE PROCEDURE p BEGIN DECLARE c CURSOR FOR s; OPEN c; CLOSE c; END", "ok"},
        {"CREATE PROCEDURE p BEGIN CLOSE c; END",
         "error 700 at 1:32: Invalid expression c found, the referenced cursor does not exist"},
        {"CREATE PROCEDURE p BEGIN DECLARE a, b INTEGER; DECLARE c CURSOR FOR s; "
         "FETCH FROM c ('x', 'y') INTO a, b; END",
         "ok"},
        {"CREATE PROCEDURE p BEGIN DECLARE a INTEGER; DECLARE c CURSOR FOR s; "
         "FETCH FROM c ('x', 'y') INTO a; END",
         "error 700 at 1:88: Invalid expression 'y' found, the number of FETCH target variables "
         "does not match the number of columns"},
        {"CREATE PROCEDURE p BEGIN DECLARE a INTEGER; DECLARE c CURSOR FOR s; "
         "FETCH ABSOLUTE 'x' FROM c INTO a; END",
         "error 700 at 1:84: Expected SmallInt, Integer, or BigInt expression but instead found "
         "'x'"},
        {"CREATE PROCEDURE p (IN q INTEGER) BEGIN DECLARE c CURSOR FOR s; "
         "FETCH FROM c INTO q; END",
         "error 700 at 1:83: Invalid expression q found, the referenced variable does not exist"},
        {"CREATE PROCEDURE p BEGIN DECLARE c CURSOR FOR s; INSERT INTO c ('x', 'y') VALUES (1); "
         "END",
         "error 700 at 1:70: Invalid expression 'y' found, the number of INSERT values does not "
         "match the number of columns"},
        {"CREATE PROCEDURE p BEGIN DECLARE c CURSOR FOR s; UPDATE c SET 'x' = 1; END", "ok"},
        {"CREATE PROCEDURE p BEGIN DECLARE c CURSOR FOR s; UPDATE c SET 5 = 1; END",
         "error 700 at 1:63: Expected Char, GUID, or VarChar expression but instead found 5"},
        {"CREATE PROCEDURE p BEGIN RAISE ERROR CODE 10001 MESSAGE 'x'; END", "ok"},
        {"CREATE PROCEDURE p BEGIN RAISE ERROR CODE 'a' MESSAGE 'x'; END",
         "error 700 at 1:43: Expected SmallInt, Integer, or BigInt expression but instead found "
         "'a'"},
        {"CREATE PROCEDURE p BEGIN RAISE ERROR CODE 1 MESSAGE 2; END",
         "error 700 at 1:53: Expected Char, GUID, or VarChar expression but instead found 2"},
        {"CREATE PROCEDURE p BEGIN SET LOG MESSAGE TO 'x'; SET STATUS MESSAGE TO 'y'; "
         "SET PROGRESS TO 50; END",
         "ok"},
        {"CREATE PROCEDURE p BEGIN SET LOG MESSAGE TO 1; END",
         "error 700 at 1:45: Expected Char, GUID, VarChar, CLOB, or BLOB expression but instead "
         "found 1"},
        {"CREATE PROCEDURE p BEGIN SET PROGRESS TO 'x'; END",
         "error 700 at 1:42: Expected SmallInt, Integer, BigInt, Float, or Decimal expression but "
         "instead found 'x'"},
        {"CREATE PROCEDURE p BEGIN START TRANSACTION ON TABLES 'T', 'U'; COMMIT; END", "ok"},
        {"CREATE PROCEDURE p BEGIN START TRANSACTION ON TABLES 1; END",
         "error 700 at 1:54: Expected Char, GUID, or VarChar expression but instead found 1"},
        {"CREATE PROCEDURE p BEGIN SET zz = 1; END",
         "error 700 at 1:30: the column zz does not exist"},
        {"CREATE PROCEDURE p BEGIN SET a = ?; END",
         "error 700 at 1:34: Invalid expression ? found, the referenced dynamic parameter does not "
         "exist"},
    };
    RunCases(kCases, std::size(kCases));
}

// Depends on the row binding in StatementExpr. Whether a row may be written depends on the
// trigger's timing: NewRow is writable in BEFORE INSERT and ERROR UPDATE but not in AFTER INSERT,
// and OldRow is refused in BEFORE UPDATE but accepted in BEFORE LOAD UPDATE. Reading is separate,
// so an AFTER trigger may test NewRow.x in its WHEN condition.
TEST(StatementRules, TriggerRowAssignments) {
    static const Case kCases[] = {
        {"CREATE TRIGGER g BEFORE INSERT ON T BEGIN SET NewRow.x = 1; END", "ok"},
        {"CREATE TRIGGER g AFTER INSERT ON T BEGIN SET NewRow.x = 1; END",
         "error 700 at 1:46: Invalid expression \"NewRow\".\"x\" found, a value cannot be assigned "
         "to this column reference"},
        {"CREATE TRIGGER g BEFORE UPDATE ON T BEGIN SET OldRow.x = 1; END",
         "error 700 at 1:47: Invalid expression \"OldRow\".\"x\" found, a value cannot be assigned "
         "to this column reference"},
        {"CREATE TRIGGER g BEFORE LOAD UPDATE ON T BEGIN SET OldRow.x = 1; END", "ok"},
        {"CREATE TRIGGER g ERROR UPDATE ON T BEGIN SET NewRow.x = 1; END", "ok"},
        {"CREATE TRIGGER g AFTER INSERT ON T WHEN NewRow.x > 1 BEGIN END", "ok"},
        {"CREATE TRIGGER g AFTER INSERT ON T WHEN 'x' BEGIN END",
         "error 700 at 1:41: Expected Boolean, SmallInt, Integer, or BigInt expression but instead "
         "found 'x'"},
        {"CREATE TRIGGER g AFTER INSERT ON T BEGIN END DESCRIPTION 5",
         "error 700 at 1:58: Expected Char, GUID, or VarChar expression but instead found 5"},
    };
    RunCases(kCases, std::size(kCases));
}

// The range of a job needs real date and time values: the text '2024-01-01' without the DATE
// keyword is not converted and fails at 1:28, and a number as a start time is refused too. The
// body is validated like that of a routine. Its error at 1:144 is counted over the joined text,
// with the schedule taking up the first 110 characters.
TEST(StatementRules, JobClauses) {
    static const Case kCases[] = {
        {"CREATE JOB j RUN AS u FROM DATE '2024-01-01' TO DATE '2024-12-31' EVERY 15 MINUTES "
         "BETWEEN TIME '08:00' AND TIME '17:00' CATEGORY 'c' BEGIN END",
         "ok"},
        {"CREATE JOB j RUN AS u FROM '2024-01-01' TO DATE '2024-12-31' DAILY "
         "BETWEEN TIME '08:00' AND TIME '17:00' BEGIN END",
         "error 700 at 1:28: Expected Date expression but instead found '2024-01-01'"},
        {"CREATE JOB j RUN AS u FROM DATE '2024-01-01' TO DATE '2024-12-31' EVERY 'x' MINUTES "
         "BETWEEN TIME '08:00' AND TIME '17:00' BEGIN END",
         "error 700 at 1:73: Expected SmallInt, Integer, or BigInt expression but instead found "
         "'x'"},
        {"CREATE JOB j RUN AS u FROM DATE '2024-01-01' TO DATE '2024-12-31' DAILY "
         "BETWEEN 8 AND TIME '17:00' BEGIN END",
         "error 700 at 1:81: Expected Time expression but instead found 8"},
        {"CREATE JOB j RUN AS u FROM DATE '2024-01-01' TO DATE '2024-12-31' DAILY "
         "BETWEEN TIME '08:00' AND TIME '17:00' BEGIN DECLARE a INTEGER; SET a = 'x'; END",
         "error 700 at 1:144: Expected NULL, SmallInt, Integer, BigInt, Float, Decimal, Interval "
         "Year, Interval Month, Interval Day, Interval Hour, Interval Minute, Interval Second, or "
         "Interval MSecond expression but instead found 'x'"},
    };
    RunCases(kCases, std::size(kCases));
}

// Stored routine texts validate as routine roots.
TEST(StatementRules, StoredRoutineRoots) {
    // Has the same shape as Case, but its texts begin at PROCEDURE without CREATE, so they go
    // through the loop below and not through RunCases.
    struct RoutineCase {
        const char* Text;
        const char* Expected;
    };
    static const RoutineCase kCases[] = {
        {"PROCEDURE \"p\" (IN a INTEGER) BEGIN SET a = 1; END",
         "error 700 at 1:40: Invalid expression a found, a value cannot be assigned to an INPUT "
         "parameter"},
        {"PROCEDURE \"p\" (OUT a INTEGER) BEGIN SET a = 1; END", "ok"},
    };
    // Repeats by hand what the other tests leave to CompileOutcome, because here the parser must
    // be asked for a procedure definition directly. The root of the tree is then the routine
    // itself, with no statement node above it, and the rule on IN parameters has to work without
    // one.
    for (const RoutineCase& c : kCases) {
        SCOPED_TRACE(c.Text);
        StatementExpr r;
        r.SetText(c.Text);
        // Stays "ok" unless something throws, so success and failure end in the same kind of text
        // and one comparison serves both.
        std::string outcome = "ok";
        try {
            r.Parser.BeginParse(&r, c.Text);
            TBVXExprToken* root = r.Parser.ParseProcedureDefinition(ppResultCursors | ppEndOfText);
            // The tree must be in place before validation starts, since the validator is handed
            // only the expression object and Validate takes no root of its own.
            r.Tree = root;
            r.Validator.BeginValidate(&r);
            r.Validator.Validate();
        } catch (const EBVXException& ex) {
            // Errors of parsing and of validation both arrive here and are turned into the same
            // code, position and message form as in the other tables. For the first text that is
            // 1:40, the a after SET.
            outcome = ErrorOutcome(ex);
        }
        EXPECT_EQ(outcome, c.Expected);
    }
}

}  // namespace
}  // namespace stmtrules_test
}  // namespace dbengine
