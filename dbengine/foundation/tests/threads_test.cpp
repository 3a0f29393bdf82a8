// Threads and lock primitives: the counter operations, the read/write and
// critical sections, events, engine threads and interval timers, and the
// check of the lock order.
#include "dbengine/foundation/threads.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dbengine/foundation/environment.h"

namespace dbengine {
namespace threads_test {
namespace {

// Every wait of these tests is bounded by this much, far beyond what the
// awaited step needs; reaching it means the step never happened.
constexpr int32_t kBoundMs = 10000;

// The result is the value found in the target, whether or not the swap took place, so a caller
// detects success by comparing it with the comparand. For {5, 9, 4} the call returns 5, which is
// not 4, and the target stays 5.
TEST(CompareExchange, SwapsOnlyWhenTheComparandMatches) {
    struct Case {
        int32_t target, newValue, comparand, previous, after;
    };
    const Case kCases[] = {
        {5, 9, 5, 5, 9},  // matches: swapped
        {5, 9, 4, 5, 5},  // differs: unchanged
        {0, -1, 0, 0, -1},
        {-1, 0, 0, -1, -1},
        {INT32_MIN, INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX},
    };
    for (const Case& c : kCases) {
        std::atomic<int32_t> target{c.target};
        EXPECT_EQ(CompareExchange(target, c.newValue, c.comparand), c.previous) << c.target;
        EXPECT_EQ(target.load(), c.after) << c.target;
    }
}

TEST(CompareExchange, CountsWithoutLosingUpdatesAcrossThreads) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 20000;
    std::atomic<int32_t> counter{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            // Each pass adds exactly one. If another thread moves the counter from 7 to 8 after
            // the load, the exchange with comparand 7 returns 8 and stores nothing, so the loop
            // loads again and retries with 8. One lost update would leave the sum below 4 * 20000
            // = 80000.
            for (int i = 0; i < kPerThread; ++i) {
                int32_t seen = counter.load();
                while (CompareExchange(counter, seen + 1, seen) != seen) seen = counter.load();
            }
        });
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(counter.load(), kThreads * kPerThread);
}

// Counter operations ---------------------------------------------------------

enum class CounterOp { AcquireShared, AcquireExclusive, ReleaseShared, ReleaseExclusive };

// The counter encodes the whole lock state: 0 is free, a positive number counts the shared holders
// and -1 is one exclusive holder. So a shared acquire takes 2 to 3, an exclusive one takes 0 to
// -1, and a refused operation has to leave the number as it found it.
TEST(CounterOperations, AcquireAndReleaseByTheCounterState) {
    struct Case {
        const char* what;
        CounterOp op;
        int32_t before;
        // With 0 attempts an acquire fails even on a free counter. The release operations take no
        // such argument, so their rows carry 0 here and in sleepMs.
        uint32_t attempts;
        int32_t sleepMs;
        bool result;
        int32_t after;
    };
    const Case kCases[] = {
        {"shared on a free counter", CounterOp::AcquireShared, 0, 1, 0, true, 1},
        {"shared joins readers", CounterOp::AcquireShared, 2, 1, 0, true, 3},
        {"shared against a writer", CounterOp::AcquireShared, -1, 1, 0, false, -1},
        {"shared against a writer, 3 tries", CounterOp::AcquireShared, -1, 3, 1, false, -1},
        {"shared with no attempts", CounterOp::AcquireShared, 0, 0, 0, false, 0},
        {"exclusive on a free counter", CounterOp::AcquireExclusive, 0, 1, 0, true, -1},
        {"exclusive against readers", CounterOp::AcquireExclusive, 2, 1, 0, false, 2},
        {"exclusive against readers, 3 tries", CounterOp::AcquireExclusive, 2, 3, 5, false, 2},
        {"exclusive against a writer", CounterOp::AcquireExclusive, -1, 2, 1, false, -1},
        {"exclusive with no attempts", CounterOp::AcquireExclusive, 0, 0, 0, false, 0},
        {"release the last reader", CounterOp::ReleaseShared, 1, 0, 0, true, 0},
        {"release one of three readers", CounterOp::ReleaseShared, 3, 0, 0, true, 2},
        {"release shared of a free counter", CounterOp::ReleaseShared, 0, 0, 0, false, 0},
        {"release shared of a writer", CounterOp::ReleaseShared, -1, 0, 0, false, -1},
        {"release the writer", CounterOp::ReleaseExclusive, -1, 0, 0, true, 0},
        {"release exclusive of readers", CounterOp::ReleaseExclusive, 3, 0, 0, false, 3},
        {"release exclusive of a free counter", CounterOp::ReleaseExclusive, 0, 0, 0, false, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        std::atomic<int32_t> counter{c.before};
        bool result = false;
        switch (c.op) {
            case CounterOp::AcquireShared:
                result = TryAcquireShared(counter, c.attempts, c.sleepMs);
                break;
            case CounterOp::AcquireExclusive:
                result = TryAcquireExclusive(counter, c.attempts, c.sleepMs);
                break;
            case CounterOp::ReleaseShared:
                result = ReleaseShared(counter);
                break;
            case CounterOp::ReleaseExclusive:
                result = ReleaseExclusive(counter);
                break;
        }
        // Result and counter are checked together: a refusal that still changed the counter would
        // corrupt the state for the real holder, for instance a shared release turning a writer's
        // -1 into something else.
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(counter.load(), c.after);
    }
}

// Read/write section ----------------------------------------------------------

TEST(ReadWriteSection, ReadersShareAndEndOnlyWhatTheyHold) {
    // Nothing is held yet, so both ends must be refused and leave the counter at 0; otherwise the
    // two reads below would not add up to 2.
    TBVXReadWriteSection section;
    EXPECT_FALSE(section.EndRead());
    EXPECT_FALSE(section.EndWrite());
    EXPECT_TRUE(section.BeginRead(1));
    // The same thread reads twice and both holds count, so the section counts holds, not threads,
    // and needs one EndRead for each.
    EXPECT_TRUE(section.BeginRead(1));
    EXPECT_EQ(section.Counter.load(), 2);
    EXPECT_FALSE(section.EndWrite());  // held shared, not exclusively
    EXPECT_TRUE(section.EndRead());
    EXPECT_TRUE(section.EndRead());
    EXPECT_FALSE(section.EndRead());
    // This succeeds because both reads were given back; the refused third EndRead must not have
    // pushed the counter below 0, where it would look like a writer.
    EXPECT_TRUE(section.BeginWrite(2));
    EXPECT_EQ(section.Counter.load(), -1);
    EXPECT_FALSE(section.EndRead());
    EXPECT_TRUE(section.EndWrite());
    EXPECT_FALSE(section.EndWrite());
    EXPECT_EQ(section.Counter.load(), 0);
}

TEST(ReadWriteSection, WriterWaitsForTheReaderToLeave) {
    TBVXReadWriteSection section;
    ASSERT_TRUE(section.BeginRead(1));
    std::atomic<bool> writerIn{false};
    // The new thread may not have run at all when the checks below are made. They hold either way,
    // because the reader's hold ends only afterwards.
    std::thread writer([&] {
        if (section.BeginWrite(1)) writerIn = true;
    });
    // While the reader holds the section the writer cannot be in it.
    EXPECT_FALSE(writerIn.load());
    EXPECT_EQ(section.Counter.load(), 1);
    // This has to come before the join: the writer cannot finish until the reader has left, so
    // joining first would block both sides.
    EXPECT_TRUE(section.EndRead());
    writer.join();
    EXPECT_TRUE(writerIn.load());
    // The writer's thread has ended without EndWrite, yet its hold remains. The hold belongs to
    // the section and not to a thread, so this thread can end it.
    EXPECT_EQ(section.Counter.load(), -1);
    EXPECT_TRUE(section.EndWrite());
}

TEST(ReadWriteSection, WritersExcludeEveryoneElse) {
    constexpr int kWriters = 3;
    constexpr int kReaders = 3;
    constexpr int kRounds = 300;
    TBVXReadWriteSection section;
    int64_t total = 0;  // guarded by the section
    // Atomic so that an overlap can be noticed without depending on the section under test.
    // Writers raise it while inside; readers just look at it.
    std::atomic<int32_t> writersInside{0};
    std::atomic<int32_t> faults{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w)
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                // A failing ASSERT returns from this lambda, not from the test. The thread then
                // stops early and its missing rounds show in the final total, which should be 3 *
                // 300 = 900.
                ASSERT_TRUE(section.BeginWrite(0));
                // fetch_add returns the number before the addition, so anything but 0 means
                // another writer was already inside.
                if (writersInside.fetch_add(1) != 0) ++faults;
                ++total;
                writersInside.fetch_sub(1);
                ASSERT_TRUE(section.EndWrite());
            }
        });
    for (int r = 0; r < kReaders; ++r)
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                ASSERT_TRUE(section.BeginRead(0));
                if (writersInside.load() != 0) ++faults;
                // volatile keeps the otherwise unused read, so readers really do touch the guarded
                // value while writers compete for it.
                volatile int64_t seen = total;
                (void)seen;
                ASSERT_TRUE(section.EndRead());
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(faults.load(), 0);
    EXPECT_EQ(total, kWriters * kRounds);
    EXPECT_EQ(section.Counter.load(), 0);
}

