// Row locks: the first holder stays, walks in row order, locks moving between
// tables without being freed, and clearing.
#include "dbengine/foundation/rowlocks.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <vector>

namespace dbengine {
namespace rowlocks_test {
namespace {

std::vector<int32_t> LockedRows(const TBVXRowLocks& Locks) {
    std::vector<int32_t> rows;
    int32_t row = 0;
    while (Locks.FindNextLockedRow(row)) rows.push_back(row);
    return rows;
}

TEST(RowLocks, TheFirstHolderStays) {
    TBVXHandleObject first, second;
    TBVXRowLocks locks;
    locks.AddLock(&first, 7, false);
    locks.AddLock(&second, 7, true);
    TBVXRowLock* lock = nullptr;
    ASSERT_TRUE(locks.FindLock(7, lock));
    EXPECT_EQ(lock->Owner, &first);
    EXPECT_FALSE(lock->TransactionLock);
    EXPECT_FALSE(locks.FindLock(8, lock));
    EXPECT_EQ(lock, nullptr);
    // Row numbers start at 1.
    locks.AddLock(&first, 0, false);
    locks.AddLock(&first, -3, false);
    EXPECT_EQ(LockedRows(locks), (std::vector<int32_t>{7}));
}

TEST(RowLocks, WalksFindTheLockedRowsInOrder) {
    TBVXHandleObject owner;
    TBVXRowLocks locks;
    for (int32_t row : {300000, 3, 9, 2147483647}) locks.AddLock(&owner, row, row == 9);
    EXPECT_EQ(LockedRows(locks), (std::vector<int32_t>{3, 9, 300000, 2147483647}));

    int32_t row = 3;
    TBVXRowLock* lock = nullptr;
    ASSERT_TRUE(locks.FindNextLock(row, lock));
    EXPECT_EQ(row, 9);
    EXPECT_TRUE(lock->TransactionLock);

    // A walker that deletes the row it stands on goes on from there.
    std::vector<int32_t> seen;
    row = 0;
    while (locks.FindNextLock(row, lock)) {
        seen.push_back(row);
        locks.DeleteLock(row);
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{3, 9, 300000, 2147483647}));
    EXPECT_EQ(lock, nullptr);
    EXPECT_TRUE(LockedRows(locks).empty());
}

TEST(RowLocks, ALockMovesBetweenTablesWithoutBeingFreed) {
    TBVXHandleObject cursor;
    TBVXRowLocks cursorLocks, transactionLocks;
    cursorLocks.AddLock(&cursor, 12, true);
    TBVXRowLock* lock = nullptr;
    ASSERT_TRUE(cursorLocks.FindLock(12, lock));
    transactionLocks.PutLock(12, lock);
    cursorLocks.DetachLock(12);
    EXPECT_FALSE(cursorLocks.IsLocked(12));
    TBVXRowLock* moved = nullptr;
    ASSERT_TRUE(transactionLocks.FindLock(12, moved));
    EXPECT_EQ(moved, lock);
    EXPECT_EQ(moved->Owner, &cursor);
    EXPECT_TRUE(moved->TransactionLock);
}

// A lock moved into a set of row numbers alone leaves its object to the set
// it came from, whose next new lock takes it with its own owner and kind;
// the one after is a new object, and a spare freed with the set or handed
// on to a set with owners is never lost (ASan reports a leak otherwise).
TEST(RowLocks, ALockKeptForATransactionLeavesItsObjectForTheNextLock) {
    TBVXHandleObject first, second;
    TBVXRowLocks held, kept(false), owners;
    held.AddLock(&first, 5, true);
    TBVXRowLock* lock = nullptr;
    ASSERT_TRUE(held.FindLock(5, lock));
    held.MoveLockTo(5, kept);
    held.MoveLockTo(9, kept);  // not locked: nothing
    EXPECT_FALSE(held.IsLocked(5));
    EXPECT_EQ(LockedRows(kept), (std::vector<int32_t>{5}));

    held.AddLock(&second, 6, false);
    TBVXRowLock* reused = nullptr;
    ASSERT_TRUE(held.FindLock(6, reused));
    EXPECT_EQ(reused, lock);
    EXPECT_EQ(reused->Owner, &second);
    EXPECT_FALSE(reused->TransactionLock);
    held.AddLock(&first, 7, true);
    TBVXRowLock* made = nullptr;
    ASSERT_TRUE(held.FindLock(7, made));
    EXPECT_NE(made, lock);
    EXPECT_EQ(made->Owner, &first);
    EXPECT_TRUE(made->TransactionLock);

    // Into a set with owners the object itself goes.
    held.MoveLockTo(6, owners);
    TBVXRowLock* moved = nullptr;
    ASSERT_TRUE(owners.FindLock(6, moved));
    EXPECT_EQ(moved, lock);
    EXPECT_EQ(LockedRows(held), (std::vector<int32_t>{7}));
    // A lone lock deleted becomes the spare; a second one is freed.
    held.MoveLockTo(7, kept);
    held.AddLock(&first, 8, false);
    held.DeleteLock(8);
    EXPECT_EQ(LockedRows(kept), (std::vector<int32_t>{5, 7}));
    EXPECT_TRUE(LockedRows(held).empty());
}

// A set of row numbers alone (a transaction's kept locks): the lock objects
// given to it are taken over and freed (ASan reports a leak otherwise), the
// rows walk, move back and clear as in a set with owners.
TEST(RowLocks, ASetWithoutOwnersKeepsRowNumbersOnly) {
    TBVXHandleObject cursor;
    TBVXRowLocks held, kept(false);
    EXPECT_TRUE(held.KeepsOwners);
    EXPECT_FALSE(kept.KeepsOwners);
    held.AddLock(&cursor, 12, true);
    TBVXRowLock* lock = nullptr;
    ASSERT_TRUE(held.FindLock(12, lock));
    held.DetachLock(12);
    kept.PutLock(12, lock);
    kept.PutLock(0, std::make_unique<TBVXRowLock>(&cursor, true).release());
    for (int32_t row : {400000, 3, 2147483647}) kept.AddLock(&cursor, row, true);
    kept.AddLock(&cursor, 0, true);
    EXPECT_EQ(LockedRows(kept), (std::vector<int32_t>{3, 12, 400000, 2147483647}));
    TBVXRowLock other(&cursor, true);
    TBVXRowLock* found = &other;
    EXPECT_TRUE(kept.FindLock(12, found));
    EXPECT_EQ(found, nullptr);
    int32_t row = 3;
    ASSERT_TRUE(kept.FindNextLock(row, found));
    EXPECT_EQ(row, 12);
    EXPECT_EQ(found, nullptr);
    kept.DeleteLock(12);
    kept.DetachLock(3);
    EXPECT_EQ(LockedRows(kept), (std::vector<int32_t>{400000, 2147483647}));
    kept.ClearLocks();
    EXPECT_TRUE(LockedRows(kept).empty());
}

TEST(RowLocks, DeletingAnUnlockedRowAndClearingLeaveNothing) {
    TBVXHandleObject owner;
    TBVXRowLocks locks;
    locks.AddLock(&owner, 5, false);
    locks.DeleteLock(6);
    EXPECT_EQ(LockedRows(locks), (std::vector<int32_t>{5}));
    locks.AddLock(&owner, 70000, false);
    locks.ClearLocks();
    for (int32_t row : {1, 5, 70000, 2147483647}) EXPECT_FALSE(locks.IsLocked(row)) << row;
    EXPECT_TRUE(LockedRows(locks).empty());
}

// Random adds, puts, detaches, deletes and clears against a map, over few
// rows so that a lone lock often meets a second one and the set often
// empties: every answer (membership, owner, walks from each row) as the map's.
TEST(RowLocks, ALoneLockAndManyGiveTheSameAnswers) {
    TBVXHandleObject owners[2];
    for (const bool keepsOwners : {true, false}) {
        TBVXRowLocks locks(keepsOwners);
        std::map<int32_t, TBVXHandleObject*> model;
        std::mt19937 random(17);
        const int32_t rows[] = {1, 2, 255, 256, 257, 70000, 2147483647};
        for (int32_t step = 0; step < 4000; ++step) {
            const int32_t row = rows[random() % 7];
            TBVXHandleObject* owner = &owners[random() % 2];
            switch (random() % 6) {
                case 0:
                case 1:
                    locks.AddLock(owner, row, false);
                    model.emplace(row, owner);
                    break;
                case 2: {
                    // A lock object moved in: it replaces what the row held.
                    TBVXRowLock* old = nullptr;
                    const bool had = locks.FindLock(row, old);
                    locks.PutLock(row, std::make_unique<TBVXRowLock>(owner, true).release());
                    if (had && keepsOwners) delete old;
                    model[row] = owner;
                    break;
                }
                case 3: {
                    TBVXRowLock* detached = nullptr;
                    locks.FindLock(row, detached);
                    locks.DetachLock(row);
                    delete detached;
                    model.erase(row);
                    break;
                }
                case 4:
                    locks.DeleteLock(row);
                    model.erase(row);
                    break;
                default:
                    if (random() % 8 == 0) {
                        locks.ClearLocks();
                        model.clear();
                    }
                    break;
            }
            for (const int32_t at : rows) {
                TBVXRowLock* lock = nullptr;
                const auto it = model.find(at);
                ASSERT_EQ(locks.IsLocked(at), it != model.end()) << step << " row " << at;
                ASSERT_EQ(locks.FindLock(at, lock), it != model.end()) << step << " row " << at;
                if (it != model.end() && keepsOwners) {
                    ASSERT_EQ(lock->Owner, it->second) << step;
                }
                if (!keepsOwners) {
                    ASSERT_EQ(lock, nullptr);
                }
                int32_t next = at;
                const auto after = model.upper_bound(at);
                ASSERT_EQ(locks.FindNextLock(next, lock), after != model.end()) << step;
                if (after != model.end()) {
                    ASSERT_EQ(next, after->first) << step;
                }
            }
            std::vector<int32_t> expected;
            for (const auto& [at, holder] : model) expected.push_back(at);
            ASSERT_EQ(LockedRows(locks), expected) << step;
        }
    }
}

}  // namespace
}  // namespace rowlocks_test
}  // namespace dbengine
