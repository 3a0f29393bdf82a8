// OPEN TABLE on the local database manager and the cursor value of a table
// reference: opening through the database, reading the first row, column
// references reading that row, refreshing, and the closed-cursor error.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "dbengine/catalog/localdatabase.h"
#include "dbengine/exec/indexedcursor.h"
#include "dbengine/exec/localevaluator.h"
#include "dbengine/exec/tests/indexedcursor_fixture.h"
#include "dbengine/sql/exprtree.h"
#include "tests/support/dbengine_cursor_table.h"
#include "tests/support/dbengine_engine_error.h"

namespace dbengine::testing {
namespace cursorvalues_test {
namespace {

// Fixture with a small Orders table and two hand-built expression tokens, one for the table and
// one for its column Code. The column token points to the table token, so its value reads whatever
// row the table's cursor value holds at that moment.
class CursorValueTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Inserted as 30, 10, 20 so that physical order and key order differ, and a test can tell
        // by which of them a cursor walks.
        Table.Insert({{30, true, 3, "thirty"}, {10, true, 1, "ten"}, {20, true, 2, "twenty"}});
        Context.SetDatabaseManager(&Table.Database());
        Orders.Kind = TokenKind::tkTableReference;
        Orders.Name = "Orders";
        Orders.Line = 4;
        Orders.Column = 9;
        Code.Kind = TokenKind::tkColumnReference;
        Code.Name = "Code";
        Code.Reference = &Orders;
        Code.DataType = static_cast<int32_t>(DATATYPE_INTEGER);
        Code.Index = kOrdersCode;
    }
    void TearDown() override {
        // The values close what they opened while the table is still there.
        Code.Value.reset();
        Orders.Value.reset();
    }
    TBVXLocalExprEvaluator& Evaluator() { return *Table.Evaluator; }