// Critical section ------------------------------------------------------------

TEST(CriticalSection, ReentersForItsHolderAndExcludesOthers) {
    TBVXCriticalSection section;
    section.Enter();
    section.Enter();  // the holder enters again without waiting
    section.Leave();
    section.Leave();

    // total is a plain integer and reaches 4 * 2000 = 8000 only if the section excludes the other
    // threads. Each round enters twice and must leave twice, or the waiting threads would never
    // get in and the joins would not return.
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    int64_t total = 0;  // guarded by the section
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                section.Enter();
                section.Enter();
                ++total;
                section.Leave();
                section.Leave();
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(total, kThreads * kRounds);
}

// Events ------------------------------------------------------------------------

TEST(Event, ResetsItselfWhenAWaitTakesTheSignal) {
    TBVXEvent event;
    // Without manual reset a successful wait consumes the signal, which is why the second wait
    // after the two signals fails.
    EXPECT_FALSE(event.ManualReset);
    EXPECT_FALSE(event.WaitFor(0));  // initially not signalled
    EXPECT_FALSE(event.WaitFor(5));  // a time-out is false
    event.Signal();
    event.Signal();  // signals while nobody waits count once
    EXPECT_TRUE(event.WaitFor(0));
    EXPECT_FALSE(event.WaitFor(0));
}

