// Row locks of the table manager: exclusion between owners, sessions and
// processes with bounded retries, the row-state errors 1005-1008 and 1010
// under both lock protocols, and locks kept until a transaction ends.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/sessionmanager.h"
#include "dbengine/storage/rowset.h"
#include "dbengine/storage/tests/lock_probe.h"
#include "dbengine/storage/tests/storage_fixture.h"
#include "dbengine/storage/tests/table_fixture.h"

namespace dbengine::testing {
namespace rowlocks_test {
namespace {

const TRaised kNoError{0, "(no error)"};
const TRaised kLockError{1005, "Cannot lock the row in the table Orders"};
const TRaised kUnlockError{1006, "Cannot unlock the row in the table Orders"};
const TRaised kDeletedError{1007,
                            "The row has been deleted since last cached for the table Orders"};
const TRaised kModifiedError{1008,
                             "The row has been modified since last cached for the table Orders"};
const TRaised kNotVisibleError{1010, "The row is no longer visible in the table Orders"};

// Locks row N for Owner with the row state as M cached it.
TRaised LockAs(TBVXTableManager& M, TBVXHandleObject& Owner, int32_t N, const TCachedRow& Cached,
               bool CompareVersion = false, bool Keep = false) {
    return RaisedBy([&] {
        M.LockRow(&Owner, N, Keep, CompareVersion, false, Cached.RowVersion, Cached.RowID);
    });
}

class RowLocks : public TableManagerTest {
  protected:
    RowLocks() : M(Mine->Open()), O(Other->Open()) {
        N = InsertOrder(M, 1);
        Cached = CacheRow(M, N);
        OtherCached = CacheRow(O, N);
    }

