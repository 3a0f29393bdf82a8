// Tests of the statement and procedural rules: data manipulation statements,
// constant clauses of definitions and administration, routines, blocks,
// declarations, assignments and the procedural statements.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "dbengine/sql/tests/tree_dump.h"
#include "tests/support/dbengine_compile_fixture.h"

namespace dbengine {
namespace {

using K = TokenKind;

// The fixture's catalog plus the rows of triggers: OldRow.x and NewRow.x are
// Integer columns of the trigger's row list.
class StatementExpr : public TestCompiledExpr {
  public:
    StatementExpr() {
        Grammar = FixtureGrammar::fgStatement;
        Flags = 0xC40 | 0x4 | 0x4000000;
    }
    void BindRowReference(TBVXExprToken* Token) override {
        const bool oldRow = SameTextCI(Token->QualifierName, "OldRow");
        if (!oldRow && !SameTextCI(Token->QualifierName, "NewRow")) return;
        TBVXExprToken* trigger = Token->Parent;
        while (trigger && trigger->Kind != K::tkTrigger && trigger->Kind != K::tkStatement)
            trigger = trigger->Parent;
        // A WHEN condition lies beside the trigger, in the CREATE statement.
        if (trigger && trigger->Kind == K::tkStatement)
            trigger = trigger->Count > 0 ? trigger->Items[0] : nullptr;
        Token->Kind = K::tkRowColumnReference;
        if (!trigger || trigger->Count < 2 || !trigger->Items[1]) return;
        TBVXExprToken* rows = trigger->Items[1];
        Token->Reference = rows->Items[oldRow ? 0 : 1];
        Token->DataType = 6;
    }
    void BindToken(TBVXExprToken* Token, TokenKind Kind) override {
        if (Kind == K::tkRowColumnReference && Token->Reference &&
            Token->Reference->Kind == K::tkRowVariable)
            return;
        TestCompiledExpr::BindToken(Token, Kind);
    }
};

std::string Compile(const std::string& Text) {
    StatementExpr e;
    return CompileOutcome(e, Text);
}

// Outcomes: "ok", or a text the error outcome must contain.
struct Case {
    const char* Text;
    const char* Expected;
};

void RunCases(const Case* Cases, size_t N) {
    for (size_t i = 0; i < N; ++i) {
        const Case& c = Cases[i];
        SCOPED_TRACE(c.Text);
        const std::string outcome = Compile(c.Text);
        if (std::string(c.Expected) == "ok")
            EXPECT_EQ(outcome, "ok");
        else
            EXPECT_NE(outcome.find(c.Expected), std::string::npos) << outcome;
    }
}

TEST(StatementRules, DataManipulation) {
    static const Case kCases[] = {
        {"INSERT INTO T (a, b) VALUES (1, 'x')", "ok"},
        {"INSERT INTO T (a, b) VALUES (1, 'x'), (2, 'y')", "ok"},
        {"INSERT INTO T (a, b) VALUES (1)",
         "error 700 at 1:30: Invalid expression (1) found, the number of INSERT values does not "
         "match the number of columns"},
        {"INSERT INTO T (a, b) VALUES (1, 'x'), (3)",
         "the number of INSERT values does not match the number of columns"},
        {"INSERT INTO T (a) VALUES ('x')", "Expected"},
        {"INSERT INTO T (zz) VALUES (1)", "the column zz does not exist"},
        {"INSERT INTO Nope (a) VALUES (1)", "the table Nope does not exist"},
        {"INSERT INTO T (a) SELECT x FROM U", "ok"},
        {"INSERT INTO T (a) SELECT x, y FROM U",
         "the number of INSERT values does not match the number of columns"},
        {"INSERT INTO T (a, h) SELECT x, y FROM U", "Expected"},
        {"UPDATE T SET a = 1, b = 'x' WHERE a > 2", "ok"},
        {"UPDATE T SET (a, i) = (1, 2)", "ok"},
        {"UPDATE T SET a = 'x'", "Expected"},
        {"UPDATE T SET a = 1 WHERE b", "Expected Boolean"},
        {"UPDATE T SET a = 1 WHERE zz = 1", "zz"},
        {"DELETE FROM T WHERE a = 1 AND NOT (b = 'x')", "ok"},
        {"DELETE FROM T", "ok"},
        {"DELETE FROM T WHERE c + 1", "Expected Boolean"},
        {"DELETE FROM Nope", "the table Nope does not exist"},
    };
    RunCases(kCases, std::size(kCases));
}

// INSERT without a column list fills every column of the table, in order.
TEST(StatementRules, InsertWithoutColumnList) {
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
         "error 700 at 1:22: Invalid expression  found, the number of INSERT values does not match "
         "the number of columns"},
        {"INSERT INTO U VALUES (1, 'x', 3)",
         "error 700 at 1:26: Expected NULL, SmallInt, Integer, BigInt, Float, or Decimal "
         "expression "
         "but instead found 'x'"},
        {"INSERT INTO U VALUES ('x', 2, 3)",
         "error 700 at 1:23: Expected NULL, SmallInt, Integer, BigInt, Float, Decimal, Interval "
         "Year, Interval Month, Interval Day, Interval Hour, Interval Minute, Interval Second, or "
         "Interval MSecond expression but instead found 'x'"},
        {"INSERT INTO U VALUES (1, 2, DATE '2024-01-01')",
         "error 700 at 1:29: Expected NULL, SmallInt, Integer, BigInt, Float, Decimal, Interval "
         "Year, Interval Month, Interval Day, Interval Hour, Interval Minute, Interval Second, or "
         "Interval MSecond expression but instead found DATE '2024-01-01'"},
        {"INSERT INTO U SELECT x, b, a FROM T",
         "error 700 at 1:25: Expected NULL, SmallInt, Integer, BigInt, Float, or Decimal "
         "expression "
         "but instead found \"b\""},
        {"INSERT INTO U VALUES (1, 2, zz)", "the column zz does not exist"},
    };
    RunCases(kCases, std::size(kCases));
}