TEST(Event, ReleasesAWaiterOnAnotherThread) {
    TBVXEvent event;
    // Tells that the waiter's thread is running, not that it already waits on event. That is
    // enough, since a signal sent before the wait stays pending until a wait takes it.
    TBVXEvent ready;
    bool woke = false;
    std::thread waiter([&] {
        ready.Signal();
        woke = event.WaitFor(-1);
    });
    ASSERT_TRUE(ready.WaitFor(kBoundMs));
    event.Signal();
    // The join also makes the plain variable woke readable here: the thread's write happens before
    // join returns.
    waiter.join();
    EXPECT_TRUE(woke);
    EXPECT_FALSE(event.WaitFor(0));  // the waiter took the signal
}

// Threads -----------------------------------------------------------------------

// Counts its runs and ends with a chosen exit code; optionally waits for Go
// first and notes the nice value it runs at, or raises.
class TRecordingThread : public TBVXThread {
  public:
    explicit TRecordingThread(bool CreateSuspended) : TBVXThread(CreateSuspended) {}
    // The thread has to end here, in the derived destructor, because Execute uses Go, Running and
    // NiceSeen, which are gone by the time the base destructor runs. Signalling Go spares a parked
    // thread its full wait of 10 s. The Started test matters too: WaitFor raises for a thread that
    // never started, and an exception leaving a destructor ends the process.
    ~TRecordingThread() override {
        if (Started && !Finished.load()) {
            Terminate();
            Go.Signal();
            WaitFor();
        }
    }

    std::atomic<int32_t> Runs{0};
    // ExitCode, WaitForGo and Raise are plain fields, so they are set before the thread starts and
    // left alone while it runs.
    int32_t ExitCode = 0;
    bool WaitForGo = false;
    bool Raise = false;
    TBVXEvent Go;
    TBVXEvent Running;
    // Nice values run from -20 to 19, so -100 shows that Execute never got as far as reading one.
    std::atomic<int> NiceSeen{-100};

  protected:
    void Execute() override {
        ++Runs;
        // Set before anything can raise, so the exit code stands even when Execute ends by an
        // exception.
        ReturnValue = ExitCode;
        // Signalled before the wait for Go, so a test that has seen Running knows the thread is
        // started and can change its priority before the nice value is read.
        Running.Signal();
        if (WaitForGo) Go.WaitFor(kBoundMs);
        errno = 0;
        // On Linux the nice value belongs to the single thread, so the thread's own id is asked
        // for, not the process id. Reading it after Go catches a priority set in the meantime.
        NiceSeen = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
        if (Raise) throw std::runtime_error("failing thread");
    }
};

