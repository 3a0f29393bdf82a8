// What the local evaluator does for the session-dependent parts of an
// expression, run as SQL through the shared test world: IN and EXISTS over
// sub-queries, CONTAINS by the row test and by the text index, and the
// aggregate steps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbengine/catalog/columns.h"
#include "dbengine/exec/statementmanager.h"
#include "dbengine/foundation/exceptions.h"
#include "tests/support/dbengine_query_world.h"

namespace dbengine::testing {
namespace localcalls_test {
namespace {

using TTexts = std::vector<std::vector<std::string>>;

// The first column of each row.
std::vector<std::string> FirstColumn(const TTexts& Rows) {
    std::vector<std::string> texts;
    for (const auto& row : Rows) texts.push_back(row.empty() ? "" : row[0]);
    return texts;
}

// ---------------------------------------------------------------------------
// IN and EXISTS over sub-queries

// Customers (Id key, Name, City) and Orders (No key, CustomerId, Total,
// Status); customer 4 has no order, order 13 names no customer. Pairs holds
// (customer, name) pairs for the row-value look-up; Tags has a
// case-insensitive Label and a case-sensitive Code with the same texts.
class SubQueryTests : public ::testing::Test {
  protected:
    void SetUp() override {
        World.AddTable("Customers", {"Id INTEGER NOT NULL", "Name VARCHAR(20)", "City VARCHAR(20)"},
                       {"Id"});
        World.Insert("Customers",
                     {{1, "Anna", "Oslo"}, {2, "Bert", "Bern"}, {3, "Carla", "Oslo"}, {4, "Dora"}});
        World.AddTable(
            "Orders",
            {"No INTEGER NOT NULL", "CustomerId INTEGER", "Total INTEGER", "Status VARCHAR(10)"},
            {"No"});
        World.Insert("Orders", {{10, 1, 100, "open"},
                                {11, 1, 50, "paid"},
                                {12, 3, 250, "paid"},
                                {13, 5, 70, "open"},
                                {14, 2, nullptr, "open"}});
        World.AddTable("Pairs", {"a INTEGER", "b VARCHAR(20)"});
        World.Insert("Pairs", {{1, "Anna"}, {2, "Carla"}, {3, "Carla"}, {9, "Dora"}});
        TBVXBaseTable& tags =
            World.AddTable("Tags", {"Id INTEGER", "Label VARCHAR(10)", "Code VARCHAR(10)"});
        static_cast<TBVXColumn*>(tags.Columns->FindByName("Label", true))->SetCaseInsensitive(true);
        World.Insert("Tags", {{1, "OPEN", "OPEN"}, {2, "Paid", "Paid"}, {3, "closed", "closed"}});
    }

    std::vector<std::string> Ids(const std::string& Text) {
        return FirstColumn(World.Result(Text, true));
    }

