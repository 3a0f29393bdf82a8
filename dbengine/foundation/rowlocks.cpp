// Row locks: each operation is one step on the sparse bitmap whose set
// positions are the locked rows and whose objects are their locks.
#include "dbengine/foundation/rowlocks.h"

namespace dbengine {

namespace {

constexpr int32_t kHighestRowNumber = 2147483647;

}  // namespace

TBVXRowLock::TBVXRowLock(TBVXHandleObject* AOwner, bool ATransactionLock)
    : Owner(AOwner), TransactionLock(ATransactionLock) {}

TBVXRowLock::~TBVXRowLock() {
    Owner = nullptr;
}

TBVXRowLocks::TBVXRowLocks(bool AKeepsOwners)
    : Locks(std::make_unique<TBVXSparseBitmap>(true, AKeepsOwners, 0)), KeepsOwners(AKeepsOwners) {
    Locks->Size = kHighestRowNumber;
}

void TBVXRowLocks::AddLock(TBVXHandleObject* Owner, int32_t RowNumber, bool TransactionLock) {
    // Row numbers start at 1; nothing else can be held.
    if (RowNumber < 1 || Locks->IsSet(RowNumber)) return;
    if (!KeepsOwners) {
        Locks->SetBit(RowNumber);
        return;
    }
    auto lock = std::make_unique<TBVXRowLock>(Owner, TransactionLock);
    Locks->SetObject(RowNumber, lock.get(), true);
    lock.release();
}

void TBVXRowLocks::PutLock(int32_t RowNumber, TBVXRowLock* Lock) {
    if (!KeepsOwners) {
        delete Lock;
        if (RowNumber >= 1) Locks->SetBit(RowNumber);
        return;
    }
    Locks->SetObject(RowNumber, Lock, false);
}

bool TBVXRowLocks::IsLocked(int32_t RowNumber) const {
    return Locks->IsSet(RowNumber);
}

bool TBVXRowLocks::FindLock(int32_t RowNumber, TBVXRowLock*& Lock) const {
    platform::TObject* found = nullptr;
    const bool locked = Locks->GetObject(RowNumber, found);
    Lock = static_cast<TBVXRowLock*>(found);
    return locked;
}

bool TBVXRowLocks::FindNextLockedRow(int32_t& RowNumber) const {
    return Locks->FindNextSet(RowNumber);
}

bool TBVXRowLocks::FindNextLock(int32_t& RowNumber, TBVXRowLock*& Lock) const {
    platform::TObject* found = nullptr;
    const bool more = Locks->FindNextObject(RowNumber, found);
    Lock = more ? static_cast<TBVXRowLock*>(found) : nullptr;
    return more;
}

void TBVXRowLocks::DetachLock(int32_t RowNumber) {
    Locks->ClearBit(RowNumber, false);
}

void TBVXRowLocks::DeleteLock(int32_t RowNumber) {
    Locks->ClearBit(RowNumber, true);
}

void TBVXRowLocks::ClearLocks() {
    Locks->ClearAll();
}

}  // namespace dbengine