TEST(Thread, StartsAtOnceUnlessSuspended) {
    TRecordingThread running(false);
    running.ExitCode = 42;
    EXPECT_FALSE(running.Suspended);
    EXPECT_EQ(running.SuspendCount, 0);
    EXPECT_EQ(running.Priority, 3);
    // The thread starts here and not in the constructor. By now the derived object is complete, so
    // the overridden Execute runs and sees the ExitCode set above.
    running.AfterConstruction();
    EXPECT_TRUE(running.Started);
    EXPECT_NE(running.ThreadID, 0u);
    EXPECT_EQ(running.WaitFor(), 42u);
    EXPECT_EQ(running.WaitFor(), 42u);  // a second wait reads the same code
    EXPECT_EQ(running.Runs.load(), 1);
    EXPECT_TRUE(running.Finished.load());

    TRecordingThread suspended(true);
    suspended.ExitCode = 7;
    EXPECT_TRUE(suspended.CreateSuspended);
    EXPECT_TRUE(suspended.Suspended);
    EXPECT_EQ(suspended.SuspendCount, 1);
    EXPECT_FALSE(suspended.Started);
    suspended.AfterConstruction();  // a suspended thread waits for Resume
    EXPECT_FALSE(suspended.Started);
    EXPECT_EQ(suspended.Runs.load(), 0);
    suspended.Resume();
    EXPECT_FALSE(suspended.Suspended);
    EXPECT_EQ(suspended.SuspendCount, 0);
    EXPECT_EQ(suspended.WaitFor(), 7u);
    // Resuming a thread that is not suspended must neither take SuspendCount to -1 nor run Execute
    // a second time.
    suspended.Resume();  // changes nothing
    EXPECT_EQ(suspended.SuspendCount, 0);
    EXPECT_EQ(suspended.Runs.load(), 1);
}

TEST(Thread, TerminatedBeforeResumeSkipsExecuteButEnds) {
    TRecordingThread thread(true);
    std::atomic<int32_t> endings{0};
    std::thread::id endedOn;
    platform::TObject* sender = nullptr;
    // The handler writes plain locals from the other thread. They can be read below because
    // WaitFor returns only after the handler has run.
    thread.OnTerminate = [&](platform::TObject* s) {
        ++endings;
        sender = s;
        endedOn = std::this_thread::get_id();
    };
    thread.Terminate();
    EXPECT_TRUE(thread.Terminated.load());
    // Resume still starts a real thread, although Terminated is already set. It passes over
    // Execute, so Runs stays 0, but goes through the normal ending, with OnTerminate and Finished.
    thread.Resume();
    thread.WaitFor();
    EXPECT_EQ(thread.Runs.load(), 0);
    EXPECT_EQ(endings.load(), 1);
    EXPECT_EQ(sender, &thread);
    EXPECT_NE(endedOn, std::this_thread::get_id());  // on the ending thread
    EXPECT_TRUE(thread.Finished.load());
}

TEST(Thread, ExceptionInExecuteEndsTheThreadQuietly) {
    TRecordingThread thread(true);
    thread.ExitCode = 9;
    thread.Raise = true;
    bool ended = false;
    thread.OnTerminate = [&](platform::TObject*) { ended = true; };
    thread.Resume();
    // 9 was stored in ReturnValue before the exception was thrown. The exception neither replaces
    // it nor reaches the waiting thread, and OnTerminate still runs.
    EXPECT_EQ(thread.WaitFor(), 9u);
    EXPECT_TRUE(ended);
    EXPECT_EQ(thread.Runs.load(), 1);
}

// Loops until told to end; ends its thread in its destructor, before its
// members go, as every thread class whose Execute uses them does.
class TLoopingThread : public TBVXThread {
  public:
    TLoopingThread(TBVXEvent& Entered, std::atomic<bool>& Returned)
        : TBVXThread(true), FEntered(Entered), FReturned(Returned) {}
    ~TLoopingThread() override {
        // No event is needed to wake the thread: Execute looks at Terminated about every
        // millisecond, so the wait is short.
        if (Started && !Finished.load()) {
            Terminate();
            WaitFor();
        }
    }

  protected:
    void Execute() override {
        FEntered.Signal();
        for (int i = 0; i < kBoundMs && !Terminated.load(); ++i) SleepFor(1);
        // Tells the two ways out of the loop apart: true after Terminate, false when the loop ran
        // its 10000 rounds without being told to end.
        FReturned = Terminated.load();
    }

  private:
    // References to the test's variables, because the result is read after the thread object has
    // been destroyed.
    TBVXEvent& FEntered;
    std::atomic<bool>& FReturned;
};

TEST(Thread, DestroyingARunningThreadTerminatesAndWaits) {
    TBVXEvent entered;
    std::atomic<bool> returnedTerminated{false};
    auto thread = std::make_unique<TLoopingThread>(entered, returnedTerminated);
    thread->Resume();
    // Without this wait Terminate could come before Execute began. Execute would then be skipped
    // and returnedTerminated would stay false.
    ASSERT_TRUE(entered.WaitFor(kBoundMs));
    thread.reset();
    EXPECT_TRUE(returnedTerminated.load());  // Execute returned, seeing Terminated
}

