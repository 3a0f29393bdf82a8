// The cursor navigators: the walk of the cursor's row selection in physical
// order with its read-ahead runs, and the index walk limited by the cursor's
// selection, range and key restriction. The selection is set by hand in
// fixed row-set mode, where no filter run replaces it.
#include "dbengine/exec/cursornav.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dbengine/exec/localcursor.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/storage/indexpage.h"
#include "tests/support/dbengine_cursor_table.h"

namespace dbengine::testing {
namespace cursornav_test {
namespace {

// A physical-order cursor that shows a range on an index of its choosing,
// as an indexed cursor does.
class TRangedCursor : public TBVXLocalCursor {
  public:
    using TBVXLocalCursor::TBVXLocalCursor;

    int32_t Active = -1;
    bool Ranged = false;
    std::unique_ptr<TBVXContainedCursorKeyValues> Start;
    std::unique_ptr<TBVXContainedCursorKeyValues> End;

    int32_t GetActiveIndex() override { return Active; }
    bool GetRangeActive() override { return Ranged; }
    TBVXContainedCursorKeyValues* GetRangeStartValues() override { return Start.get(); }
    TBVXContainedCursorKeyValues* GetRangeEndValues() override { return End.get(); }
    // The range [Low, High] on the index at Index (one integer column).
    void SetRangeOn(int32_t Index, int32_t Low, int32_t High) {
        Active = Index;
        Start = std::make_unique<TBVXContainedCursorKeyValues>(this);
        End = std::make_unique<TBVXContainedCursorKeyValues>(this);
        Start->Values[0]->SetAsInteger(Low);
        End->Values[0]->SetAsInteger(High);
        Ranged = true;
    }
};

class CursorNavigators : public ::testing::Test {
  protected:
    TCursorTable Table;
    std::unique_ptr<TBVXLocalCursor> Cursor;

    // Rows 1..Count (Code = row number, Amount = Code mod Modulus), and a
    // cursor in fixed row-set mode that selects exactly Selected.
    void Open(int32_t Count, const std::set<int32_t>& Selected, int32_t Modulus = 1000) {
        Table.InsertSeries(Count, Modulus);
        Cursor = Table.OpenCursor();
        Select(Selected);
    }
    void Select(const std::set<int32_t>& Selected) {
        Cursor->SetRowSetFixed(true);
        TBVXSparseBitmap& Bitmap = *Cursor->FilterBitmap;
        Bitmap.ClearAll();
        for (int32_t N : Selected) Bitmap.SetBit(N);
        Cursor->FilteredRowCount = static_cast<int32_t>(Selected.size());
    }
    TBVXCursorRowsetNavigator& Rows() { return *Cursor->RowsetNavigator; }
    int32_t Current() { return Cursor->GetCurrentRowNumber(); }

