// Row locks: each operation is one step on the sparse bitmap whose set
// positions are the locked rows and whose objects are their locks.
#include "dbengine/foundation/rowlocks.h"

#include <memory>
#include <utility>

namespace dbengine {

namespace {

// Keeps a set of locked rows in one of two places: a single row in SoleRow and SoleLock, or
// several in the bitmap, but not in both at once. Lookups and removals therefore test SoleRow
// first and turn to the bitmap when it is 0. New rows enter through Insert, which chooses the
// place and moves the lone row when a second one arrives. A lone lock object that is dropped
// passes through LetGo into Spare, where AddLock picks it up again.
constexpr int32_t kHighestRowNumber = 2147483647;

// Whether the tree holds no member: a bit of an inner node stays set exactly
// while its child holds members (children left empty are let go), and the
// root covers every row number. A look at the root, not a search.
bool HoldsNone(const TBVXSparseBitmap& Locks) {
    int32_t Child = 0;
    return !Locks.Root || !Locks.Root->Bitmap.FindNextSet(Child);
}

}  // namespace

TBVXRowLock::TBVXRowLock(TBVXHandleObject* AOwner, bool ATransactionLock)
    : Owner(AOwner), TransactionLock(ATransactionLock) {}

TBVXRowLock::~TBVXRowLock() {
    Owner = nullptr;
}

TBVXRowLocks::TBVXRowLocks(bool AKeepsOwners)
    : KeepsOwners(AKeepsOwners), Locks(std::make_unique<TBVXSparseBitmap>(true, AKeepsOwners, 0)) {
    Locks->Size = kHighestRowNumber;
}

TBVXRowLocks::~TBVXRowLocks() {
    // This can fill Spare, so it has to run before Spare is deleted.
    DropSole(true);
    delete Spare;
}

void TBVXRowLocks::LetGo(TBVXRowLock* Lock) {
    if (!Lock) return;
    if (Spare) {
        delete Lock;
        return;
    }
    Spare = Lock;
}

void TBVXRowLocks::DropSole(bool FreeLock) {
    if (FreeLock && KeepsOwners) LetGo(SoleLock);
    SoleLock = nullptr;
    SoleRow = 0;
}

void TBVXRowLocks::MoveSoleIntoBitmap() {
    if (KeepsOwners)
        Locks->SetObject(SoleRow, SoleLock, false);
    else
        Locks->SetBit(SoleRow);
    // The bitmap now holds the object, so the lone place is emptied without letting the object go.
    DropSole(false);
}

void TBVXRowLocks::Insert(int32_t RowNumber, TBVXRowLock* Lock) {
    // SoleRow 0 alone does not mean an empty set, since the members may be in the bitmap. Locking
    // rows 5 and 9 puts 5 in SoleRow, then moves it to the bitmap and adds 9 there; once both are
    // gone, the next row is a lone one again.
    if (SoleRow == 0 && HoldsNone(*Locks)) {
        SoleRow = RowNumber;
        SoleLock = Lock;
        return;
    }
    if (SoleRow != 0) MoveSoleIntoBitmap();
    if (KeepsOwners)
        Locks->SetObject(RowNumber, Lock, false);
    else
        Locks->SetBit(RowNumber);
}

void TBVXRowLocks::AddLock(TBVXHandleObject* Owner, int32_t RowNumber, bool TransactionLock) {
    // Row numbers start at 1; nothing else can be held.
    if (RowNumber < 1 || IsLocked(RowNumber)) return;
    if (!KeepsOwners) {
        Insert(RowNumber, nullptr);
        return;
    }
    // The local pointer owns the object until Insert has returned, so an exception in Insert frees
    // it.
    std::unique_ptr<TBVXRowLock> lock(std::exchange(Spare, nullptr));
    if (lock) {
        lock->Owner = Owner;
        lock->TransactionLock = TransactionLock;
    } else {
        lock = std::make_unique<TBVXRowLock>(Owner, TransactionLock);
    }
    Insert(RowNumber, lock.get());
    lock.release();
}

void TBVXRowLocks::MoveLockTo(int32_t RowNumber, TBVXRowLocks& Target) {
    TBVXRowLock* Lock = nullptr;
    if (!FindLock(RowNumber, Lock)) return;
    // Detaching comes first, so that two tables do not hold the same object at once.
    DetachLock(RowNumber);
    if (Target.KeepsOwners || !Lock) {
        Target.PutLock(RowNumber, Lock);
        return;
    }
    LetGo(Lock);
    Target.PutLock(RowNumber, nullptr);
}

void TBVXRowLocks::PutLock(int32_t RowNumber, TBVXRowLock* Lock) {
    if (!KeepsOwners) {
        delete Lock;
        if (RowNumber >= 1 && !IsLocked(RowNumber)) Insert(RowNumber, nullptr);
        return;
    }
    if (RowNumber < 1) return;
    if (SoleRow == RowNumber) {
        SoleLock = Lock;
        return;
    }
    if (Locks->IsSet(RowNumber)) {
        Locks->SetObject(RowNumber, Lock, false);
        return;
    }
    Insert(RowNumber, Lock);
}

bool TBVXRowLocks::IsLocked(int32_t RowNumber) const {
    // While there is a lone row the bitmap is empty, so one comparison is the full answer.
    if (SoleRow != 0) return RowNumber == SoleRow;
    return Locks->IsSet(RowNumber);
}

bool TBVXRowLocks::FindLock(int32_t RowNumber, TBVXRowLock*& Lock) const {
    if (SoleRow != 0) {
        Lock = RowNumber == SoleRow ? SoleLock : nullptr;
        return RowNumber == SoleRow;
    }
    platform::TObject* found = nullptr;
    const bool locked = Locks->GetObject(RowNumber, found);
    Lock = static_cast<TBVXRowLock*>(found);
    return locked;
}

bool TBVXRowLocks::FindNextLockedRow(int32_t& RowNumber) const {
    TBVXRowLock* Lock = nullptr;
    return FindNextLock(RowNumber, Lock);
}

bool TBVXRowLocks::FindNextLock(int32_t& RowNumber, TBVXRowLock*& Lock) const {
    if (SoleRow != 0) {
        Lock = nullptr;
        // A walk that starts at 0 gets SoleRow; the next call, made with SoleRow, ends it.
        if (RowNumber >= SoleRow) return false;
        RowNumber = SoleRow;
        Lock = SoleLock;
        return true;
    }
    platform::TObject* found = nullptr;
    const bool more = Locks->FindNextObject(RowNumber, found);
    Lock = more ? static_cast<TBVXRowLock*>(found) : nullptr;
    return more;
}

void TBVXRowLocks::DetachLock(int32_t RowNumber) {
    if (SoleRow != 0) {
        if (RowNumber == SoleRow) DropSole(false);
        return;
    }
    Locks->ClearBit(RowNumber, false);
}

void TBVXRowLocks::DeleteLock(int32_t RowNumber) {
    if (SoleRow != 0) {
        // The object goes to LetGo and may become the spare instead of being freed at once.
        if (RowNumber == SoleRow) DropSole(true);
        return;
    }
    Locks->ClearBit(RowNumber, true);
}

void TBVXRowLocks::ClearLocks() {
    DropSole(true);
    Locks->ClearAll();
}

}  // namespace dbengine
