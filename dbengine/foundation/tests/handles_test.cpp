// Handle tables (handles given out, reused, locked and freed) and the owning
// object stack.
#include "dbengine/foundation/handles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace dbengine {
namespace handles_test {
namespace {

// Notes its handle in a shared log when freed; may run a step on the way.
class TLoggedObject : public TBVXHandleObject {
  public:
    // The log is optional and not owned; it must outlive the object, because the destructor writes
    // to it.
    explicit TLoggedObject(std::vector<int32_t>* Log = nullptr) : FLog(Log) {}
    // The step runs before the handle is logged, so a step that takes the object out of its table
    // makes the log show 0 instead of the old handle.
    ~TLoggedObject() override {
        if (OnDestroy) OnDestroy(this);
        if (FLog) FLog->push_back(Handle);
    }
    std::function<void(TLoggedObject*)> OnDestroy;

  private:
    std::vector<int32_t>* FLog;
};

// Adds a new object and returns it (the table owns it).
TLoggedObject* AddNew(TBVXHandleObjects& table, bool lock = false,
                      std::vector<int32_t>* log = nullptr) {
    auto* obj = new TLoggedObject(log);
    table.Add(obj, lock);
    return obj;
}

// Turns an expected exception into text that can be compared. If nothing is raised, the
// placeholder text fails the comparison; exceptions of other types are not caught and pass on to
// the test framework.
std::string MessageOf(const std::function<void()>& step) {
    try {
        step();
    } catch (const platform::Exception& e) {
        return e.Message();
    }
    return "(no error)";
}

TEST(HandleObjects, GivesTheLowestFreeHandleAndReusesIt) {
    TBVXHandleObjects table(16, false);
    EXPECT_EQ(table.Capacity(), 16);
    EXPECT_EQ(table.GrowthStep, 1);
    TLoggedObject* first = AddNew(table);
    TLoggedObject* second = AddNew(table);
    TLoggedObject* third = AddNew(table);
    // Handles start at 1, which leaves 0 free to mean an object that is not registered.
    EXPECT_EQ(first->Handle, 1);
    EXPECT_EQ(second->Handle, 2);
    EXPECT_EQ(third->Handle, 3);

    std::unique_ptr<TLoggedObject> removed(second);  // ours again after Remove
    // Remove takes the object out of the table without deleting it, so the caller must own it from
    // here on. It also resets the handle to 0.
    EXPECT_TRUE(table.Remove(second, false));
    EXPECT_EQ(second->Handle, 0);
    EXPECT_EQ(table.GetObject(2), nullptr);
    TLoggedObject* reuser = AddNew(table);
    EXPECT_EQ(reuser->Handle, 2);
    EXPECT_EQ(table.GetObject(2), reuser);
    // Slot 0 counts although it never holds an object: the handles 1 to 3 give a Count of 4.
    EXPECT_EQ(table.Count, 4);  // one more than the highest slot stored
}

TEST(HandleObjects, AFullTableRaisesAndChangesNothing) {
    TBVXHandleObjects table(16, false);
    for (int i = 1; i <= 16; ++i) EXPECT_EQ(AddNew(table)->Handle, i);
    // A failed Add leaves ownership with the caller, so this object is held by a smart pointer and
    // not handed to the table as AddNew would do.
    auto extra = std::make_unique<TLoggedObject>();
    EXPECT_EQ(MessageOf([&] { table.Add(extra.get(), false); }),
              "Handle objects container capacity (16) exceeded");
    EXPECT_EQ(extra->Handle, 0);
    EXPECT_EQ(table.Bitmap.CountSet(), 16);
    // Sixteen objects plus the unused slot 0; the failed Add must not have moved it.
    EXPECT_EQ(table.Count, 17);
}

TEST(HandleObjects, RejectsACapacityBelowSixteen) {
    for (int32_t capacity : {15, 1, 0, -16}) {
        SCOPED_TRACE(capacity);
        // The table is built inside the step, since it is the constructor that raises the error.
        EXPECT_EQ(
            MessageOf([&] { TBVXHandleObjects table(capacity, true); }),
            "Handle objects container capacity (" + std::to_string(capacity) + ") is below 16");
    }
}

TEST(HandleObjects, LooksUpOnlyHandlesInRangeAndInUse) {
    TBVXHandleObjects table(32, false);
    TLoggedObject* one = AddNew(table);
    TLoggedObject* two = AddNew(table);
    std::unique_ptr<TLoggedObject> gone(two);
    table.Remove(two, false);
    struct Case {
        int32_t handle;
        bool inRange;
        bool valid;
        TBVXHandleObject* object;
    };
    // In range means 1 to Capacity, both included, whether or not the handle is in use. Valid also
    // requires it to be in use, and GetObject returns null whenever the handle is not valid.
    const Case kCases[] = {
        {0, false, false, nullptr},  // never a handle
        {-1, false, false, nullptr}, {1, true, true, one}, {2, true, false, nullptr},  // free again
        {3, true, false, nullptr},    // never given out
        {32, true, false, nullptr},   // the last one, beyond every slot
        {33, false, false, nullptr},  // Capacity + 1
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.handle);
        EXPECT_EQ(table.IsHandleInRange(c.handle), c.inRange);
        EXPECT_EQ(table.IsValidHandle(c.handle), c.valid);
        EXPECT_EQ(table.GetObject(c.handle), c.object);
    }
}

TEST(HandleObjects, RemoveReportsWhetherTheHandleWasInUse) {
    TBVXHandleObjects table(16, false);
    TLoggedObject unregistered;
    EXPECT_FALSE(table.Remove(&unregistered, false));  // handle 0

    TLoggedObject* obj = AddNew(table);
    std::unique_ptr<TLoggedObject> owned(obj);
    // Detach frees the handle in the table but leaves the number in the object, while Remove
    // clears both.
    table.Detach(obj);
    EXPECT_EQ(obj->Handle, 1);  // kept for a later Attach
    EXPECT_FALSE(table.IsValidHandle(1));
    EXPECT_EQ(table.GetObject(1), nullptr);
    // The result says whether the handle was in use, and Detach has already freed it. The object's
    // handle is set to 0 all the same.
    EXPECT_FALSE(table.Remove(obj, false));
    EXPECT_EQ(obj->Handle, 0);

    TLoggedObject outOfRange;
    // The number lies beyond the capacity of 16, so Remove must not touch a slot or a lock for it,
    // yet it still clears the object's handle.
    outOfRange.Handle = 40;
    EXPECT_FALSE(table.Remove(&outOfRange, true));
    EXPECT_EQ(outOfRange.Handle, 0);
}

TEST(HandleObjects, AttachPutsBackADetachedObjectUnderItsHandle) {
    TBVXHandleObjects table(16, false);
    AddNew(table);
    TLoggedObject* second = AddNew(table);
    // Handle 2 is now free and goes to the next object added, so this object cannot come back
    // under its old number.
    table.Detach(second);
    EXPECT_EQ(AddNew(table)->Handle, 2);  // the detached handle was free
    TLoggedObject* third = AddNew(table);
    EXPECT_EQ(third->Handle, 3);
    // Frees handle 3 so that the next lines can attach another object there.
    table.Detach(third);
    second->Handle = 3;  // comes back under the handle it is given
    table.Attach(second);
    EXPECT_TRUE(table.IsValidHandle(3));
    EXPECT_EQ(table.GetObject(3), second);
    // A detached object no longer belongs to the table, so the test frees it. The attached one is
    // the table's again and must not be deleted here.
    delete third;

    TLoggedObject outOfRange;
    outOfRange.Handle = 17;
    table.Attach(&outOfRange);  // nothing happens
    table.Detach(&outOfRange);
    // Handles 1, 2 and 3 are in use; the calls with 17, one past the capacity, added and freed
    // nothing.
    EXPECT_EQ(table.Bitmap.CountSet(), 3);
}

TEST(HandleObjects, FindNextWalksTheHandlesInUse) {
    TBVXHandleObjects table(16, false);
    std::vector<TLoggedObject*> objects;
    for (int i = 0; i < 5; ++i) objects.push_back(AddNew(table));
    // These are indexes into the vector, counted from 0, so the objects with handles 2 and 4 go.
    for (int i : {1, 3}) {
        table.Detach(objects[i]);
        delete objects[i];
    }
    std::vector<int32_t> walked;
    // The search starts after the handle passed in, so 0 begins with handle 1. FindNext writes the
    // handle it found back here, ready for the next call.
    int32_t handle = 0;
    TBVXHandleObject* obj = nullptr;
    while (table.FindNext(handle, obj)) {
        ASSERT_NE(obj, nullptr);
        EXPECT_EQ(obj->Handle, handle);
        walked.push_back(handle);
    }
    EXPECT_EQ(walked, (std::vector<int32_t>{1, 3, 5}));
    // The end of the walk also clears the object, so no stale pointer is left from the last hit.
    EXPECT_EQ(obj, nullptr);
}

TEST(HandleObjects, NewHandlesAreLockedOnRequest) {
    TBVXHandleObjects table(32, true);
    TLoggedObject* locked = AddNew(table, true);
    // A counter of -1 means locked and 0 means free.
    EXPECT_EQ(table.LockCounters[locked->Handle].load(), -1);
    // The lock does not nest: a second attempt fails even on the thread that already asked for it.
    EXPECT_FALSE(table.LockHandle(locked, 1, 0));  // already locked
    EXPECT_TRUE(table.UnlockHandle(locked));
    EXPECT_EQ(table.LockCounters[locked->Handle].load(), 0);
    // Unlocking a free handle reports false and leaves the counter at 0, so an extra unlock cannot
    // upset the next lock.
    EXPECT_FALSE(table.UnlockHandle(locked));
    EXPECT_TRUE(table.LockHandle(locked, 1, 0));

    TLoggedObject* unlocked = AddNew(table, false);
    EXPECT_EQ(table.LockCounters[unlocked->Handle].load(), 0);

    // Remove with Unlock frees the handle's lock as well.
    std::unique_ptr<TLoggedObject> owned(locked);
    EXPECT_TRUE(table.Remove(locked, true));
    // Uses the number 1 directly, because Remove has already set the object's own handle to 0.
    EXPECT_EQ(table.LockCounters[1].load(), 0);
    EXPECT_EQ(AddNew(table, true)->Handle, 1);
}

TEST(HandleObjects, AHandleLeftLockedCannotBeGivenOutLocked) {
    TBVXHandleObjects table(32, true);
    TLoggedObject* first = AddNew(table, true);
    std::unique_ptr<TLoggedObject> owned(first);
    // The handle goes back to the free ones while its counter stays at -1, so the next Add picks a
    // number that is still locked.
    EXPECT_TRUE(table.Remove(first, false));  // leaves the lock behind
    auto* next = new TLoggedObject();
    // Add registers the object first and locks it afterwards. Unlike the error for a full table,
    // this one leaves the object in the table's ownership, so the caller must not delete it.
    EXPECT_EQ(MessageOf([&] { table.Add(next, true); }), "Cannot lock new handle object (1)");
    EXPECT_EQ(next->Handle, 1);  // registered all the same; the table frees it
    EXPECT_EQ(table.GetObject(1), next);
}

TEST(HandleObjects, LocksNeedALockableTableAndAHandleInRange) {
    TBVXHandleObjects plain(16, false);
    TLoggedObject* obj = AddNew(plain, true);  // Lock ignored
    EXPECT_FALSE(plain.LockHandle(obj, 1, 0));
    EXPECT_FALSE(plain.UnlockHandle(obj));
    // A table that is not lockable has no counters at all, so code that reads them directly must
    // check for null first.
    EXPECT_EQ(plain.LockCounters, nullptr);

    // Every handle in range has its counter from the start, whatever object
    // slots have been allocated so far.
    TBVXHandleObjects table(64, true);
    TLoggedObject* one = AddNew(table, true);
    // One growth step for a capacity of 64, which gives the slots 0 to 3.
    EXPECT_EQ(table.AllocatedSlots, 4);
    // Never added to the table. The lock calls go by the handle number alone, so one object can
    // stand in for each handle tried.
    TLoggedObject stranger;
    struct Case {
        int32_t handle;
        bool lock;
        bool unlock;
    };
    const Case kCases[] = {
        {0, false, false},   // out of range
        {3, true, true},     // an object slot exists, beyond Count
        {4, true, true},     // past the object slots allocated so far
        {64, true, true},    // the last handle
        {65, false, false},  // out of range
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.handle);
        stranger.Handle = c.handle;
        EXPECT_EQ(table.LockHandle(&stranger, 1, 0), c.lock);
        EXPECT_EQ(table.UnlockHandle(&stranger), c.unlock);
        EXPECT_FALSE(table.UnlockHandle(&stranger));  // no longer locked
    }
    // Locking the other handles left this one's counter alone.
    EXPECT_EQ(table.LockCounters[one->Handle].load(), -1);
}