    TDiskTableManager& M;
    TDiskTableManager& O;
    int32_t N = 0;
    TCachedRow Cached;
    TCachedRow OtherCached;
    TBVXHandleObject Cursor;
    TBVXHandleObject SecondCursor;
};

TEST_F(RowLocks, ExcludeOtherOwnersAndSessionsUntilUnlocked) {
    EXPECT_TRUE(M.LockRow(&Cursor, N, false, false, false, Cached.RowVersion, Cached.RowID));
    // The same owner again: held already, not taken by this call.
    EXPECT_FALSE(M.LockRow(&Cursor, N, false, false, false, Cached.RowVersion, Cached.RowID));
    EXPECT_EQ(LockAs(M, SecondCursor, N, Cached), kLockError);
    EXPECT_EQ(LockAs(O, Cursor, N, OtherCached), kLockError);
    EXPECT_FALSE(O.HeldRowLocks->IsLocked(N));
    M.UnlockRow(N);
    EXPECT_EQ(RaisedBy([&] { M.UnlockRow(N); }), kUnlockError);
    EXPECT_EQ(LockAs(O, Cursor, N, OtherCached), kNoError);
    EXPECT_EQ(LockAs(M, Cursor, N, Cached), kLockError);
    O.UnlockAllRows();
    EXPECT_EQ(LockAs(M, Cursor, N, Cached), kNoError);
}

TEST_F(RowLocks, ExcludeAnotherProcess) {
    ASSERT_EQ(LockAs(M, Cursor, N, Cached), kNoError);
    const std::string Path = Folder.Path;
    // 1: refused with 1005, 0: locked, 2: anything else.
    auto TryInChild = [Path, this] {
        return RunInChild([Path, this] {
            TOtherProcess Process(Path);
            TDiskTableManager& P = Process.Session->Open();
            TBVXHandleObject Owner;
            const TRaised R = LockAs(P, Owner, N, CacheRow(P, N));
            if (R == kLockError) return 1;
            return R == kNoError ? 0 : 2;
        });
    };
    EXPECT_EQ(TryInChild(), 1);
    M.UnlockRow(N);
    EXPECT_EQ(TryInChild(), 0);
}

TEST_F(RowLocks, RowStateErrorsLeaveNoLock) {
    struct Case {
        const char* Name;
        std::function<void()> Change;  // by the other session
        bool CompareVersion;
        bool ChangeDetection;
        TRaised Expected;
    };
    const Case kCases[] = {
        {"unchanged", [] {}, true, false, kNoError},
        {"modified, version compared", [&] { UpdateOrder(O, N, 2); }, true, false, kModifiedError},
        {"modified, no comparison", [&] { UpdateOrder(O, N, 2); }, false, false, kNoError},
        {"modified, change detection", [&] { UpdateOrder(O, N, 2); }, false, true, kModifiedError},
        {"deleted", [&] { DeleteOrder(O, N); }, false, false, kDeletedError},
        {"deleted and its block reused",
         [&] {
             DeleteOrder(O, N);
             EXPECT_EQ(InsertOrder(O, 5), N);
         },
         true, false, kDeletedError},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Name);
        const int32_t Row = InsertOrder(M, 1);
        N = Row;
        const TCachedRow Before = CacheRow(M, Row);
        ReadOrdersStep(O);
        c.Change();
        Mine->Session().RecordChangeDetection = c.ChangeDetection;
        EXPECT_EQ(LockAs(M, Cursor, Row, Before, c.CompareVersion), c.Expected);
        EXPECT_EQ(M.HeldRowLocks->IsLocked(Row), c.Expected.Code == 0);
        // The failing call left no lock: the other session can lock the row.
        if (c.Expected.Code != 0) {
            EXPECT_NE(LockAs(O, Cursor, Row, CacheRow(O, Row)).Code, 1005);
        }
        O.UnlockAllRows();
        M.UnlockAllRows();
        const TRaised State =
            RaisedBy([&] { M.CheckRowState(Row, Before.RowID, Before.RowVersion); });
        // Without the version comparison only change detection tells 1008.
        if (!c.CompareVersion || c.Expected.Code != 1008) {
            EXPECT_EQ(State, c.Expected);
        }
    }
}

TEST_F(RowLocks, MovedRowIsNoLongerVisibleAndItsLockGoes) {
    ASSERT_EQ(LockAs(M, Cursor, N, Cached), kNoError);
    M.CheckRowPosition(N, N);
    EXPECT_TRUE(M.HeldRowLocks->IsLocked(N));
    EXPECT_EQ(RaisedBy([&] { M.CheckRowPosition(N, N + 1); }), kNotVisibleError);
    EXPECT_FALSE(M.HeldRowLocks->IsLocked(N));
    EXPECT_EQ(LockAs(O, Cursor, N, OtherCached), kNoError);
}

TEST_F(RowLocks, UnlockedRowStaysLockedUntilTheTransactionEnds) {
    for (const bool Commit : {true, false}) {
        SCOPED_TRACE(Commit ? "commit" : "rollback");
        M.StartTableTransaction();
        ASSERT_EQ(LockAs(M, Cursor, N, Cached, false, true), kNoError);
        M.UnlockRow(N);
        EXPECT_FALSE(M.HeldRowLocks->IsLocked(N));
        EXPECT_TRUE(M.TransactionRowLocks->IsLocked(N));
        EXPECT_EQ(LockAs(O, Cursor, N, OtherCached), kLockError);
        // The session locks it again at once.
        EXPECT_EQ(LockAs(M, SecondCursor, N, Cached, false, true), kNoError);
        M.UnlockRow(N);
        // A row inserted in the transaction is kept locked too.
        const int32_t Added = InsertOrder(M, 3);
        M.KeepRowLocked(Added);
        EXPECT_TRUE(M.TransactionRowLocks->IsLocked(Added));
        EXPECT_FALSE(M.HeldRowLocks->IsLocked(Added));
        if (Commit)
            M.CommitTableTransaction();
        else
            M.RollbackTableTransaction();
        EXPECT_FALSE(M.TransactionRowLocks->IsLocked(N));
        EXPECT_EQ(LockAs(O, Cursor, N, OtherCached), kNoError);
        O.UnlockAllRows();
    }
}

TEST_F(RowLocks, RowsAppendedInATransactionAreLockedFromOutsideAndFreeForTheirSession) {
    // Appended rows are locked in stretches ahead of them: each still
    // excludes everyone else, and the session's own cursors lock and unlock
    // it as any row, until the transaction ends.
    const std::string RowsFile = M.RowsetManager->GetFileName();
    auto LockedOutside = [&](int32_t Row) {
        return LockedFromOutside(RowsFile, BVX_ROW_LOCK_BASE + Row);
    };
    for (const bool Commit : {true, false}) {
        SCOPED_TRACE(Commit ? "commit" : "rollback");
        M.StartTableTransaction();
        std::vector<int32_t> Added;
        for (int32_t I = 0; I < 600; ++I) {
            Added.push_back(InsertOrder(M, I));
            M.KeepRowLocked(Added.back());
        }
        for (const int32_t Row : {Added.front(), Added[300], Added.back()}) {
            SCOPED_TRACE(Row);
            EXPECT_TRUE(M.TransactionRowLocks->IsLocked(Row));
            EXPECT_TRUE(LockedOutside(Row));
            const TCachedRow Own = CacheRow(M, Row);
            EXPECT_EQ(LockAs(M, Cursor, Row, Own), kNoError);
            EXPECT_EQ(LockAs(M, SecondCursor, Row, Own), kLockError);
            EXPECT_EQ(RaisedBy([&] { M.UnlockRow(Row); }), kNoError);
            EXPECT_EQ(LockAs(M, SecondCursor, Row, Own), kNoError);
            EXPECT_EQ(RaisedBy([&] { M.UnlockRow(Row); }), kNoError);
            EXPECT_TRUE(LockedOutside(Row));
        }
        if (Commit)
            M.CommitTableTransaction();
        else
            M.RollbackTableTransaction();
        EXPECT_EQ(RaisedBy([&] { M.UnlockAllRows(); }), kNoError);
        for (const int32_t Row : {Added.front(), Added[300], Added.back(), Added.back() + 1})
            EXPECT_FALSE(LockedOutside(Row)) << Row;
        if (Commit) {
            EXPECT_EQ(LockAs(O, Cursor, Added[300], CacheRow(O, Added[300])), kNoError);
            O.UnlockAllRows();
        }
    }
}

TEST_F(RowLocks, RunsOfKeptLocksGoBackWholeAtTheEndAndOthersStay) {
    // Rows locked one by one and kept for the transaction (as an UPDATE of
    // many rows keeps them) go back in runs at its end; a row another owner
    // of the session holds without keeping it, in the middle of a run, and
    // the rows before and after stay as they were.
    const std::string RowsFile = M.RowsetManager->GetFileName();
    auto LockedOutside = [&](int32_t Row) {
        return LockedFromOutside(RowsFile, BVX_ROW_LOCK_BASE + Row);
    };
    std::vector<int32_t> Rows{N};
    for (int32_t I = 0; I < 12; ++I) Rows.push_back(InsertOrder(M, 10 + I));
    for (const bool Commit : {true, false}) {
        SCOPED_TRACE(Commit ? "commit" : "rollback");
        const int32_t Held = Rows[6];
        ASSERT_EQ(LockAs(M, SecondCursor, Held, CacheRow(M, Held)), kNoError);
        M.StartTableTransaction();
        for (const int32_t Row : Rows) {
            if (Row == Held || Row == Rows[10]) continue;
            ASSERT_EQ(LockAs(M, Cursor, Row, CacheRow(M, Row), false, true), kNoError) << Row;
            M.UnlockRow(Row);
            EXPECT_TRUE(M.TransactionRowLocks->IsLocked(Row));
        }
        for (const int32_t Row : Rows) EXPECT_EQ(LockedOutside(Row), Row != Rows[10]) << Row;
        if (Commit)
            M.CommitTableTransaction();
        else
            M.RollbackTableTransaction();
        for (const int32_t Row : Rows) {
            SCOPED_TRACE(Row);
            EXPECT_FALSE(M.TransactionRowLocks->IsLocked(Row));
            EXPECT_EQ(LockedOutside(Row), Row == Held);
            EXPECT_EQ(M.HeldRowLocks->IsLocked(Row), Row == Held);
            if (Row != Held) {
                EXPECT_EQ(LockAs(O, Cursor, Row, CacheRow(O, Row)), kNoError);
                O.UnlockRow(Row);
            }
        }
        EXPECT_EQ(LockAs(O, Cursor, Held, CacheRow(O, Held)), kLockError);
        M.UnlockRow(Held);
        EXPECT_FALSE(LockedOutside(Held));
    }
}

TEST_F(RowLocks, ARunLockedAheadHoldsItsRowsUntilTakenOrPassed) {
    // Rows locked ahead for a walk in one call: each excludes other
    // sessions, another process and the session's other owners' file locks
    // until a row lock takes it (it then goes as that lock goes) or the walk
    // passes it; a run another holder's row falls in is refused whole.
    const std::string RowsFile = M.RowsetManager->GetFileName();
    auto LockedOutside = [&](int32_t Row) {
        return LockedFromOutside(RowsFile, BVX_ROW_LOCK_BASE + Row);
    };
    std::vector<int32_t> Rows{N};
    for (int32_t I = 0; I < 11; ++I) Rows.push_back(InsertOrder(M, 10 + I));
    for (int32_t I = 0; I < 12; ++I) ASSERT_EQ(Rows[I], N + I);
    auto LockedRows = [&] {
        std::vector<int32_t> Locked;
        for (const int32_t Row : Rows)
            if (LockedOutside(Row)) Locked.push_back(Row - N);
        return Locked;
    };
    const TCachedRow Fourth = CacheRow(M, N + 4);

    ASSERT_TRUE(M.LockRowsAhead(N + 2, 6));
    EXPECT_EQ(LockedRows(), (std::vector<int32_t>{2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(LockAs(O, Cursor, N + 4, CacheRow(O, N + 4)), kLockError);
    EXPECT_EQ(LockAs(O, Cursor, N + 8, CacheRow(O, N + 8)), kNoError);
    O.UnlockAllRows();
    // A row lock takes its row out of the run, and gives it back alone.
    ASSERT_EQ(LockAs(M, Cursor, N + 4, Fourth), kNoError);
    EXPECT_TRUE(M.HeldRowLocks->IsLocked(N + 4));
    EXPECT_EQ(LockAs(M, SecondCursor, N + 4, Fourth), kLockError);
    M.UnlockRow(N + 4);
    EXPECT_EQ(LockedRows(), (std::vector<int32_t>{2, 3, 5, 6, 7}));
    // The session's other owner takes a row of the run as it would any row.
    ASSERT_EQ(LockAs(M, SecondCursor, N + 6, CacheRow(M, N + 6)), kNoError);
    // The walk passes rows 2 to 4: their locks go back.
    M.ReleaseRowsAhead(N + 5);
    EXPECT_EQ(LockedRows(), (std::vector<int32_t>{5, 6, 7}));
    EXPECT_TRUE(M.InRowsAhead(N + 7));
    M.ReleaseRowsAhead(std::numeric_limits<int32_t>::max());
    EXPECT_FALSE(M.InRowsAhead(N + 7));
    EXPECT_EQ(LockedRows(), (std::vector<int32_t>{6})) << "held by the other owner";
    M.UnlockRow(N + 6);
    EXPECT_TRUE(LockedRows().empty());

    // Rows the session holds already end the run before them.
    ASSERT_EQ(LockAs(M, Cursor, N + 5, CacheRow(M, N + 5)), kNoError);
    ASSERT_TRUE(M.LockRowsAhead(N + 1, 10));
    EXPECT_EQ(LockedRows(), (std::vector<int32_t>{1, 2, 3, 4, 5}));
    EXPECT_FALSE(M.LockRowsAhead(N + 4, 10)) << "one row is no run";
    EXPECT_EQ(LockedRows(), (std::vector<int32_t>{5})) << "the run before went back";
    M.UnlockRow(N + 5);
    EXPECT_FALSE(M.LockRowsAhead(N + 11, 5)) << "past the rows file's end";

    // A row another session holds refuses the whole run.
    ASSERT_EQ(LockAs(O, Cursor, N + 9, CacheRow(O, N + 9)), kNoError);
    EXPECT_FALSE(M.LockRowsAhead(N + 7, 4));
    EXPECT_EQ(LockedRows(), (std::vector<int32_t>{9}));
    O.UnlockAllRows();
    EXPECT_TRUE(LockedRows().empty());

    // In a transaction the rows taken stay locked until its end, the rest
    // of the run goes when passed.
    for (const bool Commit : {true, false}) {
        SCOPED_TRACE(Commit ? "commit" : "rollback");
        M.StartTableTransaction();
        ASSERT_TRUE(M.LockRowsAhead(N, 12));
        for (const int32_t Step : {0, 1, 3, 4}) {
            M.ReleaseRowsAhead(N + Step);
            ASSERT_EQ(LockAs(M, Cursor, N + Step, CacheRow(M, N + Step), false, true), kNoError);
            M.UnlockRow(N + Step);
        }
        M.ReleaseRowsAhead(std::numeric_limits<int32_t>::max());
        EXPECT_EQ(LockedRows(), (std::vector<int32_t>{0, 1, 3, 4}));
        if (Commit)
            M.CommitTableTransaction();
        else
            M.RollbackTableTransaction();
        EXPECT_TRUE(LockedRows().empty());
    }
}

TEST_F(RowLocks, BothProtocolsTestTheRowStateOfAnUpdate) {
    M.Table->GrantAllPrivileges(nullptr, *Mine->Config.AdministratorUser);
    struct Case {
        const char* Name;
        uint8_t Protocol;
        bool ChangeDetection;
        bool Modify;  // else the other session deletes the row
        TRaised Expected;
    };
    const Case kCases[] = {
        {"optimistic, modified", lpOptimistic, false, true, kModifiedError},
        {"pessimistic, modified", lpPessimistic, false, true, kNoError},
        {"pessimistic with change detection, modified", lpPessimistic, true, true, kModifiedError},
        {"optimistic, deleted", lpOptimistic, false, false, kDeletedError},
        {"pessimistic, deleted", lpPessimistic, false, false, kDeletedError},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Name);
        const int32_t Row = InsertOrder(M, 1);
        const TCachedRow Before = CacheRow(M, Row);
        ReadOrdersStep(O);
        if (c.Modify)
            UpdateOrder(O, Row, 2);
        else
            DeleteOrder(O, Row);
        Mine->Session().RecordLockProtocol = c.Protocol;
        Mine->Session().RecordChangeDetection = c.ChangeDetection;
        TTestRowValues Values(M.Table->Columns.get());
        TBVXMemoryStream Image;
        Image.SetSize(M.Table->RowSize);
        Values.SetRowStream(&Image);
        Values.SetAllNull();
        Values.RowValue(0)->SetAsInteger(Before.RowID);
        Values.RowValue(1)->SetAsInteger(4);
        EXPECT_EQ(
            RaisedBy([&] { M.UpdateRow(&Cursor, Values, Before.RowVersion, Before.RowID, Row); }),
            c.Expected);
        // Only a write that passed its tests stored the new amount.
        const std::map<int32_t, int32_t> After = ReadOrders(M);
        EXPECT_EQ(After.count(Row) && After.at(Row) == 4, c.Expected.Code == 0);
        // Neither protocol leaves a lock behind.
        EXPECT_FALSE(M.HeldRowLocks->IsLocked(Row));
    }
}

}  // namespace
}  // namespace rowlocks_test
}  // namespace dbengine::testing
