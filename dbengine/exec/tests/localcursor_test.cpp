// The local cursor over a table on disk: physical-order navigation, reading
// the current row, the operation protocol (read lock given back, failures
// logged with the operation's function code), row locks under both lock
// protocols, row editing, refresh, fixed row-set mode, view nesting, the
// table-local write transaction and the registration of its handle.
#include "dbengine/exec/localcursor.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/exec/cursornav.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/funccodes.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/foundation/sessionmanager.h"
#include "tests/support/dbengine_cursor_doubles.h"
#include "tests/support/dbengine_cursor_table.h"
#include "tests/support/dbengine_engine_error.h"
#include "tests/support/dbengine_filter_walk.h"

namespace dbengine::testing {
namespace localcursor_test {
namespace {

class LocalCursor : public ::testing::Test {
  protected:
    TCursorTable Table;

    // The codes walked from Last backwards.
    static std::vector<int32_t> CodesBackwards(TBVXLocalCursor& Cursor) {
        std::vector<int32_t> Result;
        std::unique_ptr<TBVXCursorRow> Row = Cursor.CreateRow();
        Cursor.Last();
        if (Cursor.GetCurrentRowNumber() == 0) return Result;
        for (;;) {
            Cursor.GetCurrentRow(*Row, false);
            Result.push_back(Row->RowValues->RowValue(kOrdersCode)->GetAsInteger());
            Cursor.Prior();
            if (Cursor.GetBOF()) break;
        }
        return Result;
    }
    static int32_t CurrentCode(TBVXLocalCursor& Cursor) {
        std::unique_ptr<TBVXCursorRow> Row = Cursor.CreateRow();
        Cursor.GetCurrentRow(*Row, false);
        return Row->RowNumber == 0 ? 0 : Row->RowValues->RowValue(kOrdersCode)->GetAsInteger();
    }
    bool ReadLockHeld() { return Table.Manager().Table->HoldsLock(LOCK_READ); }
    // The function codes of the error entries written so far.
    std::vector<int32_t> LoggedErrorCodes() {
        std::vector<int32_t> Codes;
        for (const auto& Entry : Table.Session().LogEntries)
            if (Entry.Category == 2) Codes.push_back(Entry.FunctionCode);
        return Codes;
    }
};

TEST_F(LocalCursor, EmptyTableHasNoCurrentRowAndReadsNulls) {
    auto Cursor = Table.OpenCursor();
    Cursor->First();
    EXPECT_TRUE(Cursor->GetBOF());
    EXPECT_TRUE(Cursor->GetEOF());
    EXPECT_EQ(Cursor->GetCurrentRowNumber(), 0);
    std::unique_ptr<TBVXCursorRow> Row = Cursor->CreateRow();
    Row->RowValues->RowValue(kOrdersCode)->SetAsInteger(7);
    Cursor->GetCurrentRow(*Row, false);
    EXPECT_EQ(Row->RowNumber, 0);
    EXPECT_EQ(Row->RowID, 0);
    for (int32_t I = 0; I < Row->RowValues->Count(); ++I)
        EXPECT_TRUE(Row->RowValues->RowValue(I)->IsNull()) << "column " << I;
    EXPECT_EQ(Cursor->GetRowCount(), 0);
}

TEST_F(LocalCursor, WalksRowsInPhysicalOrderBothWays) {
    Table.Insert({{30, true, 3, "c"}, {10, true, 1, "a"}, {20, true, 2, "b"}});
    auto Cursor = Table.OpenCursor();
    EXPECT_EQ(TCursorTable::Codes(*Cursor), (std::vector<int32_t>{30, 10, 20}));
    EXPECT_EQ(CodesBackwards(*Cursor), (std::vector<int32_t>{20, 10, 30}));
    EXPECT_EQ(Cursor->GetRowCount(), 3);
    EXPECT_EQ(Cursor->GetTotalRowCount(), 3);
    EXPECT_FALSE(Cursor->GetFiltered());
}

TEST_F(LocalCursor, RowFilterWalksStopAtBothEndsInPhysicalAndKeyOrder) {
    // A row filter that rejects the first or last row turns a walk back at
    // that end: the cursor reports the end on the nearest accepted row, so
    // that a walk to it stops. Walks that do not stop end after 20 steps.
    Table.InsertSeries(6);
    struct Case {
        const char* name;
        std::function<bool(int32_t)> accept;
        std::vector<int32_t> forward;
    };
    const Case kCases[] = {
        {"rejects the first", [](int32_t Code) { return Code != 1; }, {2, 3, 4, 5, 6}},
        {"rejects the last", [](int32_t Code) { return Code != 6; }, {1, 2, 3, 4, 5}},
        {"rejects all", [](int32_t) { return false; }, {}},
        {"rejects none", [](int32_t) { return true; }, {1, 2, 3, 4, 5, 6}},
        {"keeps the even rows", [](int32_t Code) { return Code % 2 == 0; }, {2, 4, 6}},
    };
    auto walk = [](TBVXLocalCursor& Cursor, bool Forwards) {
        return FilterWalk(Cursor, kOrdersCode, Forwards, 20);
    };
    for (const bool Indexed : {false, true}) {
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::string(Indexed ? "key order: " : "physical order: ") + c.name);
            auto Cursor = Table.OpenCursor(false, "Orders", Indexed);
            TBVXLocalCursor& C = *Cursor;
            C.OnRowFilter = [&C, &c](bool& Accept) {
                Accept = c.accept(C.CurrentRow->RowValues->RowValue(kOrdersCode)->GetAsInteger());
            };
            const std::vector<int32_t> Back(c.forward.rbegin(), c.forward.rend());
            EXPECT_EQ(walk(C, true), c.forward);
            EXPECT_EQ(walk(C, false), Back);
            EXPECT_EQ(walk(C, true), c.forward);
        }
    }
}

TEST_F(LocalCursor, RowHeaderComesFromTheRowsFile) {
    const std::vector<int32_t> Numbers = Table.Insert({{5, true, 50, "x"}, {6, false, 0, "y"}});
    auto Cursor = Table.OpenCursor();
    Cursor->SetToRowNumber(Numbers[1]);
    std::unique_ptr<TBVXCursorRow> Row = Cursor->CreateRow();
    Cursor->GetCurrentRow(*Row, false);
    const TKeyedRow Stored = ReadKeyedRow(Table.Manager(), Numbers[1]);
    EXPECT_EQ(Row->RowNumber, Numbers[1]);
    EXPECT_EQ(Row->Status, 0);
    EXPECT_EQ(Row->RowID, Stored.RowID);
    EXPECT_EQ(Row->RowVersion, Stored.RowVersion);
    EXPECT_EQ(Row->RowValues->RowValue(kOrdersCode)->GetAsInteger(), 6);
    EXPECT_TRUE(Row->RowValues->RowValue(kOrdersAmount)->IsNull());
    EXPECT_EQ(Row->RowValues->RowValue(kOrdersNotes)->GetAsString(), "y");
}

// Deleted rows leave free blocks behind; a cursor never shows them, in
// either direction, nor when it is set onto one.
TEST_F(LocalCursor, DeletedRowsAreNeverShown) {
    const std::vector<int32_t> Numbers =
        Table.Insert({{1, true, 1, ""}, {2, true, 2, ""}, {3, true, 3, ""}, {4, true, 4, ""}});
    TBVXTableManager& M = Table.Keyed.Open();
    DeleteKeyed(M, Numbers[1]);
    DeleteKeyed(M, Numbers[3]);
    M.Close(false, true);
    auto Cursor = Table.OpenCursor();
    EXPECT_EQ(TCursorTable::Codes(*Cursor), (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(CodesBackwards(*Cursor), (std::vector<int32_t>{3, 1}));
    Cursor->SetToRowNumber(Numbers[1]);
    EXPECT_EQ(CurrentCode(*Cursor), 3);
    EXPECT_EQ(Cursor->GetRowCount(), 2);
}

struct TSetToCase {
    const char* Name;
    int32_t RowNumber;
    int32_t Code;
    bool AtStart;
    bool AtEnd;
};

// Sets Cursor to each case's row number; the code of the row it stands on
// then (Code reads it), BOF and EOF are the case's.
void ExpectSetTo(TBVXLocalCursor& Cursor, const std::vector<TSetToCase>& Cases,
                 int32_t (*Code)(TBVXLocalCursor&)) {
    for (const TSetToCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        Cursor.SetToRowNumber(C.RowNumber);
        EXPECT_EQ(Code(Cursor), C.Code);
        EXPECT_EQ(Cursor.GetBOF(), C.AtStart);
        EXPECT_EQ(Cursor.GetEOF(), C.AtEnd);
    }
}

TEST_F(LocalCursor, SetToRowNumberClampsToTheFirstAndLastRows) {
    Table.Insert({{1, true, 1, ""}, {2, true, 2, ""}, {3, true, 3, ""}});
    auto Cursor = Table.OpenCursor();
    ExpectSetTo(*Cursor,
                {
                    {"below the first row", 0, 1, true, false},
                    {"a row in the middle", 2, 2, false, false},
                    {"beyond the last row", 99, 3, false, true},
                },
                CurrentCode);
}

TEST_F(LocalCursor, NextFromTheLastRowSetsEOFAndKeepsTheRow) {
    Table.Insert({{1, true, 1, ""}, {2, true, 2, ""}});
    auto Cursor = Table.OpenCursor();
    Cursor->First();
    Cursor->Next();
    Cursor->Next();
    EXPECT_TRUE(Cursor->GetEOF());
    EXPECT_EQ(CurrentCode(*Cursor), 2);
    Cursor->First();
    Cursor->Prior();
    EXPECT_TRUE(Cursor->GetBOF());
    EXPECT_EQ(CurrentCode(*Cursor), 1);
}

// Every operation gives the table's read lock back at its end.
TEST_F(LocalCursor, EveryOperationGivesTheReadLockBack) {
    Table.InsertSeries(5);
    auto Cursor = Table.OpenCursor();
    std::unique_ptr<TBVXCursorRow> Row = Cursor->CreateRow();
    const std::vector<std::pair<const char*, std::function<void()>>> Operations = {
        {"First", [&] { Cursor->First(); }},
        {"Next", [&] { Cursor->Next(); }},
        {"Prior", [&] { Cursor->Prior(); }},
        {"Last", [&] { Cursor->Last(); }},
        {"SetToRowNumber", [&] { Cursor->SetToRowNumber(3); }},
        {"GetCurrentRow", [&] { Cursor->GetCurrentRow(*Row, false); }},
        {"Refresh", [&] { Cursor->Refresh(); }},
        {"SetToRowValues", [&] { Cursor->SetToRowValues(*Row->RowValues); }},
        {"InsertRow",
         [&] {
             TCursorTable::InsertThrough(*Cursor, {100, true, 1, "n"});
         }},
        {"UpdateRow",
         [&] {
             Cursor->GetCurrentRow(*Row, false);
             Row->RowValues->RowValue(kOrdersAmount)->SetAsInteger(77);
             Cursor->UpdateRow(*Row);
         }},
        {"DeleteRow",
         [&] {
             Cursor->GetCurrentRow(*Row, false);
             Cursor->DeleteRow(*Row);
         }},
    };
    for (const auto& [Name, Run] : Operations) {
        SCOPED_TRACE(Name);
        Run();
        EXPECT_FALSE(ReadLockHeld());
    }
}

TEST_F(LocalCursor, SetToRowValuesFindsTheEqualRow) {
    Table.Insert({{1, true, 10, "a"}, {2, true, 20, "b"}, {3, true, 30, "c"}});
    auto Cursor = Table.OpenCursor();
    std::unique_ptr<TBVXCursorRow> Wanted = Cursor->CreateRow();
    Cursor->SetToRowNumber(3);
    Cursor->GetCurrentRow(*Wanted, false);
    Cursor->First();
    Cursor->SetToRowValues(*Wanted->RowValues);
    EXPECT_EQ(CurrentCode(*Cursor), 3);
}

TEST_F(LocalCursor, InsertedRowBecomesCurrentWithoutForcingARefresh) {
    Table.Insert({{1, true, 1, "a"}});
    auto Cursor = Table.OpenCursor();
    Cursor->First();
    std::unique_ptr<TBVXCursorRow> Row = Cursor->CreateRow();
    Cursor->InitializeRow(*Row);
    Row->RowValues->RowValue(kOrdersCode)->SetAsInteger(2);
    Row->RowValues->RowValue(kOrdersAmount)->SetAsInteger(20);
    Row->RowValues->RowValue(kOrdersNotes)->SetAsString("new");
    ASSERT_TRUE(Cursor->InsertRow(*Row));
    EXPECT_GT(Row->RowNumber, 0);
    EXPECT_NE(Row->RowID, 0);
    EXPECT_EQ(Cursor->GetCurrentRowNumber(), Row->RowNumber);
    EXPECT_EQ(CurrentCode(*Cursor), 2);
    EXPECT_FALSE(Cursor->NeedsRefresh());
    EXPECT_FALSE(Cursor->Refresh());
    EXPECT_EQ(TCursorTable::Codes(*Cursor), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(KeyedTableFaults(Table.Manager()), "");
}

TEST_F(LocalCursor, UpdatedAndDeletedRowsAreWrittenAndFollowed) {
    Table.Insert({{1, true, 1, "a"}, {2, true, 2, "b"}, {3, true, 3, "c"}});
    auto Cursor = Table.OpenCursor();
    std::unique_ptr<TBVXCursorRow> Row = Cursor->CreateRow();
    Cursor->SetToRowNumber(2);
    Cursor->GetCurrentRow(*Row, false);
    Row->RowValues->RowValue(kOrdersAmount)->SetAsInteger(222);
    ASSERT_TRUE(Cursor->UpdateRow(*Row));
    EXPECT_EQ(ReadKeyedRow(Table.Manager(), 2).Amount, 222);
    EXPECT_EQ(Cursor->GetCurrentRowNumber(), 2);
    // Nothing modified: nothing written.
    EXPECT_FALSE(Cursor->UpdateRow(*Row));

    Cursor->GetCurrentRow(*Row, false);
    ASSERT_TRUE(Cursor->DeleteRow(*Row));
    EXPECT_EQ(Row->Status, BVX_ROW_STATUS_FREE);
    EXPECT_EQ(CurrentCode(*Cursor), 3);
    EXPECT_EQ(TCursorTable::Codes(*Cursor), (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(KeyedTableFaults(Table.Manager()), "");
}

TEST_F(LocalCursor, CancelRowClearsTheModifiedMarks) {
    Table.Insert({{1, true, 1, "a"}});
    auto Cursor = Table.OpenCursor();
    std::unique_ptr<TBVXCursorRow> Row = Cursor->CreateRow();
    Cursor->First();
    Cursor->GetCurrentRow(*Row, false);
    Row->RowValues->RowValue(kOrdersAmount)->SetAsInteger(9);
    Cursor->CancelRow(*Row);
    EXPECT_FALSE(Cursor->UpdateRow(*Row));
    EXPECT_EQ(ReadKeyedRow(Table.Manager(), 1).Amount, 1);
}

struct TRefusedCase {
    const char* Name;
    int32_t FunctionCode;
    std::function<void(TBVXLocalCursor&, TBVXCursorRow&)> Run;
};

// A read-only cursor refuses every edit with 1000, writes nothing, and logs
// the refusal with the operation's function code.
TEST_F(LocalCursor, ReadOnlyCursorRefusesEditsAndLogsThem) {
    Table.Insert({{1, true, 1, "a"}});
    auto Cursor = Table.OpenCursor(true);
    const TRefusedCase Cases[] = {
        {"insert", fcInsertRow, [](TBVXLocalCursor& C, TBVXCursorRow& R) { C.InsertRow(R); }},
        {"update", fcUpdateRow, [](TBVXLocalCursor& C, TBVXCursorRow& R) { C.UpdateRow(R); }},
        {"delete", fcDeleteRow, [](TBVXLocalCursor& C, TBVXCursorRow& R) { C.DeleteRow(R); }},
        {"empty", fcEmptyCursor, [](TBVXLocalCursor& C, TBVXCursorRow&) { C.Empty(false); }},
    };
    for (const TRefusedCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        std::unique_ptr<TBVXCursorRow> Row = Cursor->CreateRow();
        Cursor->First();
        Cursor->GetCurrentRow(*Row, false);
        Row->RowValues->RowValue(kOrdersAmount)->SetAsInteger(5);
        Table.Session().LogEntries.clear();
        const EBVXException Error = CatchEngineError([&] { Case.Run(*Cursor, *Row); });
        EXPECT_EQ(Error.ErrorCode, 1000);
        EXPECT_EQ(LoggedErrorCodes(), std::vector<int32_t>{Case.FunctionCode});
        EXPECT_FALSE(ReadLockHeld());
    }
    EXPECT_EQ(ReadKeyed(Table.Manager()).size(), 1u);
    EXPECT_EQ(ReadKeyedRow(Table.Manager(), 1).Amount, 1);
}

TEST_F(LocalCursor, KeyViolationPassesUnchangedAfterItsLogEntry) {
    Table.Insert({{1, true, 1, "a"}});
    auto Cursor = Table.OpenCursor();
    Cursor->First();
    Table.Session().LogEntries.clear();
    const EBVXException Error = CatchEngineError([&] {
        TCursorTable::InsertThrough(*Cursor, {1, true, 2, "again"});
    });
    EXPECT_EQ(Error.ErrorCode, 1004);
    EXPECT_EQ(LoggedErrorCodes(), std::vector<int32_t>{fcInsertRow});
    EXPECT_EQ(CurrentCode(*Cursor), 1);
    EXPECT_EQ(ReadKeyed(Table.Manager()).size(), 1u);
}

TEST_F(LocalCursor, EmptyRemovesEveryRowAndLeavesNoCurrentRow) {
    Table.InsertSeries(4);
    auto Cursor = Table.OpenCursor();
    Cursor->First();
    EXPECT_TRUE(Cursor->Empty(false));
    EXPECT_EQ(Cursor->GetCurrentRowNumber(), 0);
    EXPECT_EQ(Cursor->GetRowCount(), 0);
    EXPECT_TRUE(TCursorTable::Codes(*Cursor).empty());
}

// Another session of this process writes between two moves: the second move
// sees the new row.
TEST_F(LocalCursor, AnotherSessionsInsertIsSeenByTheNextMove) {
    Table.Insert({{1, true, 1, "a"}, {2, true, 2, "b"}});
    auto Cursor = Table.OpenCursor();
    Cursor->First();
    Cursor->Next();
    ASSERT_EQ(CurrentCode(*Cursor), 2);
    {
        TCursorTable Other(Table.Folder.Path);
        Other.Insert({3, true, 3, "c"});
    }
    Cursor->Next();
    EXPECT_EQ(CurrentCode(*Cursor), 3);
    EXPECT_EQ(Cursor->GetRowCount(), 3);
}

TEST_F(LocalCursor, RefreshTellsWhetherAnotherSessionChangedTheTable) {
    Table.Insert({{1, true, 1, "a"}});
    auto Cursor = Table.OpenCursor();
    Cursor->First();
    EXPECT_FALSE(Cursor->Refresh());
    {
        TCursorTable Other(Table.Folder.Path);
        TBVXTableManager& M = Other.Keyed.Open();
        UpdateKeyed(M, 1, 11, "changed");
        M.Close(false, true);
    }
    EXPECT_TRUE(Cursor->Refresh());
    std::unique_ptr<TBVXCursorRow> Row = Cursor->CreateRow();
    Cursor->GetCurrentRow(*Row, false);
    EXPECT_EQ(Row->RowValues->RowValue(kOrdersAmount)->GetAsInteger(), 11);
    EXPECT_FALSE(Cursor->Refresh());
}

// Row locks: a recorded lock holds the row against every other session until
// it is released; the lock of an edit under the pessimistic protocol holds it
// until the edit posts or is cancelled.
class LocalCursorLocks : public LocalCursor {
  protected:
    void SetUp() override {
        Table.Insert({{1, true, 1, "a"}, {2, true, 2, "b"}});
        Other = std::make_unique<TCursorTable>(Table.Folder.Path);
        Mine = Table.OpenCursor();
        Theirs = Other->OpenCursor();
    }
    void TearDown() override {
        Theirs.reset();
        Mine.reset();
        Other.reset();
    }
    // The row at Number as Cursor reads it.
    static std::unique_ptr<TBVXCursorRow> RowAt(TBVXLocalCursor& Cursor, int32_t Number) {
        std::unique_ptr<TBVXCursorRow> Row = Cursor.CreateRow();
        Cursor.SetToRowNumber(Number);
        Cursor.GetCurrentRow(*Row, false);
        return Row;
    }
    // Whether the other session can lock row Number now (released again).
    bool OtherCanLock(int32_t Number) {
        std::unique_ptr<TBVXCursorRow> Row = RowAt(*Theirs, Number);
        try {
            Theirs->LockRow(*Row, 0, 0);
        } catch (const EBVXException& Error) {
            EXPECT_EQ(Error.ErrorCode, 1005);
            return false;
        }
        Theirs->UnlockRow(*Row);
        return true;
    }

    std::unique_ptr<TCursorTable> Other;
    std::unique_ptr<TBVXLocalCursor> Mine;
    std::unique_ptr<TBVXLocalCursor> Theirs;
};

TEST_F(LocalCursorLocks, RecordedLocksHoldRowsUntilReleased) {
    std::unique_ptr<TBVXCursorRow> First = RowAt(*Mine, 1);
    std::unique_ptr<TBVXCursorRow> Second = RowAt(*Mine, 2);
    Mine->LockRow(*First, 0, 0);
    Mine->LockRow(*First, 0, 0);  // already held: nothing more
    Mine->LockRow(*Second, 0, 0);
    EXPECT_TRUE(Mine->IsCurrentRowLocked());
    EXPECT_FALSE(OtherCanLock(1));
    Other->Session().LogEntries.clear();
    EXPECT_FALSE(OtherCanLock(2));
    EXPECT_EQ(Other->Session().LogEntries.size(), 1u);
    EXPECT_EQ(Other->Session().LogEntries[0].FunctionCode, fcLockRow);
    Mine->UnlockRow(*First);
    EXPECT_TRUE(OtherCanLock(1));
    EXPECT_FALSE(OtherCanLock(2));
    Mine->UnlockAllRows();
    EXPECT_TRUE(OtherCanLock(2));
    EXPECT_FALSE(Mine->RowLocks->IsLocked(2));
}

TEST_F(LocalCursorLocks, CloseGivesEveryLockBack) {
    std::unique_ptr<TBVXCursorRow> Row = RowAt(*Mine, 1);
    Mine->LockRow(*Row, 0, 0);
    Mine.reset();
    EXPECT_TRUE(OtherCanLock(1));
}

struct TEditEnd {
    const char* Name;
    std::function<void(TBVXLocalCursor&, TBVXCursorRow&)> End;
};

TEST_F(LocalCursorLocks, PessimisticEditHoldsTheRowUntilItEnds) {
    Table.Session().RecordLockProtocol = lpPessimistic;
    const TEditEnd Ends[] = {
        {"post",
         [](TBVXLocalCursor& C, TBVXCursorRow& R) {
             R.RowValues->RowValue(kOrdersAmount)->SetAsInteger(42);
             EXPECT_TRUE(C.UpdateRow(R));
         }},
        {"cancel", [](TBVXLocalCursor& C, TBVXCursorRow& R) { C.CancelRow(R); }},
        {"delete", [](TBVXLocalCursor& C, TBVXCursorRow& R) { EXPECT_TRUE(C.DeleteRow(R)); }},
    };
    for (const TEditEnd& End : Ends) {
        SCOPED_TRACE(End.Name);
        std::unique_ptr<TBVXCursorRow> Row = RowAt(*Mine, 1);
        Mine->GetCurrentRow(*Row, true);
        EXPECT_FALSE(Mine->RowLocks->IsLocked(1));  // not a recorded lock
        EXPECT_FALSE(OtherCanLock(1));
        End.End(*Mine, *Row);
        if (std::string(End.Name) != "delete") {
            EXPECT_TRUE(OtherCanLock(1));
        }
    }
    // The deleted row's lock went with it: a new row in its block is free.
    Table.Insert({9, true, 9, "reused"});
    EXPECT_TRUE(OtherCanLock(1));
}

// UpdateLockedRow leaves the row-state test to the lock only when
// GetCurrentRow took that lock just before: a row read without a lock, or
// whose lock went back, that another session deleted meanwhile (its block
// taken by a new row) is refused as deleted and the new row stays as it
// is; a proved row is written and its lock given back.
TEST_F(LocalCursorLocks, ALockedUpdateTrustsOnlyALockTakenJustBefore) {
    Table.Session().RecordLockProtocol = lpPessimistic;
    auto AmountIn = [&](TBVXLocalCursor& Cursor, int32_t Number) {
        return RowAt(Cursor, Number)->RowValues->RowValue(kOrdersAmount)->GetAsInteger();
    };
    struct Case {
        const char* Name;
        // Row 2 read, perhaps locked, before the other session replaces it.
        std::function<void(TBVXCursorRow&)> Before;
    };
    const Case Cases[] = {
        {"read without a lock", [](TBVXCursorRow&) {}},
        {"lock given back",
         [&](TBVXCursorRow& R) {
             Mine->GetCurrentRow(R, true);
             Mine->CancelRow(R);
         }},
        {"lock of another row",
         [&](TBVXCursorRow&) {
             std::unique_ptr<TBVXCursorRow> First = RowAt(*Mine, 1);
             Mine->GetCurrentRow(*First, true);
             Mine->CancelRow(*First);
         }},
    };
    int32_t Code = 50;
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        std::unique_ptr<TBVXCursorRow> Row = RowAt(*Mine, 2);
        C.Before(*Row);
        std::unique_ptr<TBVXCursorRow> Gone = RowAt(*Theirs, 2);
        ASSERT_TRUE(Theirs->DeleteRow(*Gone));
        ++Code;
        ASSERT_EQ(Other->Insert({Code, true, Code, "new"}), 2);
        Row->RowValues->RowValue(kOrdersAmount)->SetAsInteger(7);
        EXPECT_EQ(CatchEngineError([&] { Mine->UpdateLockedRow(*Row); }).ErrorCode, 1007);
        EXPECT_EQ(AmountIn(*Theirs, 2), Code);
        EXPECT_TRUE(OtherCanLock(2));
    }
    // The lock GetCurrentRow takes proves the row, read again under it.
    std::unique_ptr<TBVXCursorRow> Row = RowAt(*Mine, 2);
    Mine->GetCurrentRow(*Row, true);
    EXPECT_FALSE(OtherCanLock(2));
    Row->RowValues->RowValue(kOrdersAmount)->SetAsInteger(78);
    EXPECT_TRUE(Mine->UpdateLockedRow(*Row));
    EXPECT_EQ(AmountIn(*Theirs, 2), 78);
    EXPECT_TRUE(OtherCanLock(2));
}

TEST_F(LocalCursorLocks, OptimisticLockedReadFindsARowDeletedMeanwhile) {
    Table.Session().RecordLockProtocol = lpOptimistic;
    std::unique_ptr<TBVXCursorRow> Row = RowAt(*Mine, 2);
    std::unique_ptr<TBVXCursorRow> Gone = RowAt(*Theirs, 2);
    ASSERT_TRUE(Theirs->DeleteRow(*Gone));
    Table.Session().LogEntries.clear();
    EXPECT_EQ(CatchEngineError([&] { Mine->GetCurrentRow(*Row, true); }).ErrorCode, 1007);
    EXPECT_EQ(LoggedErrorCodes(), std::vector<int32_t>{fcGetCurrentRow});
    EXPECT_FALSE(ReadLockHeld());
}

// Fixed row-set mode: rows written during the walk are not visited, and each
// row present at the start is visited once.
TEST_F(LocalCursor, FixedRowSetVisitsTheStartingRowsOnce) {
    Table.InsertSeries(6);
    auto Cursor = Table.OpenCursor();
    Cursor->SetRowSetFixed(true);
    EXPECT_TRUE(Cursor->GetFiltered());
    EXPECT_EQ(Cursor->GetRowCount(), 6);
    std::vector<int32_t> Visited;
    std::unique_ptr<TBVXCursorRow> Row = Cursor->CreateRow();
    Cursor->First();
    while (!Cursor->GetEOF()) {
        Cursor->GetCurrentRow(*Row, false);
        const int32_t Code = Row->RowValues->RowValue(kOrdersCode)->GetAsInteger();
        Visited.push_back(Code);
        Row->RowValues->RowValue(kOrdersAmount)->SetAsInteger(Code * 100);
        Cursor->UpdateRow(*Row);
        // A row inserted meanwhile, through this cursor and through another session.
        TCursorTable::InsertThrough(*Cursor, {1000 + Code, true, 0, ""});
        Table.Insert({2000 + Code, true, 0, ""});
        Cursor->SetToRowNumber(Row->RowNumber);
        Cursor->Next();
    }
    EXPECT_EQ(Visited, (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
    Cursor->SetRowSetFixed(false);
    EXPECT_FALSE(Cursor->GetFiltered());
    EXPECT_EQ(Cursor->GetRowCount(), 18);
}

TEST_F(LocalCursor, FixedRowSetPassesOverRowsDeletedBeforeIt) {
    const std::vector<int32_t> Numbers = Table.Insert({{1, true, 1, ""}, {2, true, 2, ""}});
    TBVXTableManager& M = Table.Keyed.Open();
    DeleteKeyed(M, Numbers[0]);
    M.Close(false, true);
    auto Cursor = Table.OpenCursor();
    Cursor->SetRowSetFixed(true);
    EXPECT_EQ(Cursor->GetRowCount(), 1);
    EXPECT_EQ(TCursorTable::Codes(*Cursor), (std::vector<int32_t>{2}));
}

TEST_F(LocalCursor, WritesInATableTransactionCommitOrRollBack) {
    Table.Insert({{1, true, 1, "a"}});
    auto Cursor = Table.OpenCursor();
    Cursor->BeginWrites();
    TCursorTable::InsertThrough(*Cursor, {2, true, 2, "b"});
    TCursorTable::InsertThrough(*Cursor, {3, true, 3, "c"});
    Cursor->FlushWrites();
    TCursorTable::InsertThrough(*Cursor, {4, true, 4, "d"});
    Cursor->RollbackWrites();
    // What a flush wrote stays; the rollback takes back what came after it.
    EXPECT_EQ(TCursorTable::Codes(*Cursor), (std::vector<int32_t>{1, 2, 3}));

    Cursor->BeginWrites();
    TCursorTable::InsertThrough(*Cursor, {5, true, 5, "e"});
    Cursor->CommitWrites();
    EXPECT_EQ(TCursorTable::Codes(*Cursor), (std::vector<int32_t>{1, 2, 3, 5}));

    Cursor->BeginWrites();
    TCursorTable::InsertThrough(*Cursor, {6, true, 6, "f"});
    Cursor->RollbackWrites();
    EXPECT_EQ(TCursorTable::Codes(*Cursor), (std::vector<int32_t>{1, 2, 3, 5}));
    EXPECT_EQ(KeyedTableFaults(Table.Manager()), "");
}

TEST_F(LocalCursor, ReadOnlyCursorCannotBeginWrites) {
    auto Cursor = Table.OpenCursor(true);
    EXPECT_EQ(CatchEngineError([&] { Cursor->BeginWrites(); }).ErrorCode, 1000);
}

// A cursor with an active filter: rows written through it that fail the
// filter are stored but not shown, and a constrained cursor refuses them with
// 1009 and writes nothing.
class LocalCursorFiltered : public LocalCursor {
  protected:
    void SetUp() override {
        Table.InsertSeries(10);  // Amount = Code mod 10
        Cursor = Table.OpenCursor();
        Cursor->ActivateFilter(Cursor->CreateFilter("Amount >= 5", false, false, 0));
    }
    void TearDown() override { Cursor.reset(); }
    std::unique_ptr<TBVXLocalCursor> Cursor;
};

TEST_F(LocalCursorFiltered, RowsFailingTheFilterAreWrittenButNotShown) {
    EXPECT_TRUE(Cursor->GetFiltered());
    EXPECT_EQ(TCursorTable::Codes(*Cursor), (std::vector<int32_t>{5, 6, 7, 8, 9}));
    EXPECT_TRUE(TCursorTable::InsertThrough(*Cursor, {11, true, 1, ""}));
    EXPECT_TRUE(TCursorTable::InsertThrough(*Cursor, {12, true, 7, ""}));
    EXPECT_EQ(TCursorTable::Codes(*Cursor), (std::vector<int32_t>{5, 6, 7, 8, 9, 12}));
    EXPECT_EQ(Cursor->GetRowCount(), 6);
    EXPECT_EQ(Cursor->GetTotalRowCount(), 12);
    // An update that leaves the filter takes the row out of the selection.
    std::unique_ptr<TBVXCursorRow> Row = Cursor->CreateRow();
    Cursor->First();
    Cursor->GetCurrentRow(*Row, false);
    Row->RowValues->RowValue(kOrdersAmount)->SetAsInteger(0);
    EXPECT_TRUE(Cursor->UpdateRow(*Row));
    EXPECT_EQ(TCursorTable::Codes(*Cursor), (std::vector<int32_t>{6, 7, 8, 9, 12}));
}

// SetToRowNumber keeps a row the filter selects where it stands, and leaves
// one it does not (or a deleted one) for the nearest selected row: onward
// first, else back, with the end it reached marked.
TEST_F(LocalCursorFiltered, SetToRowNumberStaysOnASelectedRowOrSeeksTheNearest) {
    // Row 7 deleted through the cursor: its block is free.
    std::unique_ptr<TBVXCursorRow> Row = Cursor->CreateRow();
    Cursor->SetToRowNumber(7);
    Cursor->GetCurrentRow(*Row, false);
    ASSERT_TRUE(Cursor->DeleteRow(*Row));
    ExpectSetTo(*Cursor,
                {
                    {"a selected row", 6, 6, false, false},
                    {"the last selected row", 9, 9, false, false},
                    {"a row before the selection", 2, 5, false, false},
                    {"a deleted row", 7, 8, false, false},
                    {"a row after the selection", 10, 9, false, true},
                    {"below the first row", 0, 5, true, false},
                    {"beyond the last row", 99, 9, false, true},
                },
                CurrentCode);
}

TEST_F(LocalCursorFiltered, ConstrainedCursorRefusesRowsOutsideItsFilters) {
    Cursor->Constrained = true;
    Table.Session().LogEntries.clear();
    EXPECT_EQ(CatchEngineError([&] {
                  TCursorTable::InsertThrough(*Cursor, {11, true, 1, ""});
              }).ErrorCode,
              1009);
    EXPECT_EQ(LoggedErrorCodes(), std::vector<int32_t>{fcInsertRow});
    EXPECT_EQ(ReadKeyed(Table.Manager()).size(), 10u);
    std::unique_ptr<TBVXCursorRow> Row = Cursor->CreateRow();
    Cursor->First();
    Cursor->GetCurrentRow(*Row, false);
    Row->RowValues->RowValue(kOrdersAmount)->SetAsInteger(2);
    EXPECT_EQ(CatchEngineError([&] { Cursor->UpdateRow(*Row); }).ErrorCode, 1009);
    EXPECT_EQ(ReadKeyedRow(Table.Manager(), 5).Amount, 5);
    EXPECT_TRUE(TCursorTable::InsertThrough(*Cursor, {12, true, 8, ""}));
    EXPECT_EQ(ReadKeyed(Table.Manager()).size(), 11u);
}

// The filters run again over the rows another session wrote before the
// cursor moves on.
TEST_F(LocalCursorFiltered, AnotherSessionsRowsAreFilteredBeforeTheNextMove) {
    Cursor->First();
    ASSERT_EQ(CurrentCode(*Cursor), 5);
    {
        TCursorTable Other(Table.Folder.Path);
        Other.Insert({{20, true, 9, ""}, {21, true, 2, ""}});
    }
    std::vector<int32_t> Seen;
    while (!Cursor->GetEOF()) {
        Cursor->Next();
        if (!Cursor->GetEOF()) Seen.push_back(CurrentCode(*Cursor));
    }
    EXPECT_EQ(Seen, (std::vector<int32_t>{6, 7, 8, 9, 20}));
}

// Fixed row-set mode under a filter: an update that moves the filtered
// column out of the filter (and rows that enter it) leaves the walk alone;
// each row selected at the start is visited once.
TEST_F(LocalCursorFiltered, FixedRowSetUpdateOfTheFilteredColumnVisitsEachRowOnce) {
    Cursor->SetRowSetFixed(true);
    std::vector<int32_t> Visited;
    std::unique_ptr<TBVXCursorRow> Row = Cursor->CreateRow();
    Cursor->First();
    while (!Cursor->GetEOF()) {
        Cursor->GetCurrentRow(*Row, false);
        Visited.push_back(Row->RowValues->RowValue(kOrdersCode)->GetAsInteger());
        const int32_t Amount = Row->RowValues->RowValue(kOrdersAmount)->GetAsInteger();
        Row->RowValues->RowValue(kOrdersAmount)->SetAsInteger(Amount - 5);
        Cursor->UpdateRow(*Row);
        Cursor->Next();
    }
    EXPECT_EQ(Visited, (std::vector<int32_t>{5, 6, 7, 8, 9}));
    // Out of the mode, the filters learn what changed meanwhile.
    Cursor->SetRowSetFixed(false);
    EXPECT_TRUE(TCursorTable::Codes(*Cursor).empty());
}

// Views through which a cursor is opened: six are recorded and closed with
// the cursor, a seventh raises 902.
TEST_F(LocalCursor, ViewsNestSixLevelsDeep) {
    auto Cursor = Table.OpenCursor();
    TBVXTableManager& M = Table.Manager();
    const int32_t Users = M.RefCount;
    Cursor->AddViewManager(nullptr);
    for (int32_t I = 0; I < 6; ++I) Cursor->AddViewManager(&Table.Keyed.Open());
    EXPECT_EQ(Cursor->ViewManagerCount, 6);
    TBVXTableManager& Seventh = Table.Keyed.Open();
    const EBVXException Error = CatchEngineError([&] { Cursor->AddViewManager(&Seventh); });
    EXPECT_EQ(Error.ErrorCode, 902);
    EXPECT_EQ(Error.ErrorMsg,
              "An error occurred with the view Orders (Views cannot be nested more than 6 levels "
              "deep)");
    EXPECT_EQ(Cursor->ViewManagerCount, 6);
    Seventh.Close(false, true);
    EXPECT_EQ(M.RefCount, Users + 6);
    Cursor.reset();
    EXPECT_EQ(M.RefCount, Users - 1);
}

TEST_F(LocalCursor, ConstraintErrorNamesTheCursorConstraint) {
    auto Cursor = Table.OpenCursor();
    const EBVXException Error = CatchEngineError([&] { Cursor->RaiseConstraintError(); });
    EXPECT_EQ(Error.ErrorCode, 1009);
    EXPECT_EQ(Error.ErrorMsg,
              "The cursor is constrained and this row violates the current cursor constraint "
              "condition(s)");
}

// The cursor lives under one handle in its session's and its database's
// cursor tables, and leaves both when it goes.
TEST_F(LocalCursor, HandleIsRegisteredInSessionAndDatabase) {
    auto Cursor = Table.OpenCursor();
    const int32_t Handle = Cursor->Handle;
    ASSERT_GT(Handle, 0);
    EXPECT_EQ(Table.Session().Cursors->GetObject(Handle), Cursor.get());
    EXPECT_EQ(Table.Database().Cursors->GetObject(Handle), Cursor.get());
    Cursor.reset();
    EXPECT_EQ(Table.Session().Cursors->GetObject(Handle), nullptr);
    EXPECT_EQ(Table.Database().Cursors->GetObject(Handle), nullptr);
}

// The session's cursor table holds 16,384 handles, the database's 4,096: a
// cursor whose handle the database cannot hold is refused as a full table
// and leaves nothing behind.
TEST_F(LocalCursor, HandleBeyondTheDatabasesCursorTableIsRefused) {
    TBVXHandleObjects& Session = *Table.Session().Cursors;
    for (int32_t I = 0; I < Table.Database().Cursors->Capacity(); ++I)
        Session.Add(new TBVXHandleObject, false);
    TBVXTableManager& M = Table.Manager();
    const int32_t Users = M.RefCount;
    try {
        Table.OpenCursor();
        ADD_FAILURE() << "the cursor was opened";
    } catch (const platform::Exception& Error) {
        EXPECT_STREQ(Error.what(), "Handle objects container capacity (4096) exceeded");
    }
    EXPECT_FALSE(Session.IsValidHandle(4097));
    EXPECT_EQ(M.RefCount, Users);
}

TEST_F(LocalCursor, OpenCursorMakesTheCursorOfTheAskedOrder) {
    Table.Insert({{30, true, 3, ""}, {10, true, 1, ""}, {20, true, 2, ""}});
    auto Physical = Table.OpenCursor();
    EXPECT_EQ(Physical->GetActiveIndex(), -1);
    EXPECT_EQ(TCursorTable::Codes(*Physical), (std::vector<int32_t>{30, 10, 20}));
    auto Indexed = Table.OpenIndexedCursor();
    EXPECT_EQ(Indexed->GetActiveIndex(), kKeyedPrimaryKey);
    EXPECT_EQ(TCursorTable::Codes(*Indexed), (std::vector<int32_t>{10, 20, 30}));
    EXPECT_EQ(Indexed->CursorColumns->Count, 3);  // the row ID stays hidden
}

TEST_F(LocalCursor, CursorOnAReadOnlyTableIsReadOnly) {
    Table.Keyed.Orders->ReadOnly = true;
    auto Cursor = Table.OpenCursor();
    EXPECT_TRUE(Cursor->ReadOnly);
    EXPECT_EQ(CatchEngineError([&] {
                  TCursorTable::InsertThrough(*Cursor, {1, true, 1, ""});
              }).ErrorCode,
              1000);
}

TEST_F(LocalCursor, SelectColumnsByNameOrAll) {
    auto Cursor = Table.OpenCursor();
    Cursor->SelectColumns({"Notes", "Code"});
    ASSERT_EQ(Cursor->SelectedColumns->Count, 2);
    EXPECT_EQ(Cursor->SelectedColumns->GetItem(0)->Name, "Notes");
    EXPECT_EQ(Cursor->SelectedColumns->GetItem(1)->Name, "Code");
    Cursor->SelectColumns({});
    EXPECT_EQ(Cursor->SelectedColumns->Count, Cursor->CursorColumns->Count);
    EXPECT_THROW(Cursor->SelectColumns({"Nowhere"}), std::exception);
}

TEST_F(LocalCursor, RequestRowIsMadeOnce) {
    auto Cursor = Table.OpenCursor();
    TBVXCursorRow* Row = Cursor->AllocateRequestRow();
    ASSERT_NE(Row, nullptr);
    EXPECT_EQ(Cursor->AllocateRequestRow(), Row);
    EXPECT_NE(dynamic_cast<TBVXLocalCursorRow*>(Row), nullptr);
}

TEST_F(LocalCursor, BookmarksAndKeysDoNotMoveAPhysicalOrderCursor) {
    Table.Insert({{1, true, 1, ""}, {2, true, 2, ""}});
    auto Cursor = Table.OpenCursor();
    Cursor->SetToRowNumber(2);
    std::unique_ptr<TBVXCursorRow> Row = Cursor->CreateRow();
    Cursor->GetCurrentRow(*Row, false);
    EXPECT_FALSE(Cursor->SetToBookmark(*Row->BookmarkValues));
    EXPECT_EQ(CurrentCode(*Cursor), 2);
    EXPECT_FALSE(Cursor->GetRangeActive());
    EXPECT_EQ(Cursor->GetRangeStartValues(), nullptr);
}

// The BLOB section after a row image: each entry replaces the data of its
// column's value and marks it modified; a damaged section raises 601.
class LocalCursorRowImages : public ::testing::Test {
  protected:
    TMemoryCursor Cursor{"Docs"};
    void SetUp() override {
        Cursor.AddColumn("__RowID", DATATYPE_INTEGER, 0, true);
        Cursor.AddColumn("Title", DATATYPE_CHAR, 20);
        Cursor.AddColumn("Body", DATATYPE_LOB)->SetSubType(SUBTYPE_CLOB);
        Cursor.Open();
    }
    // The image of a row whose title is Title, with Entries after it.
    void Image(TBVXMemoryStream& Stream,
               const std::vector<std::pair<int32_t, std::string>>& Entries, int32_t Count) {
        TBVXLocalCursorRow Row(&Cursor);
        Row.RowValues->RowValue(1)->SetAsString("title");
        Row.SaveToStream(Stream);
        Stream.WriteInt32(Count);
        for (const auto& [Column, Bytes] : Entries) {
            Stream.WriteInt32(Column);
            Stream.WriteInt32(static_cast<int32_t>(Bytes.size()));
            Stream.Write(Bytes.data(), static_cast<int32_t>(Bytes.size()));
        }
        Stream.SetPosition(0);
    }
};

TEST_F(LocalCursorRowImages, BlobEntriesReplaceTheValueData) {
    TBVXMemoryStream Stream;
    Image(Stream, {{2, "the body text"}}, 1);
    TBVXLocalCursorRow Row(&Cursor);
    Row.LoadFromStream(Stream);
    EXPECT_EQ(Row.RowValues->RowValue(1)->GetAsString(), "title");
    TBVXRowValue& Body = *Row.RowValues->RowValue(2);
    EXPECT_TRUE(Body.Modified);
    EXPECT_FALSE(Body.IsNull());
    TBVXMemoryStream& Data = *Body.GetBlobStream();
    EXPECT_EQ(
        std::string(reinterpret_cast<const char*>(Data.Memory), static_cast<size_t>(Data.Size())),
        "the body text");
}

TEST_F(LocalCursorRowImages, DamagedBlobSectionsRaise601) {
    struct TCase {
        const char* Name;
        std::vector<std::pair<int32_t, std::string>> Entries;
        int32_t Count;
    };
    const TCase Cases[] = {
        {"more entries than the image holds", {{2, "x"}}, 2},
        {"a column the row does not have", {{7, "x"}}, 1},
        {"a negative column", {{-1, "x"}}, 1},
        {"a column that holds no BLOB", {{1, "x"}}, 1},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TBVXMemoryStream Stream;
        Image(Stream, C.Entries, C.Count);
        TBVXLocalCursorRow Row(&Cursor);
        EXPECT_EQ(CatchEngineError([&] { Row.LoadFromStream(Stream); }).ErrorCode, 601);
    }
}

}  // namespace
}  // namespace localcursor_test
}  // namespace dbengine::testing