TEST(HandleObjects, LocksHoldWhileTheTableGrows) {
    // One thread locks and unlocks a handle while another adds thousands:
    // the counters never move, so no lock or unlock is lost or lands in
    // freed memory (the sanitizer builds watch the latter). Each table grows
    // its slots 16 times; a few tables give the race its chances.
    constexpr int kTables = 10;
    // With the first object this uses 4001 handles, which stays within the capacity of 4096.
    constexpr int kAdded = 4000;
    for (int t = 0; t < kTables; ++t) {
        SCOPED_TRACE(t);
        TBVXHandleObjects table(4096, true);
        TLoggedObject* held = AddNew(table);
        std::atomic<bool> adding{true};
        int64_t rounds = 0;
        std::thread locker([&] {
            // Keeps going for at least 1000 rounds even if the other thread finishes adding early,
            // so the test never passes after just a few locks.
            while (adding.load() || rounds < 1000) {
                ASSERT_TRUE(table.LockHandle(held, 1, 0));
                ASSERT_TRUE(table.UnlockHandle(held));
                ++rounds;
            }
        });
        for (int i = 0; i < kAdded; ++i) AddNew(table, true);
        // Must come before the join, because the locking thread runs until it sees this flag
        // cleared.
        adding.store(false);
        locker.join();
        EXPECT_EQ(table.LockCounters[held->Handle].load(), 0);
        EXPECT_EQ(table.Bitmap.CountSet(), kAdded + 1);
        // Each object after the first was added locked, so a counter lost or reset while the slots
        // grew would show here.
        for (int32_t h = 2; h <= kAdded + 1; ++h) ASSERT_EQ(table.LockCounters[h].load(), -1) << h;
    }
}

