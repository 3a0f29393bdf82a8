// The shared SQL test world: tables made from column texts with their keys,
// rows inserted as texts (NULL kept), a view compiled, statements compiled
// against the catalog with their values prepared, and a FROM item of a
// compiled SELECT opened as a cursor value whose columns read its rows.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dbengine/catalog/columns.h"
#include "dbengine/catalog/indexes.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/catalog/views.h"
#include "dbengine/exec/refvalues.h"
#include "dbengine/exec/tests/indexedcursor_fixture.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/sql/exprtree.h"
#include "tests/support/dbengine_engine_error.h"
#include "tests/support/dbengine_query_world.h"

namespace dbengine::testing {
namespace queryworld_test {
namespace {

using TTexts = std::vector<std::vector<std::string>>;

// Customers (Id primary key, Name, City indexed, Credit DECIMAL(10,2)) and
// Orders (No primary key, CustomerId, Total), a few rows each.
class QueryWorldTest : public ::testing::Test {
  protected:
    // Runs before each test on a World of that test's own, so rows one test adds are not seen by
    // another. The tables come before the inserts, which find them by name.
    void SetUp() override {
        World.AddTable(
            "Customers",
            {"Id INTEGER NOT NULL", "Name VARCHAR(30)", "City VARCHAR(20)", "Credit DECIMAL(10,2)"},
            {"Id"}, {{"ByCity", {"City"}}});
        World.AddTable("Orders", {"No INTEGER NOT NULL", "CustomerId INTEGER", "Total INTEGER"},
                       {"No"});
        // The keys go in as 3, 1, 2, so a read in key order (1, 2, 3) can be told from one in
        // insertion order. A nullptr stands for NULL, in City and in Credit.
        World.Insert("Customers", {{3, "Carla", "Oslo", "12.50"},
                                   {1, "Anna", nullptr, "7"},
                                   {2, "Bert", "Bern", nullptr}});
        // Order 12 keeps a NULL Total and customer 1 has two orders; the expected texts in the
        // tests below repeat these values, so a change here must be made there too.
        World.Insert("Orders", {{10, 1, 100}, {11, 3, 250}, {12, 1, nullptr}});
    }

    // The rows of the table Name in primary-key order through OPEN TABLE.
    TTexts TableRows(const std::string& Name) {
        // The cursor lives until the function returns. The rows come back as copied strings, so a
        // caller may keep them after it is gone.
        std::unique_ptr<TBVXCursor> cursor =
            World.DatabaseManager().OpenTable("", Name, false, true);
        return TQueryWorld::Rows(*cursor);
    }

    // Evaluates the FROM item From: its cursor value with the cursor open,
    // the database opened once more for it; nullptr (a failure) otherwise.
    TBVXCursorValue* OpenFromItem(TBVXExprToken* From) {
        // Taken before the evaluation, because opening the cursor is what raises the count checked
        // below.
        const int32_t uses = World.DatabaseManager().UseCount;
        World.Evaluator().Evaluate(From);
        // The cast gives nullptr both for a token without a value and for a value of another
        // class. The value stays owned by From, so the caller must not free it.
        auto* value = dynamic_cast<TBVXCursorValue*>(From->Value.get());
        if (!value || !value->Cursor) {
            // ADD_FAILURE marks the test as failed but does not leave it. The nullptr returned
            // next lets the caller's ASSERT_NE stop before the value is used.
            ADD_FAILURE() << "the FROM item " << From->Name << " opened no cursor";
            return nullptr;
        }
        EXPECT_EQ(World.DatabaseManager().UseCount, uses + 1);
        return value;
    }

