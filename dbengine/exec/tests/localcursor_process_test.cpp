// A local cursor and another process writing the same table: a row the other
// process inserts, updates or deletes between two moves of the cursor is seen
// by the second move.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/exec/localcursor.h"
#include "tests/support/dbengine_cursor_table.h"

namespace dbengine::testing {
namespace localcursor_process_test {
namespace {

// Each test opens a cursor and places it on a row, then has WriteInChild change the table in the
// same folder, and only then moves the cursor again. The cursor stays open throughout, so what it
// reads after the move shows whether it noticed the write. The child's result is asserted first,
// since a failed write would leave nothing to notice.
int32_t CurrentCode(TBVXLocalCursor& Cursor) {
    std::unique_ptr<TBVXCursorRow> Row = Cursor.CreateRow();
    Cursor.GetCurrentRow(*Row, false);
    // Row number 0 means there is no current row; the codes used here start at 1, so 0 cannot be
    // mistaken for one.
    return Row->RowNumber == 0 ? 0 : Row->RowValues->RowValue(kOrdersCode)->GetAsInteger();
}

TEST(LocalCursorProcesses, InsertBetweenTwoNextCallsIsSeenByTheSecond) {
    TCursorTable Table;
    Table.Insert({{1, true, 1, "a"}, {2, true, 2, "b"}});
    auto Cursor = Table.OpenCursor();
    Cursor->First();
    Cursor->Next();
    ASSERT_EQ(CurrentCode(*Cursor), 2);
    ASSERT_TRUE(WriteInChild(Table.Folder.Path, [](TCursorTable& Other) {
        Other.Insert({3, true, 3, "from the child"});
    }));
    // The cursor stood on the last row it knew, so missing the insert would leave it on code 2
    // with EOF set.
    Cursor->Next();
    EXPECT_EQ(CurrentCode(*Cursor), 3);
    EXPECT_FALSE(Cursor->GetEOF());
    EXPECT_EQ(TCursorTable::Codes(*Cursor), (std::vector<int32_t>{1, 2, 3}));
}

TEST(LocalCursorProcesses, DeleteOfTheNextRowIsPassedOver) {
    TCursorTable Table;
    const std::vector<int32_t> Numbers =
        Table.Insert({{1, true, 1, "a"}, {2, true, 2, "b"}, {3, true, 3, "c"}});
    auto Cursor = Table.OpenCursor();
    Cursor->First();
    ASSERT_EQ(CurrentCode(*Cursor), 1);
    ASSERT_TRUE(WriteInChild(Table.Folder.Path, [&](TCursorTable& Other) {
        TBVXTableManager& M = Other.Keyed.Open();
        // Numbers holds row numbers in insertion order, so index 1 is the row with code 2, the one
        // Next would otherwise reach.
        DeleteKeyed(M, Numbers[1]);
        M.Close(false, true);
    }));
    Cursor->Next();
    EXPECT_EQ(CurrentCode(*Cursor), 3);
    EXPECT_EQ(Cursor->GetRowCount(), 2);
}

TEST(LocalCursorProcesses, UpdateIsReadByTheNextMove) {
    TCursorTable Table;
    Table.Insert({{1, true, 1, "a"}, {2, true, 2, "b"}});
    auto Cursor = Table.OpenCursor();
    Cursor->First();
    // The cursor is still on row 1 here, so row 2 is changed before the cursor moves to it.
    ASSERT_TRUE(WriteInChild(Table.Folder.Path, [](TCursorTable& Other) {
        TBVXTableManager& M = Other.Keyed.Open();
        UpdateKeyed(M, 2, 222, "changed");
        M.Close(false, true);
    }));
    Cursor->Next();
    std::unique_ptr<TBVXCursorRow> Row = Cursor->CreateRow();
    Cursor->GetCurrentRow(*Row, false);
    EXPECT_EQ(Row->RowValues->RowValue(kOrdersAmount)->GetAsInteger(), 222);
    EXPECT_EQ(Row->RowValues->RowValue(kOrdersNotes)->GetAsString(), "changed");
}

}  // namespace
}  // namespace localcursor_process_test
}  // namespace dbengine::testing
