// The indexed local cursor: walking in index order, key ranges, key search
// exact and nearest, sequence ranges, bookmarks and row-value positioning,
// with and without filters.
#include "dbengine/exec/indexedcursor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/exec/cursornav.h"
#include "dbengine/exec/filters.h"
#include "dbengine/exec/tests/indexedcursor_fixture.h"
#include "dbengine/storage/rowset.h"
#include "tests/support/dbengine_cursor_table.h"

namespace dbengine::testing {
namespace indexedcursor_test {
namespace {

// Codes inserted out of order; Amount = Code mod 7 (NULL at 0).
const std::vector<int32_t> kShuffled = {17, 3, 29, 11, 5,  23, 2, 19, 13, 7,
                                        31, 1, 37, 43, 41, 8,  4, 9,  6,  10};

class IndexedCursorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (int32_t code : kShuffled) {
            const int32_t amount = code % 7;
            Table.Insert({code, amount != 0, amount, KeyedNotes(code)});
        }
    }
    std::vector<int32_t> Sorted() const {
        std::vector<int32_t> codes = kShuffled;
        std::sort(codes.begin(), codes.end());
        return codes;
    }
    // Codes in ByAmount order: NULL amounts first, then by amount, equal
    // amounts in row order (their row IDs ascend with insertion).
    std::vector<int32_t> ByAmount() const {
        std::vector<int32_t> codes = kShuffled;
        std::stable_sort(codes.begin(), codes.end(),
                         [](int32_t A, int32_t B) { return A % 7 < B % 7; });
        return codes;
    }
    // A cursor key for the active index holding Values (fewer than its
    // columns make a partial key).
    static std::unique_ptr<TBVXContainedCursorKeyValues> Key(TBVXCursor& Cursor,
                                                             std::vector<int32_t> Values) {
        auto key = std::make_unique<TBVXContainedCursorKeyValues>(&Cursor);
        for (int32_t i = key->Count() - 1; i >= static_cast<int32_t>(Values.size()); --i) {
            TBVXValue* dropped = key->Values[static_cast<size_t>(i)];
            key->Delete(i);
            delete dropped;
        }
        for (size_t i = 0; i < Values.size(); ++i) key->Values[i]->SetAsInteger(Values[i]);
        return key;
    }
    TCursorTable Table;
};

TEST_F(IndexedCursorTest, WalksInTheActiveIndexOrderBothWays) {
    std::unique_ptr<TBVXIndexedLocalCursor> cursor = OpenIndexed(Table, kKeyedPrimaryKey);
    EXPECT_EQ(cursor->GetActiveIndex(), kKeyedPrimaryKey);
    EXPECT_EQ(TCursorTable::Codes(*cursor), Sorted());
    std::vector<int32_t> backward = Sorted();
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(CodesBackward(*cursor), backward);
    cursor->First();
    EXPECT_EQ(CurrentCode(*cursor), 1) << "First shows the lowest key";

    cursor->SetActiveIndex(kKeyedByAmount);
    EXPECT_EQ(TCursorTable::Codes(*cursor), ByAmount());
}

TEST_F(IndexedCursorTest, AnEmptyTableHasBothEndsAndNoRow) {
    TCursorTable empty;
    std::unique_ptr<TBVXIndexedLocalCursor> cursor = OpenIndexed(empty, kKeyedPrimaryKey);
    cursor->First();
    EXPECT_TRUE(cursor->GetBOF());
    EXPECT_TRUE(cursor->GetEOF());
    EXPECT_EQ(cursor->GetCurrentRowNumber(), 0);
    EXPECT_EQ(CurrentCode(*cursor), 0);
}

TEST_F(IndexedCursorTest, RangesLimitTheWalkUntilCancelled) {
    std::unique_ptr<TBVXIndexedLocalCursor> cursor = OpenIndexed(Table, kKeyedByAmount);
    auto three = Key(*cursor, {3});
    cursor->SetRange(*three, *three);
    EXPECT_TRUE(cursor->GetFiltered());
    EXPECT_TRUE(cursor->GetRangeActive());
    const std::vector<int32_t> amountThree = {17, 3, 31, 10};
    EXPECT_EQ(TCursorTable::Codes(*cursor), amountThree);
    EXPECT_EQ(cursor->GetRowCount(), 4);

    auto low = Key(*cursor, {2});
    auto high = Key(*cursor, {4});
    cursor->SetRange(*low, *high);
    std::vector<int32_t> expected;
    for (int32_t code : ByAmount())
        if (code % 7 >= 2 && code % 7 <= 4) expected.push_back(code);
    EXPECT_EQ(TCursorTable::Codes(*cursor), expected);

    // A filter and the range intersect.
    const int32_t filter = cursor->CreateFilter("Code > 10", false, false, 0);
    cursor->ActivateFilter(filter);
    expected.erase(
        std::remove_if(expected.begin(), expected.end(), [](int32_t C) { return C <= 10; }),
        expected.end());
    EXPECT_EQ(TCursorTable::Codes(*cursor), expected);
    cursor->DropFilter(filter);

    cursor->CancelRange();
    EXPECT_FALSE(cursor->GetRangeActive());
    EXPECT_FALSE(cursor->GetFiltered());
    EXPECT_EQ(TCursorTable::Codes(*cursor), ByAmount());

    // A range whose start lies above its end shows nothing.
    cursor->SetRange(*high, *low);
    EXPECT_EQ(cursor->GetRowCount(), 0);
    cursor->First();
    EXPECT_TRUE(cursor->GetEOF());
    cursor->CancelRange();

    // Changing the active index drops the range.
    cursor->SetRange(*three, *three);
    cursor->SetActiveIndex(kKeyedPrimaryKey);
    EXPECT_FALSE(cursor->GetRangeActive());
    EXPECT_EQ(TCursorTable::Codes(*cursor), Sorted());
}

TEST_F(IndexedCursorTest, FindKeyExactOrNearest) {
    std::unique_ptr<TBVXIndexedLocalCursor> cursor = OpenIndexed(Table, kKeyedPrimaryKey);
    struct Case {
        int32_t key;
        bool nearest;
        bool found;
        int32_t code;  // where the cursor stands afterwards (0: anywhere)
    };
    const Case kCases[] = {
        {13, false, true, 13}, {13, true, true, 13}, {12, false, false, 0},
        {12, true, false, 13}, {0, true, false, 1},  {44, false, false, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.key) + (c.nearest ? " nearest" : " exact"));
        auto key = Key(*cursor, {c.key});
        EXPECT_EQ(cursor->FindKey(*key, c.nearest, false), c.found);
        if (c.code != 0) {
            EXPECT_EQ(CurrentCode(*cursor), c.code);
        }
    }
}

