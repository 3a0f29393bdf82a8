// The selected walk of an indexed cursor: a selection small against the
// index is walked from selected key to selected key, with the rows, their
// order, the ends, bookmarks and rows changed during the walk as the walk of
// every key gives them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "dbengine/exec/cursornav.h"
#include "dbengine/exec/indexedcursor.h"
#include "dbengine/exec/tests/indexedcursor_fixture.h"
#include "dbengine/foundation/sparse_bitmap.h"
#include "dbengine/storage/indexfile.h"
#include "dbengine/storage/indexpage.h"
#include "tests/support/dbengine_cursor_table.h"

namespace dbengine::testing {
namespace selectedwalk_test {
namespace {

constexpr int32_t kRows = 400;
// The filter of the walks over a rows file larger than its cache.
constexpr const char* kBesideTheCache = "Notes CONTAINS 'kestrel'";

// Amount of a code as InsertSeries(kRows, 10) gives it.
int32_t AmountOf(int32_t Code) {
    return Code % 10;
}

// The walk of a cursor: codes from First with Next, the code it ends on,
// the code Prior goes to from there, and the codes from Last with Prior.
struct TWalk {
    std::vector<int32_t> Forward;
    int32_t EndsOn = 0;
    bool EndsAtEOF = false;
    int32_t PriorOfEnd = 0;
    std::vector<int32_t> Backward;
    bool BackwardEndsAtBOF = false;
    int32_t BackwardEndsOn = 0;
};

bool operator==(const TWalk& A, const TWalk& B) {
    return A.Forward == B.Forward && A.EndsOn == B.EndsOn && A.EndsAtEOF == B.EndsAtEOF &&
           A.PriorOfEnd == B.PriorOfEnd && A.Backward == B.Backward &&
           A.BackwardEndsAtBOF == B.BackwardEndsAtBOF && A.BackwardEndsOn == B.BackwardEndsOn;
}

std::ostream& operator<<(std::ostream& Out, const TWalk& W) {
    auto list = [&](const std::vector<int32_t>& Codes) {
        Out << '[';
        for (size_t i = 0; i < Codes.size(); ++i) Out << (i ? "," : "") << Codes[i];
        Out << ']';
    };
    list(W.Forward);
    Out << " ends on " << W.EndsOn << (W.EndsAtEOF ? " at EOF" : "") << ", prior " << W.PriorOfEnd
        << "; backward ";
    list(W.Backward);
    Out << " ends on " << W.BackwardEndsOn << (W.BackwardEndsAtBOF ? " at BOF" : "");
    return Out;
}

TWalk Walk(TBVXIndexedLocalCursor& Cursor) {
    TWalk walk;
    walk.Forward = TCursorTable::Codes(Cursor);
    walk.EndsOn = CurrentCode(Cursor);
    walk.EndsAtEOF = Cursor.GetEOF();
    Cursor.Next();  // once more at the end: stays
    Cursor.Prior();
    walk.PriorOfEnd = CurrentCode(Cursor);
    walk.Backward = CodesBackward(Cursor);
    walk.BackwardEndsAtBOF = Cursor.GetBOF();
    walk.BackwardEndsOn = CurrentCode(Cursor);
    return walk;
}

// The walk as the walk of every key gives it: Expected in index order.
TWalk ExpectedWalk(const std::vector<int32_t>& Expected) {
    TWalk walk;
    walk.Forward = Expected;
    walk.Backward.assign(Expected.rbegin(), Expected.rend());
    walk.EndsAtEOF = true;
    walk.BackwardEndsAtBOF = true;
    if (!Expected.empty()) {
        walk.EndsOn = Expected.back();
        walk.PriorOfEnd = Expected.size() > 1 ? Expected[Expected.size() - 2] : Expected.back();
        walk.BackwardEndsOn = Expected.front();
    }
    return walk;
}

// The codes of the rows the cursor's filter bitmap selects, in the order of
// Index: the code for the primary key; NULL amounts first, then the amount,
// then the row ID (rows inserted in code order) for ByAmount.
std::vector<int32_t> SelectedInIndexOrder(TBVXLocalCursor& Cursor, int32_t Index,
                                          const std::vector<int32_t>& CodeOfRow) {
    std::vector<int32_t> codes;
    const TBVXSparseBitmap& bitmap = *Cursor.FilterBitmap;
    int32_t row = 0;
    while (bitmap.FindNextSet(row))
        if (row < static_cast<int32_t>(CodeOfRow.size()) && CodeOfRow[static_cast<size_t>(row)])
            codes.push_back(CodeOfRow[static_cast<size_t>(row)]);
    if (Index == kKeyedPrimaryKey) {
        std::sort(codes.begin(), codes.end());
    } else {
        std::stable_sort(codes.begin(), codes.end(),
                         [](int32_t A, int32_t B) { return AmountOf(A) < AmountOf(B); });
    }
    return codes;
}

// Codes without those at Places, with Added after them: the walk once the
// rows at Places took the keys Added, above every other key.
std::vector<int32_t> KeysMovedToEnd(std::vector<int32_t> Codes, std::vector<size_t> Places,
                                    const std::vector<int32_t>& Added) {
    std::sort(Places.rbegin(), Places.rend());
    for (const size_t place : Places) Codes.erase(Codes.begin() + static_cast<ptrdiff_t>(place));
    Codes.insert(Codes.end(), Added.begin(), Added.end());
    return Codes;
}

class SelectedWalkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        CodeOfRow.assign(1, 0);
        for (int32_t code = 1; code <= kRows; ++code) {
            const int32_t row = Table.Insert({code, true, AmountOf(code), KeyedNotes(code)});
            if (row >= static_cast<int32_t>(CodeOfRow.size())) CodeOfRow.resize(row + 1, 0);
            CodeOfRow[static_cast<size_t>(row)] = code;
        }
    }
    std::unique_ptr<TBVXIndexedLocalCursor> Filtered(int32_t Index, const std::string& Filter) {
        std::unique_ptr<TBVXIndexedLocalCursor> cursor = OpenIndexed(Table, Index);
        cursor->ActivateFilter(cursor->CreateFilter(Filter, false, false, 0));
        return cursor;
    }
    // The same cursor walking every key (the selected walk turned off).
    std::unique_ptr<TBVXIndexedLocalCursor> Reference(int32_t Index, const std::string& Filter) {
        std::unique_ptr<TBVXIndexedLocalCursor> cursor = OpenIndexed(Table, Index);
        for (const std::unique_ptr<TBVXCursorIndexNavigator>& navigator : cursor->IndexNavigators)
            navigator->SelectedWalkShare = 0;
        cursor->ActivateFilter(cursor->CreateFilter(Filter, false, false, 0));
        return cursor;
    }
    // Rows up to 8 * kRows (the rows file several times its cache), and a
    // cursor of the selected walk and one of the walk of every key filtered
    // by kBesideTheCache.
    void SelectBesideTheCache(std::unique_ptr<TBVXIndexedLocalCursor>& Cursor,
                              std::unique_ptr<TBVXIndexedLocalCursor>& Walker) {
        for (int32_t code = kRows + 1; code <= 8 * kRows; ++code)
            Table.Insert({code, true, AmountOf(code), KeyedNotes(code)});
        Cursor = Filtered(kKeyedPrimaryKey, kBesideTheCache);
        Walker = Reference(kKeyedPrimaryKey, kBesideTheCache);
        TBVXRowsetManager& rows = *Cursor->RowsetNavigator->RowsFile;
        ASSERT_TRUE(rows.WalkPassesCache());
        ASSERT_GT(Cursor->FilterBitmap->CountSet(), rows.GetBufferCount());
    }
    static TBVXCursorIndexNavigator& Navigator(TBVXIndexedLocalCursor& Cursor) {
        return *Cursor.IndexNavigators[static_cast<size_t>(Cursor.GetActiveIndex())];
    }
    // Deletes the current row through Cursor.
    static void Erase(TBVXLocalCursor& Cursor) {
        std::unique_ptr<TBVXCursorRow> row = Cursor.CreateRow();
        Cursor.GetCurrentRow(*row, false);
        ASSERT_TRUE(Cursor.DeleteRow(*row));
    }
    TCursorTable Table;
    std::vector<int32_t> CodeOfRow;  // by row number; 0 for none
};

// Searches of every kind over both indexes: the walk both ways, its ends
// and what Prior and Next do there are those of the selected rows in index
// order; a selection small against the index is walked selected key by
// selected key.
TEST_F(SelectedWalkTest, WalksTheSelectedRowsInIndexOrderBothWays) {
    const char* const filters[] = {
        "Amount = 3",
        "Notes CONTAINS 'amber'",
        "Notes CONTAINS 'amber' AND Code > 100",
        "Notes CONTAINS 'amber' OR Amount = 7",
        "Notes CONTAINS 'kestrel' AND NOT Amount = 2",
        "NOT (Amount <> 3) AND Code < 300",
        "Code BETWEEN 50 AND 60",
        "Code = 17",
        "Code = 400 OR Code = 1",
        "Amount = 3 AND Code > 1000",
        "Code + 0 < 30",
    };
    for (const int32_t index : {kKeyedPrimaryKey, kKeyedByAmount}) {
        for (const char* filter : filters) {
            SCOPED_TRACE(::testing::Message() << filter << " on index " << index);
            std::unique_ptr<TBVXIndexedLocalCursor> cursor = Filtered(index, filter);
            const std::vector<int32_t> expected = SelectedInIndexOrder(*cursor, index, CodeOfRow);
            if (std::string(filter) == "Amount = 3") {
                ASSERT_EQ(expected.size(), 40u);
            }
            TBVXCursorIndexNavigator& navigator = Navigator(*cursor);
            const int64_t before = navigator.KeysTested;
            const TWalk walk = Walk(*cursor);
            EXPECT_EQ(walk, ExpectedWalk(expected));
            if (expected.size() >= 16 && expected.size() * 10 <= static_cast<size_t>(kRows)) {
                EXPECT_TRUE(navigator.WalksSelection());
                // Walked again, both ways with their ends, a few keys per row.
                const int64_t again = navigator.KeysTested;
                EXPECT_EQ(Walk(*cursor), ExpectedWalk(expected));
                EXPECT_LT(navigator.KeysTested - again,
                          static_cast<int64_t>(4 * expected.size() + 16));
            } else if (expected.size() * 2 >= static_cast<size_t>(kRows)) {
                EXPECT_FALSE(navigator.WalksSelection());
            }
            EXPECT_LT(navigator.KeysTested - before, 4 * kRows);
        }
    }
}

// The walk of every key tests each key once: the selected walk of a sparse
// selection does not.
TEST_F(SelectedWalkTest, TestsOnlyTheSelectedKeys) {
    std::unique_ptr<TBVXIndexedLocalCursor> cursor = Filtered(kKeyedPrimaryKey, "Amount = 3");
    TBVXCursorIndexNavigator& navigator = Navigator(*cursor);
    const std::vector<int32_t> expected =
        CodesWhere(kRows, [](int32_t C) { return AmountOf(C) == 3; });
    // The first steps test every key; then the walk goes selected key by
    // selected key.
    int64_t before = navigator.KeysTested;
    EXPECT_EQ(TCursorTable::Codes(*cursor), expected);
    EXPECT_LT(navigator.KeysTested - before, 150) << "not every one of the " << kRows << " keys";
    before = navigator.KeysTested;
    EXPECT_EQ(TCursorTable::Codes(*cursor), expected);
    EXPECT_LT(navigator.KeysTested - before, 100);

    // A dense selection, and a run of selected keys, keep the walk of every
    // key: its steps test one key each.
    for (const char* filter : {"Amount <> 3", "Code + 0 BETWEEN 101 AND 140"}) {
        SCOPED_TRACE(filter);
        std::unique_ptr<TBVXIndexedLocalCursor> other = Filtered(kKeyedPrimaryKey, filter);
        EXPECT_FALSE(TCursorTable::Codes(*other).empty());
        EXPECT_FALSE(Navigator(*other).WalksSelection());
    }
}

// One move of a cursor and where it leaves the cursor: the current code,
// BOF and EOF.
struct TMove {
    const char* Name;
    int32_t Code;  // the key of a bookmark or key search, or a sequence number
};

std::string PlaceAfter(TBVXIndexedLocalCursor& Cursor, const TMove& Move) {
    const auto key = [&] { return CodeKey(Cursor, Move.Code); };
    const std::string name = Move.Name;
    std::string answer;
    if (name == "First") answer = Cursor.First() ? "true" : "false";
    if (name == "Last") answer = Cursor.Last() ? "true" : "false";
    if (name == "Next") Cursor.Next();
    if (name == "Prior") Cursor.Prior();
    if (name == "Bookmark") answer = Cursor.SetToBookmark(*key()) ? "true" : "false";
    if (name == "FindKey") answer = Cursor.FindKey(*key(), false, false) ? "true" : "false";
    if (name == "Nearest") answer = Cursor.FindKey(*key(), true, false) ? "true" : "false";
    if (name == "Sequence") answer = Cursor.SetToSequenceNumber(Move.Code) ? "true" : "false";
    return answer + " on " + std::to_string(CurrentCode(Cursor)) + (Cursor.GetBOF() ? " BOF" : "") +
           (Cursor.GetEOF() ? " EOF" : "");
}

// Ends, steps, bookmarks, key searches and sequence numbers leave the
// cursor where the walk of every key leaves it.
TEST_F(SelectedWalkTest, PositioningAsTheWalkOfEveryKey) {
    const TMove moves[] = {
        {"First", 0},      {"Prior", 0},    {"Next", 0},     {"Next", 0},       {"Bookmark", 153},
        {"Next", 0},       {"Prior", 0},    {"Prior", 0},    {"Bookmark", 155}, {"Next", 0},
        {"Bookmark", 399}, {"Next", 0},     {"Prior", 0},    {"Bookmark", 0},   {"Prior", 0},
        {"Next", 0},       {"Sequence", 3}, {"Next", 0},     {"Sequence", 200}, {"Prior", 0},
        {"FindKey", 23},   {"Next", 0},     {"FindKey", 24}, {"Next", 0},       {"Nearest", 250},
        {"Prior", 0},      {"Last", 0},     {"Next", 0},     {"Prior", 0},      {"Last", 0},
        {"Prior", 0},      {"First", 0},    {"Next", 0},
    };
    for (const char* filter :
         {"Amount = 3", "Notes CONTAINS 'amber'", "Code BETWEEN 150 AND 160", "Code = 393"}) {
        for (const int32_t index : {kKeyedPrimaryKey, kKeyedByAmount}) {
            SCOPED_TRACE(::testing::Message() << filter << " on index " << index);
            std::unique_ptr<TBVXIndexedLocalCursor> cursor = Filtered(index, filter);
            std::unique_ptr<TBVXIndexedLocalCursor> reference = Reference(index, filter);
            // A walk first: the one whose steps test many keys turns into the
            // selected walk.
            EXPECT_EQ(TCursorTable::Codes(*cursor), TCursorTable::Codes(*reference));
            // (On ByAmount the amount's rows lie together: steps test one
            // key each.)
            if (std::string(filter) == "Amount = 3") {
                EXPECT_EQ(Navigator(*cursor).WalksSelection(), index == kKeyedPrimaryKey);
            }
            for (const TMove& move : moves) {
                SCOPED_TRACE(::testing::Message() << move.Name << " " << move.Code);
                EXPECT_EQ(PlaceAfter(*cursor, move), PlaceAfter(*reference, move));
            }
        }
    }
}

// Random moves over scattered selections on both indexes (on ByAmount
// equal keys go by their row IDs) leave the cursor where the walk of every
// key leaves it.
TEST_F(SelectedWalkTest, RandomMovesAsTheWalkOfEveryKey) {
    const char* const names[] = {"First", "Last", "Next", "Prior", "Bookmark", "Nearest"};
    uint32_t seed = 12345;
    const auto random = [&](uint32_t Below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % Below;
    };
    bool walkedByAmount = false;
    for (const char* filter : {"Notes CONTAINS 'kestrel' AND Code + 0 > 40",
                               "Code + 0 < 999 AND "
                               "Amount + 0 < 1"}) {
        for (const int32_t index : {kKeyedPrimaryKey, kKeyedByAmount}) {
            SCOPED_TRACE(::testing::Message() << filter << " on index " << index);
            std::unique_ptr<TBVXIndexedLocalCursor> cursor = Filtered(index, filter);
            std::unique_ptr<TBVXIndexedLocalCursor> reference = Reference(index, filter);
            EXPECT_EQ(TCursorTable::Codes(*cursor), TCursorTable::Codes(*reference));
            if (index == kKeyedByAmount && Navigator(*cursor).WalksSelection())
                walkedByAmount = true;
            for (int32_t i = 0; i < 300; ++i) {
                // Steps come more often than jumps.
                const uint32_t pick = random(10);
                const TMove move{names[pick < 4   ? 2 + pick % 2
                                       : pick < 8 ? pick - 4
                                                  : 4 + pick % 2],
                                 static_cast<int32_t>(random(kRows + 20))};
                SCOPED_TRACE(::testing::Message()
                             << "move " << i << ": " << move.Name << " " << move.Code);
                ASSERT_EQ(PlaceAfter(*cursor, move), PlaceAfter(*reference, move));
            }
        }
    }
    EXPECT_TRUE(walkedByAmount);
}

// Rows deleted before the filter ran and while the walk goes on are never
// shown; a row changed through the walking cursor or by another cursor is
// met where its new key puts it.
TEST_F(SelectedWalkTest, RowsChangedDuringTheWalk) {
    {
        std::unique_ptr<TBVXIndexedLocalCursor> eraser = OpenIndexed(Table, kKeyedPrimaryKey);
        ASSERT_TRUE(eraser->FindKey(*CodeKey(*eraser, 13), false, false));
        Erase(*eraser);
    }
    std::unique_ptr<TBVXIndexedLocalCursor> cursor = Filtered(kKeyedPrimaryKey, "Amount = 3");
    std::unique_ptr<TBVXIndexedLocalCursor> other = OpenIndexed(Table, kKeyedPrimaryKey);
    std::vector<int32_t> expected = CodesWhere(kRows, [](int32_t C) { return AmountOf(C) == 3; });
    expected.erase(std::find(expected.begin(), expected.end(), 13));
    std::vector<int32_t> seen;
    cursor->First();
    for (int32_t i = 0; i < 12; ++i, cursor->Next()) seen.push_back(CurrentCode(*cursor));
    ASSERT_TRUE(Navigator(*cursor).WalksSelection());
    // Another cursor deletes a row ahead and moves one from behind ahead.
    ASSERT_TRUE(other->FindKey(*CodeKey(*other, 303), false, false));
    Erase(*other);
    ASSERT_TRUE(other->FindKey(*CodeKey(*other, 3), false, false));
    ASSERT_TRUE(Recode(*other, 1003));
    for (; !cursor->GetEOF(); cursor->Next()) seen.push_back(CurrentCode(*cursor));
    std::vector<int32_t> after = expected;
    after.erase(std::find(after.begin(), after.end(), 303));
    after.erase(std::find(after.begin(), after.end(), 3));
    after.push_back(1003);
    std::vector<int32_t> walked = after;
    walked.insert(walked.begin(), 3);  // met before it moved
    EXPECT_EQ(seen, walked);
    EXPECT_EQ(Walk(*cursor), ExpectedWalk(after));

    // The walking cursor moves its own row: it follows the row there.
    ASSERT_TRUE(cursor->FindKey(*CodeKey(*cursor, 93), false, false));
    ASSERT_TRUE(Recode(*cursor, 2093));
    EXPECT_EQ(CurrentCode(*cursor), 2093);
    cursor->Prior();
    EXPECT_EQ(CurrentCode(*cursor), 1003);
    after.erase(std::find(after.begin(), after.end(), 93));
    after.push_back(2093);
    EXPECT_EQ(Walk(*cursor), ExpectedWalk(after));
    other.reset();
}

// Over an index of many leaves (equal ByAmount keys running across leaf
// ends), the selected keys read from the leaves give the walk of every key:
// with rows deleted and moved by another cursor after the filter ran and
// before the walk, and again after another session's commit.
TEST_F(SelectedWalkTest, KeysFromManyLeavesAsTheWalkOfEveryKey) {
    for (int32_t code = kRows + 1; code <= 8 * kRows; ++code)
        Table.Insert({code, true, AmountOf(code), KeyedNotes(code)});
    for (const char* filter : {"Notes CONTAINS 'kestrel'", "Amount = 3 AND Code + 0 > 10"}) {
        for (const int32_t index : {kKeyedPrimaryKey, kKeyedByAmount}) {
            SCOPED_TRACE(::testing::Message() << filter << " on index " << index);
            std::unique_ptr<TBVXIndexedLocalCursor> cursor = Filtered(index, filter);
            std::unique_ptr<TBVXIndexedLocalCursor> reference = Reference(index, filter);
            {
                std::unique_ptr<TBVXIndexedLocalCursor> other =
                    OpenIndexed(Table, kKeyedPrimaryKey);
                const std::vector<int32_t> codes = TCursorTable::Codes(*reference);
                ASSERT_GT(codes.size(), 60u);
                ASSERT_TRUE(other->FindKey(*CodeKey(*other, codes[5]), false, false));
                Erase(*other);
                ASSERT_TRUE(other->FindKey(*CodeKey(*other, codes[40]), false, false));
                ASSERT_TRUE(Recode(*other, 9000 + codes[40]));
            }
            const TWalk expected = Walk(*reference);
            EXPECT_EQ(Walk(*cursor), expected);
            EXPECT_EQ(Walk(*cursor), expected);
            if (index == kKeyedPrimaryKey) {
                EXPECT_TRUE(Navigator(*cursor).WalksSelection());
            }
            {
                TCursorTable other(Table.Folder.Path);
                TBVXTableManager& manager = other.Keyed.Open();
                UpdateKeyed(manager, 2003, 3, "kestrel kestrel");
                manager.Close(false, true);
                other.Insert({9999, true, 3, "kestrel"});
            }
            cursor->First();
            reference->First();
            EXPECT_EQ(Walk(*cursor), Walk(*reference));
            {
                TCursorTable other(Table.Folder.Path);
                TBVXTableManager& manager = other.Keyed.Open();
                UpdateKeyed(manager, 2003, AmountOf(2003), KeyedNotes(2003));
                manager.Close(false, true);
            }
            std::unique_ptr<TBVXIndexedLocalCursor> eraser = OpenIndexed(Table, kKeyedPrimaryKey);
            ASSERT_TRUE(eraser->FindKey(*CodeKey(*eraser, 9999), false, false));
            Erase(*eraser);
        }
    }
}

// Over a rows file several times its cache, the selected rows are read
// beside the cache a span at a time and the cursor's visits take them from
// there: far fewer reads than selected rows. The rows the session changed in
// its transaction (the cache's copies), another session's and another
// process's changes are walked as the walk of every key walks them.
TEST_F(SelectedWalkTest, SelectedRowsReadInSpansBesideTheCache) {
    const char* const filter = kBesideTheCache;
    std::unique_ptr<TBVXIndexedLocalCursor> cursor;
    std::unique_ptr<TBVXIndexedLocalCursor> reference;
    ASSERT_NO_FATAL_FAILURE(SelectBesideTheCache(cursor, reference));
    TBVXRowsetManager& rows = *cursor->RowsetNavigator->RowsFile;
    const TWalk expected = Walk(*reference);
    int64_t misses = rows.Misses;
    EXPECT_EQ(Walk(*cursor), expected);
    ASSERT_TRUE(Navigator(*cursor).WalksSelection());
    // The first steps walk every key; then a read a span.
    EXPECT_LT(rows.Misses - misses, 60) << expected.Forward.size() << " selected rows";
    misses = rows.Misses;
    EXPECT_EQ(Walk(*cursor), expected);
    EXPECT_EQ(rows.Misses - misses, 0);

    // In a transaction: a selected row changed, one added, one deleted.
    cursor->BeginWrites();
    ASSERT_TRUE(TCursorTable::InsertThrough(*cursor, {9001, true, 3, "kestrel late"}));
    ASSERT_TRUE(cursor->FindKey(*CodeKey(*cursor, expected.Forward[20]), false, false));
    ASSERT_TRUE(Recode(*cursor, 9002));
    ASSERT_TRUE(cursor->FindKey(*CodeKey(*cursor, expected.Forward[30]), false, false));
    Erase(*cursor);
    cursor->ActivateFilter(cursor->CreateFilter(filter, false, false, 0));
    EXPECT_EQ(Walk(*cursor),
              ExpectedWalk(KeysMovedToEnd(expected.Forward, {20, 30}, {9001, 9002})));
    cursor->RollbackWrites();
    cursor->ActivateFilter(cursor->CreateFilter(filter, false, false, 0));
    EXPECT_EQ(Walk(*cursor), expected);

    // Another session and another process change selected rows.
    {
        TCursorTable other(Table.Folder.Path);
        std::unique_ptr<TBVXIndexedLocalCursor> written = OpenIndexed(other, kKeyedPrimaryKey);
        ASSERT_TRUE(written->FindKey(*CodeKey(*written, expected.Forward[10]), false, false));
        ASSERT_TRUE(Recode(*written, 9010));
    }
    ASSERT_TRUE(WriteInChild(Table.Folder.Path, [&](TCursorTable& Other) {
        std::unique_ptr<TBVXIndexedLocalCursor> written = OpenIndexed(Other, kKeyedPrimaryKey);
        if (!written->FindKey(*CodeKey(*written, expected.Forward[15]), false, false) ||
            !Recode(*written, 9015))
            throw std::runtime_error("write");
    }));
    const std::vector<int32_t> after = KeysMovedToEnd(expected.Forward, {10, 15}, {9010, 9015});
    EXPECT_EQ(Walk(*cursor), ExpectedWalk(after));
    cursor->ActivateFilter(cursor->CreateFilter(filter, false, false, 0));
    EXPECT_EQ(Walk(*cursor), ExpectedWalk(after));
    EXPECT_EQ(Walk(*cursor), ExpectedWalk(after));
}

// Every row of a walk from First: its number, ID and version, then each
// value, one line a row.
std::vector<std::string> WholeRows(TBVXLocalCursor& Cursor) {
    std::vector<std::string> lines;
    std::unique_ptr<TBVXCursorRow> row = Cursor.CreateRow();
    for (Cursor.First(); !Cursor.GetEOF(); Cursor.Next()) {
        Cursor.GetCurrentRow(*row, false);
        std::string line = std::to_string(row->RowNumber) + " " + std::to_string(row->RowID) +
                           " v" + std::to_string(row->RowVersion);
        for (int32_t i = 0; i < row->RowValues->Count(); ++i) {
            TBVXValue& value = *row->RowValues->RowValue(i);
            line += " | " + (value.IsNull() ? std::string("NULL") : value.GetAsString());
        }
        lines.push_back(line);
    }
    return lines;
}

// The visits that take the selected rows read beside the cache take them
// whole: every value, the row's number, ID and version as the walk of
// every key reads them; rows the session's transaction rewrote come from
// the cache, and rows another session rewrote are read anew.
TEST_F(SelectedWalkTest, RowsReadBesideTheCacheAreVisitedWhole) {
    std::unique_ptr<TBVXIndexedLocalCursor> cursor;
    std::unique_ptr<TBVXIndexedLocalCursor> reference;
    ASSERT_NO_FATAL_FAILURE(SelectBesideTheCache(cursor, reference));
    TBVXRowsetManager& rows = *cursor->RowsetNavigator->RowsFile;
    const std::vector<std::string> expected = WholeRows(*reference);
    EXPECT_EQ(WholeRows(*cursor), expected);
    ASSERT_TRUE(Navigator(*cursor).WalksSelection());
    ASSERT_TRUE(rows.HasKeptRows());
    const int64_t misses = rows.Misses;
    EXPECT_EQ(WholeRows(*cursor), expected);
    EXPECT_EQ(rows.Misses, misses);

    // The session's transaction rewrites two selected rows' notes: the
    // cache's copies are the newest.
    cursor->BeginWrites();
    for (const int32_t place : {12, 40}) {
        ASSERT_TRUE(cursor->FindKey(*CodeKey(*cursor, TCursorTable::Codes(*reference)[place]),
                                    false, false));
        std::unique_ptr<TBVXCursorRow> row = cursor->CreateRow();
        cursor->GetCurrentRow(*row, false);
        row->RowValues->RowValue(kOrdersNotes)
            ->SetAsString("kestrel rewritten " + std::to_string(place));
        ASSERT_TRUE(cursor->UpdateRow(*row));
    }
    cursor->ActivateFilter(cursor->CreateFilter(kBesideTheCache, false, false, 0));
    reference->ActivateFilter(reference->CreateFilter(kBesideTheCache, false, false, 0));
    const std::vector<std::string> during = WholeRows(*reference);
    EXPECT_NE(during, expected);
    EXPECT_EQ(WholeRows(*cursor), during);
    EXPECT_EQ(WholeRows(*cursor), during);
    cursor->RollbackWrites();
    cursor->ActivateFilter(cursor->CreateFilter(kBesideTheCache, false, false, 0));
    reference->ActivateFilter(reference->CreateFilter(kBesideTheCache, false, false, 0));
    EXPECT_EQ(WholeRows(*reference), expected);
    EXPECT_EQ(WholeRows(*cursor), expected);

    // Another session rewrites a selected row's notes.
    {
        TCursorTable other(Table.Folder.Path);
        std::unique_ptr<TBVXIndexedLocalCursor> written = OpenIndexed(other, kKeyedPrimaryKey);
        ASSERT_TRUE(written->FindKey(*CodeKey(*written, TCursorTable::Codes(*reference)[25]), false,
                                     false));
        std::unique_ptr<TBVXCursorRow> row = written->CreateRow();
        written->GetCurrentRow(*row, false);
        row->RowValues->RowValue(kOrdersNotes)->SetAsString("kestrel from elsewhere");
        ASSERT_TRUE(written->UpdateRow(*row));
    }
    const std::vector<std::string> after = WholeRows(*reference);
    EXPECT_NE(after, expected);
    EXPECT_EQ(WholeRows(*cursor), after);
    cursor->ActivateFilter(cursor->CreateFilter(kBesideTheCache, false, false, 0));
    EXPECT_EQ(WholeRows(*cursor), after);
    EXPECT_EQ(WholeRows(*cursor), after);
}

// Over an index of many more leaves than its cache holds, the moves of the
// selected walk onto keys of other leaves take the copies the leaf walk made
// of them instead of reading the leaves again; after another session's
// write the walk reads the leaves anew and still walks as the walk of every
// key does.
TEST(SelectedWalkLeafCopies, MovesBetweenLeavesReadNoPagesAgain) {
    TCursorTable table("", false, 1024);
    table.Keyed.Orders->MaxIndexBufferSize = 16 * 1024;  // 16 pages cached
    for (int32_t code = 1; code <= 8 * kRows; ++code)
        table.Insert({code, true, AmountOf(code), KeyedNotes(code)});
    const char* const filter = "Notes CONTAINS 'kestrel'";
    std::unique_ptr<TBVXIndexedLocalCursor> cursor = OpenIndexed(table, kKeyedPrimaryKey);
    cursor->ActivateFilter(cursor->CreateFilter(filter, false, false, 0));
    std::unique_ptr<TBVXIndexedLocalCursor> reference = OpenIndexed(table, kKeyedPrimaryKey);
    for (const std::unique_ptr<TBVXCursorIndexNavigator>& navigator : reference->IndexNavigators)
        navigator->SelectedWalkShare = 0;
    reference->ActivateFilter(reference->CreateFilter(filter, false, false, 0));
    TBVXCursorIndexNavigator& navigator =
        *cursor->IndexNavigators[static_cast<size_t>(cursor->GetActiveIndex())];
    TBVXIndexManager& index = *navigator.IndexFile;
    const TWalk expected = Walk(*reference);
    EXPECT_EQ(Walk(*cursor), expected);
    ASSERT_TRUE(navigator.WalksSelection());
    ASSERT_GT(index.GetBlockCount(), 8 * index.GetBufferCount());
    // Walked again both ways: the pages of the ends' descents alone are read.
    const int64_t misses = index.Misses;
    EXPECT_EQ(Walk(*cursor), expected);
    EXPECT_LT(index.Misses - misses, 30) << "over " << expected.Forward.size() << " keys";

    {
        TCursorTable other(table.Folder.Path, false, 1024);
        std::unique_ptr<TBVXIndexedLocalCursor> written = OpenIndexed(other, kKeyedPrimaryKey);
        ASSERT_TRUE(written->FindKey(*CodeKey(*written, expected.Forward[7]), false, false));
        ASSERT_TRUE(Recode(*written, 9007));
    }
    const std::vector<int32_t> after = KeysMovedToEnd(expected.Forward, {7}, {9007});
    EXPECT_EQ(Walk(*cursor), ExpectedWalk(after));
    EXPECT_EQ(Walk(*reference), ExpectedWalk(after));
    EXPECT_EQ(Walk(*cursor), ExpectedWalk(after));
}

// Once a leaf walk has copied every leaf, the next selections of the cursor
// (other words, other conditions) take their keys from the copies while the
// index file is as it was: their walks read no leaf, and give the rows of
// the walk of every key. Another session's and another process's commits
// are met by the next selection.
TEST(SelectedWalkLeafCopies, NextSelectionsWalkTheCopiesWhileTheIndexIsAsItWas) {
    TCursorTable table("", false, 1024);
    table.Keyed.Orders->MaxIndexBufferSize = 16 * 1024;  // 16 pages cached
    for (int32_t code = 1; code <= 8 * kRows; ++code)
        table.Insert({code, true, AmountOf(code), KeyedNotes(code)});
    std::unique_ptr<TBVXIndexedLocalCursor> cursor = OpenIndexed(table, kKeyedPrimaryKey);
    std::unique_ptr<TBVXIndexedLocalCursor> reference = OpenIndexed(table, kKeyedPrimaryKey);
    for (const std::unique_ptr<TBVXCursorIndexNavigator>& navigator : reference->IndexNavigators)
        navigator->SelectedWalkShare = 0;
    TBVXCursorIndexNavigator& navigator =
        *cursor->IndexNavigators[static_cast<size_t>(cursor->GetActiveIndex())];
    TBVXIndexManager& index = *navigator.IndexFile;
    // Each cursor's one filter is Filter in place of the one before.
    const auto filterBy = [](TBVXIndexedLocalCursor& Cursor, const char* Filter, int32_t& ID) {
        if (ID != 0) {
            ASSERT_TRUE(Cursor.DropFilter(ID));
        }
        ID = Cursor.CreateFilter(Filter, false, false, 0);
        Cursor.ActivateFilter(ID);
    };
    int32_t cursorFilter = 0;
    int32_t referenceFilter = 0;
    // Walks both cursors under Filter; the index file's misses of the
    // cursor's walk.
    const auto walkBoth = [&](const char* Filter, int64_t& Misses) {
        filterBy(*reference, Filter, referenceFilter);
        const TWalk expected = Walk(*reference);
        filterBy(*cursor, Filter, cursorFilter);
        const int64_t before = index.Misses;
        const TWalk walked = Walk(*cursor);
        Misses = index.Misses - before;
        EXPECT_EQ(walked, expected) << Filter;
        return expected;
    };
    int64_t misses = 0;
    const TWalk first = walkBoth("Notes CONTAINS 'kestrel'", misses);
    ASSERT_GT(first.Forward.size(), 60u);
    ASSERT_TRUE(navigator.WalksSelection());
    ASSERT_GT(index.GetBlockCount(), 8 * index.GetBufferCount());
    for (const char* filter : {"Notes CONTAINS 'amber'", "Notes CONTAINS 'kestrel'"}) {
        walkBoth(filter, misses);
        // The pages of the ends' descents alone are read.
        EXPECT_LT(misses, 30) << filter;
    }
    // Selections the walk of every key serves give its rows as well.
    for (const char* filter : {"Notes CONTAINS 'harbor meadow'", "Amount = 3 AND Code + 0 > 10"}) {
        filterBy(*reference, filter, referenceFilter);
        filterBy(*cursor, filter, cursorFilter);
        EXPECT_EQ(Walk(*cursor), Walk(*reference)) << filter;
    }

    // Another session's commit, then another process's.
    {
        TCursorTable other(table.Folder.Path, false, 1024);
        std::unique_ptr<TBVXIndexedLocalCursor> written = OpenIndexed(other, kKeyedPrimaryKey);
        ASSERT_TRUE(written->FindKey(*CodeKey(*written, first.Forward[5]), false, false));
        ASSERT_TRUE(Recode(*written, 9005));
    }
    EXPECT_EQ(walkBoth("Notes CONTAINS 'kestrel'", misses).Forward,
              KeysMovedToEnd(first.Forward, {5}, {9005}));
    ASSERT_TRUE(WriteInChild(
        table.Folder.Path,
        [&](TCursorTable& Other) {
            std::unique_ptr<TBVXIndexedLocalCursor> written = OpenIndexed(Other, kKeyedPrimaryKey);
            if (!written->FindKey(*CodeKey(*written, first.Forward[8]), false, false) ||
                !Recode(*written, 9008))
                throw std::runtime_error("write");
        },
        1024));
    EXPECT_EQ(walkBoth("Notes CONTAINS 'kestrel'", misses).Forward,
              KeysMovedToEnd(first.Forward, {5, 8}, {9005, 9008}));
    walkBoth("Notes CONTAINS 'amber'", misses);
    EXPECT_LT(misses, 30);
}

// Rows written in a transaction of the walking cursor are walked where their
// keys put them, and are gone again after the rollback.
TEST_F(SelectedWalkTest, RowsWrittenInTheCursorsTransaction) {
    std::unique_ptr<TBVXIndexedLocalCursor> cursor = Filtered(kKeyedPrimaryKey, "Amount = 3");
    const std::vector<int32_t> before =
        CodesWhere(kRows, [](int32_t C) { return AmountOf(C) == 3; });
    cursor->BeginWrites();
    ASSERT_TRUE(TCursorTable::InsertThrough(*cursor, {1000, true, 3, "late"}));
    ASSERT_TRUE(TCursorTable::InsertThrough(*cursor, {-5, true, 3, "early"}));
    ASSERT_TRUE(cursor->FindKey(*CodeKey(*cursor, 43), false, false));
    ASSERT_TRUE(Recode(*cursor, 4043));  // its amount stays 3
    std::vector<int32_t> during = before;
    during.insert(during.begin(), -5);
    during.erase(std::find(during.begin(), during.end(), 43));
    during.push_back(1000);
    during.push_back(4043);
    EXPECT_EQ(Walk(*cursor), ExpectedWalk(during));
    cursor->RollbackWrites();
    EXPECT_EQ(Walk(*cursor), ExpectedWalk(before));
}

// Another session's commit is seen by the next move.
TEST_F(SelectedWalkTest, AnotherSessionsRowsAreMet) {
    std::unique_ptr<TBVXIndexedLocalCursor> cursor = Filtered(kKeyedPrimaryKey, "Amount = 3");
    cursor->First();
    cursor->Next();
    ASSERT_EQ(CurrentCode(*cursor), 13);
    {
        TCursorTable other(Table.Folder.Path);
        TBVXTableManager& manager = other.Keyed.Open();
        // Row 23 (code 23) leaves the selection's amount; code 5000 comes.
        UpdateKeyed(manager, 23, 4, "changed");
        manager.Close(false, true);
        other.Insert({5000, true, 3, "new"});
    }
    std::vector<int32_t> seen;
    for (cursor->Next(); !cursor->GetEOF(); cursor->Next()) seen.push_back(CurrentCode(*cursor));
    std::vector<int32_t> expected = CodesWhere(kRows, [](int32_t C) { return AmountOf(C) == 3; });
    expected.erase(expected.begin(), expected.begin() + 3);  // 3, 13 and 23
    expected.push_back(5000);
    EXPECT_EQ(seen, expected);
}

// A selection of a few rows against an index of many leaves takes its keys
// from the rows themselves at First or Last (no leaf walk, no walk of every
// key up to the first selected one): the walk is the walk of every key, with
// selected rows deleted and moved by another cursor after the filter ran, and
// after another session's commit.
TEST(SelectedWalkFewRows, KeysFromTheRowsAsTheWalkOfEveryKey) {
    TCursorTable table("", false, 1024);
    for (int32_t code = 1; code <= 8 * kRows; ++code)
        table.Insert({code, true, AmountOf(code), KeyedNotes(code)});
    const auto open = [&](int32_t Index, const char* Filter, bool Selected) {
        std::unique_ptr<TBVXIndexedLocalCursor> cursor = OpenIndexed(table, Index);
        if (!Selected)
            for (const std::unique_ptr<TBVXCursorIndexNavigator>& navigator :
                 cursor->IndexNavigators)
                navigator->SelectedWalkShare = 0;
        cursor->ActivateFilter(cursor->CreateFilter(Filter, false, false, 0));
        return cursor;
    };
    const char* const filters[] = {
        "Code = 2900 OR Code = 17 OR Code = 1500 OR Code = 3",
        "Code = 3195 OR Code + 0 = 3191 OR Code + 0 = 3198 OR Code = 40 OR Code + 0 = 1234",
        "Code + 0 < 3 OR Code + 0 > 3198",
    };
    for (const int32_t index : {kKeyedPrimaryKey, kKeyedByAmount}) {
        for (const char* filter : filters) {
            SCOPED_TRACE(::testing::Message() << filter << " on index " << index);
            std::unique_ptr<TBVXIndexedLocalCursor> cursor = open(index, filter, true);
            std::unique_ptr<TBVXIndexedLocalCursor> reference = open(index, filter, false);
            TBVXCursorIndexNavigator& navigator =
                *cursor->IndexNavigators[static_cast<size_t>(index)];
            const TWalk expected = Walk(*reference);
            ASSERT_GE(expected.Forward.size(), 4u);
            const int64_t tested = navigator.KeysTested;
            EXPECT_EQ(Walk(*cursor), expected);
            EXPECT_TRUE(navigator.WalksSelection());
            EXPECT_LT(navigator.KeysTested - tested,
                      static_cast<int64_t>(8 * expected.Forward.size() + 16));
            cursor->Last();
            EXPECT_EQ(CurrentCode(*cursor), expected.Forward.back());
            EXPECT_FALSE(cursor->GetBOF());
            EXPECT_TRUE(cursor->GetEOF());

            // Rows deleted and moved by another cursor after the filter ran.
            {
                std::unique_ptr<TBVXIndexedLocalCursor> other =
                    OpenIndexed(table, kKeyedPrimaryKey);
                ASSERT_TRUE(other->FindKey(*CodeKey(*other, expected.Forward[1]), false, false));
                std::unique_ptr<TBVXCursorRow> row = other->CreateRow();
                other->GetCurrentRow(*row, false);
                ASSERT_TRUE(other->DeleteRow(*row));
                ASSERT_TRUE(other->FindKey(*CodeKey(*other, expected.Forward[2]), false, false));
                ASSERT_TRUE(Recode(*other, 9000 + expected.Forward[2]));
            }
            EXPECT_EQ(Walk(*cursor), Walk(*reference));
            // Another session's commit: a row moved back.
            {
                TCursorTable other(table.Folder.Path, false, 1024);
                std::unique_ptr<TBVXIndexedLocalCursor> written =
                    OpenIndexed(other, kKeyedPrimaryKey);
                ASSERT_TRUE(
                    written->FindKey(*CodeKey(*written, 9000 + expected.Forward[2]), false, false));
                ASSERT_TRUE(Recode(*written, expected.Forward[2]));
            }
            EXPECT_EQ(Walk(*cursor), Walk(*reference));
            cursor->ActivateFilter(cursor->CreateFilter(filter, false, false, 0));
            reference->ActivateFilter(reference->CreateFilter(filter, false, false, 0));
            EXPECT_EQ(Walk(*cursor), Walk(*reference));
            TCursorTable::InsertThrough(*reference,
                                        {expected.Forward[1], true, AmountOf(expected.Forward[1]),
                                         KeyedNotes(expected.Forward[1])});
        }
    }
}

}  // namespace
}  // namespace selectedwalk_test
}  // namespace dbengine::testing