TEST(StatementRules, InsertWithoutColumnListTypesItsColumnsAndParameters) {
    StatementExpr e;
    ASSERT_EQ(CompileOutcome(e, "INSERT INTO U VALUES (?, ?, ?)"), "ok");
    TBVXExprToken* query = e.Tree->Items[0];
    EXPECT_EQ(DumpTree(query->Items[2]),
              "(Clause (ColumnReference x type=6) (ColumnReference y type=8) "
              "(ColumnReference a type=6))");
    EXPECT_EQ(DumpTree(query->Items[0]),
              "(Clause (DynamicParameter:166 Parameter1 type=6) (DynamicParameter:166 Parameter2 "
              "type=8) (DynamicParameter:166 Parameter3 type=6))");
    EXPECT_EQ(e.Validator.ParameterDirection, 165);
}

TEST(StatementRules, InsertValuesParametersAreInOut) {
    StatementExpr e;
    ASSERT_EQ(CompileOutcome(e, "INSERT INTO T (a, b) VALUES (?, ?)"), "ok");
    TBVXExprToken* params = e.Tree->Items[0]->Items[0];
    ASSERT_EQ(params->Count, 2);
    for (int32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(params->Items[i]->Code, 166);
        EXPECT_EQ(params->Items[i]->Name, "Parameter" + std::to_string(i + 1));
    }
    EXPECT_EQ(params->Items[0]->DataType, 6);
    EXPECT_EQ(e.Validator.ParameterDirection, 165);
}

TEST(StatementRules, DirectionRestoredAfterFailedValues) {
    StatementExpr e;
    EXPECT_NE(CompileOutcome(e, "INSERT INTO T (a) VALUES (?, ?)"), "ok");
    EXPECT_EQ(e.Validator.ParameterDirection, 165);
}

TEST(StatementRules, DeleteBindsTargetAndGivesItBack) {
    StatementExpr e;
    EXPECT_NE(CompileOutcome(e, "DELETE FROM T WHERE b + 1 = 2"), "ok");
    ASSERT_EQ(e.Entered.size(), 1u);
    EXPECT_EQ(e.Entered[0], "T");
    ASSERT_EQ(e.Left.size(), 1u);
    EXPECT_EQ(e.Left[0], "T");
}