TEST_F(IndexedCursorTest, SequenceRangesShowThoseRowsInIndexOrder) {
    std::unique_ptr<TBVXIndexedLocalCursor> cursor = OpenIndexed(Table, kKeyedPrimaryKey);
    const std::vector<int32_t> sorted = Sorted();
    cursor->SetSequenceRange(11, 15);
    EXPECT_TRUE(cursor->GetFiltered());
    EXPECT_EQ(TCursorTable::Codes(*cursor),
              std::vector<int32_t>(sorted.begin() + 10, sorted.begin() + 15));
    cursor->CancelSequenceRange();
    EXPECT_FALSE(cursor->GetFiltered());
    EXPECT_EQ(TCursorTable::Codes(*cursor), sorted);

    // Reaching past the last key ends with it.
    cursor->SetSequenceRange(18, 40);
    EXPECT_EQ(TCursorTable::Codes(*cursor),
              std::vector<int32_t>(sorted.begin() + 17, sorted.end()));
    cursor->CancelSequenceRange();

    // On the amount index, and combined with a filter.
    cursor->SetActiveIndex(kKeyedByAmount);
    const std::vector<int32_t> byAmount = ByAmount();
    cursor->SetSequenceRange(1, 6);
    EXPECT_EQ(TCursorTable::Codes(*cursor),
              std::vector<int32_t>(byAmount.begin(), byAmount.begin() + 6));
    const int32_t filter = cursor->CreateFilter("Code > 5", false, false, 0);
    cursor->ActivateFilter(filter);
    std::vector<int32_t> expected;
    for (auto it = byAmount.begin(); it != byAmount.begin() + 6; ++it)
        if (*it > 5) expected.push_back(*it);
    EXPECT_EQ(TCursorTable::Codes(*cursor), expected);
}

