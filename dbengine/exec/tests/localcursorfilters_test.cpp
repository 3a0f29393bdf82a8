// The local cursor's filter levels: making, activating, deactivating and
// dropping filters, intersections across levels, the small selection turned
// into an index range, row changes kept in the bitmaps, constrained and fixed
// row sets, key values and locate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/catalog/indexes.h"
#include "dbengine/exec/filters.h"
#include "dbengine/exec/indexedcursor.h"
#include "dbengine/exec/tests/indexedcursor_fixture.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/storage/indexpage.h"
#include "dbengine/storage/rowset.h"
#include "dbengine/storage/virtualtable.h"
#include "tests/support/dbengine_cursor_table.h"
#include "tests/support/dbengine_engine_error.h"

namespace dbengine::testing {
namespace localcursorfilters_test {
namespace {

// With 40 rows, an Amount value is held by four of them, which is where the counts of 4 below come
// from: Amount = 3 selects 3, 13, 23 and 33.
constexpr int32_t kRows = 40;  // Amount = Code mod 10

// gtest builds a new fixture object for every test, so rows that one test inserts, changes or
// deletes are not seen by the next.
class CursorFiltersTest : public ::testing::Test {
  protected:
    void SetUp() override { Table.InsertSeries(kRows); }
    TCursorTable Table;
};

TEST_F(CursorFiltersTest, FiltersIntersectWhileActiveAndLetGoWhenDeactivatedOrDropped) {
    TBVXLocalCursor& Cursor = Table.KeptCursor();
    const auto all = CodesWhere(kRows, [](int32_t) { return true; });
    const int32_t amount = Cursor.CreateFilter("Amount = 3", false, false, 0);
    EXPECT_FALSE(Cursor.GetFiltered()) << "a filter is made inactive";
    EXPECT_EQ(TCursorTable::Codes(Cursor), all);

    Cursor.ActivateFilter(amount);
    EXPECT_TRUE(Cursor.GetFiltered());
    EXPECT_EQ(TCursorTable::Codes(Cursor), (std::vector<int32_t>{3, 13, 23, 33}));
    // The row count follows the selection, not the table: 4 here, and kRows again once no filter
    // is active.
    EXPECT_EQ(Cursor.GetRowCount(), 4);

    const int32_t high = Cursor.CreateFilter("Code > 20", false, false, 0);
    // Both filters are held at once and addressed by handle alone, so two live filters must not
    // share one.
    EXPECT_NE(high, amount);
    Cursor.ActivateFilter(high);
    // Two active filters are joined by AND: of 3, 13, 23 and 33, the codes above 20 are 23 and 33.
    EXPECT_EQ(TCursorTable::Codes(Cursor), (std::vector<int32_t>{23, 33}));

    Cursor.DeactivateFilter(amount);
    EXPECT_EQ(TCursorTable::Codes(Cursor), CodesWhere(kRows, [](int32_t C) { return C > 20; }));

    // The filter is dropped while still active, with no deactivation first. The other one is
    // already inactive, so the cursor goes back to unfiltered.
    Cursor.DropFilter(high);
    EXPECT_FALSE(Cursor.GetFiltered());
    EXPECT_EQ(TCursorTable::Codes(Cursor), all);
    EXPECT_EQ(Cursor.GetRowCount(), kRows);

    // The filter left inactive can be activated again.
    Cursor.ActivateFilter(amount);
    EXPECT_EQ(Cursor.GetRowCount(), 4);
}

TEST_F(CursorFiltersTest, UnknownHandlesRaiseFilterNotFound) {
    TBVXLocalCursor& Cursor = Table.KeptCursor();
    const int32_t made = Cursor.CreateFilter("Amount = 1", false, false, 0);
    Cursor.DropFilter(made);
    // Two kinds of bad handle: one that was valid until its filter was dropped, and one this test
    // was never given.
    for (int32_t handle : {made, 9999}) {
        SCOPED_TRACE(handle);
        // The three methods share one signature, which the deduced type of this list requires, so
        // one loop can check that they fail in the same way.
        for (auto call : {&TBVXLocalCursor::DropFilter, &TBVXLocalCursor::ActivateFilter,
                          &TBVXLocalCursor::DeactivateFilter}) {
            EBVXException error = CatchEngineError([&] { (Cursor.*call)(handle); });
            EXPECT_EQ(error.ErrorCode, 1001);
            EXPECT_NE(error.ErrorMsg.find("Filter not found"), std::string::npos) << error.ErrorMsg;
        }
    }
}

TEST_F(CursorFiltersTest, AFilterThatSelectsNothingLeavesBothEnds) {
    TBVXLocalCursor& Cursor = Table.KeptCursor();
    Cursor.ActivateFilter(Cursor.CreateFilter("Code > 1000", false, false, 0));
    EXPECT_TRUE(Cursor.GetFiltered());
    EXPECT_EQ(Cursor.GetRowCount(), 0);
    Cursor.First();
    // An empty selection is at its beginning and its end at once, and the current row number is 0,
    // which stands for no row.
    EXPECT_TRUE(Cursor.GetBOF());
    EXPECT_TRUE(Cursor.GetEOF());
    EXPECT_EQ(Cursor.GetCurrentRowNumber(), 0);
}

TEST_F(CursorFiltersTest, ACompileErrorPropagatesAndAddsNoFilter) {
    TBVXLocalCursor& Cursor = Table.KeptCursor();
    // The expression stops after the equals sign, so CreateFilter throws while compiling it and
    // returns no handle.
    EBVXException error =
        CatchEngineError([&] { Cursor.CreateFilter("Amount = ", false, false, 0); });
    EXPECT_EQ(error.ErrorCode, 700);
    // The innermost level is the last entry of UserFilters, and a new filter would be found there.
    // A count of zero shows that the failed call left nothing half made behind.
    EXPECT_EQ(Cursor.UserFilters.back()->Count(), 0);
}

TEST_F(CursorFiltersTest, LevelsIntersectAndPoppingALevelRestoresTheOuterSelection) {
    TBVXLocalCursor& Cursor = Table.KeptCursor();
    Cursor.ActivateFilter(Cursor.CreateFilter("Amount < 5", false, false, 0));
    Cursor.PushFilterLevel();
    // A cursor starts with one level, so the first push makes two.
    EXPECT_EQ(Cursor.FilterLevelCount, 2);
    Cursor.ActivateFilter(Cursor.CreateFilter("Code <= 20", false, false, 0));
    // The inner filter narrows the outer level and does not replace it: 1 to 4, 10 to 14 and 20
    // remain.
    EXPECT_EQ(TCursorTable::Codes(Cursor),
              CodesWhere(kRows, [](int32_t C) { return C % 10 < 5 && C <= 20; }));

    Cursor.PopFilterLevel();
    // The selection is read after FiltersChanged has followed the pop. What the cursor holds
    // between the two calls is not checked here.
    Cursor.FiltersChanged();
    EXPECT_EQ(Cursor.FilterLevelCount, 1);
    EXPECT_EQ(TCursorTable::Codes(Cursor), CodesWhere(kRows, [](int32_t C) { return C % 10 < 5; }));
}

TEST_F(CursorFiltersTest, RowsWrittenThroughTheCursorUpdateTheBitmapsWithoutARerun) {
    TBVXLocalCursor& Cursor = Table.KeptCursor();
    // A filter no index serves: a rerun would read every row block.
    Cursor.ActivateFilter(Cursor.CreateFilter("Amount * 2 = 6", false, false, 0));
    ASSERT_EQ(Cursor.GetRowCount(), 4);
    TBVXRowsetManager& rows = *Cursor.Manager->GetRowsetManager();
    // Hits and misses together count the accesses whether or not the cache served them. The
    // baseline is taken after the row count above, so the filter's first run is not part of the
    // difference.
    const int64_t before = rows.Hits + rows.Misses;

    // Amount 3 passes, since 3 * 2 = 6. The next row has Amount 4, which gives 8 and fails.
    ASSERT_TRUE(TCursorTable::InsertThrough(Cursor, {101, true, 3, "new"}));
    EXPECT_EQ(CurrentCode(Cursor), 101) << "the inserted row is current";
    ASSERT_TRUE(TCursorTable::InsertThrough(Cursor, {102, true, 4, "hidden"}));
    // The inserts and the read of the current row may touch the rowsets themselves, so the bound
    // is not zero. It is fewer accesses than the table had rows at the start.
    EXPECT_LT(rows.Hits + rows.Misses - before, kRows)
        << "the filters learnt the rows without reading the table again";
    EXPECT_EQ(TCursorTable::Codes(Cursor), (std::vector<int32_t>{3, 13, 23, 33, 101}))
        << "a row that fails the filter is written but not shown";

    // An update that leaves the selection, and a delete.
    std::unique_ptr<TBVXCursorRow> row = Cursor.CreateRow();
    Cursor.First();
    Cursor.GetCurrentRow(*row, false);
    ASSERT_EQ(row->RowValues->RowValue(kOrdersCode)->GetAsInteger(), 3);
    // 8 * 2 = 16 fails the filter, so row 3 leaves the selection and the next First must land on
    // 13.
    row->RowValues->RowValue(kOrdersAmount)->SetAsInteger(8);
    ASSERT_TRUE(Cursor.UpdateRow(*row));
    Cursor.First();
    Cursor.GetCurrentRow(*row, false);
    ASSERT_EQ(row->RowValues->RowValue(kOrdersCode)->GetAsInteger(), 13);
    ASSERT_TRUE(Cursor.DeleteRow(*row));
    EXPECT_EQ(TCursorTable::Codes(Cursor), (std::vector<int32_t>{23, 33, 101}));
    EXPECT_EQ(Cursor.GetRowCount(), 3);
}

TEST_F(CursorFiltersTest, AnotherSessionsInsertIsFilteredAtTheNextMove) {
    TBVXLocalCursor& Cursor = Table.KeptCursor();
    Cursor.ActivateFilter(Cursor.CreateFilter("Amount = 3", false, false, 0));
    Cursor.First();
    // These rows go in through the table helper and not through the cursor, so the cursor has to
    // find them by itself when Codes walks it. Row 200 passes the filter and row 201 does not.
    Table.Insert({200, true, 3, "from the manager"});
    Table.Insert({201, true, 4, "from the manager"});
    EXPECT_EQ(TCursorTable::Codes(Cursor), (std::vector<int32_t>{3, 13, 23, 33, 200}));
}

TEST_F(CursorFiltersTest, AConstrainedCursorRefusesARowOutsideItsFiltersAndWritesNothing) {
    TBVXLocalCursor& Cursor = Table.KeptCursor();
    Cursor.ActivateFilter(Cursor.CreateFilter("Amount = 3", false, false, 0));
    Cursor.Constrained = true;
    // The total ignores the filters. The visible codes alone could not tell a refused row from one
    // that was written and then hidden, but this count can.
    const int32_t total = Cursor.GetTotalRowCount();
    EBVXException error = CatchEngineError([&] {
        TCursorTable::InsertThrough(Cursor, {300, true, 4, "refused"});
    });
    EXPECT_EQ(error.ErrorCode, 1009);
    EXPECT_EQ(Cursor.GetTotalRowCount(), total);
    // A row that passes the filter is still taken, so the refusal above comes from the filter and
    // not from a ban on inserts.
    EXPECT_TRUE(TCursorTable::InsertThrough(Cursor, {301, true, 3, "taken"}));
    EXPECT_EQ(Cursor.GetTotalRowCount(), total + 1);

    // An update that would leave the selection is refused as well.
    std::unique_ptr<TBVXCursorRow> row = Cursor.CreateRow();
    Cursor.First();
    Cursor.GetCurrentRow(*row, false);
    row->RowValues->RowValue(kOrdersAmount)->SetAsInteger(5);
    // Row 3 would get Amount 5 and drop out of the selection. The codes read afterwards still hold
    // 3, so the refused update changed nothing.
    EXPECT_EQ(CatchEngineError([&] { Cursor.UpdateRow(*row); }).ErrorCode, 1009);
    EXPECT_EQ(TCursorTable::Codes(Cursor), (std::vector<int32_t>{3, 13, 23, 33, 301}));
}

TEST_F(CursorFiltersTest, AFixedRowSetVisitsEachRowPresentAtTheStartOnce) {
    TBVXLocalCursor& Cursor = Table.KeptCursor();
    Cursor.ActivateFilter(Cursor.CreateFilter("Amount < 5", false, false, 0));
    const auto selected = CodesWhere(kRows, [](int32_t C) { return C % 10 < 5; });
    // The row set is fixed after the filter is active, so the set that is kept is the filtered
    // one: 20 codes whose last digit is 0 to 4.
    Cursor.SetRowSetFixed(true);
    std::vector<int32_t> visited;
    std::unique_ptr<TBVXCursorRow> row = Cursor.CreateRow();
    Cursor.First();
    while (!Cursor.GetEOF()) {
        Cursor.GetCurrentRow(*row, false);
        // Row number 0 means there is no current row. Leaving here keeps the loop from updating a
        // row that does not exist.
        if (row->RowNumber == 0) break;
        visited.push_back(row->RowValues->RowValue(kOrdersCode)->GetAsInteger());
        // The update moves the row out of the filter, the insert adds one
        // that passes it: neither changes the walk.
        row->RowValues->RowValue(kOrdersAmount)->SetAsInteger(7);
        ASSERT_TRUE(Cursor.UpdateRow(*row));
        // The new code is 1000 plus the code just visited, so it is unique as long as no row is
        // visited twice. Its Amount of 1 passes the filter, so a walk that was not fixed could
        // meet it later.
        ASSERT_TRUE(TCursorTable::InsertThrough(Cursor, {1000 + visited.back(), true, 1, "x"}));
        // An insert makes the new row current, so the cursor must be put back on the visited row
        // before Next. Without this the walk would go on from the inserted row.
        Cursor.SetToRowNumber(row->RowNumber);
        Cursor.Next();
    }
    EXPECT_EQ(visited, selected);
    Cursor.SetRowSetFixed(false);
}

TEST_F(CursorFiltersTest, IsRowInFiltersTestsEveryActiveFilter) {
    TBVXLocalCursor& Cursor = Table.KeptCursor();
    std::unique_ptr<TBVXCursorRow> row = Cursor.CreateRow();
    // This row is never written to the table. IsRowInFilters judges the values it is handed, while
    // IsRowNumberSelected below asks about stored rows.
    Cursor.InitializeRow(*row);
    row->RowValues->RowValue(kOrdersCode)->SetAsInteger(25);
    row->RowValues->RowValue(kOrdersAmount)->SetAsInteger(5);
    EXPECT_TRUE(Cursor.IsRowInFilters(*row->RowValues)) << "an unfiltered cursor takes every row";
    Cursor.ActivateFilter(Cursor.CreateFilter("Amount = 5", false, false, 0));
    EXPECT_TRUE(Cursor.IsRowInFilters(*row->RowValues));
    Cursor.ActivateFilter(Cursor.CreateFilter("Code < 20", false, false, 0));
    // Amount 5 still passes the first filter, but Code 25 fails the second, and one failing filter
    // is enough to reject the row.
    EXPECT_FALSE(Cursor.IsRowInFilters(*row->RowValues));
    // Rows were inserted in code order, so row number and code agree here. Row 15 passes both
    // filters and row 25 fails Code < 20. Row 0 does not exist, and 45 lies beyond the 40 rows;
    // both give false and no error.
    EXPECT_TRUE(Cursor.IsRowNumberSelected(15));
    EXPECT_FALSE(Cursor.IsRowNumberSelected(25));
    EXPECT_FALSE(Cursor.IsRowNumberSelected(0));
    EXPECT_FALSE(Cursor.IsRowNumberSelected(kRows + 5));
}

TEST_F(CursorFiltersTest, IndexKeysCarryTheRowIDOutsideThePrimaryKey) {
    TBVXLocalCursor& Cursor = Table.KeptCursor();
    std::unique_ptr<TBVXCursorRow> row = Cursor.CreateRow();
    Cursor.SetToRowNumber(7);
    Cursor.GetCurrentRow(*row, false);
    const int32_t rowID = row->RowValues->RowValue(kOrdersRowID)->GetAsInteger();
    // A row ID of zero would make the check for the secondary index look the same as the one for
    // the primary key, which expects 0.
    ASSERT_NE(rowID, 0);

    // BuildIndexKey fills the cursor's key values for the given index, and GetIndexKeyValues hands
    // them out. The build therefore has to come first.
    Cursor.BuildIndexKey(*row->RowValues, kKeyedByAmount);
    TBVXIndexKeyValues* key = Cursor.GetIndexKeyValues(kKeyedByAmount);
    ASSERT_NE(key, nullptr);
    ASSERT_EQ(key->Count(), 1);
    EXPECT_EQ(key->Values[0]->GetAsInteger(), 7);
    EXPECT_EQ(key->GetRowID(), rowID);

    Cursor.BuildIndexKey(*row->RowValues, kKeyedPrimaryKey);
    EXPECT_EQ(Cursor.GetIndexKeyValues(kKeyedPrimaryKey)->Values[0]->GetAsInteger(), 7);
    // A primary key value identifies its row without help, so its row ID stays 0. Amount values
    // may repeat, and there the row ID tells equal keys apart.
    EXPECT_EQ(Cursor.GetIndexKeyValues(kKeyedPrimaryKey)->GetRowID(), 0);

    // The key copied into an empty row: its columns and its row ID.
    Cursor.BuildIndexKey(*row->RowValues, kKeyedByAmount);
    std::unique_ptr<TBVXCursorRow> copy = Cursor.CreateRow();
    Cursor.InitializeRow(*copy);
    Cursor.CopyIndexKeyToRow(*copy->RowValues, kKeyedByAmount);
    EXPECT_EQ(copy->RowValues->RowValue(kOrdersAmount)->GetAsInteger(), 7);
    EXPECT_EQ(copy->RowValues->RowValue(kOrdersRowID)->GetAsInteger(), rowID);
    // Code is not a column of this index, so the copy leaves it null in the fresh row.
    EXPECT_TRUE(copy->RowValues->RowValue(kOrdersCode)->IsNull());
    // An index number that does not exist gives null and no exception, so callers must test the
    // result.
    EXPECT_EQ(Cursor.GetIndexKeyValues(99), nullptr);
}

// Locate on the columns of an index and on others.
struct LocateCase {
    const char* columns;
    std::vector<std::string> values;
    // 0 compares whole values; 3 compares just the first three characters.
    int32_t partialLength;
    bool ignoreCase;
    bool found;
    // Both code columns are 0 where nothing is found, and the test does not read them then.
    int32_t physical;  // the code of the row found in physical order
    int32_t indexed;   // and in the order of the primary key
};

TEST(CursorLocate, FindsTheFirstMatchingRowByIndexOrByScan) {
    // The rows go in out of code order, so the two orders differ: 5, 3, 9, 1, 4 physically and 1,
    // 3, 4, 5, 9 by primary key.
    TCursorTable table;
    table.Insert({{5, true, 2, "zeta"},
                  {3, true, 7, "abcdef"},
                  {9, true, 7, "Abcxyz"},
                  {1, true, 2, "abc"},
                  {4, false, 0, "lone"}});
    // The prefix abc on Notes matches rows 3 and 1, and the cursor's own order decides which comes
    // first. Amount 2 matches rows 5 and 1 but finds 5 under both cursors, because the index on
    // Amount decides and row 5 was inserted first.
    const LocateCase kCases[] = {
        {"Code", {"9"}, 0, false, true, 9, 9},              // primary key
        {"Code", {"8"}, 0, false, false, 0, 0},             // no such key
        {"Amount", {"7"}, 0, false, true, 3, 3},            // ByAmount: first in index order
        {"Amount", {"2"}, 0, false, true, 5, 5},            // ties keep the row-ID order
        {"Notes", {"abc"}, 3, false, true, 3, 1},           // a scan in the cursor's order
        {"Notes", {"abc"}, 0, false, true, 1, 1},           // whole values
        {"Notes", {"ABC"}, 3, true, true, 3, 1},            // ignoring case
        {"Notes", {"ABC"}, 3, false, false, 0, 0},          // respecting case
        {"Code;Amount", {"3", "7"}, 0, false, true, 3, 3},  // no index leads with both
        {"Code;Amount", {"3", "2"}, 0, false, false, 0, 0},
    };
    for (bool indexed : {false, true}) {
        std::unique_ptr<TBVXLocalCursor> cursor =
            indexed ? std::unique_ptr<TBVXLocalCursor>(OpenIndexed(table, kKeyedPrimaryKey))
                    : table.OpenCursor();
        for (const LocateCase& c : kCases) {
            SCOPED_TRACE(std::string(indexed ? "indexed " : "physical ") + c.columns + " " +
                         c.values[0]);
            std::unique_ptr<TBVXMappedCursorColumns> columns = cursor->GetColumnList(c.columns);
            // The values are built over the column list, which is declared first and so is
            // destroyed after them.
            TBVXContainedCursorColumnValues values(columns.get());
            // Add appends, so a value must exist for each column before the next loop can reach it
            // by position.
            for (int32_t i = 0; i < columns->Count; ++i) values.Add(values.CreateValue(i));
            // Search values are given as text for integer columns too; the column value does the
            // conversion.
            for (size_t i = 0; i < c.values.size(); ++i) values.Values[i]->SetAsString(c.values[i]);
            const bool found = cursor->LocateRow(*columns, values, c.partialLength, c.ignoreCase);
            EXPECT_EQ(found, c.found);
            if (c.found) {
                EXPECT_EQ(CurrentCode(*cursor), indexed ? c.indexed : c.physical);
            }
        }
    }
}

TEST(CursorLocate, ALocateErrorNamesItsMessage) {
    TCursorTable table;
    std::unique_ptr<TBVXLocalCursor> cursor = table.OpenCursor();
    EBVXException error = CatchEngineError([&] { cursor->RaiseLocateError("no such column"); });
    EXPECT_EQ(error.ErrorCode, 1002);
    EXPECT_NE(error.ErrorMsg.find("A locate error occurred (no such column)"), std::string::npos)
        << error.ErrorMsg;
}

// A selection under two percent of the rows on an indexed cursor becomes a
// key range of the active index.
TEST(CursorSmallSelection, BecomesAnIndexRangeOfTheActiveIndex) {
    TCursorTable table;
    table.InsertSeries(500, 100);  // Amount = Code mod 100
    // Two percent of 500 rows is 10, and the filter below selects 2.
    std::unique_ptr<TBVXIndexedLocalCursor> cursor = OpenIndexed(table, kKeyedByAmount);
    const int32_t small = cursor->CreateFilter("Code = 7 OR Code = 407", false, false, 0);
    cursor->ActivateFilter(small);
    EXPECT_TRUE(cursor->ExprRange[0]->Active());
    ASSERT_TRUE(cursor->GetRangeActive());
    // 7 and 407 both have Amount 7, so the range starts and ends at that key. Rows 107, 207 and
    // 307 share the key and must still be left out, as the codes below show.
    EXPECT_EQ(cursor->GetRangeStartValues()->Values[0]->GetAsInteger(), 7);
    EXPECT_EQ(cursor->GetRangeEndValues()->Values[0]->GetAsInteger(), 7);
    EXPECT_EQ(TCursorTable::Codes(*cursor), (std::vector<int32_t>{7, 407}));
    // The range belongs to the filter's selection, so it has to go with the filter, or the cursor
    // would stay confined to key 7.
    cursor->DropFilter(small);
    EXPECT_FALSE(cursor->GetRangeActive());

    // Ten percent stays a plain selection.
    cursor->ActivateFilter(cursor->CreateFilter("Code <= 50", false, false, 0));
    EXPECT_FALSE(cursor->ExprRange[0]->Active());
    EXPECT_FALSE(cursor->GetRangeActive());
    EXPECT_EQ(cursor->GetRowCount(), 50);

    // A physical-order cursor has no index to walk a range of.
    std::unique_ptr<TBVXLocalCursor> plain = table.OpenCursor();
    // One row of 500 would be small enough, so the missing index is what keeps the range inactive.
    plain->ActivateFilter(plain->CreateFilter("Code = 7", false, false, 0));
    EXPECT_FALSE(plain->ExprRange[0]->Active());
    EXPECT_EQ(TCursorTable::Codes(*plain), (std::vector<int32_t>{7}));
}

// A selection of one row that an equality walk met takes its key range from
// the walk: the range a read of the row gives, the same rows, and a range
// from the rows where the walk met more than one row or another index.
struct WalkedRangeCase {
    const char* Condition;
    int32_t Index;
    std::vector<int32_t> Codes;
    bool Walked;  // the range came from the walk, no row read
};

TEST(CursorSmallSelection, AnEqualityOfOneRowTakesTheRangeItsRowGives) {
    TCursorTable table;
    table.InsertSeries(500, 100);  // Amount = Code mod 100: five rows each
    // Amounts in the series run from 0 to 99, so 777 belongs to one row. The next row has a null
    // Amount for the IS NULL case.
    table.Insert({1000, true, 777, "alone"});
    table.Insert({1001, false, 0, "no amount"});
    // Code = 1000 on the Amount index selects one row, but the equality is on another index, so
    // the range must be read from the row. Amount = 7 meets five rows, which is still under two
    // percent of 502: it gets a range, but not from the walk.
    const std::vector<WalkedRangeCase> cases = {
        {"Code = 7", kKeyedPrimaryKey, {7}, true},
        {"Code = 7 AND Amount = 7", kKeyedPrimaryKey, {7}, true},
        {"Amount = 7 AND Code = 207", kKeyedPrimaryKey, {207}, true},
        {"Amount = 777", kKeyedByAmount, {1000}, true},
        {"Code = 1000", kKeyedByAmount, {1000}, false},
        {"Amount = 7", kKeyedByAmount, {7, 107, 207, 307, 407}, false},
        {"Code = 9999", kKeyedPrimaryKey, {}, false},
        {"Amount IS NULL", kKeyedByAmount, {1001}, false},
    };
    for (const WalkedRangeCase& c : cases) {
        SCOPED_TRACE(c.Condition);
        std::unique_ptr<TBVXIndexedLocalCursor> cursor = OpenIndexed(table, c.Index);
        const int32_t handle = cursor->CreateFilter(c.Condition, false, false, 0);
        cursor->ActivateFilter(handle);
        EXPECT_EQ(TCursorTable::Codes(*cursor), c.Codes);
        TBVXExprRangeFilter& small = *cursor->ExprRange[0];
        // All the cases are small enough for a range, so it is missing just where no row was
        // selected.
        ASSERT_EQ(small.Active(), !c.Codes.empty());
        if (c.Codes.empty()) continue;
        // Row numbers start at 1, so searching from 0 finds the first selected row and stores its
        // number here.
        int32_t row = 0;
        ASSERT_TRUE(cursor->FilterBitmap->FindNextSet(row));
        TBVXLocalFilter& filter = *cursor->UserFilters[0]->GetItem(0);
        EXPECT_EQ(filter.KeyOfWalkedRow(c.Index, row) != nullptr, c.Walked);
        // The range the rows give, read again, is the one taken.
        TBVXIndex* index = cursor->Manager->GetIndexes()->GetItem(c.Index);
        // BuildBitmap below writes its result into StartValues and EndValues themselves. The range
        // is copied first, since otherwise the new one would be compared with itself. The row IDs
        // are copied and compared on their own.
        TBVXContainedIndexKeyValues start(index), end(index);
        start.Assign(*small.StartValues);
        start.RowID = small.StartValues->RowID;
        end.Assign(*small.EndValues);
        end.RowID = small.EndValues->RowID;
        small.BuildBitmap(BVX_BUILD_FILL, c.Index);
        EXPECT_EQ(small.StartValues->Compare(start, 0, false), 0);
        EXPECT_EQ(small.EndValues->Compare(end, 0, false), 0);
        EXPECT_EQ(small.StartValues->RowID, start.RowID);
        EXPECT_EQ(small.EndValues->RowID, end.RowID);
    }
}

// A walked row forgets its key once the row changes: the cursor's range and
// rows follow the row's new key, and a deleted row leaves nothing.
TEST(CursorSmallSelection, AWalkedRowChangedOrDeletedLeavesNoStaleRange) {
    TCursorTable table;
    table.InsertSeries(500, 100);
    std::unique_ptr<TBVXIndexedLocalCursor> cursor = OpenIndexed(table, kKeyedPrimaryKey);
    const int32_t handle = cursor->CreateFilter("Code = 7", false, false, 0);
    cursor->ActivateFilter(handle);
    cursor->First();
    // Recode works on the current row, so the cursor must stand on 7 before the change.
    ASSERT_EQ(CurrentCode(*cursor), 7);
    TBVXLocalFilter& filter = *cursor->UserFilters[0]->GetItem(0);
    ASSERT_TRUE(Recode(*cursor, 7000));
    int32_t row = 0;
    // This holds in two ways: no row is selected any more, or the selected row has no remembered
    // key. The key lookup is skipped when no row was found, so row is not used unset.
    EXPECT_FALSE(cursor->FilterBitmap->FindNextSet(row) &&
                 filter.KeyOfWalkedRow(kKeyedPrimaryKey, row) != nullptr);
    EXPECT_EQ(TCursorTable::Codes(*cursor), std::vector<int32_t>{});
    cursor->DeactivateFilter(handle);

    // The same row must now be found under its new key, which shows that the change reached the
    // index as well as the filter.
    const int32_t moved = cursor->CreateFilter("Code = 7000", false, false, 0);
    cursor->ActivateFilter(moved);
    ASSERT_EQ(TCursorTable::Codes(*cursor), std::vector<int32_t>{7000});
    std::unique_ptr<TBVXCursorRow> current = cursor->CreateRow();
    cursor->First();
    cursor->GetCurrentRow(*current, false);
    ASSERT_TRUE(cursor->DeleteRow(*current));
    EXPECT_EQ(TCursorTable::Codes(*cursor), std::vector<int32_t>{});
    cursor->DeactivateFilter(moved);
    // Activating the same handle again selects afresh from the table. The deleted row must not
    // return, and with nothing selected there is no range to set.
    cursor->ActivateFilter(moved);
    EXPECT_FALSE(cursor->ExprRange[0]->Active());
    EXPECT_EQ(TCursorTable::Codes(*cursor), std::vector<int32_t>{});
}

}  // namespace
}  // namespace localcursorfilters_test
}  // namespace dbengine::testing