TEST(StatementRules, TableDefinitions) {
    static const Case kCases[] = {
        {"CREATE TABLE X (a INTEGER NOT NULL ERROR CODE 10000 MESSAGE 'x')", "ok"},
        {"CREATE TABLE X (a INTEGER NOT NULL ERROR CODE 500 MESSAGE 'x')",
         "Invalid expression 500 found, an invalid error code was specified, the error code must "
         "be greater than or equal to 10000"},
        {"CREATE TABLE X (a INTEGER NOT NULL ERROR CODE 10000 MESSAGE 5)", "Expected"},
        {"CREATE TABLE X (a INTEGER NOT NULL ERROR CODE 'x' MESSAGE 'm')", "Expected"},
        {"CREATE TABLE X (a INTEGER GENERATED ALWAYS AS IDENTITY (START WITH 10, INCREMENT BY 2))",
         "ok"},
        {"CREATE TABLE X (a VARCHAR(10) GENERATED ALWAYS AS IDENTITY)",
         "Expected SmallInt, Integer, or BigInt expression"},
        {"CREATE TABLE X (a INTEGER GENERATED BY DEFAULT AS IDENTITY (START WITH 'x'))",
         "Expected"},
        {"CREATE TABLE X (a INTEGER COMPRESSION 'x')", "Expected"},
        {"CREATE TABLE X (a INTEGER DESCRIPTION 5)", "Expected Char, GUID, or VarChar expression"},
        {"CREATE TABLE X (a INTEGER, CONSTRAINT pk PRIMARY KEY (a) ERROR CODE 12 MESSAGE 'm')",
         "greater than or equal to 10000"},
        {"CREATE TABLE X (a INTEGER, CONSTRAINT pk PRIMARY KEY (a) DESCRIPTION 'pk')", "ok"},
        {"CREATE TABLE X (a INTEGER DEFAULT 'not checked here')", "ok"},
        {"CREATE TABLE X (a INTEGER) DESCRIPTION 'x' VERSION 1.5 INDEX PAGE SIZE 8192", "ok"},
        {"CREATE TABLE X (a INTEGER) VERSION 'x'",
         "Expected SmallInt, Integer, BigInt, Float, or "
         "Decimal expression"},
        {"CREATE TABLE X (a INTEGER) BLOB BLOCK SIZE 1.5", "Expected"},
        {"CREATE TABLE X (a INTEGER) DESCRIPTION ('a' || 'b')", "Expected constant value"},
        {"CREATE TABLE X AS SELECT x, y FROM U WITH DATA", "ok"},
        {"CREATE TABLE X (p, q) AS SELECT x, y FROM U WITH DATA", "ok"},
        {"CREATE TABLE X (p, q, r) AS SELECT x, y FROM U WITH NO DATA",
         "the number of query columns does not match the number of defined columns for the table"},
        {"ALTER TABLE T ADD COLUMN z INTEGER AT 'x'", "Expected"},
        {"ALTER TABLE T ADD COLUMN z INTEGER AT 2", "ok"},
        {"ALTER TABLE T ALTER COLUMN a MOVE TO 'x'", "Expected"},
        {"ALTER TABLE T ALTER COLUMN a RESTART WITH 5", "ok"},
        {"ALTER TABLE T ALTER COLUMN a DESCRIPTION 7", "Expected"},
        {"ALTER TABLE T ALTER CONSTRAINT c DESCRIPTION 7", "Expected"},
        {"ALTER TABLE T ALTER COLUMN a AS BIGINT NOT NULL ERROR CODE 9999 MESSAGE 'm'",
         "greater than or equal to 10000"},
        {"ALTER TABLE T DROP COLUMN a", "ok"},
    };
    RunCases(kCases, std::size(kCases));
}

TEST(StatementRules, ColumnDefinitionTakesItsType) {
    StatementExpr e;
    ASSERT_EQ(CompileOutcome(e, "CREATE TABLE X (a VARCHAR(12))"), "ok");
    TBVXExprToken* column = e.Tree->Items[2]->Items[0]->Items[0];
    EXPECT_EQ(column->DataType, 1);
    EXPECT_EQ(column->Length, 12);
}