TEST_F(IndexedCursorTest, BookmarksAndRowValuesPositionOnTheirRow) {
    std::unique_ptr<TBVXIndexedLocalCursor> cursor = OpenIndexed(Table, kKeyedByAmount);
    // A row's bookmark: its key for the active index with its row ID.
    std::unique_ptr<TBVXCursorRow> row = cursor->CreateRow();
    cursor->First();
    for (int32_t i = 0; i < 5; ++i) cursor->Next();
    cursor->GetCurrentRow(*row, false);
    const int32_t code = row->RowValues->RowValue(kOrdersCode)->GetAsInteger();
    cursor->BuildIndexKey(*row->RowValues, -1);
    TBVXContainedCursorKeyValues bookmark(cursor.get());
    bookmark.Assign(*cursor->GetIndexKeyValues(-1));
    bookmark.SetRowID(cursor->GetIndexKeyValues(-1)->GetRowID());

    cursor->First();
    EXPECT_TRUE(cursor->SetToBookmark(bookmark));
    EXPECT_EQ(CurrentCode(*cursor), code);

    cursor->Last();
    cursor->SetToRowValues(*row->RowValues);
    EXPECT_EQ(CurrentCode(*cursor), code);

    cursor->SetActiveIndex(kKeyedPrimaryKey);
    auto missing = Key(*cursor, {12});
    EXPECT_FALSE(cursor->SetToBookmark(*missing));

    cursor->SetToSequenceNumber(4);
    EXPECT_EQ(CurrentCode(*cursor), Sorted()[3]);
}

TEST_F(IndexedCursorTest, SyncToBookmarkGoesToTheClientsRowOnceUntilTheMarkIsCleared) {
    std::unique_ptr<TBVXIndexedLocalCursor> cursor = OpenIndexed(Table, kKeyedPrimaryKey);
    // A bookmark, the client's BOF and EOF, and the code the cursor stands on
    // after the check (43 is the last code, 1 the first).
    struct Case {
        int32_t Bookmark;
        bool Bof;
        bool Eof;
        int32_t Expected;
    };
    const Case cases[] = {
        {19, false, false, 19}, {19, true, false, 19},
        {43, false, true, 43},  {12, false, false, 13},  // gone: the row that followed it
        {12, true, false, 1},                            // gone at the client's BOF: the first row
        {12, false, true, 43},                           // gone at the client's EOF: the last row
        {50, false, false, 43},                          // beyond the last key: the last row
    };
    for (const Case& c : cases) {
        cursor->SetToSequenceNumber(7);
        cursor->Positioned = false;
        auto bookmark = Key(*cursor, {c.Bookmark});
        cursor->SyncToBookmark(*bookmark, c.Bof, c.Eof);
        EXPECT_TRUE(cursor->Positioned);
        EXPECT_EQ(CurrentCode(*cursor), c.Expected) << c.Bookmark << " " << c.Bof << c.Eof;
    }
    // While the mark is set the cursor is taken where it stands.
    cursor->First();
    auto bookmark = Key(*cursor, {19});
    cursor->SyncToBookmark(*bookmark, false, false);
    EXPECT_EQ(CurrentCode(*cursor), 1);
}

TEST_F(IndexedCursorTest, SyncToBookmarkInPhysicalOrderOnlySetsTheMark) {
    std::unique_ptr<TBVXIndexedLocalCursor> cursor = OpenIndexed(Table, -1);
    cursor->SetToRowNumber(3);
    const int32_t code = CurrentCode(*cursor);
    TBVXContainedCursorKeyValues bookmark(cursor.get());
    cursor->SyncToBookmark(bookmark, true, false);
    EXPECT_TRUE(cursor->Positioned);
    EXPECT_EQ(CurrentCode(*cursor), code);
}