    // Declared first and so destroyed last, after the context and tokens that refer to its
    // database.
    TCursorTable Table;
    TBVXEvaluatorContext Context;
    TBVXExprToken Orders;
    TBVXExprToken Code;
};

TEST_F(CursorValueTest, OpenTableGivesAnIndexedCursorOnThePrimaryKey) {
    // The last argument asks for a read-only cursor, which the ReadOnly check below confirms. The
    // primary key is active without having been chosen.
    std::unique_ptr<TBVXCursor> cursor = Table.Database().OpenTable("", "Orders", false, true);
    ASSERT_NE(cursor, nullptr);
    auto* indexed = dynamic_cast<TBVXIndexedLocalCursor*>(cursor.get());
    ASSERT_NE(indexed, nullptr);
    EXPECT_EQ(indexed->GetActiveIndex(), kKeyedPrimaryKey);
    EXPECT_TRUE(cursor->ReadOnly);
    EXPECT_EQ(TCursorTable::Codes(*indexed), (std::vector<int32_t>{10, 20, 30}));

    std::unique_ptr<TBVXCursor> internal =
        Table.Database().OpenInternalCursor("Default", "Orders", false);
    ASSERT_NE(internal, nullptr);
    EXPECT_EQ(dynamic_cast<TBVXIndexedLocalCursor*>(internal.get()), nullptr)
        << "the internal cursor walks in physical order";
    EXPECT_FALSE(internal->ReadOnly);
    // The same rows in the order of their insertion, since this cursor uses no index.
    EXPECT_EQ(TCursorTable::Codes(*static_cast<TBVXLocalCursor*>(internal.get())),
              (std::vector<int32_t>{30, 10, 20}));
}

TEST_F(CursorValueTest, OpenTableRefusesMissingTablesAndClosedDatabases) {
    struct Case {
        const char* schema;
        const char* table;
        int32_t code;
    };
    // An unknown schema gives the same code as an unknown table, even though a table named Orders
    // exists in another schema.
    for (const Case& c : {Case{"", "Nowhere", 401}, Case{"Elsewhere", "Orders", 401}}) {
        SCOPED_TRACE(std::string(c.schema) + "." + c.table);
        EXPECT_EQ(CatchEngineError([&] {
                      Table.Database().OpenTable(c.schema, c.table, false, false);
                  }).ErrorCode,
                  c.code);
    }
    // Comes after the loop because nothing can be opened from here on. The table still exists, so
    // 402 reports the closed database and not a missing table.
    Table.Database().Close(true);
    EBVXException closed =
        CatchEngineError([&] { Table.Database().OpenTable("", "Orders", false, false); });
    EXPECT_EQ(closed.ErrorCode, 402);
    EXPECT_NE(closed.ErrorMsg.find("OPEN TABLE Orders"), std::string::npos) << closed.ErrorMsg;
}

TEST_F(CursorValueTest, ATableReferenceOpensItsCursorAndColumnsReadItsRow) {
    TBVXContextSwap swap(Evaluator(), &Context);
    // Compared as a difference, since the fixture already holds the database open.
    const int32_t uses = Table.Database().UseCount;
    Evaluator().Evaluate(&Orders);
    auto* value = dynamic_cast<TBVXCursorValue*>(Orders.Value.get());
    ASSERT_NE(value, nullptr);
    ASSERT_NE(value->Cursor, nullptr);
    EXPECT_EQ(Table.Database().UseCount, uses + 1) << "the value opened the database once more";
    Evaluator().PrepareTokenValue(&Code);
    EXPECT_EQ(Code.Value->GetAsInteger(), 10) << "the first row in key order";

    // Moving the cursor moves what the column reads; a second evaluation
    // refreshes the open cursor and starts at the first row again.
    value->Cursor->Next();
    // Next moves only the cursor. The column reads value->Row, so the new row has to be fetched
    // into it before Code shows 20; Code itself is not evaluated again.
    value->Cursor->GetCurrentRow(*value->Row, false);
    EXPECT_EQ(Code.Value->GetAsInteger(), 20);
    // 5 sorts before 10, so it becomes the first row in key order and shows that the second
    // evaluation sees new rows.
    Table.Insert({5, true, 5, "five"});
    TBVXCursor* open = value->Cursor.get();
    Evaluator().Evaluate(&Orders);
    // The same cursor object is kept, so evaluating again neither opens another one nor leaves the
    // first behind.
    EXPECT_EQ(value->Cursor.get(), open);
    EXPECT_EQ(Code.Value->GetAsInteger(), 5);

    Orders.Value.reset();
    EXPECT_EQ(Table.Database().UseCount, uses) << "the value closed what it opened";
}

TEST_F(CursorValueTest, ReadingBeforeOpeningRaisesTheClosedCursorError) {
    TBVXContextSwap swap(Evaluator(), &Context);
    // Preparing creates the value but does not open its cursor; only Evaluate does that. Reading
    // in between has to raise an error and not pass for NULL.
    Evaluator().PrepareTokenValue(&Orders);
    ASSERT_NE(dynamic_cast<TBVXCursorValue*>(Orders.Value.get()), nullptr);
    EBVXException error = CatchEngineError([&] { Orders.Value->IsNull(); });
    EXPECT_EQ(error.ErrorCode, 1000);
    EXPECT_NE(error.ErrorMsg.find("An error occurred with the cursor Orders at line 4 and column "
                                  "9 (An attempt was made to access a closed cursor)"),
              std::string::npos)
        << error.ErrorMsg;
}

TEST_F(CursorValueTest, AMissingTableLeavesTheDatabaseAsItWas) {
    TBVXContextSwap swap(Evaluator(), &Context);
    const int32_t uses = Table.Database().UseCount;
    // Only the name changes; the context still leads to the open database, so the failure comes
    // from looking up the table.
    Orders.Name = "Nowhere";
    EXPECT_EQ(CatchEngineError([&] { Evaluator().Evaluate(&Orders); }).ErrorCode, 401);
    auto* value = dynamic_cast<TBVXCursorValue*>(Orders.Value.get());
    ASSERT_NE(value, nullptr);
    // The value object outlives the failed evaluation but holds neither cursor nor manager. The
    // use count is back at its start, so destroying the value later has nothing to close.
    EXPECT_EQ(value->Cursor, nullptr);
    EXPECT_EQ(value->DatabaseManager, nullptr);
    EXPECT_EQ(Table.Database().UseCount, uses);
}

}  // namespace
}  // namespace cursorvalues_test
}  // namespace dbengine::testing