TEST(StatementRules, ObjectDefinitions) {
    static const Case kCases[] = {
        {"CREATE DATABASE d PATH '/tmp/d' DESCRIPTION 'x'", "ok"},
        {"CREATE DATABASE d PATH 5", "Expected"},
        {"CREATE INDEX i ON T (a) DESCRIPTION 'x'", "ok"},
        {"CREATE INDEX i ON T (a) DESCRIPTION 1", "Expected"},
        {"CREATE USER u PASSWORD 'p' DESCRIPTION 'd'", "ok"},
        {"CREATE USER u PASSWORD 12", "Expected"},
        {"CREATE ROLE r ATTRIBUTES 3", "Expected"},
        {"CREATE MODULE m PATH 'x.so'", "ok"},
        {"CREATE TEXT FILTER f TYPE 7 MODULE m", "Expected"},
        {"CREATE TEXT INDEX i ON T (b) INDEXED WORD LENGTH 'x'", "Expected"},
        {"CREATE TEXT INDEX i ON T (b) INDEXED WORD LENGTH 30", "ok"},
        {"CREATE MIGRATOR m MODULE x DESCRIPTION 1", "Expected"},
        {"CREATE STORE s AS LOCAL PATH 'p'", "ok"},
        {"CREATE STORE s AS LOCAL PATH 1", "Expected"},
        {"CREATE VIEW v AS SELECT a FROM T VERSION 2", "ok"},
        {"CREATE VIEW v AS SELECT zz FROM T", "zz"},
        {"CREATE VIEW v AS SELECT a FROM T ATTRIBUTES 1", "Expected"},
        {"DROP TABLE T", "ok"},
    };
    RunCases(kCases, std::size(kCases));
}

TEST(StatementRules, Administration) {
    static const Case kCases[] = {
        {"BACKUP DATABASE d AS b TO STORE s DESCRIPTION 'x' COMPRESSION 6", "ok"},
        {"BACKUP DATABASE d AS b TO STORE s COMPRESSION 'x'", "Expected"},
        {"SAVE UPDATES FOR DATABASE d AS u TO STORE s DESCRIPTION 4", "Expected"},
        {"IMPORT TABLE T FROM f IN STORE s DELIMITER CHAR ','", "ok"},
        {"IMPORT TABLE T FROM f IN STORE s DELIMITER CHAR ''",
         "the delimiter character cannot be empty"},
        {"EXPORT TABLE T TO f IN STORE s QUOTE CHAR ''", "the quote character cannot be empty"},
        {"EXPORT TABLE T TO f IN STORE s DECIMAL CHAR ''", "the decimal character cannot be empty"},
        {"EXPORT TABLE T TO f IN STORE s DATE FORMAT 5", "Expected"},
        {"EXPORT TABLE T TO f IN STORE s MAX ROWS -5", "ok"},
        {"EXPORT TABLE T TO f IN STORE s MAX ROWS 10", "ok"},
        {"EXPORT TABLE T TO f IN STORE s MAX ROWS 'x'", "Expected"},
        {"EXPORT TABLE T TO f IN STORE s MAX ROWS (1 + 2)",
         "Expected constant value or unary operator expression"},
        {"MIGRATE DATABASE FROM m USING a = 'x', b = 2", "ok"},
        {"MIGRATE DATABASE FROM m USING a = (1 + 2)", "Expected constant value expression"},
        {"DISCONNECT SERVER SESSION 12", "ok"},
        {"REMOVE SERVER SESSION 'x'", "Expected"},
    };
    RunCases(kCases, std::size(kCases));
}