TEST_F(IndexedCursorTest, IsRowInRangeTestsTheRowsKey) {
    std::unique_ptr<TBVXIndexedLocalCursor> cursor = OpenIndexed(Table, kKeyedByAmount);
    std::unique_ptr<TBVXCursorRow> row = cursor->CreateRow();
    cursor->InitializeRow(*row);
    TBVXRangeFilter& range = *cursor->RangeFilter[0];
    EXPECT_TRUE(cursor->IsRowInRange(&range, *row->RowValues, kKeyedByAmount))
        << "an inactive range takes every row";
    auto low = Key(*cursor, {2});
    auto high = Key(*cursor, {4});
    cursor->SetRange(*low, *high);
    for (int32_t amount : {1, 2, 3, 4, 5}) {
        row->RowValues->RowValue(kOrdersAmount)->SetAsInteger(amount);
        EXPECT_EQ(cursor->IsRowInRange(&range, *row->RowValues, kKeyedByAmount),
                  amount >= 2 && amount <= 4)
            << amount;
    }
}

TEST_F(IndexedCursorTest, RowsWrittenThroughAnIndexedCursorKeepTheirPlace) {
    std::unique_ptr<TBVXIndexedLocalCursor> cursor = OpenIndexed(Table, kKeyedPrimaryKey);
    ASSERT_TRUE(TCursorTable::InsertThrough(*cursor, {12, true, 5, "twelve"}));
    EXPECT_EQ(CurrentCode(*cursor), 12);
    cursor->Next();
    EXPECT_EQ(CurrentCode(*cursor), 13) << "the walk goes on in key order from the new row";
    cursor->Prior();
    cursor->Prior();
    EXPECT_EQ(CurrentCode(*cursor), 11);
}

// A filtered walk from First that has met every selected row ends on the
// last one at once; rows changed behind it (through the walking cursor or
// another one) are still met where their new keys put them.
class FilteredWalkTest : public ::testing::Test {
  protected:
    void SetUp() override { Table.InsertSeries(200); }
    // The codes from First with Next, then the code the walk ends on and
    // the one Prior goes to from there.
    struct TWalk {
        std::vector<int32_t> Codes;
        int32_t EndsOn = 0;
        int32_t PriorOfEnd = 0;
    };
    static TWalk Walk(TBVXIndexedLocalCursor& Cursor) {
        TWalk walk;
        walk.Codes = TCursorTable::Codes(Cursor);
        walk.EndsOn = CurrentCode(Cursor);
        Cursor.Prior();
        walk.PriorOfEnd = CurrentCode(Cursor);
        return walk;
    }
    TCursorTable Table;
};

TEST_F(FilteredWalkTest, EndsOnTheLastSelectedRowWhereverTheSelectionLies) {
    struct TCase {
        const char* Filter;
        std::function<bool(int32_t)> Keeps;
    };
    const std::vector<TCase> cases = {
        {"Code BETWEEN 50 AND 60", [](int32_t C) { return C >= 50 && C <= 60; }},
        {"Amount = 3", [](int32_t C) { return C % 10 == 3; }},
        {"Code < 5 OR Code = 200", [](int32_t C) { return C < 5 || C == 200; }},
        {"Code = 1", [](int32_t C) { return C == 1; }},
        {"Code > 1000", [](int32_t) { return false; }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Filter);
        std::unique_ptr<TBVXIndexedLocalCursor> cursor = OpenIndexed(Table, kKeyedPrimaryKey);
        cursor->ActivateFilter(cursor->CreateFilter(c.Filter, false, false, 0));
        const std::vector<int32_t> expected = CodesWhere(200, c.Keeps);
        const TWalk walk = Walk(*cursor);
        EXPECT_EQ(walk.Codes, expected);
        if (expected.empty()) continue;
        EXPECT_EQ(walk.EndsOn, expected.back()) << "the walk stays on its last row";
        EXPECT_EQ(walk.PriorOfEnd,
                  expected.size() > 1 ? expected[expected.size() - 2] : expected.back());
        // Once more from the start: the same rows, and Next at the end
        // keeps the last row.
        EXPECT_EQ(TCursorTable::Codes(*cursor), expected);
        cursor->Next();
        EXPECT_TRUE(cursor->GetEOF());
        EXPECT_EQ(CurrentCode(*cursor), expected.back());
        // Walked backward the rows come in the reverse order.
        std::vector<int32_t> backward(expected.rbegin(), expected.rend());
        EXPECT_EQ(CodesBackward(*cursor), backward);
    }
}