// Notes its own destruction, which happens on its own thread.
class TSelfFreeingThread : public TBVXThread {
  public:
    TSelfFreeingThread(TBVXEvent& Destroyed, std::thread::id& DestroyedOn)
        : TBVXThread(true), FDestroyed(Destroyed), FDestroyedOn(DestroyedOn) {}
    // There is no Terminate and WaitFor here, unlike in the other thread classes: this runs on the
    // thread itself, which cannot wait for its own end. The thread id is stored before the signal
    // because the test reads it as soon as the signal arrives.
    ~TSelfFreeingThread() override {
        FDestroyedOn = std::this_thread::get_id();
        FDestroyed.Signal();
    }

  protected:
    void Execute() override { ReturnValue = 1; }

  private:
    TBVXEvent& FDestroyed;
    std::thread::id& FDestroyedOn;
};

TEST(Thread, FreeOnTerminateFreesTheObjectOnItsThread) {
    TBVXEvent destroyed;
    std::thread::id destroyedOn;
    // A plain pointer without an owner in the test: the thread deletes the object, and a smart
    // pointer would delete it a second time.
    auto* thread = new TSelfFreeingThread(destroyed, destroyedOn);
    thread->FreeOnTerminate = true;
    thread->Resume();  // from here on the thread owns itself
    // Waits on the test's own event rather than with thread->WaitFor, since the object may be gone
    // at any moment after Resume.
    ASSERT_TRUE(destroyed.WaitFor(kBoundMs));
    EXPECT_NE(destroyedOn, std::this_thread::get_id());
}

TEST(Thread, WaitingForAThreadThatNeverStartedIsAThreadError) {
    TRecordingThread thread(true);
    try {
        thread.WaitFor();
        // FAIL records the failure and returns from the test; it does not raise, so the handler
        // below sees just the error from WaitFor.
        FAIL() << "no error raised";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.Message(),
                  "Thread error: " + SystemErrorText(ESRCH) + " (" + std::to_string(ESRCH) + ")");
    }
}

TEST(Thread, CheckThreadErrorRaisesTheSystemTextAndCode) {
    // Code 0 means success and raises nothing. The code is passed as an argument, as the thread
    // functions return it, and is not taken from errno.
    EXPECT_NO_THROW(TBVXThread::CheckThreadError(0));
    for (int32_t code : {EINVAL, EAGAIN, EPERM}) {
        SCOPED_TRACE(code);
        try {
            TBVXThread::CheckThreadError(code);
            FAIL() << "no error raised";
        } catch (const platform::Exception& e) {
            EXPECT_EQ(e.Message(),
                      "Thread error: " + SystemErrorText(code) + " (" + std::to_string(code) + ")");
        }
    }
}

TEST(Thread, PriorityIsRecordedAndAppliedWhereAllowed) {
    errno = 0;
    const int ownNice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));

    // Lowering is always allowed: set before the start, applied at the start.
    TRecordingThread lowered(true);
    lowered.SetPriority(1);  // lowest: nice 10
    EXPECT_EQ(lowered.Priority, 1);
    lowered.Resume();
    lowered.WaitFor();
    // A new thread inherits the nice value of its creator. With the tests at nice 0 this expects
    // 10; at nice 15, going to 10 would be a raise, and the thread is expected to stay at 15.
    EXPECT_EQ(lowered.NiceSeen.load(), std::max(ownNice, 10));

    // Applied at once to a started thread.
    TRecordingThread idle(true);
    idle.WaitForGo = true;
    idle.Resume();
    // Makes sure SetPriority meets a started thread that is parked on Go and has not yet read its
    // nice value.
    ASSERT_TRUE(idle.Running.WaitFor(kBoundMs));
    idle.SetPriority(0);  // idle: nice 19
    idle.Go.Signal();
    idle.WaitFor();
    // No max is needed here: 19 is the highest nice value, so reaching it is never a raise,
    // whatever the tests run at.
    EXPECT_EQ(idle.NiceSeen.load(), 19);

    // Raising may be refused by the system: the index stays recorded.
    TRecordingThread raised(true);
    raised.WaitForGo = true;
    raised.Resume();
    ASSERT_TRUE(raised.Running.WaitFor(kBoundMs));
    // A refusal by the system must not surface as an exception. The nice value reached is not
    // checked, as it depends on the rights of the process.
    EXPECT_NO_THROW(raised.SetPriority(6));
    EXPECT_EQ(raised.Priority, 6);
    raised.Go.Signal();
    raised.WaitFor();

    // An index beyond the table is a thread error and changes nothing.
    EXPECT_THROW(raised.SetPriority(7), platform::Exception);
    // The valid indexes end at 6. The range has to be checked before the index is stored, or the
    // failed call would leave 7 behind.
    EXPECT_EQ(raised.Priority, 6);
}

// Timer thread and thread timer ---------------------------------------------------