TEST(StatementRules, RoutinesAndDeclarations) {
    static const Case kCases[] = {
        {"CREATE PROCEDURE p (IN a INTEGER, OUT b INTEGER) BEGIN SET b = a; END", "ok"},
        {"CREATE PROCEDURE p (IN a INTEGER) BEGIN SET a = 1; END",
         "a value cannot be assigned to an INPUT parameter"},
        {"CREATE PROCEDURE p (INOUT a INTEGER) BEGIN SET a = 1; END", "ok"},
        {"CREATE PROCEDURE p (a INTEGER, A VARCHAR(5)) BEGIN END",
         "duplicate variable declaration A found"},
        {"CREATE PROCEDURE p BEGIN DECLARE a INTEGER; DECLARE a VARCHAR(10); END",
         "duplicate variable declaration a found"},
        {"CREATE PROCEDURE p BEGIN DECLARE a INTEGER; BEGIN DECLARE a VARCHAR(10); END; END", "ok"},
        {"CREATE PROCEDURE p (a INTEGER) BEGIN DECLARE a INTEGER; END",
         "duplicate variable declaration a found"},
        {"CREATE PROCEDURE p BEGIN DECLARE s STATEMENT; DECLARE c CURSOR FOR s; END",
         "duplicate statement declaration s found"},
        {"CREATE PROCEDURE p BEGIN DECLARE s, s STATEMENT; END",
         "duplicate statement declaration s found"},
        {"CREATE PROCEDURE p BEGIN DECLARE c CURSOR FOR s; DECLARE c CURSOR FOR t; END",
         "duplicate cursor declaration c found"},
        {"CREATE PROCEDURE p BEGIN DECLARE c CURSOR WITH RETURN FOR s; "
         "DECLARE d CURSOR WITH RETURN FOR t; END",
         "duplicate result cursor declaration d found"},
        {"CREATE PROCEDURE p BEGIN DECLARE c CURSOR WITH RETURN FOR s; BEGIN "
         "DECLARE d CURSOR WITH RETURN FOR t; END; END",
         "duplicate result cursor declaration d found"},
        {"CREATE PROCEDURE p BEGIN DECLARE x INTEGER ARRAY [10]; END", "ok"},
        {"CREATE PROCEDURE p BEGIN DECLARE x INTEGER ARRAY ['a']; END", "Expected"},
        {"CREATE PROCEDURE p BEGIN DECLARE x INTEGER DEFAULT zz; END", "zz"},
        {"CREATE FUNCTION f (a INTEGER) RETURNS INTEGER BEGIN RETURN a + 1; END", "ok"},
        {"CREATE FUNCTION f () RETURNS INTEGER BEGIN RETURN 'x'; END",
         "Expected NULL, SmallInt, Integer, BigInt, Float, Decimal"},
        {"CREATE FUNCTION f () RETURNS INTEGER EXTERNAL NAME m", "ok"},
        {"CREATE PROCEDURE p BEGIN DECLARE x, y INTEGER ARRAY [5]; DECLARE z INTEGER ARRAY [10]; "
         "SET x = y; END",
         "ok"},
        {"CREATE PROCEDURE p BEGIN DECLARE x INTEGER ARRAY [5]; DECLARE z INTEGER ARRAY [10]; "
         "SET x = z; END",
         "maximum array cardinality exceeded"},
        {"CREATE PROCEDURE p BEGIN DECLARE x INTEGER ARRAY [5]; SET x = 1; END",
         "invalid array assignment"},
        {"CREATE PROCEDURE p BEGIN DECLARE x INTEGER ARRAY [5]; DECLARE i INTEGER; SET i = x; END",
         "invalid array assignment"},
        {"CREATE PROCEDURE p BEGIN DECLARE x INTEGER ARRAY [5]; SET x[1] = 1; END", "ok"},
    };
    RunCases(kCases, std::size(kCases));
}

TEST(StatementRules, ResultCursorLinksTheRoutine) {
    StatementExpr e;
    ASSERT_EQ(CompileOutcome(e, "CREATE PROCEDURE p BEGIN DECLARE c CURSOR WITH RETURN FOR s; END"),
              "ok");
    TBVXExprToken* routine = e.Tree->Items[0];
    ASSERT_GE(routine->Count, 4);
    TBVXExprToken* link = routine->Items[3];
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->Kind, K::tkStatementReference);
    ASSERT_NE(link->Reference, nullptr);
    EXPECT_EQ(link->Reference->Kind, K::tkStatementDeclaration);
    EXPECT_EQ(link->Parent, routine);
}