    TQueryWorld World;
};

TEST_F(SubQueryTests, InAndExistsSelectTheirRows) {
    struct Case {
        const char* text;
        std::vector<std::string> rows;  // sorted
    };
    const Case kCases[] = {
        {"SELECT Name FROM Customers WHERE Id IN (SELECT CustomerId FROM Orders)",
         {"Anna", "Bert", "Carla"}},
        {"SELECT Name FROM Customers WHERE Id NOT IN (SELECT CustomerId FROM Orders)", {"Dora"}},
        {"SELECT Name FROM Customers WHERE Id IN (SELECT CustomerId FROM Orders "
         "WHERE Status = 'paid')",
         {"Anna", "Carla"}},
        {"SELECT Name FROM Customers WHERE Id IN (SELECT CustomerId FROM Orders WHERE No > 99)",
         {}},
        // Correlated: the sub-query runs again for every customer.
        {"SELECT Name FROM Customers c WHERE 'paid' IN "
         "(SELECT Status FROM Orders o WHERE o.CustomerId = c.Id)",
         {"Anna", "Carla"}},
        {"SELECT Name FROM Customers c WHERE 'open' NOT IN "
         "(SELECT Status FROM Orders o WHERE o.CustomerId = c.Id)",
         {"Carla", "Dora"}},
        {"SELECT Name FROM Customers WHERE EXISTS (SELECT No FROM Orders WHERE Total > 200)",
         {"Anna", "Bert", "Carla", "Dora"}},
        {"SELECT Name FROM Customers WHERE EXISTS (SELECT No FROM Orders WHERE Total > 900)", {}},
        {"SELECT Name FROM Customers c WHERE EXISTS "
         "(SELECT No FROM Orders o WHERE o.CustomerId = c.Id AND o.Total > 90)",
         {"Anna", "Carla"}},
        {"SELECT Name FROM Customers c WHERE NOT EXISTS "
         "(SELECT No FROM Orders o WHERE o.CustomerId = c.Id)",
         {"Dora"}},
        // A row value on the left is looked up column by column.
        {"SELECT Name FROM Customers WHERE (Id, Name) IN (SELECT a, b FROM Pairs)",
         {"Anna", "Carla"}},
        {"SELECT Name FROM Customers WHERE (Id, Name) NOT IN (SELECT a, b FROM Pairs)",
         {"Bert", "Dora"}},
        {"SELECT Name FROM Customers WHERE (Id, City) IN (SELECT a, b FROM Pairs)", {}},
        // The left operand's collation decides whether case counts.
        {"SELECT Id FROM Tags WHERE Label IN (SELECT Status FROM Orders)", {"1", "2"}},
        {"SELECT Id FROM Tags WHERE Code IN (SELECT Status FROM Orders)", {}},
        {"SELECT Id FROM Tags WHERE Label NOT IN (SELECT Status FROM Orders)", {"3"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Ids(c.text), c.rows);
    }
}

TEST_F(SubQueryTests, ACorrelatedSubQuerySeesEveryOuterRow) {
    // Every customer's count of orders, found through IN over each
    // customer's own orders: a stale result would repeat the first answer.
    EXPECT_EQ(World.Result("SELECT Id, IF(100 IN (SELECT Total FROM Orders o "
                           "WHERE o.CustomerId = c.Id), 'yes', 'no') FROM Customers c ORDER BY Id"),
              (TTexts{{"1", "yes"}, {"2", "no"}, {"3", "no"}, {"4", "no"}}));
}

// ---------------------------------------------------------------------------
// CONTAINS

// Docs: Body with the text index Words, Title without one; DocView shows
// Body under another name.
class ContainsTests : public ::testing::Test {
  protected:
    void SetUp() override {
        World.AddTable("Docs", {"Id INTEGER NOT NULL", "Body VARCHAR(200)", "Title VARCHAR(40)"},
                       {"Id"}, {{"Words", {"Body"}, itTextIndex}});
        World.Insert("Docs", {{1, "the database engine", "database"},
                              {2, "database", "engine"},
                              {3, "a data sheet", "data"},
                              {4, "engine room notes", "notes"},
                              {5, nullptr, nullptr},
                              {6, "Databases and DATA layers", "layers"},
                              {7, "metadata of tables", "meta"}});
        World.AddView("DocView", "SELECT Id, Body AS Text, Title AS Heading FROM Docs", true);
        World.AddTable("One", {"x INTEGER"});
        World.Insert("One", {{1}});
    }

    // The ids the WHERE condition selects through the query's filter.
    std::vector<std::string> ByFilter(const std::string& Condition, bool Sensitive) {
        return FirstColumn(World.Result("SELECT Id FROM Docs WHERE " + Condition + " ORDER BY Id",
                                        false, Sensitive));
    }
    // The ids for which the condition holds when tested row by row: the
    // condition runs over an outer row in a correlated sub-query, where no
    // index of the sub-query's table can serve it.
    std::vector<std::string> ByRowTest(const std::string& Condition) {
        return FirstColumn(
            World.Result("SELECT Id FROM Docs WHERE EXISTS (SELECT x FROM One "
                         "WHERE " +
                         Condition + ") ORDER BY Id"));
    }
    // The same through the view, whose result has no text index: a view
    // column is tested through the base column it shows.
    std::vector<std::string> ByViewRowTest(const std::string& Condition) {
        return FirstColumn(
            World.Result("SELECT Id FROM DocView WHERE " + Condition + " ORDER BY Id"));
    }

    TQueryWorld World;
};

TEST_F(ContainsTests, RowTestAndIndexSearchGiveTheSameRows) {
    struct Case {
        const char* condition;
        std::vector<std::string> rows;
    };
    const Case kCases[] = {
        {"Body CONTAINS 'database'", {"1", "2"}},
        {"Body CONTAINS 'DATABASE'", {"1", "2"}},
        {"Body CONTAINS 'database engine'", {"1"}},
        {"Body CONTAINS 'engine database'", {"1"}},
        {"Body CONTAINS 'data'", {"3", "6"}},
        // A wildcard word matches single words of the text, never the text
        // as a whole: "database engine" fits 'data*', and so does a text
        // that is only "database".
        {"Body CONTAINS 'data*'", {"1", "2", "3", "6"}},
        {"Body CONTAINS 'data* engine'", {"1"}},
        {"Body CONTAINS 'data* eng*'", {"1"}},
        {"Body CONTAINS '*data'", {"3", "6", "7"}},
        {"Body CONTAINS '*base*'", {"1", "2", "6"}},
        {"Body CONTAINS 'engine*'", {"1", "4"}},
        {"Body CONTAINS 'zebra'", {}},
        {"Body CONTAINS 'zeb*'", {}},
        // No search word at all (empty, or only a stop word) matches nothing.
        {"Body CONTAINS ''", {}},
        {"Body CONTAINS 'the'", {}},
        {"Body DOES NOT CONTAIN 'database'", {"3", "4", "5", "6", "7"}},
        {"Body DOES NOT CONTAIN 'data*'", {"4", "5", "7"}},
        {"Body DOES NOT CONTAIN ''", {"1", "2", "3", "4", "5", "6", "7"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.condition);
        EXPECT_EQ(ByRowTest(c.condition), c.rows);
        EXPECT_EQ(ByFilter(c.condition, true), c.rows);
        EXPECT_EQ(ByFilter(c.condition, false), c.rows);
        std::string viewCondition = c.condition;
        viewCondition.replace(0, 4, "Text");
        EXPECT_EQ(ByViewRowTest(viewCondition), c.rows);
    }
}

TEST_F(ContainsTests, TheFilterSearchesTheTextIndex) {
    TWorldQuery run = World.RunQuery("SELECT Id FROM Docs WHERE Body CONTAINS 'data*'", true, true);
    const std::string plan = TQueryWorld::Plan(*run.Manager);
    EXPECT_NE(plan.find("Index scan"), std::string::npos) << plan;
}

// Every column reference named From in the tree under Token now names To,
// the column at Position.
void RenameColumns(TBVXExprToken* Token, const std::string& From, const std::string& To,
                   int32_t Position) {
    if (!Token) return;
    if (Token->Kind == TokenKind::tkColumnReference && Token->Name == From) {
        Token->Name = To;
        Token->Index = Position;
    }
    RenameColumns(Token->Left, From, To, Position);
    RenameColumns(Token->Right, From, To, Position);
    for (int32_t i = 0; i < Token->Count; ++i) RenameColumns(ItemAt(Token, i), From, To, Position);
}

// The compiler refuses CONTAINS on a column without a text index; a
// compiled condition can still meet one (its index dropped since). Here
// the condition is compiled on Body and then pointed at Title.
TEST_F(ContainsTests, AColumnWithoutATextIndexContainsNothing) {
    auto* docs = static_cast<TBVXBaseTable*>(
        World.Catalog().DefaultSchema->BaseTables->FindByName("Docs", true));
    const int32_t title =
        static_cast<TBVXColumn*>(docs->Columns->FindByName("Title", true))->Position;
    struct Case {
        const char* condition;
        std::vector<std::string> rows;
    };
    const Case kCases[] = {
        {"Body CONTAINS 'database'", {}},
        {"Body CONTAINS 'data*'", {}},
        {"Body DOES NOT CONTAIN 'notes'", {"1", "2", "3", "4", "5", "6", "7"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.condition);
        TBVXExprToken* tree =
            World.Compile(std::string("SELECT Id FROM Docs WHERE ") + c.condition + " ORDER BY Id");
        RenameColumns(tree, "Body", "Title", title);
        TBVXQueryManager manager(&World.Evaluator(), tree);
        manager.RequestSensitive = true;
        manager.Prepare();
        bool executed = false;
        std::unique_ptr<TBVXLocalCursor> cursor;
        ASSERT_TRUE(manager.ExecuteQuery(true, "Result", false, executed, cursor, true, true));
        ASSERT_TRUE(cursor);
        EXPECT_EQ(FirstColumn(TQueryWorld::Rows(*cursor)), c.rows);
    }
}

// ---------------------------------------------------------------------------
// Cursor and statement functions

// A cursor c declared over the statement s, bound as the compiler binds
// them, and calls of the cursor and statement functions on them; the
// statement value is driven as the procedural statements drive it.
class CursorFunctionTests : public ::testing::Test {
  protected:
    void SetUp() override {
        World.AddTable("Parts", {"Id INTEGER NOT NULL", "Name VARCHAR(20)"}, {"Id"});
        World.Insert("Parts", {{1, "bolt"}, {2, "nut"}, {3, "gear"}});
        Declaration = new TBVXExprToken();
        Declaration->Kind = TokenKind::tkCursorDeclaration;
        Declaration->Name = "c";
        Declaration->AddItem(nullptr);  // no WITH RETURN
        Source = new TBVXExprToken();
        Source->Kind = TokenKind::tkStatementDeclaration;
        Source->Name = "s";
        Declaration->AddItem(Source);
    }
    void TearDown() override {
        for (TBVXExprToken*& call : Calls) {
            World.Evaluator().ReleaseTree(call);
            FreeExprTree(call);
        }
        World.Evaluator().ReleaseTree(Declaration);
        FreeExprTree(Declaration);
    }

    // FUNCTION(c[, N]) at line 3, column 7, typed as the compiler types it.
    TBVXExprToken* Call(SQLFunctionCode Code, int32_t DataType, int32_t N = -1) {
        auto* call = new TBVXExprToken();
        Calls.push_back(call);
        call->Kind = TokenKind::tkFunctionCall;
        call->Code = CodeByte(Code);
        call->DataType = DataType;
        if (DataType == DATATYPE_CHAR) {
            call->SubType = SUBTYPE_VARIABLE;
            call->Length = 40;
        }
        call->Line = 3;
        call->Column = 7;
        auto* reference = new TBVXExprToken();
        const bool statement = Code == SQLFunctionCode::fcRowsAffected;
        reference->Kind =
            statement ? TokenKind::tkStatementReference : TokenKind::tkCursorReference;
        reference->Name = statement ? "s" : "c";
        reference->Reference = statement ? Source : Declaration;
        call->AddItem(reference);
        if (N >= 0) {
            auto* number = new TBVXExprToken();
            number->Kind = TokenKind::tkConstant;
            number->DataType = DATATYPE_INTEGER;
            number->Text = std::to_string(N);
            call->AddItem(number);
        }
        return call;
    }
    std::string Text(TBVXExprToken* Call) {
        World.Evaluator().Evaluate(Call);
        return Call->Value->GetAsString();
    }
    bool Flag(SQLFunctionCode Code) {
        TBVXExprToken* call = Call(Code, DATATYPE_BOOLEAN);
        World.Evaluator().Evaluate(call);
        return call->Value->GetAsBoolean();
    }
    // The statement value behind s, made when first asked for.
    TBVXStatementValue& Statement() {
        World.Evaluator().PrepareTokenValue(Source);
        return static_cast<TBVXStatementValue&>(*Source->Value);
    }
    void Open(const std::string& SQL) {
        Statement().Prepare(SQL, 1, 1);
        Statement().Execute(nullptr, 1, 1);
    }

    TQueryWorld World;
    TBVXExprToken* Declaration = nullptr;  // the tree owns Source
    TBVXExprToken* Source = nullptr;
    std::vector<TBVXExprToken*> Calls;
};

TEST_F(CursorFunctionTests, AnOpenCursorAnswersItsShape) {
    using F = SQLFunctionCode;
    Open("SELECT Id, Name AS Title FROM Parts");
    EXPECT_EQ(Text(Call(F::fcRowCount, DATATYPE_INTEGER)), "3");
    EXPECT_EQ(Text(Call(F::fcColumnCount, DATATYPE_INTEGER)), "2");
    struct Case {
        int32_t n;
        const char* name;
    };
    const Case kNames[] = {{1, "Id"}, {2, "Title"}, {0, ""}, {3, ""}, {1000, ""}};
    for (const Case& c : kNames) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(Text(Call(F::fcColumnName, DATATYPE_CHAR, c.n)), c.name);
    }
    EXPECT_TRUE(Flag(F::fcSensitive));
    TBVXCursor& cursor = *Statement().Cursor;
    cursor.Last();
    cursor.Next();
    EXPECT_TRUE(Flag(F::fcEof));
    cursor.First();
    EXPECT_FALSE(Flag(F::fcEof));
    cursor.Prior();
    EXPECT_TRUE(Flag(F::fcBof));
    cursor.Next();
    EXPECT_FALSE(Flag(F::fcBof));
    // A result the query had to generate is not sensitive.
    Open("SELECT DISTINCT Name FROM Parts");
    EXPECT_FALSE(Flag(F::fcSensitive));
    EXPECT_EQ(Text(Call(F::fcRowCount, DATATYPE_INTEGER)), "3");
}

TEST_F(CursorFunctionTests, AClosedCursorRaisesAtTheCall) {
    using F = SQLFunctionCode;
    const SQLFunctionCode kCodes[] = {F::fcBof,        F::fcEof,      F::fcColumnCount,
                                      F::fcColumnName, F::fcRowCount, F::fcSensitive};
    for (const bool prepared : {false, true}) {
        // Prepared and never opened, or opened and closed again.
        if (prepared) {
            Open("SELECT Id FROM Parts");
            Statement().CloseCursor(true);
        }
        for (SQLFunctionCode code : kCodes) {
            SCOPED_TRACE(static_cast<int>(code));
            try {
                Text(Call(code, DATATYPE_INTEGER, code == F::fcColumnName ? 0 : -1));
                FAIL() << "no error";
            } catch (const EBVXException& e) {
                EXPECT_EQ(e.ErrorCode, 1000);
                EXPECT_EQ(e.ErrorLine, 3);
                EXPECT_EQ(e.ErrorColumn, 7);
                EXPECT_EQ(e.ErrorMsg,
                          "An error occurred with the cursor c at line 3 and column 7 (An attempt "
                          "was made to access a closed cursor)");
            }
        }
    }
}

TEST_F(CursorFunctionTests, RowsAffectedOfAStatement) {
    TBVXExprToken* rows = Call(SQLFunctionCode::fcRowsAffected, DATATYPE_INTEGER);
    try {
        Text(rows);
        FAIL() << "no error";
    } catch (const EBVXException& e) {
        EXPECT_EQ(e.ErrorCode, 900);
        EXPECT_EQ(e.ErrorLine, 3);
        EXPECT_NE(e.ErrorMsg.find("the unprepared statement s"), std::string::npos) << e.ErrorMsg;
    }
    Open("UPDATE Parts SET Name = 'x' WHERE Id > 1");
    EXPECT_EQ(Text(rows), "2");
    Open("DELETE FROM Parts");
    EXPECT_EQ(Text(rows), "3");
    Open("SELECT Id FROM Parts");
    EXPECT_EQ(Text(rows), "0");
}

// ---------------------------------------------------------------------------
// Routine calls

// Procedures and functions whose bodies run for real.
class RoutineCallTests : public ::testing::Test {
  protected:
    void SetUp() override {
        World.Evaluator().RunBodies = true;
        World.AddTable("Nums", {"Id INTEGER NOT NULL", "Label VARCHAR(10)"}, {"Id"});
        World.Insert("Nums", {{1, "one"}, {2, "two"}, {3, "three"}, {4, "four"}});
        World.AddRoutine("FUNCTION Twice (x INTEGER) RETURNS INTEGER BEGIN RETURN x * 2; END");
        World.AddRoutine(
            "FUNCTION Tag (t VARCHAR(10), n INTEGER) RETURNS VARCHAR(20) BEGIN "
            "RETURN t || '-' || CAST(Twice(n) AS VARCHAR(10)); END");
        World.AddRoutine(
            "PROCEDURE Shift (IN a INTEGER, OUT b INTEGER, INOUT c INTEGER) BEGIN "
            "SET b = a * 10; SET c = c + a; END");
    }

    std::vector<std::string> Column(const std::string& Text) {
        return FirstColumn(World.Result(Text));
    }

    TQueryWorld World;
};

TEST_F(RoutineCallTests, UserFunctionsInExpressions) {
    struct Case {
        const char* text;
        TTexts rows;
    };
    const Case kCases[] = {
        {"SELECT Id FROM Nums WHERE Twice(Id) > 5 ORDER BY Id", {{"3"}, {"4"}}},
        {"SELECT Id, Twice(Id) + 1 FROM Nums ORDER BY Id",
         {{"1", "3"}, {"2", "5"}, {"3", "7"}, {"4", "9"}}},
        // A function calling a function.
        {"SELECT Tag(Label, Id) FROM Nums WHERE Id < 3 ORDER BY Id", {{"one-2"}, {"two-4"}}},
        {"SELECT SUM(Twice(Id)) FROM Nums", {{"20"}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(World.Result(c.text), c.rows);
    }
}

TEST_F(RoutineCallTests, CallPassesInOutAndInOutArguments) {
    World.AddRoutine(
        "PROCEDURE Caller (OUT r1 INTEGER, OUT r2 INTEGER, OUT r3 INTEGER) BEGIN "
        "DECLARE x INTEGER DEFAULT 7; DECLARE y INTEGER DEFAULT 5; "
        "CALL Shift(3, x, y); SET r1 = x; SET r2 = y; "
        "CALL Shift(y, r3, y); SET r2 = r2 * 100 + y; END");
    TBVXLocalProcedureManager& caller = World.Call("Caller", {});
    // x takes OUT 30; y goes 5 -> 8 -> 16; r3 is 8 * 10.
    EXPECT_EQ(TQueryWorld::ParamTexts(caller), (std::vector<std::string>{"30", "816", "80"}));
    // Called again, the same prepared calls run again.
    World.Free(caller);
    EXPECT_EQ(TQueryWorld::ParamTexts(World.Call("Caller", {})),
              (std::vector<std::string>{"30", "816", "80"}));
}

TEST_F(RoutineCallTests, ARecursiveCallKeepsEachLevelsValues) {
    World.AddRoutine(
        "PROCEDURE Fact (IN n INTEGER, OUT f INTEGER) BEGIN "
        "DECLARE inner INTEGER; "
        "IF n <= 1 THEN SET f = 1; ELSE CALL Fact(n - 1, inner); SET f = n * inner; END IF; END");
    EXPECT_EQ(TQueryWorld::ParamTexts(World.Call("Fact", {5})),
              (std::vector<std::string>{"5", "120"}));
}

TEST_F(RoutineCallTests, AFailingBodyIsReportedAtTheCall) {
    World.AddRoutine(
        "PROCEDURE Fails () BEGIN RAISE ERROR CODE 20000 MESSAGE 'inner trouble'; END");
    World.AddRoutine("PROCEDURE Outer () BEGIN\nDECLARE x INTEGER;\n  CALL Fails(); END");
    try {
        World.Call("Outer", {});
        FAIL() << "no error";
    } catch (const EBVXException& e) {
        EXPECT_EQ(e.ErrorCode, 20000) << e.what();
        EXPECT_EQ(e.ErrorLine, 3) << e.what();
        EXPECT_NE(e.ErrorMsg.find("Fails routine at line 3"), std::string::npos) << e.ErrorMsg;
        EXPECT_NE(e.ErrorMsg.find("inner trouble"), std::string::npos) << e.ErrorMsg;
    }
}

// ---------------------------------------------------------------------------
// Aggregates

class AggregateTests : public ::testing::Test {
  protected:
    void SetUp() override {
        World.AddTable("Items", {"Grp INTEGER", "Name VARCHAR(10)", "Qty INTEGER", "Small SMALLINT",
                                 "Big INTEGER", "Huge BIGINT"});
        const char* huge = "9000000000000000000";
        World.Insert("Items", {{1, "a", nullptr, 300, 2000000000, huge},
                               {1, nullptr, nullptr, 301, 2000000000, huge},
                               {1, "b", nullptr, nullptr, nullptr, nullptr},
                               {2, "c", 5, 5, 1, 1},
                               {2, "c", 5, 5, 1, 1},
                               {2, "d", 7, 7, 1, 1},
                               {3, "e", 5, 5, 1, 1}});
    }

    TQueryWorld World;
};

TEST_F(AggregateTests, StepsFollowTheirRules) {
    struct Case {
        const char* text;
        TTexts rows;
    };
    const Case kCases[] = {
        // COUNT over nothing but NULLs is 0, not NULL; COUNT(*) counts every row.
        {"SELECT Grp, COUNT(Qty), COUNT(*) FROM Items GROUP BY Grp ORDER BY Grp",
         {{"1", "0", "3"}, {"2", "3", "3"}, {"3", "1", "1"}}},
        {"SELECT COUNT(Qty) FROM Items WHERE Grp = 1", {{"0"}}},
        // LIST skips NULLs; the separator is ',' or the second argument.
        {"SELECT LIST(Name) FROM Items WHERE Grp = 1", {{"a,b"}}},
        {"SELECT LIST(Name, '; ') FROM Items WHERE Grp = 1", {{"a; b"}}},
        // DISTINCT keeps a set per group.
        {"SELECT Grp, COUNT(DISTINCT Qty), SUM(DISTINCT Qty), LIST(DISTINCT Name) FROM Items "
         "GROUP BY Grp ORDER BY Grp",
         {{"1", "0", "NULL", "a,b"}, {"2", "2", "12", "c,d"}, {"3", "1", "5", "e"}}},
        // SUM over no value at all stays NULL.
        {"SELECT SUM(Qty) FROM Items WHERE Grp = 1", {{"NULL"}}},
        // Integers sum as big integers, small integers as integers.
        {"SELECT SUM(Big), SUM(Small) FROM Items WHERE Grp = 1", {{"4000000000", "601"}}},
        // MAX and MIN under the column's collation.
        {"SELECT MAX(Name), MIN(Name) FROM Items", {{"e", "a"}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(World.Result(c.text), c.rows);
    }
}

TEST_F(AggregateTests, StdDevOfLargeSmallIntValuesUsesExactSquares) {
    TTexts rows = World.Result("SELECT STDDEV(Small) FROM Items WHERE Grp = 1");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NEAR(std::stod(rows[0][0]), 0.70710678118654757, 1e-9);
}

TEST_F(AggregateTests, SumBeyondItsTypesRangeRaisesTheRangeError) {
    try {
        World.Result("SELECT SUM(Huge) FROM Items WHERE Grp = 1");
        FAIL() << "no error";
    } catch (const EBVXException& e) {
        EXPECT_EQ(e.ErrorCode, 1011) << e.what();
    }
}

}  // namespace
}  // namespace localcalls_test
}  // namespace dbengine::testing