TEST(TimerThread, StopEndsASuspendedThreadWithoutFiring) {
    TBVXTimerThread thread;
    EXPECT_TRUE(thread.Suspended);
    EXPECT_EQ(thread.Priority, 2);
    EXPECT_FALSE(thread.FreeOnTerminate.load());
    ASSERT_NE(thread.Event, nullptr);
    thread.Interval = 1000000;  // never reached
    // Stop has to resume the thread as well as terminate it: a thread left suspended would never
    // end, and the wait below would raise a thread error.
    thread.Stop();
    EXPECT_FALSE(thread.Suspended);
    EXPECT_EQ(thread.WaitFor(), 0u);
    EXPECT_TRUE(thread.Terminated.load());
    EXPECT_TRUE(thread.Finished.load());
}

TEST(ThreadTimer, RunsOnlyWhenEnabledWithIntervalAndHandler) {
    TBVXThreadTimer timer;
    EXPECT_EQ(timer.Interval(), 1000);
    EXPECT_FALSE(timer.Enabled());
    EXPECT_EQ(timer.Thread, nullptr);

    // A thread exists only while three conditions hold together: enabled, an interval other than
    // 0, and a handler. Each setter applies the rule again, so whichever call completes the set
    // creates the thread and whichever breaks it removes it.
    timer.SetEnabled(true);
    EXPECT_EQ(timer.Thread, nullptr);  // no handler yet
    timer.SetOnTimer([](platform::TObject*) {});
    ASSERT_NE(timer.Thread, nullptr);
    EXPECT_EQ(timer.Thread->Interval, 1000);
    EXPECT_EQ(timer.Thread->Timer, &timer);
    EXPECT_FALSE(timer.Thread->Suspended);

    timer.SetInterval(0);  // interval 0 stops the timer
    EXPECT_EQ(timer.Thread, nullptr);
    timer.SetInterval(250);
    ASSERT_NE(timer.Thread, nullptr);
    EXPECT_EQ(timer.Thread->Interval, 250);
    timer.SetOnTimer(nullptr);
    EXPECT_EQ(timer.Thread, nullptr);
    timer.SetOnTimer([](platform::TObject*) {});
    ASSERT_NE(timer.Thread, nullptr);
    timer.SetEnabled(false);
    EXPECT_EQ(timer.Thread, nullptr);
}

TEST(ThreadTimer, FiresOnItsOwnThreadUntilDisabled) {
    TBVXThreadTimer timer;
    TBVXEvent thirdCall;
    std::atomic<int32_t> calls{0};
    // Both flags start true and are only ever cleared, so a single wrong call among many is still
    // seen at the end.
    std::atomic<bool> foreignThread{true};
    std::atomic<bool> senderIsTimer{true};
    const std::thread::id mainThread = std::this_thread::get_id();
    // Set before enabling, so that the first period is already 1 and not the default 1000.
    timer.SetInterval(1);
    timer.SetOnTimer([&](platform::TObject* sender) {
        if (sender != &timer) senderIsTimer = false;
        if (std::this_thread::get_id() == mainThread) foreignThread = false;
        if (++calls == 3) thirdCall.Signal();
    });
    timer.SetEnabled(true);
    ASSERT_TRUE(thirdCall.WaitFor(kBoundMs));
    timer.SetEnabled(false);
    const int32_t callsWhenDisabled = calls.load();
    // At least 3, not exactly 3: the timer may fire again between the third call's signal and the
    // disabling.
    EXPECT_GE(callsWhenDisabled, 3);
    EXPECT_EQ(timer.Thread, nullptr);  // the thread is gone: no more calls
    EXPECT_EQ(calls.load(), callsWhenDisabled);
    EXPECT_TRUE(foreignThread.load());
    EXPECT_TRUE(senderIsTimer.load());
}

TEST(ThreadTimer, DisablingWaitsForARunningHandler) {
    TBVXThreadTimer timer;
    TBVXEvent entered;
    TBVXEvent release;
    std::atomic<int32_t> calls{0};
    std::atomic<bool> firstFinished{false};
    timer.SetInterval(1);
    timer.SetOnTimer([&](platform::TObject*) {
        // Only the first call parks. Later ones return at once, so the test depends on that one
        // call alone.
        if (++calls != 1) return;
        entered.Signal();
        release.WaitFor(kBoundMs);
        firstFinished = true;
    });
    timer.SetEnabled(true);
    ASSERT_TRUE(entered.WaitFor(kBoundMs));
    bool finishedWhenDisabled = false;
    // Disabling blocks until the handler returns, and the handler waits for release, which this
    // thread has yet to signal. Disabling from here would therefore stall until the handler's
    // bound ran out.
    std::thread disabler([&] {
        timer.SetEnabled(false);
        finishedWhenDisabled = firstFinished.load();
    });
    // It does not matter whether the disabler has reached SetEnabled by now. In either order the
    // call may return only after firstFinished was set.
    release.Signal();
    disabler.join();
    EXPECT_TRUE(finishedWhenDisabled);
    EXPECT_EQ(timer.Thread, nullptr);
}