TEST(StatementRules, ProceduralStatements) {
    static const Case kCases[] = {
        {"CREATE PROCEDURE p BEGIN DECLARE i INTEGER; IF i > 1 THEN SET i = 2; ELSEIF i = 0 THEN "
         "SET i = 3; ELSE SET i = 4; END IF; END",
         "ok"},
        {"CREATE PROCEDURE p BEGIN DECLARE s VARCHAR(5); IF s THEN SET s = 'a'; END IF; END",
         "Expected Boolean, SmallInt, Integer, or BigInt expression"},
        {"CREATE PROCEDURE p BEGIN DECLARE i INTEGER; IF i > 1 THEN SET i = 'x'; END IF; END",
         "Expected"},
        {"CREATE PROCEDURE p BEGIN DECLARE i INTEGER; CASE i WHEN 1 THEN SET i = 2; END CASE; END",
         "ok"},
        {"CREATE PROCEDURE p BEGIN DECLARE i INTEGER; WHILE i < 10 DO SET i = i + 1; END WHILE; "
         "END",
         "ok"},
        {"CREATE PROCEDURE p BEGIN DECLARE i INTEGER; WHILE 'x' DO SET i = 1; END WHILE; END",
         "Expected"},
        {"CREATE PROCEDURE p BEGIN DECLARE i INTEGER; REPEAT SET i = i + 1; UNTIL i > 5 END "
         "REPEAT; END",
         "ok"},
        {"CREATE PROCEDURE p BEGIN DECLARE i INTEGER; LOOP SET i = zz; END LOOP; END", "zz"},
        {"CREATE PROCEDURE p BEGIN LOOP LEAVE; END LOOP; END", "ok"},
        {"CREATE PROCEDURE p BEGIN LOOP BEGIN ITERATE; END; END LOOP; END",
         "ITERATE not allowed in non-looping statement block"},
        {"CREATE PROCEDURE p BEGIN CALL P1(1, 'x'); END", "ok"},
        {"CREATE PROCEDURE p BEGIN CALL P1(1, 'x', 3); END",
         "invalid number of parameters specified"},
        {"CREATE PROCEDURE p BEGIN DECLARE s STATEMENT; PREPARE s FROM 'SELECT 1'; "
         "EXECUTE s USING 1; UNPREPARE s; END",
         "ok"},
        {"CREATE PROCEDURE p BEGIN DECLARE s STATEMENT; PREPARE s FROM 5; END", "Expected"},
        {"CREATE PROCEDURE p BEGIN PREPARE s FROM 'x'; END",
         "the referenced statement does not exist"},
        {"CREATE PROCEDURE p BEGIN EXECUTE IMMEDIATE 'DELETE FROM T'; END", "ok"},
        {"CREATE PROCEDURE p BEGIN EXECUTE IMMEDIATE 1; END", "Expected"},
        {"CREATE PROCEDURE p BEGIN DECLARE c CURSOR FOR s; OPEN c; CLOSE c; END", "ok"},
        {"CREATE PROCEDURE p BEGIN CLOSE c; END", "the referenced cursor does not exist"},
        {"CREATE PROCEDURE p BEGIN DECLARE a, b INTEGER; DECLARE c CURSOR FOR s; "
         "FETCH FROM c ('x', 'y') INTO a, b; END",
         "ok"},
        {"CREATE PROCEDURE p BEGIN DECLARE a INTEGER; DECLARE c CURSOR FOR s; "
         "FETCH FROM c ('x', 'y') INTO a; END",
         "error 700 at 1:88: Invalid expression 'y' found, the number of FETCH target variables "
         "does not match the number of columns"},
        {"CREATE PROCEDURE p BEGIN DECLARE a INTEGER; DECLARE c CURSOR FOR s; "
         "FETCH ABSOLUTE 'x' FROM c INTO a; END",
         "Expected"},
        {"CREATE PROCEDURE p (IN q INTEGER) BEGIN DECLARE c CURSOR FOR s; "
         "FETCH FROM c INTO q; END",
         "the referenced variable does not exist"},
        {"CREATE PROCEDURE p BEGIN DECLARE c CURSOR FOR s; INSERT INTO c ('x', 'y') VALUES (1); "
         "END",
         "the number of INSERT values does not match the number of columns"},
        {"CREATE PROCEDURE p BEGIN DECLARE c CURSOR FOR s; UPDATE c SET 'x' = 1; END", "ok"},
        {"CREATE PROCEDURE p BEGIN DECLARE c CURSOR FOR s; UPDATE c SET 5 = 1; END", "Expected"},
        {"CREATE PROCEDURE p BEGIN RAISE ERROR CODE 10001 MESSAGE 'x'; END", "ok"},
        {"CREATE PROCEDURE p BEGIN RAISE ERROR CODE 'a' MESSAGE 'x'; END", "Expected"},
        {"CREATE PROCEDURE p BEGIN RAISE ERROR CODE 1 MESSAGE 2; END", "Expected"},
        {"CREATE PROCEDURE p BEGIN SET LOG MESSAGE TO 'x'; SET STATUS MESSAGE TO 'y'; "
         "SET PROGRESS TO 50; END",
         "ok"},
        {"CREATE PROCEDURE p BEGIN SET LOG MESSAGE TO 1; END", "Expected Char, GUID, VarChar"},
        {"CREATE PROCEDURE p BEGIN SET PROGRESS TO 'x'; END", "Expected"},
        {"CREATE PROCEDURE p BEGIN START TRANSACTION ON TABLES 'T', 'U'; COMMIT; END", "ok"},
        {"CREATE PROCEDURE p BEGIN START TRANSACTION ON TABLES 1; END", "Expected"},
        {"CREATE PROCEDURE p BEGIN SET zz = 1; END", "zz"},
        {"CREATE PROCEDURE p BEGIN SET a = ?; END",
         "the referenced dynamic parameter does not exist"},
    };
    RunCases(kCases, std::size(kCases));
}

