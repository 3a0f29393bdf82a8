// Handle tables: engine objects registered under small integer handles with
// optional per-handle locks, and the owning object stack.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "dbengine/foundation/bitmap.h"
#include "platform/system/object.h"

namespace dbengine {

// An object a client can address by its handle (0 = not registered).
class TBVXHandleObject : public platform::TObject {
  public:
    int32_t Handle = 0;
};

using TBVXHandleObjectsArray = std::vector<TBVXHandleObject*>;
// Per-handle lock counters: 0 free, -1 locked. Changed only by
// compare-and-swap; allocated once, for every handle of the table's capacity,
// so that they never move while handles can be locked.
using TBVXLockCounters = std::unique_ptr<std::atomic<int32_t>[]>;

// A fixed-capacity set of handles 1..Capacity; the lowest free handle is given
// out first and handles are reused. The table owns every object registered in
// it and frees them in FreeAll (and so in its destructor); an object leaves it
// by Remove (handle 0, not freed) or Detach (handle kept, not freed).
//
// Threading: the table has no lock of its own. The owner serialises Add,
// Attach, Detach, Remove, lookups and FreeAll with its own section; LockHandle
// and UnlockHandle may run on any threads at once, also while Add or Attach
// grows the object slots: they touch only the lock counters, which the
// constructor allocates for the whole capacity.
//
// Failures: a full table and a new handle that cannot be locked raise plain
// exceptions; out-of-range or free handles give nullptr, false or no effect.
class TBVXHandleObjects : public platform::TObject {
  public:
    // Capacity handles, at least 16 (a smaller one raises a plain exception);
    // with Lockable, a lock counter per handle, all made here.
    TBVXHandleObjects(int32_t Capacity, bool Lockable);
    TBVXHandleObjects(const TBVXHandleObjects&) = delete;
    TBVXHandleObjects& operator=(const TBVXHandleObjects&) = delete;
    // FreeAll, then the bitmap goes.
    ~TBVXHandleObjects() override;

    int32_t Capacity() const { return Bitmap.Size(); }

    // Gives Obj the lowest free handle and takes ownership of it. With Lock on
    // a lockable table the new handle is locked at once (one attempt).
    // Raises "Handle objects container capacity (%s) exceeded" when full
    // (nothing changes), and "Cannot lock new handle object (%s)" when the
    // lock fails (Obj stays registered).
    void Add(TBVXHandleObject* Obj, bool Lock);
    // Puts back an object that kept its handle: marks the handle in use and
    // stores Obj (what the slot held is not freed). Nothing when out of range.
    void Attach(TBVXHandleObject* Obj);
    // Marks Obj's handle free and clears its slot; Obj keeps its Handle, is
    // not freed and belongs to the caller again. Nothing when out of range.
    void Detach(TBVXHandleObject* Obj);
    // Unregisters Obj without freeing it (the caller owns it again), unlocking
    // its handle when Unlock on a lockable table. Obj's Handle becomes 0 in
    // every case; true when its handle was in use.
    bool Remove(TBVXHandleObject* Obj, bool Unlock);

    // 1 <= H <= Capacity.
    bool IsHandleInRange(int32_t H) const;
    // In range and in use.
    bool IsValidHandle(int32_t H) const;
    // The object of H when in range and in use, else nullptr.
    TBVXHandleObject* GetObject(int32_t H) const;
    // The next handle in use after H (0 starts at the first) and its object;
    // false with Obj nullptr when there is none.
    bool FindNext(int32_t& H, TBVXHandleObject*& Obj) const;

    // Try-locks Obj's handle exclusively (TryAcquireExclusive). false when the
    // table is not lockable or the handle is out of range.
    bool LockHandle(TBVXHandleObject* Obj, uint32_t Attempts, int32_t SleepMs);
    // Releases Obj's handle lock; false when not lockable, out of range or
    // not locked.
    bool UnlockHandle(TBVXHandleObject* Obj);

    // Detaches and frees every registered object in ascending handle order.
    void FreeAll();

    TBVXBitmap Bitmap;  // bit n set = handle n in use; its size is the capacity
    const bool Lockable;
    bool Freeing = false;            // true while FreeAll runs
    TBVXHandleObjectsArray Objects;  // slot n holds the object of handle n
    TBVXLockCounters LockCounters;   // slot n: lock counter of handle n (Capacity + 1)
    int32_t Count = 0;               // one more than the highest slot ever stored
    const int32_t GrowthStep;        // Capacity div 16
    int32_t AllocatedSlots = 0;      // length of Objects

  private:
    // Grows the object slots to N rounded up to GrowthStep; never shrinks them.
    void SetCapacity(int32_t N);
    // Raises Count to N, growing the slots with it.
    void EnsureCount(int32_t N);
    // Stores Obj in slot Index (freeing the old object first when FreeOld),
    // or with Obj nullptr frees (FreeOld) or clears the slot.
    void PutObject(int32_t Index, TBVXHandleObject* Obj, bool FreeOld);
};

using TBVXObjectsArray = std::vector<platform::TObject*>;

// A stack that owns the objects it holds. Not thread-safe.
class TBVXObjectStack : public platform::TObject {
  public:
    TBVXObjectStack() = default;
    TBVXObjectStack(const TBVXObjectStack&) = delete;
    TBVXObjectStack& operator=(const TBVXObjectStack&) = delete;
    // Clear.
    ~TBVXObjectStack() override;

    // Takes ownership of Obj and puts it on top.
    void Push(platform::TObject* Obj);
    // The top object, taken off the stack and given to the caller; nullptr when
    // the stack is empty.
    platform::TObject* Pop();
    // Frees the held objects from the top down.
    void Clear();

    int32_t Count = 0;
    int32_t Capacity = 0;  // a multiple of 8
    TBVXObjectsArray Items;
};

}  // namespace dbengine