TEST_F(FilteredWalkTest, ReadsAheadNoFurtherThanTheRunOfSelectedRows) {
    struct TCase {
        const char* Filter;
        std::function<bool(int32_t)> Keeps;
        int32_t MostBlocks;  // the blocks a walk each way may read
    };
    // Rows lie in code order; every tenth alone, or one run of eleven.
    const std::vector<TCase> cases = {
        {"Amount = 3", [](int32_t C) { return C % 10 == 3; }, 20},
        {"Code BETWEEN 50 AND 60", [](int32_t C) { return C >= 50 && C <= 60; }, 11},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Filter);
        std::unique_ptr<TBVXIndexedLocalCursor> cursor = OpenIndexed(Table, kKeyedPrimaryKey);
        TBVXRowsetManager& rows = *cursor->RowsetNavigator->RowsFile;
        cursor->ActivateFilter(cursor->CreateFilter(c.Filter, false, false, 0));
        const std::vector<int32_t> expected = CodesWhere(200, c.Keeps);
        const std::vector<int32_t> backward(expected.rbegin(), expected.rend());
        for (const bool forward : {true, false}) {
            rows.DropBuffers(false);
            const int64_t bytes = rows.BytesRead;
            EXPECT_EQ(forward ? TCursorTable::Codes(*cursor) : CodesBackward(*cursor),
                      forward ? expected : backward);
            EXPECT_LE(rows.BytesRead - bytes, int64_t{c.MostBlocks} * rows.GetBlockSize());
        }
    }
}

TEST_F(FilteredWalkTest, RowsMovedAheadDuringTheWalkAreMetAgain) {
    // Amount = 3: codes 3, 13, ..., 193. Half the selection met, another
    // cursor moves code 3 past the last one (its amount stays 3).
    std::unique_ptr<TBVXIndexedLocalCursor> cursor = OpenIndexed(Table, kKeyedPrimaryKey);
    std::unique_ptr<TBVXIndexedLocalCursor> other = OpenIndexed(Table, kKeyedPrimaryKey);
    cursor->ActivateFilter(cursor->CreateFilter("Amount = 3", false, false, 0));
    std::vector<int32_t> seen;
    cursor->First();
    seen.push_back(CurrentCode(*cursor));
    for (int32_t i = 0; i < 9; ++i) {
        cursor->Next();
        seen.push_back(CurrentCode(*cursor));
    }
    ASSERT_TRUE(other->FindKey(*CodeKey(*other, 3), false, false));
    ASSERT_TRUE(Recode(*other, 1003));
    for (cursor->Next(); !cursor->GetEOF(); cursor->Next()) seen.push_back(CurrentCode(*cursor));
    std::vector<int32_t> expected = CodesWhere(200, [](int32_t C) { return C % 10 == 3; });
    expected.push_back(1003);
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(CurrentCode(*cursor), 1003);

    // The walking cursor moves its own row ahead: it follows the row, and
    // the next walk meets it at its new place.
    ASSERT_TRUE(cursor->FindKey(*CodeKey(*cursor, 93), false, false));
    ASSERT_TRUE(Recode(*cursor, 2093));
    EXPECT_EQ(CurrentCode(*cursor), 2093);
    cursor->Next();
    EXPECT_TRUE(cursor->GetEOF());
    expected.erase(std::find(expected.begin(), expected.end(), 3));
    expected.erase(std::find(expected.begin(), expected.end(), 93));
    expected.push_back(2093);
    EXPECT_EQ(TCursorTable::Codes(*cursor), expected);
    other.reset();
}

}  // namespace
}  // namespace indexedcursor_test
}  // namespace dbengine::testing
