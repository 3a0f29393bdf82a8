// First on an indexed cursor whose filters select the one row an equality
// walk of a filter met: the navigator takes the entry the walk found instead
// of searching the key again, and ends where a First of its own ends (the
// row, BOF and EOF, Next and Prior from there, the key range), also after a
// change of the row or its neighbours by this session, another session or
// another process between the walk and the positioning.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "dbengine/exec/cursornav.h"
#include "dbengine/exec/indexedcursor.h"
#include "dbengine/exec/tests/indexedcursor_fixture.h"
#include "tests/support/dbengine_cursor_table.h"
#include "tests/support/dbengine_keyed_table.h"

namespace dbengine::testing {
namespace foundentry_test {
namespace {

constexpr int32_t kRows = 400;

// Where First leaves a cursor and what the moves from there meet: the code
// and ends after First, after a Next, after a Prior back, and the codes of
// the whole walk from First on.
struct TFirst {
    int32_t Code = 0;
    bool AtBOF = false;
    bool AtEOF = false;
    int32_t NextCode = 0;
    bool NextAtEOF = false;
    int32_t BackCode = 0;
    bool BackAtBOF = false;
    std::vector<int32_t> Codes;
};

bool operator==(const TFirst& A, const TFirst& B) {
    return A.Code == B.Code && A.AtBOF == B.AtBOF && A.AtEOF == B.AtEOF &&
           A.NextCode == B.NextCode && A.NextAtEOF == B.NextAtEOF && A.BackCode == B.BackCode &&
           A.BackAtBOF == B.BackAtBOF && A.Codes == B.Codes;
}

std::ostream& operator<<(std::ostream& Out, const TFirst& F) {
    Out << "on " << F.Code << (F.AtBOF ? " BOF" : "") << (F.AtEOF ? " EOF" : "") << ", next "
        << F.NextCode << (F.NextAtEOF ? " EOF" : "") << ", back " << F.BackCode
        << (F.BackAtBOF ? " BOF" : "") << ", codes [";
    for (size_t i = 0; i < F.Codes.size(); ++i) Out << (i ? "," : "") << F.Codes[i];
    return Out << ']';
}

TFirst FirstOf(TBVXIndexedLocalCursor& Cursor) {
    TFirst first;
    Cursor.First();
    first.Code = CurrentCode(Cursor);
    first.AtBOF = Cursor.GetBOF();
    first.AtEOF = Cursor.GetEOF();
    Cursor.Next();
    first.NextCode = CurrentCode(Cursor);
    first.NextAtEOF = Cursor.GetEOF();
    Cursor.Prior();
    first.BackCode = CurrentCode(Cursor);
    first.BackAtBOF = Cursor.GetBOF();
    first.Codes = TCursorTable::Codes(Cursor);
    return first;
}

TBVXCursorIndexNavigator& Navigator(TBVXIndexedLocalCursor& Cursor) {
    return *Cursor.IndexNavigators[static_cast<size_t>(Cursor.GetActiveIndex())];
}

// Orders with codes 1..400, Amount = Code mod 10 (NULL at 0), and one row
// of its own amount (code 1000, amount 777).
class FoundEntryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Table.InsertSeries(kRows, 10, true);
        Table.Insert({1000, true, 777, "alone"});
    }
    std::unique_ptr<TBVXIndexedLocalCursor> Filtered(int32_t Index, const std::string& Filter) {
        std::unique_ptr<TBVXIndexedLocalCursor> cursor = OpenIndexed(Table, Index);
        cursor->ActivateFilter(cursor->CreateFilter(Filter, false, false, 0));
        return cursor;
    }
    TCursorTable Table;
};

// Where First leaves Cursor when its navigator may take the walk's entry,
// and where a First of the navigator's own leaves it (the entry was given
// to the first First and is gone for the second); Taken counts the entries
// taken by the first.
struct THandedAndOwn {
    TFirst Handed;
    TFirst Own;
    int64_t Taken = 0;
};

THandedAndOwn HandedAndOwn(TBVXIndexedLocalCursor& Cursor) {
    TBVXCursorIndexNavigator& navigator = Navigator(Cursor);
    THandedAndOwn result;
    const int64_t before = navigator.FoundEntriesTaken;
    result.Handed = FirstOf(Cursor);
    result.Taken = navigator.FoundEntriesTaken - before;
    const int64_t own = navigator.FoundEntriesTaken;
    result.Own = FirstOf(Cursor);
    EXPECT_EQ(navigator.FoundEntriesTaken, own) << "the entry served twice";
    return result;
}

struct TCase {
    const char* Filter;
    int32_t Index;
    std::vector<int32_t> Codes;
    bool Taken;
};

// Keys found and missing, on the primary key and on an index with repeated
// keys, NULL keys, and the key of another index than the active one.
TEST_F(FoundEntryTest, FirstEndsWhereItsOwnSearchEnds) {
    const std::vector<TCase> cases = {
        {"Code = 7", kKeyedPrimaryKey, {7}, true},
        {"Code = 1000", kKeyedPrimaryKey, {1000}, true},
        {"Code = 9999", kKeyedPrimaryKey, {}, false},
        {"Code = 7 AND Amount = 7", kKeyedPrimaryKey, {7}, true},
        {"Code = 7 AND Amount = 8", kKeyedPrimaryKey, {}, false},
        {"Amount = 777", kKeyedByAmount, {1000}, true},
        {"Amount = 7", kKeyedByAmount, CodesWhere(kRows, [](int32_t C) { return C % 10 == 7; }),
         false},
        {"Amount IS NULL", kKeyedByAmount, CodesWhere(kRows, [](int32_t C) { return C % 10 == 0; }),
         false},
        {"Code = 7", kKeyedByAmount, {7}, false},
        {"Amount = 777", kKeyedPrimaryKey, {1000}, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Filter);
        SCOPED_TRACE(c.Index);
        std::unique_ptr<TBVXIndexedLocalCursor> cursor = Filtered(c.Index, c.Filter);
        const THandedAndOwn first = HandedAndOwn(*cursor);
        EXPECT_EQ(first.Taken, c.Taken ? 1 : 0);
        EXPECT_EQ(first.Handed, first.Own);
        EXPECT_EQ(first.Own.Codes, c.Codes);
        EXPECT_EQ(first.Own.Code, c.Codes.empty() ? 0 : c.Codes[0]);
        EXPECT_TRUE(first.Own.AtBOF);
        EXPECT_EQ(first.Own.AtEOF, c.Codes.empty());
    }
}

// The cursor's own key range decides as it does for First: a found row
// outside it is not shown.
TEST_F(FoundEntryTest, ARowOutsideTheCursorsRangeIsNotShown) {
    std::unique_ptr<TBVXIndexedLocalCursor> cursor = OpenIndexed(Table, kKeyedPrimaryKey);
    std::unique_ptr<TBVXContainedCursorKeyValues> low = CodeKey(*cursor, 10);
    std::unique_ptr<TBVXContainedCursorKeyValues> high = CodeKey(*cursor, 20);
    cursor->SetRange(*low, *high);
    cursor->ActivateFilter(cursor->CreateFilter("Code = 7", false, false, 0));
    const THandedAndOwn first = HandedAndOwn(*cursor);
    EXPECT_EQ(first.Taken, 0);
    EXPECT_EQ(first.Handed, first.Own);
    EXPECT_EQ(first.Own.Codes, std::vector<int32_t>{});
    EXPECT_TRUE(first.Own.AtEOF);
    cursor->ActivateFilter(cursor->CreateFilter("Code >= 0", false, false, 0));
    cursor->CancelRange();
    EXPECT_EQ(TCursorTable::Codes(*cursor), std::vector<int32_t>{7});
}

// A write between the walk and First: the row changed or deleted, or a
// neighbour on its leaf gone or come, by this session, another session or
// another process. First shows the rows as they are now.
struct TWriteCase {
    const char* Name;
    // Writes through a cursor of the writer's table (an indexed cursor on
    // the primary key).
    std::function<void(TBVXIndexedLocalCursor&)> Write;
    std::vector<int32_t> Codes;  // what "Code = 7" shows then
};

void Goto(TBVXIndexedLocalCursor& Cursor, int32_t Code) {
    std::unique_ptr<TBVXContainedCursorKeyValues> key = CodeKey(Cursor, Code);
    ASSERT_TRUE(Cursor.FindKey(*key, false, false));
}

void Erase(TBVXIndexedLocalCursor& Cursor) {
    std::unique_ptr<TBVXCursorRow> row = Cursor.CreateRow();
    Cursor.GetCurrentRow(*row, false);
    ASSERT_TRUE(Cursor.DeleteRow(*row));
}

const std::vector<TWriteCase>& WriteCases() {
    static const std::vector<TWriteCase> cases = {
        {"row deleted",
         [](TBVXIndexedLocalCursor& C) {
             Goto(C, 7);
             Erase(C);
         },
         {}},
        {"key changed",
         [](TBVXIndexedLocalCursor& C) {
             Goto(C, 7);
             ASSERT_TRUE(Recode(C, 7000));
         },
         {}},
        {"neighbour deleted",
         [](TBVXIndexedLocalCursor& C) {
             Goto(C, 6);
             Erase(C);
         },
         {7}},
        {"key moved onto the found one's",
         [](TBVXIndexedLocalCursor& C) {
             Goto(C, 7);
             ASSERT_TRUE(Recode(C, 5000));
             Goto(C, 8);
             ASSERT_TRUE(Recode(C, 7));
         },
         {7}},
        {"neighbour inserted",
         [](TBVXIndexedLocalCursor& C) {
             ASSERT_TRUE(TCursorTable::InsertThrough(C, {0, true, 1, "before"}));
         },
         {7}},
    };
    return cases;
}

TEST_F(FoundEntryTest, AWriteBetweenTheWalkAndFirstIsSeen) {
    enum class TWriter { ThisSession, OtherSession, OtherProcess };
    for (TWriter writer : {TWriter::ThisSession, TWriter::OtherSession, TWriter::OtherProcess}) {
        for (const TWriteCase& c : WriteCases()) {
            SCOPED_TRACE(c.Name);
            SCOPED_TRACE(static_cast<int>(writer));
            TCursorTable table;
            table.InsertSeries(kRows, 10, true);
            std::unique_ptr<TBVXIndexedLocalCursor> cursor = OpenIndexed(table, kKeyedPrimaryKey);
            cursor->ActivateFilter(cursor->CreateFilter("Code = 7", false, false, 0));
            switch (writer) {
                case TWriter::ThisSession: {
                    std::unique_ptr<TBVXIndexedLocalCursor> other =
                        OpenIndexed(table, kKeyedPrimaryKey);
                    c.Write(*other);
                    break;
                }
                case TWriter::OtherSession: {
                    TCursorTable other(table.Folder.Path);
                    std::unique_ptr<TBVXIndexedLocalCursor> written =
                        OpenIndexed(other, kKeyedPrimaryKey);
                    c.Write(*written);
                    break;
                }
                case TWriter::OtherProcess:
                    ASSERT_TRUE(WriteInChild(table.Folder.Path, [&](TCursorTable& Other) {
                        std::unique_ptr<TBVXIndexedLocalCursor> written =
                            OpenIndexed(Other, kKeyedPrimaryKey);
                        c.Write(*written);
                        if (::testing::Test::HasFailure()) throw std::runtime_error("write");
                    }));
                    break;
            }
            const THandedAndOwn first = HandedAndOwn(*cursor);
            EXPECT_EQ(first.Handed, first.Own);
            EXPECT_EQ(first.Own.Codes, c.Codes);
            // A new cursor with the same filter after the write agrees.
            std::unique_ptr<TBVXIndexedLocalCursor> fresh = OpenIndexed(table, kKeyedPrimaryKey);
            fresh->ActivateFilter(fresh->CreateFilter("Code = 7", false, false, 0));
            EXPECT_EQ(HandedAndOwn(*fresh).Own, first.Own);
        }
    }
}

}  // namespace
}  // namespace foundentry_test
}  // namespace dbengine::testing