TEST(HandleObjects, SlotsGrowInStepsAndKeepTheirLocks) {
    TBVXHandleObjects table(64, true);
    EXPECT_EQ(table.GrowthStep, 4);
    EXPECT_EQ(table.AllocatedSlots, 0);
    TLoggedObject* first = AddNew(table, true);
    EXPECT_EQ(table.AllocatedSlots, 4);
    EXPECT_EQ(table.Count, 2);
    for (int i = 0; i < 4; ++i) AddNew(table);
    // Five handles and slot 0 need six slots. That is more than the first four, so a second step
    // brings the total to eight.
    EXPECT_EQ(table.Count, 6);
    EXPECT_EQ(table.AllocatedSlots, 8);
    EXPECT_EQ(table.Objects.size(), 8u);
    EXPECT_EQ(table.LockCounters[first->Handle].load(), -1);  // kept through growth

    TLoggedObject* last = nullptr;
    // Five objects are already in the table, so 59 more fill it up to handle 64.
    for (int i = 0; i < 59; ++i) last = AddNew(table);
    EXPECT_EQ(last->Handle, 64);
    EXPECT_EQ(table.AllocatedSlots, 68);  // slot 64 needs 65, rounded up to 4
    // The walk begins after handle 5, so the first five objects stay and the others are removed.
    int32_t handle = 5;
    TBVXHandleObject* obj = nullptr;
    while (table.FindNext(handle, obj)) {
        // Takes ownership before Remove lets go of the object, and frees it at the end of each
        // pass. The walk is not disturbed, since it continues from the number in handle and not
        // from the object.
        std::unique_ptr<TBVXHandleObject> gone(obj);
        table.Remove(obj, false);
    }
    EXPECT_EQ(table.AllocatedSlots, 68);  // never shrinks
    // Count marks the highest slot ever used plus one, not the number of objects: five are left,
    // and it stays at 65.
    EXPECT_EQ(table.Count, 65);
}