    TQueryWorld World;
};

// The row ID takes position 0 of the column list, so the declared columns start at position 1.
TEST_F(QueryWorldTest, TablesHoldTheirColumnsAndKeys) {
    TBVXBaseTable& customers = *static_cast<TBVXBaseTable*>(
        World.Catalog().DefaultSchema->BaseTables->FindByName("Customers", true));
    // A length of 0 means that the length is not compared, as for the INTEGER and DECIMAL columns.
    struct Case {
        const char* name;
        uint32_t type;
        int32_t length;
        bool notNull;
    };
    const Case kCases[] = {{"Id", DATATYPE_INTEGER, 0, true},
                           {"Name", DATATYPE_CHAR, 30, false},
                           {"City", DATATYPE_CHAR, 20, false},
                           {"Credit", DATATYPE_DECIMAL, 0, false}};
    // An ASSERT, since the loop below reads up to position 4 and must not run on a shorter list.
    ASSERT_EQ(customers.Columns->Count, 5) << "the row ID and four columns";
    EXPECT_TRUE(customers.Columns->GetItem(0)->Hidden);
    for (int32_t i = 0; i < 4; ++i) {
        const Case& c = kCases[i];
        SCOPED_TRACE(c.name);
        // Shifted by one past the row ID: case 0, Id, is compared with item 1, and case 3, Credit,
        // with item 4.
        TBVXColumn& column = *customers.Columns->GetItem(i + 1);
        EXPECT_EQ(column.Name, c.name);
        EXPECT_EQ(static_cast<uint32_t>(column.DataType), c.type);
        if (c.length) {
            EXPECT_EQ(column.Length, c.length);
        }
        EXPECT_EQ(column.NotNull, c.notNull);
    }
    // The table of cases has no field for the scale, so the 2 of DECIMAL(10,2) is checked apart,
    // at Credit's position 4.
    EXPECT_EQ(customers.Columns->GetItem(4)->Scale, 2);
    // The key is made before the listed indexes: CustomersKey, named after its table, is item 0
    // and ByCity item 1.
    ASSERT_EQ(customers.Indexes->Count, 2);
    EXPECT_EQ(customers.Indexes->GetItem(0)->Name, "CustomersKey");
    EXPECT_EQ(customers.Indexes->GetItem(0)->IndexType, itPrimaryKey);
    EXPECT_EQ(customers.Indexes->GetItem(1)->Name, "ByCity");

    // An unknown type word and a missing type are both refused as std::invalid_argument, not as
    // the EBVXException that a bad value raises on insert.
    EXPECT_THROW(World.AddTable("Bad", {"X NUMBERISH"}), std::invalid_argument);
    EXPECT_THROW(World.AddTable("Bad", {"X"}), std::invalid_argument);
}

// The texts come from the stored values, not from the inserted ones: Credit went in as 12.50 and
// reads back as 12.5, and a NULL reads as the text NULL.
TEST_F(QueryWorldTest, InsertedRowsReadBackAsTextsWithNulls) {
    EXPECT_EQ(TableRows("Customers"), (TTexts{{"1", "Anna", "NULL", "7"},
                                              {"2", "Bert", "Bern", "NULL"},
                                              {"3", "Carla", "Oslo", "12.5"}}));
    EXPECT_EQ(TableRows("Orders"),
              (TTexts{{"10", "1", "100"}, {"11", "3", "250"}, {"12", "1", "NULL"}}));
    // A later insert adds to what is there; a text the column cannot hold
    // is refused.
    World.Insert("Orders", {{13, 2}});
    // The row {13, 2} gives two values for three columns; the Total left out becomes NULL. It is
    // last because 13 is the highest key.
    EXPECT_EQ(TableRows("Orders").back(), (std::vector<std::string>{"13", "2", "NULL"}));
    EXPECT_THROW(World.Insert("Orders", {{"fourteen"}}), EBVXException);
    // Still the three rows of SetUp and order 13, so the refused row left nothing behind.
    EXPECT_EQ(TableRows("Orders").size(), 4u);
}

TEST_F(QueryWorldTest, BulkInsertMakesEveryRow) {
    World.AddTable("Numbers", {"N INTEGER", "Half INTEGER"}, {"N"});
    // The index passed in starts at 0: row 0 becomes {1, 0} and row 499 becomes {500, 250}, as 500
    // / 2 is 250 and 1 / 2 rounds down to 0.
    World.InsertGenerated("Numbers", 500, [](int32_t I, TWorldRow& Row) {
        Row = {I + 1, (I + 1) / 2};
    });
    const TTexts rows = TableRows("Numbers");
    // Must stop the test on a wrong count, since front and back may not be called on an empty
    // vector.
    ASSERT_EQ(rows.size(), 500u);
    EXPECT_EQ(rows.front(), (std::vector<std::string>{"1", "0"}));
    EXPECT_EQ(rows.back(), (std::vector<std::string>{"500", "250"}));
}

TEST_F(QueryWorldTest, AFromItemOpensAsACursorValueAndColumnsReadItsRow) {
    TBVXExprToken* query = World.Compile("SELECT Name, Credit FROM Customers WHERE Id > 1");
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(query->Kind, TokenKind::tkQuery);
    // The query holds a FROM clause and the clause holds the items, hence two steps down to the
    // first one.
    TBVXExprToken* from = ItemAt(ItemAt(query, kQueryFrom), 0);
    ASSERT_NE(from, nullptr);
    EXPECT_EQ(from->Kind, TokenKind::tkTableReference);
    EXPECT_EQ(from->Name, "Customers");

    TBVXCursorValue* value = OpenFromItem(from);
    ASSERT_NE(value, nullptr);
    // Three rows, Anna with Id 1 included: the cursor itself does not apply the WHERE condition.
    // Reading them moves the cursor, so it is set back to the first row afterwards.
    EXPECT_EQ(TQueryWorld::Rows(*value->Cursor).size(), 3u);

    // The select items were bound to the FROM item and read its current row.
    value->Cursor->First();
    // Fills the value's Row from the cursor's position. The column references read that Row, so
    // this has to follow each move before anything is evaluated.
    value->Cursor->GetCurrentRow(*value->Row, false);
    // Down through the select list and its first item to the expression of that item, here the
    // column Name.
    TBVXExprToken* name = ItemAt(ItemAt(ItemAt(query, kQuerySelectList), 0), kSelectExpression);
    ASSERT_NE(name, nullptr);
    World.Evaluator().Evaluate(name);
    ASSERT_NE(name->Value, nullptr);
    EXPECT_EQ(name->Value->GetAsString(), "Anna");
    value->Cursor->Next();
    value->Cursor->GetCurrentRow(*value->Row, false);
    // The text is read after a new evaluation on the row fetched above; in key order Bert, Id 2,
    // follows Anna, Id 1.
    World.Evaluator().Evaluate(name);
    EXPECT_EQ(name->Value->GetAsString(), "Bert");

    // The WHERE condition went to the FROM item's restrictions; it evaluates
    // against the row the cursor holds.
    TBVXExprToken* whereList = ItemAt(query, kQueryWhere);
    // Either form of an empty WHERE is accepted: no list at all or a list without items.
    EXPECT_TRUE(!whereList || whereList->Count == 0);
    TBVXExprToken* where = ItemAt(ItemAt(from, kTableRestrictions), 0);
    ASSERT_NE(where, nullptr);
    // The row fetched last is still Bert's, so Id > 1 is tested as 2 > 1.
    World.Evaluator().Evaluate(where);
    EXPECT_TRUE(where->Value->GetAsBoolean()) << "Bert has Id 2";
    value->Cursor->First();
    value->Cursor->GetCurrentRow(*value->Row, false);
    World.Evaluator().Evaluate(where);
    EXPECT_FALSE(where->Value->GetAsBoolean()) << "Anna has Id 1";
}

// The same table under a database name. OpenFromItem also checks the use count of the World's own
// database manager, so Sales has to lead to that one.
TEST_F(QueryWorldTest, AQualifiedFromItemOpensTheDatabaseThroughTheSession) {
    TBVXExprToken* query = World.Compile("SELECT No FROM Sales.Orders");
    TBVXExprToken* from = ItemAt(ItemAt(query, kQueryFrom), 0);
    ASSERT_NE(from, nullptr);
    TBVXCursorValue* value = OpenFromItem(from);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(TQueryWorld::Rows(*value->Cursor),
              (TTexts{{"10", "1", "100"}, {"11", "3", "250"}, {"12", "1", "NULL"}}));
    // A database name the World does not know fails in the session with engine error 401.
    EXPECT_EQ(
        CatchEngineError([&] { World.Session().OpenDatabase("Elsewhere", LOCK_SHARED); }).ErrorCode,
        401);
}

// The three failing texts are an unknown column, an unknown table and a SELECT without a list. The
// others need only yield a tree; none of them is executed, so the rows stay as they were.
TEST_F(QueryWorldTest, CompileErrorsPassOnAndOtherStatementsCompile) {
    struct Case {
        const char* text;
        bool compiles;
    };
    const Case kCases[] = {
        {"SELECT Nowhere FROM Customers", false},
        {"SELECT Id FROM Missing", false},
        {"SELECT FROM", false},
        {"SELECT c.Name, o.Total FROM Customers c JOIN Orders o ON o.CustomerId = c.Id", true},
        {"SELECT City, COUNT(*) FROM Customers GROUP BY City HAVING COUNT(*) > 0", true},
        {"INSERT INTO Orders (No, CustomerId) VALUES (20, 2)", true},
        {"UPDATE Orders SET Total = 1 WHERE No = 10", true},
        {"DELETE FROM Orders WHERE Total IS NULL", true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        if (c.compiles) {
            EXPECT_NE(World.Compile(c.text), nullptr);
        } else {
            EXPECT_THROW(World.Compile(c.text), EBVXException);
        }
    }
}

TEST_F(QueryWorldTest, AViewCompilesOverTheTablesAndKeepsItsColumns) {
    TBVXView& live = World.AddView("Oslo", "SELECT Id, Name FROM Customers WHERE City = 'Oslo'");
    // The third argument of AddView is left out here and given as true below, which is what makes
    // the second view updateable.
    EXPECT_FALSE(live.Updateable) << "not asked to serve live results";
    std::vector<std::string> columns;
    for (int32_t i = 0; i < live.Columns->Count; ++i)
        if (!live.Columns->GetItem(i)->Hidden) columns.push_back(live.Columns->GetItem(i)->Name);
    // Hidden columns were skipped above, so this compares just the names the SELECT lists, in its
    // order.
    EXPECT_EQ(columns, (std::vector<std::string>{"Id", "Name"}));
    TBVXView& updateable = World.AddView("AllOrders", "SELECT No, Total FROM Orders", true);
    EXPECT_TRUE(updateable.Updateable);
    EXPECT_THROW(World.AddView("Cities", "SELECT DISTINCT City FROM Customers", true),
                 std::logic_error)
        << "a DISTINCT view cannot serve live results";
    // The view's name resolves in a FROM clause just as a table's does.
    EXPECT_NE(World.Compile("SELECT Name FROM Oslo"), nullptr);
}

TEST_F(QueryWorldTest, TheProgressHookStopsAtTheReportAsked) {
    // Sets the report at which the answer turns false: the start is report 1, 10 percent is 2 and
    // still true, 20 percent is 3 and false, and later updates stay false.
    World.StopAfter(3);
    World.Session().ProgressStart();
    std::vector<bool> answers;
    for (int32_t percent : {10, 20, 30, 40})
        answers.push_back(World.Session().ProgressUpdate(percent));
    World.Session().ProgressFinish();
    // The start reports too: the second update is the third report.
    EXPECT_EQ(answers, (std::vector<bool>{true, false, false, false}));
    EXPECT_GE(World.ProgressReports, 3);
    // Zero lifts the limit: the next run goes on although more than three reports have been made
    // by then.
    World.StopAfter(0);
    World.Session().ProgressStart();
    EXPECT_TRUE(World.Session().ProgressUpdate(50));
    World.Session().ProgressFinish();
}

}  // namespace
}  // namespace queryworld_test
}  // namespace dbengine::testing

namespace dbengine::testing {
namespace queryworld_test {
namespace {

TEST_F(QueryWorldTest, RoutinesTakeTheirParametersFromTheirTextAndCompileWhenOpened) {
    TBVXRoutine& Scale = World.AddRoutine(
        "PROCEDURE Scale (IN Factor INTEGER, INOUT Amount INTEGER, OUT Note VARCHAR(20)) "
        "BEGIN SET Amount = Amount * Factor; END");
    // The quotes around the name belong to the SQL text and are not part of the stored name, as
    // the check on Twice.Name shows.
    TBVXRoutine& Twice =
        World.AddRoutine("FUNCTION \"Twice\" (X INTEGER) RETURNS INTEGER BEGIN RETURN X * 2; END");
    EXPECT_EQ(Scale.Name, "Scale");
    EXPECT_EQ(Twice.Name, "Twice");
    ASSERT_EQ(Scale.Params->Count, 3);
    EXPECT_EQ(Twice.Params->Count, 1);
    // The function's result is held apart from its parameters: Params counts X alone, and Result
    // has a name of its own.
    EXPECT_EQ(Twice.Result->Name, "Result");
    for (TBVXRoutine* routine : {&Scale, &Twice}) {
        // Opening the manager is what compiles the body, so the tree is checked while it is open
        // and the manager is closed afterwards.
        TBVXSchemaObjectManager* opened =
            World.DatabaseManager().RoutineManagers->OpenManager(*routine, LOCK_SHARED);
        EXPECT_NE(routine->Routine->Tree, nullptr) << routine->Name << " compiles";
        opened->Close(false, true);
    }
    EXPECT_THROW(World.AddRoutine("PROCEDURE Broken ( BEGIN END"), EBVXException);
}

TEST_F(QueryWorldTest, TriggersHangOnTheirTableAndFireThroughTheEvaluator) {
    World.AddTrigger("Orders", "Stamp", ttBefore, ttInsert, "BEGIN DECLARE v INTEGER; END");
    World.Insert("Orders", {{13, 2, 5}});
    // The insert makes the evaluator record one run of the trigger. An ASSERT, as Runs[0] is read
    // next.
    ASSERT_EQ(World.Evaluator().RunNames(), std::vector<std::string>{"Stamp"});
    // Position 0 of the recorded row is the row ID, so No, the first declared column, is at
    // position 1.
    EXPECT_EQ(World.Evaluator().Runs[0].NewRow[1], "13");
    EXPECT_THROW(World.AddTrigger("Nowhere", "T", ttAfter, ttAll, "BEGIN END"), EBVXException);
}

}  // namespace
}  // namespace queryworld_test
}  // namespace dbengine::testing