TEST(ThreadTimer, HandlersChangeTheirOwnTimer) {
    // The handler changes its own timer on its third call. A change that
    // leaves the timer active goes on on the same thread; one that stops it
    // ends the thread once the handler returns, without a thread error.
    struct Case {
        const char* name;
        std::function<void(TBVXThreadTimer&)> change;
        bool enabled;
        int32_t interval;
        // Whether the timer keeps firing on the same thread after the change, which decides the
        // branch of checks below.
        bool goesOn;
    };
    const Case kCases[] = {
        {"disable", [](TBVXThreadTimer& t) { t.SetEnabled(false); }, false, 1, false},
        {"interval 0", [](TBVXThreadTimer& t) { t.SetInterval(0); }, true, 0, false},
        {"no handler", [](TBVXThreadTimer& t) { t.SetOnTimer(nullptr); }, true, 1, false},
        {"new interval", [](TBVXThreadTimer& t) { t.SetInterval(2); }, true, 2, true},
        {"disable and enable again",
         [](TBVXThreadTimer& t) {
             t.SetEnabled(false);
             t.SetEnabled(true);
         },
         true, 1, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TBVXThreadTimer timer;
        TBVXEvent changed;
        TBVXEvent sixthCall;
        std::atomic<int32_t> calls{0};
        std::atomic<bool> raised{false};
        timer.SetInterval(1);
        timer.SetOnTimer([&](platform::TObject*) {
            const int32_t n = ++calls;
            if (n == 6) sixthCall.Signal();
            if (n != 3) return;
            // Catching here turns an exception from the setter into a flag the test can check;
            // otherwise it would leave the handler and disturb the timer's thread.
            try {
                c.change(timer);
            } catch (...) {
                raised = true;
            }
            // Signalled after the change, so the test reads the settings once the setter has
            // finished.
            changed.Signal();
        });
        timer.SetEnabled(true);
        ASSERT_TRUE(changed.WaitFor(kBoundMs));
        EXPECT_FALSE(raised.load());
        EXPECT_EQ(timer.Enabled(), c.enabled);
        EXPECT_EQ(timer.Interval(), c.interval);
        // The handler runs on the timer's thread, which cannot join itself. So even a change that
        // stops the timer leaves the thread object in place.
        ASSERT_NE(timer.Thread, nullptr);  // the owner's thread joins it
        if (c.goesOn) {
            ASSERT_TRUE(sixthCall.WaitFor(kBoundMs));
            EXPECT_FALSE(timer.Thread->Finished.load());
            timer.SetEnabled(false);
            EXPECT_EQ(timer.Thread, nullptr);
            continue;
        }
        EXPECT_EQ(timer.Thread->WaitFor(), 0u);
        // The stop came during the third call, so a fourth would mean that the loop fired once
        // more after the handler returned.
        EXPECT_EQ(calls.load(), 3);
        // The owner starts it again with its next change.
        timer.SetInterval(1);
        // The cases lack different settings, so the thread restarts at different calls: after
        // "interval 0" at SetInterval, after "disable" here, after "no handler" at SetOnTimer.
        timer.SetEnabled(true);
        timer.SetOnTimer([&](platform::TObject*) {
            // calls goes on from 3, so the sixth call is the third after the restart. The first
            // handler signals at 6 as well, should it still be the one counting.
            if (++calls == 6) sixthCall.Signal();
        });
        ASSERT_TRUE(sixthCall.WaitFor(kBoundMs));
        EXPECT_TRUE(timer.Enabled());
    }
}

TEST(ThreadTimer, AHandlerMayReplaceItself) {
    TBVXThreadTimer timer;
    TBVXEvent secondHandler;
    std::atomic<int32_t> firstCalls{0};
    timer.SetInterval(1);
    timer.SetOnTimer([&](platform::TObject*) {
        ++firstCalls;
        // Replaces the stored handler while that handler is still running, so the timer must keep
        // the running one alive until it returns. The next firing then uses the new one, which
        // leaves firstCalls at 1.
        timer.SetOnTimer([&](platform::TObject*) { secondHandler.Signal(); });
    });
    timer.SetEnabled(true);
    ASSERT_TRUE(secondHandler.WaitFor(kBoundMs));
    timer.SetEnabled(false);
    EXPECT_EQ(firstCalls.load(), 1);
}

TEST(ThreadTimer, DestroyingAnEnabledTimerStopsItsThread) {
    std::atomic<int32_t> calls{0};
    // Declared outside the block, like calls, so both outlive the timer whose handler uses them.
    TBVXEvent firstCall;
    {
        TBVXThreadTimer timer;
        timer.SetInterval(1);
        timer.SetOnTimer([&](platform::TObject*) {
            if (++calls == 1) firstCall.Signal();
        });
        timer.SetEnabled(true);
        ASSERT_TRUE(firstCall.WaitFor(kBoundMs));
    }
    const int32_t callsAfter = calls.load();
    EXPECT_GE(callsAfter, 1);
    // Gives a thread that had survived the destructor time for several firings at interval 1,
    // which would change the count.
    SleepFor(5);
    EXPECT_EQ(calls.load(), callsAfter);
}

// The sections of the lock order that the cases take, by a letter each.
struct TRankedSections {
    TBVXCriticalSection Manager{TBVXLockRank::lrFileManager, "a file manager's section"};
    TBVXCriticalSection File{TBVXLockRank::lrFile, "a file's section"};
    // Has the same rank as File. Ranks must rise strictly, so neither file's section may be taken
    // while the other is held.
    TBVXCriticalSection OtherFile{TBVXLockRank::lrFile, "another file's section"};
    TBVXCriticalSection Socket{TBVXLockRank::lrSocket, "a connection's socket"};
    // Carries no rank and so takes no part in the check: it may be entered before, between or
    // after the ranked ones.
    TBVXCriticalSection Unranked;
    TBVXReadWriteSection Registry{TBVXLockRank::lrSessionRegistry, "the session registry"};

    // Takes the sections Order names in turn ('r' the registry for reading),
    // then gives them back in the reverse order.
    void Take(const std::string& Order) {
        // A repeated letter enters its section again and is left again below. "mfmf" enters m, f,
        // m, f and leaves f, m, f, m.
        for (char Each : Order) {
            if (Each == 'r')
                Registry.BeginRead(1);
            else
                Of(Each).Enter();
        }
        for (auto Each = Order.rbegin(); Each != Order.rend(); ++Each) {
            if (*Each == 'r')
                Registry.EndRead();
            else
                Of(*Each).Leave();
        }
    }
    TBVXCriticalSection& Of(char Letter) {
        switch (Letter) {
            case 'm':
                return Manager;
            case 'f':
                return File;
            case 'g':
                return OtherFile;
            case 's':
                return Socket;
            // Letters without a case of their own fall back to the unranked section, which passes
            // anywhere, so a newly added section needs its letter here to be checked.
            default:
                return Unranked;
        }
    }
};

TEST(LockOrder, SectionsTakenInOrderOrAgainPass) {
    if (!LockOrderChecked()) GTEST_SKIP() << "this build checks no lock order";
    // m file manager, f and g two files, s a socket, u unranked, r the
    // registry: each order keeps the ranks rising or enters a held one again.
    for (const char* Order : {"mf", "mfs", "rmf", "ff", "mfmf", "fuf", "uf", "ufu"}) {
        // In "mfmf" the third step goes from rank 70 back to 60 and still passes, because the
        // manager's section is already held by this thread and cannot block it.
        SCOPED_TRACE(Order);
        TRankedSections Sections;
        Sections.Take(Order);
        // Each was given back whole: a file, then the manager, passes now.
        Sections.Take("f");
        Sections.Take("m");
    }
}

TEST(LockOrderDeathTest, TakingASectionAgainstTheOrderAbortsNamingBoth) {
    if (!LockOrderChecked()) GTEST_SKIP() << "this build checks no lock order";
    // In this style the child runs the test program afresh up to the death statement instead of
    // continuing from a bare fork, which is unreliable once a process has had several threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* Order;
        // A regular expression searched for in the child's error output, hence the escaped
        // parentheses. It may be just the start of the message, as in the shorter rows.
        const char* Message;
    };
    const Case kCases[] = {
        {"fm",
         "taking a file manager's section \\(rank 60\\) while holding a file's section \\(rank "
         "70\\)"},
        {"fg", "taking another file's section \\(rank 70\\) while holding a file's section"},
        {"sf", "taking a file's section \\(rank 70\\) while holding a connection's socket"},
        {"fr", "taking the session registry \\(rank 20\\) while holding a file's section"},
        {"mfg", "taking another file's section"},
    };
    for (const Case& Each : kCases) {
        SCOPED_TRACE(Each.Order);
        // The statement runs in a child process, so the abort ends that child and the loop goes
        // on. For "fm" the file's section at rank 70 is held when the manager's at 60 is asked
        // for, and the message names both.
        EXPECT_DEATH(
            {
                TRankedSections Sections;
                Sections.Take(Each.Order);
            },
            std::string("Lock order violated: ") + Each.Message);
    }
}

}  // namespace
}  // namespace threads_test
}  // namespace dbengine