TEST(StatementRules, TriggerRowAssignments) {
    static const Case kCases[] = {
        {"CREATE TRIGGER g BEFORE INSERT ON T BEGIN SET NewRow.x = 1; END", "ok"},
        {"CREATE TRIGGER g AFTER INSERT ON T BEGIN SET NewRow.x = 1; END",
         "a value cannot be assigned to this column reference"},
        {"CREATE TRIGGER g BEFORE UPDATE ON T BEGIN SET OldRow.x = 1; END",
         "a value cannot be assigned to this column reference"},
        {"CREATE TRIGGER g BEFORE LOAD UPDATE ON T BEGIN SET OldRow.x = 1; END", "ok"},
        {"CREATE TRIGGER g ERROR UPDATE ON T BEGIN SET NewRow.x = 1; END", "ok"},
        {"CREATE TRIGGER g AFTER INSERT ON T WHEN NewRow.x > 1 BEGIN END", "ok"},
        {"CREATE TRIGGER g AFTER INSERT ON T WHEN 'x' BEGIN END", "Expected"},
        {"CREATE TRIGGER g AFTER INSERT ON T DESCRIPTION 5", "Expected"},
    };
    RunCases(kCases, std::size(kCases));
}

TEST(StatementRules, JobClauses) {
    static const Case kCases[] = {
        {"CREATE JOB j RUN AS u FROM DATE '2024-01-01' TO DATE '2024-12-31' EVERY 15 MINUTES "
         "BETWEEN TIME '08:00' AND TIME '17:00' CATEGORY 'c' BEGIN END",
         "ok"},
        {"CREATE JOB j RUN AS u FROM '2024-01-01' TO DATE '2024-12-31' DAILY "
         "BETWEEN TIME '08:00' AND TIME '17:00' BEGIN END",
         "Expected Date expression"},
        {"CREATE JOB j RUN AS u FROM DATE '2024-01-01' TO DATE '2024-12-31' EVERY 'x' MINUTES "
         "BETWEEN TIME '08:00' AND TIME '17:00' BEGIN END",
         "Expected"},
        {"CREATE JOB j RUN AS u FROM DATE '2024-01-01' TO DATE '2024-12-31' DAILY "
         "BETWEEN 8 AND TIME '17:00' BEGIN END",
         "Expected Time expression"},
        {"CREATE JOB j RUN AS u FROM DATE '2024-01-01' TO DATE '2024-12-31' DAILY "
         "BETWEEN TIME '08:00' AND TIME '17:00' BEGIN DECLARE a INTEGER; SET a = 'x'; END",
         "Expected"},
    };
    RunCases(kCases, std::size(kCases));
}

// Stored routine texts validate as routine roots.
TEST(StatementRules, StoredRoutineRoots) {
    struct RoutineCase {
        const char* Text;
        const char* Expected;
    };
    static const RoutineCase kCases[] = {
        {"PROCEDURE \"p\" (IN a INTEGER) BEGIN SET a = 1; END",
         "a value cannot be assigned to an INPUT parameter"},
        {"PROCEDURE \"p\" (OUT a INTEGER) BEGIN SET a = 1; END", "ok"},
    };
    for (const RoutineCase& c : kCases) {
        SCOPED_TRACE(c.Text);
        StatementExpr r;
        r.SetText(c.Text);
        std::string outcome = "ok";
        try {
            r.Parser.BeginParse(&r, c.Text);
            TBVXExprToken* root = r.Parser.ParseProcedureDefinition(0x1001000);
            r.Tree = root;
            r.Validator.BeginValidate(&r);
            r.Validator.Validate();
        } catch (const EBVXException& ex) {
            outcome = ex.ErrorMsg;
        }
        if (std::string(c.Expected) == "ok")
            EXPECT_EQ(outcome, "ok");
        else
            EXPECT_NE(outcome.find(c.Expected), std::string::npos) << outcome;
    }
}

}  // namespace
}  // namespace dbengine
