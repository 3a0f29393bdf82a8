// Row locks: the in-memory table of the rows one holder (a cursor, a table, a
// transaction) has locked, with who took each lock; the file locks themselves
// are the table storage's.
#pragma once

#include <cstdint>
#include <memory>

#include "dbengine/foundation/handles.h"
#include "dbengine/foundation/sparse_bitmap.h"
#include "platform/system/object.h"

namespace dbengine {

// TBVXRowLock: who holds a row lock, and whether the lock lasts until the
// current transaction ends.
class TBVXRowLock : public platform::TObject {
  public:
    TBVXHandleObject* Owner = nullptr;  // not owned
    bool TransactionLock = false;

    TBVXRowLock(TBVXHandleObject* AOwner, bool ATransactionLock);
    ~TBVXRowLock() override;
};

// TBVXRowLocks: row numbers 1..2,147,483,647 mapped to their lock objects.
//
// Ownership: the table owns the lock objects it holds; PutLock takes one
// over, DetachLock gives one up without freeing it (the caller has stored it
// elsewhere).
// Threading: one holder; a table's lock tables are used under the table
// storage's serialisation. Nothing here locks.
//
// A lone lock (the usual case of a walk that locks, writes and gives back
// one row at a time) is kept beside the bitmap, which stays empty meanwhile:
// taking and giving it back makes and frees no node. A second lock moves it
// into the bitmap.
class TBVXRowLocks : public platform::TObject {
  public:
    // KeepsOwners false makes a set of row numbers alone (the locks a
    // transaction keeps until it ends, whose holder is the transaction):
    // a lock object given to it is freed at once and FindLock and
    // FindNextLock answer nullptr, so that a large transaction's locks cost
    // a bit each.
    explicit TBVXRowLocks(bool AKeepsOwners = true);
    ~TBVXRowLocks() override;
    TBVXRowLocks(const TBVXRowLocks&) = delete;
    TBVXRowLocks& operator=(const TBVXRowLocks&) = delete;
    const bool KeepsOwners;

    // A new lock for RowNumber unless it is locked already (the first holder stays).
    void AddLock(TBVXHandleObject* Owner, int32_t RowNumber, bool TransactionLock);
    // Stores an existing lock object; one stored there before is not freed.
    // A set without owners takes Lock over and frees it.
    void PutLock(int32_t RowNumber, TBVXRowLock* Lock);
    bool IsLocked(int32_t RowNumber) const;
    bool FindLock(int32_t RowNumber, TBVXRowLock*& Lock) const;
    // The first locked row after RowNumber (0: from the beginning).
    bool FindNextLockedRow(int32_t& RowNumber) const;
    bool FindNextLock(int32_t& RowNumber, TBVXRowLock*& Lock) const;
    // Moves the lock of RowNumber, if any, into Target, as DetachLock and
    // PutLock do. A Target that keeps owners takes the lock object over;
    // into one without, only the row number goes, and this set keeps the
    // object for its next new lock.
    void MoveLockTo(int32_t RowNumber, TBVXRowLocks& Target);
    // Unlocks without freeing the lock object.
    void DetachLock(int32_t RowNumber);
    // Unlocks and frees the lock object; nothing when the row is not locked.
    void DeleteLock(int32_t RowNumber);
    void ClearLocks();

  private:
    std::unique_ptr<TBVXSparseBitmap> Locks;
    // The lone lock (row 0: none) and its object (owned when KeepsOwners);
    // while there is one, Locks has no member.
    int32_t SoleRow = 0;
    TBVXRowLock* SoleLock = nullptr;
    // One lock object let go, kept (owned) for the next new lock: a walk
    // that locks each row and then keeps it for the transaction makes no
    // object a row.
    TBVXRowLock* Spare = nullptr;

    // Adds RowNumber (>= 1, not locked) with Lock (nullptr without owners).
    void Insert(int32_t RowNumber, TBVXRowLock* Lock);
    // The lone lock goes into the bitmap.
    void MoveSoleIntoBitmap();
    void DropSole(bool FreeLock);
    // Lock becomes the spare, or is freed when there is one.
    void LetGo(TBVXRowLock* Lock);
};

}  // namespace dbengine
