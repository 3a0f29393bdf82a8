// Handle tables and the owning object stack.
#include "dbengine/foundation/handles.h"

#include <algorithm>

#include "dbengine/foundation/common.h"
#include "dbengine/foundation/literals.h"
#include "dbengine/foundation/strutils.h"
#include "dbengine/foundation/threads.h"

namespace dbengine {

namespace {

// Registers objects under small integer handles and keeps a separate stack of owned objects. In
// the handle table the bitmap decides which handles are in use, while the object slots hold the
// pointers and grow in steps as higher handles are stored. Registration fills the slot before
// setting the bit, and lookups consult the bit before the slot. Lock counters belong to handle
// numbers rather than objects, and locking reads neither bitmap bits nor slots.
constexpr int32_t kMinimumCapacity = 16;
constexpr int32_t kStackGrowth = 8;

// The growth step is Capacity div 16 and must not be 0.
int32_t CheckedGrowthStep(int32_t Capacity) {
    // The exception leaves the constructor's initialiser list, before the bitmap is sized or a
    // counter allocated.
    if (Capacity < kMinimumCapacity)
        throw platform::Exception(FormatText("Handle objects container capacity (%s) is below 16",
                                             {IntToText(Capacity)}));
    return Capacity / 16;
}

}  // namespace

// TBVXHandleObjects ------------------------------------------------------------

TBVXHandleObjects::TBVXHandleObjects(int32_t Capacity, bool Lockable)
    : Lockable(Lockable), GrowthStep(CheckedGrowthStep(Capacity)) {
    // Sizing the bitmap also fixes Capacity(), which reads its size back.
    Bitmap.SetSize(Capacity);
    // Handles 1..Capacity, slot 0 unused. Made once: another thread may be
    // locking or unlocking a handle while the object slots grow.
    if (Lockable) LockCounters.reset(new std::atomic<int32_t>[static_cast<size_t>(Capacity) + 1]());
}

TBVXHandleObjects::~TBVXHandleObjects() {
    FreeAll();
}

// N counts slots, including unused slot 0. With capacity 64 the step is 4: handle 4 needs 5 slots
// and gets 8, and handle 64 needs 65 and gets 68.
void TBVXHandleObjects::SetCapacity(int32_t N) {
    int32_t slots = RoundUpToMultiple(N, GrowthStep);
    if (slots <= AllocatedSlots) return;
    Objects.resize(static_cast<size_t>(slots), nullptr);
    AllocatedSlots = slots;
}

void TBVXHandleObjects::EnsureCount(int32_t N) {
    if (N <= Count) return;
    if (N > AllocatedSlots) SetCapacity(N);
    Count = N;
}

void TBVXHandleObjects::PutObject(int32_t Index, TBVXHandleObject* Obj, bool FreeOld) {
    if (Obj != nullptr) {
        if (FreeOld && Index < Count) {
            TBVXHandleObject* old = Objects[Index];
            // The slot is emptied before the delete, so a destructor that looks at the table does
            // not find a pointer to the object being destroyed.
            Objects[Index] = nullptr;
            delete old;
        }
        // May reallocate Objects, so the slot is indexed afresh afterwards.
        EnsureCount(Index + 1);
        Objects[Index] = Obj;
    } else if (Index < Count) {
        if (FreeOld)
            FreeAndNilObject(Objects[Index]);
        else
            Objects[Index] = nullptr;
    }
}

void TBVXHandleObjects::Add(TBVXHandleObject* Obj, bool Lock) {
    int32_t handle = 0;
    if (!Bitmap.FindNextClear(handle))
        throw platform::Exception(
            FormatText("Handle objects container capacity (%s) exceeded", {IntToText(Capacity())}));
    // The object is stored before its bit is set; if growing the slots throws, the handle still
    // counts as free.
    PutObject(handle, Obj, true);
    Bitmap.SetBit(handle);
    Obj->Handle = handle;
    // Fails when the handle's counter is still locked from earlier use, for instance after a
    // Remove without Unlock, because counters survive the reuse of a handle.
    if (Lock && Lockable && !LockHandle(Obj, 1, 0))
        throw platform::Exception(
            FormatText("Cannot lock new handle object (%s)", {IntToText(handle)}));
}

void TBVXHandleObjects::Attach(TBVXHandleObject* Obj) {
    if (!IsHandleInRange(Obj->Handle)) return;
    PutObject(Obj->Handle, Obj, false);
    Bitmap.SetBit(Obj->Handle);
}

// The lock counter is left as it is. The slot is chosen by the Handle value alone, so Obj must be
// the object registered there.
void TBVXHandleObjects::Detach(TBVXHandleObject* Obj) {
    if (!IsHandleInRange(Obj->Handle)) return;
    Bitmap.ClearBit(Obj->Handle);
    PutObject(Obj->Handle, nullptr, false);
}

bool TBVXHandleObjects::Remove(TBVXHandleObject* Obj, bool Unlock) {
    if (Obj->Handle == 0) return false;
    bool inUse = IsValidHandle(Obj->Handle);
    if (inUse) {
        Bitmap.ClearBit(Obj->Handle);
        PutObject(Obj->Handle, nullptr, false);
        // Must come before Handle is set to 0, since UnlockHandle finds the counter through it.
        if (Unlock && Lockable && !Freeing) UnlockHandle(Obj);
    }
    Obj->Handle = 0;
    return inUse;
}

bool TBVXHandleObjects::IsHandleInRange(int32_t H) const {
    return H >= 1 && H <= Capacity();
}

bool TBVXHandleObjects::IsValidHandle(int32_t H) const {
    return IsHandleInRange(H) && Bitmap.IsSet(H);
}

TBVXHandleObject* TBVXHandleObjects::GetObject(int32_t H) const {
    // The second test keeps the index within the stored slots even if a bit is set for a handle
    // that never had one.
    if (!IsValidHandle(H) || H >= Count) return nullptr;
    return Objects[H];
}

bool TBVXHandleObjects::FindNext(int32_t& H, TBVXHandleObject*& Obj) const {
    Obj = nullptr;
    // A negative H starts from the beginning, like 0. H itself is changed only when a handle is
    // found.
    int32_t next = std::max(H, 0);
    if (!Bitmap.FindNextSet(next)) return false;
    H = next;
    Obj = GetObject(H);
    return true;
}

bool TBVXHandleObjects::LockHandle(TBVXHandleObject* Obj, uint32_t Attempts, int32_t SleepMs) {
    const int32_t h = Obj->Handle;
    if (!Lockable || !IsHandleInRange(h)) return false;
    return TryAcquireExclusive(LockCounters[h], Attempts, SleepMs);
}

bool TBVXHandleObjects::UnlockHandle(TBVXHandleObject* Obj) {
    // Neither Count nor the object slots are read: Add may be changing them.
    const int32_t h = Obj->Handle;
    if (!Lockable || !IsHandleInRange(h)) return false;
    return ReleaseExclusive(LockCounters[h]);
}

void TBVXHandleObjects::FreeAll() {
    Freeing = true;
    int32_t handle = 0;
    TBVXHandleObject* obj = nullptr;
    // Each pass searches the bitmap again, so objects that a destructor removes from the table
    // meanwhile are not visited.
    while (FindNext(handle, obj)) {
        // Detached by its slot, so that the object's destructor finds its
        // handle free and a Remove from there changes nothing.
        Bitmap.ClearBit(handle);
        PutObject(handle, nullptr, false);
        delete obj;
    }
    Freeing = false;
}

// TBVXObjectStack --------------------------------------------------------------

TBVXObjectStack::~TBVXObjectStack() {
    Clear();
}

void TBVXObjectStack::Push(platform::TObject* Obj) {
    if (Count == Capacity) {
        // Grows eight slots at a time: a push onto a full stack of 8 asks for 9 and gets 16.
        Capacity = RoundUpToMultiple(Count + 1, kStackGrowth);
        Items.resize(static_cast<size_t>(Capacity), nullptr);
    }
    Items[Count] = Obj;
    ++Count;
}

platform::TObject* TBVXObjectStack::Pop() {
    if (Count == 0) return nullptr;
    --Count;
    platform::TObject* top = Items[Count];
    // Ownership has passed to the caller, so the stack keeps no copy of the pointer.
    Items[Count] = nullptr;
    return top;
}

void TBVXObjectStack::Clear() {
    while (Count > 0) {
        // Count drops before the object is freed, so its destructor already sees a stack without
        // it. Capacity and the slots are kept for later pushes.
        --Count;
        FreeAndNilObject(Items[Count]);
    }
}

}  // namespace dbengine