TEST(HandleObjects, FreeAllFreesInAscendingOrder) {
    // Declared outside the block so that it still exists when the table's destructor frees the
    // last objects and they write to it.
    std::vector<int32_t> log;
    {
        TBVXHandleObjects table(16, true);
        for (int i = 0; i < 4; ++i) AddNew(table, true, &log);
        // An object that takes itself out of the table on the way finds its
        // handle already free.
        TLoggedObject* selfRemoving = AddNew(table, true, &log);
        // Starts true, so the check below passes only if the object's own Remove really ran and
        // returned false.
        bool removed = true;
        selfRemoving->OnDestroy = [&](TLoggedObject* o) {
            EXPECT_TRUE(table.Freeing);
            // The handle is already free, so Remove reports false, but it still sets the object's
            // handle to 0. That is why the last entry in the log is 0 and not 5.
            removed = table.Remove(o, true);
        };
        table.FreeAll();
        EXPECT_FALSE(removed);
        // The table can be used again after FreeAll: the two objects added below get handles 1 and
        // 2.
        EXPECT_FALSE(table.Freeing);
        EXPECT_EQ(table.Bitmap.CountSet(), 0);
        EXPECT_EQ(log, (std::vector<int32_t>{1, 2, 3, 4, 0}));
        log.clear();
        AddNew(table, false, &log);
        AddNew(table, false, &log);
    }
    EXPECT_EQ(log, (std::vector<int32_t>{1, 2}));  // the destructor frees the rest
}