    // The row numbers the index navigator at Index walks from First.
    std::vector<int32_t> IndexWalk(TBVXLocalCursor& C, int32_t Index) {
        TBVXTableManager& M = Table.Manager();
        M.CheckForChanges(false);
        std::vector<int32_t> Rows;
        TBVXCursorIndexNavigator& Nav = *C.IndexNavigators[static_cast<size_t>(Index)];
        bool Retry = false;
        if (Nav.First(Retry))
            while (!Nav.FEOF && !Retry) {
                Rows.push_back(Nav.GetRowID());
                Nav.Next(Retry);
            }
        M.UnlockObject(LOCK_READ);
        EXPECT_FALSE(Retry);
        return Rows;
    }
};

struct TReadAheadCase {
    int32_t Position;
    int32_t Direction;
    int32_t Maximum;
    int32_t Count;
};

// A filtered walk reads ahead only along the run of selected positions.
TEST_F(CursorNavigators, ReadAheadFollowsRunsOfSelectedRows) {
    Open(10, {1, 2, 3, 5, 7, 8});
    const TReadAheadCase Cases[] = {
        {1, 1, 16, 3}, {2, 1, 16, 2}, {3, 1, 16, 1}, {5, 1, 16, 1}, {7, 1, 16, 2}, {1, 1, 2, 2},
        {3, 2, 16, 3}, {8, 2, 16, 2}, {5, 2, 16, 1}, {3, 2, 2, 2},  {2, 0, 16, 1}, {8, 1, 0, 1},
    };
    for (const TReadAheadCase& C : Cases) {
        SCOPED_TRACE(::testing::Message() << "position " << C.Position << " direction "
                                          << C.Direction << " at most " << C.Maximum);
        EXPECT_EQ(Cursor->GetReadAheadCount(C.Position, C.Direction, C.Maximum), C.Count);
    }
    Cursor->SetRowSetFixed(false);
    EXPECT_EQ(Cursor->GetReadAheadCount(3, 1, 16),
              Table.Manager().RowsetManager->GetReadAheadCount());
}

TEST_F(CursorNavigators, FilteredWalkVisitsOnlySelectedRows) {
    Open(10, {2, 5, 9});
    EXPECT_EQ(TCursorTable::Codes(*Cursor), (std::vector<int32_t>{2, 5, 9}));
    bool Retry = false;
    ASSERT_TRUE(Rows().First(Retry));
    EXPECT_EQ(Current(), 2);
    EXPECT_TRUE(Rows().FBOF);
    EXPECT_FALSE(Rows().FEOF);
    Rows().Next(Retry);
    Rows().Next(Retry);
    EXPECT_EQ(Current(), 9);
    Rows().Next(Retry);
    EXPECT_TRUE(Rows().FEOF);
    EXPECT_EQ(Current(), 9);  // the last selected row stays current
    ASSERT_TRUE(Rows().Last(Retry));
    EXPECT_EQ(Current(), 9);
    EXPECT_TRUE(Rows().FEOF);
    Rows().Prior(Retry);
    EXPECT_EQ(Current(), 5);
    Rows().Prior(Retry);
    Rows().Prior(Retry);
    EXPECT_TRUE(Rows().FBOF);
    EXPECT_EQ(Current(), 2);
    EXPECT_FALSE(Retry);
}

TEST_F(CursorNavigators, EmptySelectionHasNoCurrentRow) {
    Open(4, {});
    bool Retry = false;
    EXPECT_FALSE(Rows().First(Retry));
    EXPECT_TRUE(Rows().FBOF);
    EXPECT_TRUE(Rows().FEOF);
    EXPECT_EQ(Current(), 0);
    Cursor->First();
    EXPECT_TRUE(Cursor->GetBOF());
    EXPECT_TRUE(Cursor->GetEOF());
    EXPECT_FALSE(Rows().Last(Retry));
    EXPECT_EQ(Current(), 0);
}

TEST_F(CursorNavigators, SetToAnUnselectedRowMovesOnToTheNextSelected) {
    Open(10, {2, 5, 9});
    Cursor->SetToRowNumber(6);
    EXPECT_EQ(Current(), 9);
    Cursor->SetToRowNumber(1);
    EXPECT_EQ(Current(), 2);
}

TEST_F(CursorNavigators, FindRowLooksOnlyAtSelectedRows) {
    Open(10, {2, 5, 9});
    std::unique_ptr<TBVXCursorRow> Wanted = Cursor->CreateRow();
    Cursor->SetRowSetFixed(false);
    Cursor->SetToRowNumber(5);
    Cursor->GetCurrentRow(*Wanted, false);
    std::unique_ptr<TBVXCursorRow> Unselected = Cursor->CreateRow();
    Cursor->SetToRowNumber(3);
    Cursor->GetCurrentRow(*Unselected, false);
    Select({2, 5, 9});
    bool Retry = false;
    EXPECT_EQ(Rows().FindRow(*Wanted->RowValues, 0, Retry, false), 0);
    EXPECT_EQ(Current(), 5);
    EXPECT_EQ(Rows().FindRow(*Unselected->RowValues, 0, Retry, false), 1);
    EXPECT_TRUE(Rows().FEOF);
    EXPECT_EQ(Current(), 9);  // the last row examined
    Select({});
    EXPECT_EQ(Rows().FindRow(*Wanted->RowValues, 0, Retry, false), 1);
    EXPECT_EQ(Current(), 0);
}

// A row deleted after the selection was made is passed over by the walk.
TEST_F(CursorNavigators, FilteredWalkPassesOverRowsDeletedSince) {
    Open(6, {1, 3, 5});
    TBVXTableManager& M = Table.Keyed.Open();
    DeleteKeyed(M, 3);
    M.Close(false, true);
    EXPECT_EQ(TCursorTable::Codes(*Cursor), (std::vector<int32_t>{1, 5}));
}

TEST_F(CursorNavigators, IndexWalkShowsOnlySelectedRows) {
    // Amounts 9, 8, ..., 0 for codes 1..10 (Amount = (10 - Code) by insert order below).
    for (int32_t Code = 1; Code <= 10; ++Code) Table.Insert({Code, true, 10 - Code, ""});
    Cursor = Table.OpenCursor();
    Select({2, 4, 7});
    EXPECT_EQ(IndexWalk(*Cursor, kKeyedByAmount), (std::vector<int32_t>{7, 4, 2}));
    EXPECT_EQ(IndexWalk(*Cursor, kKeyedPrimaryKey), (std::vector<int32_t>{2, 4, 7}));
}

TEST_F(CursorNavigators, RangeLimitsOnlyTheActiveIndex) {
    for (int32_t Code = 1; Code <= 8; ++Code) Table.Insert({Code, true, Code * 10, ""});
    TBVXTableManager& M = Table.Keyed.Open();
    TRangedCursor Ranged(&M, false, false, "Orders");
    Ranged.SetRangeOn(kKeyedByAmount, 30, 60);
    EXPECT_EQ(IndexWalk(Ranged, kKeyedByAmount), (std::vector<int32_t>{3, 4, 5, 6}));
    // The primary key's navigator is not limited by a range on another index.
    EXPECT_EQ(IndexWalk(Ranged, kKeyedPrimaryKey).size(), 8u);

    TBVXCursorIndexNavigator& Nav = *Ranged.IndexNavigators[kKeyedByAmount];
    TBVXContainedIndexKeyValues Key(M.Table->Indexes->GetItem(kKeyedByAmount));
    struct TCase {
        int32_t Amount;
        int32_t Order;
    };
    for (const TCase& C : {TCase{20, -1}, TCase{30, 0}, TCase{60, 0}, TCase{61, 1}}) {
        SCOPED_TRACE(C.Amount);
        Key.Values[0]->SetAsInteger(C.Amount);
        EXPECT_EQ(Nav.CompareWithRange(Key), C.Order);
    }
    Ranged.Ranged = false;
    Key.Values[0]->SetAsInteger(20);
    EXPECT_EQ(Nav.CompareWithRange(Key), 0);
}

TEST_F(CursorNavigators, KeyRestrictionAcceptsOnlyEqualKeys) {
    Open(12, {}, 4);  // amounts 1, 2, 3, 0, 1, 2, ...
    Cursor->SetRowSetFixed(false);
    TBVXTableManager& M = Table.Manager();
    TBVXCursorIndexNavigator& Nav = *Cursor->IndexNavigators[kKeyedByAmount];
    auto Restriction =
        std::make_unique<TBVXContainedIndexKeyValues>(M.Table->Indexes->GetItem(kKeyedByAmount));
    Restriction->Values[0]->SetAsInteger(2);
    EXPECT_EQ(Nav.CompareWithKeyRestriction(*Restriction), 0);  // no restriction set
    Cursor->KeyRestrictionValues = std::move(Restriction);
    Cursor->KeyRestriction = true;
    EXPECT_EQ(IndexWalk(*Cursor, kKeyedByAmount), (std::vector<int32_t>{2, 6, 10}));
    TBVXContainedIndexKeyValues Key(M.Table->Indexes->GetItem(kKeyedByAmount));
    for (const auto& [Amount, Order] : {std::pair{1, -1}, std::pair{2, 0}, std::pair{3, 1}}) {
        Key.Values[0]->SetAsInteger(Amount);
        EXPECT_EQ(Nav.CompareWithKeyRestriction(Key), Order) << Amount;
    }
    Cursor->KeyRestriction = false;
    Cursor->KeyRestrictionValues.reset();
    EXPECT_EQ(IndexWalk(*Cursor, kKeyedByAmount).size(), 12u);
}

}  // namespace
}  // namespace cursornav_test
}  // namespace dbengine::testing