TEST(HandleObjects, HandleLocksExcludeAcrossThreads) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 500;
    TBVXHandleObjects table(32, true);
    std::vector<TLoggedObject*> objects;
    for (int i = 0; i < 3; ++i) objects.push_back(AddNew(table));
    // Plain integers on purpose of the check: if two threads held the same lock at once, additions
    // could be lost and the sum below would fall short.
    std::vector<int64_t> totals(objects.size(), 0);  // each guarded by its handle's lock
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                // Moves through the three objects in turn, so the threads keep meeting on the same
                // handles. In 500 rounds a thread takes the first two 167 times and the third 166
                // times.
                size_t k = static_cast<size_t>(i) % objects.size();
                // The second argument is the largest 32-bit unsigned value. With it a busy handle
                // must be waited for, as a false result would end this thread's work early.
                ASSERT_TRUE(table.LockHandle(objects[k], 4294967295u, 0));
                ++totals[k];
                ASSERT_TRUE(table.UnlockHandle(objects[k]));
            }
        });
    for (std::thread& t : threads) t.join();
    int64_t sum = 0;
    for (int64_t total : totals) sum += total;
    // Four threads with 500 rounds each must add up to exactly 2000.
    EXPECT_EQ(sum, kThreads * kRounds);
    // Each lock was matched by an unlock, so no counter may be left at -1.
    for (TLoggedObject* obj : objects) EXPECT_EQ(table.LockCounters[obj->Handle].load(), 0);
}

// Object stack ----------------------------------------------------------------

TEST(ObjectStack, PopsInReverseAndHandsOverOwnership) {
    TBVXObjectStack stack;
    // An empty stack gives null and raises no error, so callers can pop until null comes back.
    EXPECT_EQ(stack.Pop(), nullptr);
    std::vector<TLoggedObject*> pushed;
    for (int i = 1; i <= 9; ++i) {
        auto* obj = new TLoggedObject();
        obj->Handle = i;
        stack.Push(obj);
        pushed.push_back(obj);
        // The first eight objects fit in the initial capacity and the ninth raises it to 16.
        EXPECT_EQ(stack.Capacity, i <= 8 ? 8 : 16);
    }
    EXPECT_EQ(stack.Count, 9);
    // Pop passes ownership to the caller, so the result goes into a smart pointer. The eight
    // objects left are freed by the stack.
    std::unique_ptr<platform::TObject> top(stack.Pop());
    EXPECT_EQ(top.get(), pushed[8]);
    EXPECT_EQ(stack.Count, 8);
    // Popping lowers Count but does not give back capacity.
    EXPECT_EQ(stack.Capacity, 16);
}

TEST(ObjectStack, ClearAndDestructionFreeFromTheTopDown) {
    std::vector<int32_t> log;
    {
        TBVXObjectStack stack;
        for (int i = 1; i <= 3; ++i) {
            auto* obj = new TLoggedObject(&log);
            obj->Handle = i;
            stack.Push(obj);
        }
        // Frees the objects at once and leaves the stack usable, as the pushes further down show.
        stack.Clear();
        EXPECT_EQ(stack.Count, 0);
        EXPECT_EQ(log, (std::vector<int32_t>{3, 2, 1}));
        EXPECT_EQ(stack.Pop(), nullptr);
        // Emptied so that the final check sees only what the destructor frees.
        log.clear();
        for (int i = 4; i <= 6; ++i) {
            auto* obj = new TLoggedObject(&log);
            obj->Handle = i;
            stack.Push(obj);
        }
    }
    // The stack went out of scope with handles 4 to 6 still on it, and its destructor frees them
    // in the same order as Clear, last pushed first.
    EXPECT_EQ(log, (std::vector<int32_t>{6, 5, 4}));
}

}  // namespace
}  // namespace handles_test
}  // namespace dbengine
