// The engine's threads, events, timers and lock objects, and the atomic
// compare-and-swap on which its spinning locks and wrap-around counters stand.
#pragma once

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/system/classes.h"
#include "platform/system/object.h"

namespace dbengine {

// Counter operations on a 32-bit counter shared between threads.

// One locked compare-and-swap: when Target equals Comparand it becomes
// NewValue. Returns Target's previous value (Comparand on success).
int32_t CompareExchange(std::atomic<int32_t>& Target, int32_t NewValue, int32_t Comparand);

// A shared/exclusive counter: 0 free, n > 0 held shared by n holders, -1 held
// exclusively. Acquiring makes Attempts tries (counted unsigned); a try that
// meets an incompatible holder sleeps SleepMs when Attempts > 1, also after
// the last try; a lost race is retried at once. A single attempt never sleeps.
// Waiting writers do not hold back new readers. true when acquired.
[[nodiscard]] bool TryAcquireShared(std::atomic<int32_t>& Counter, uint32_t Attempts,
                                    int32_t SleepMs);
[[nodiscard]] bool TryAcquireExclusive(std::atomic<int32_t>& Counter, uint32_t Attempts,
                                       int32_t SleepMs);
// false, changing nothing, when the counter is not held in that mode.
bool ReleaseShared(std::atomic<int32_t>& Counter);
bool ReleaseExclusive(std::atomic<int32_t>& Counter);

// A thread of the engine. Subclasses supply Execute, which polls Terminated.
//
// A thread constructed not suspended starts once its most-derived constructor
// has finished: whoever constructs it calls AfterConstruction, as no base
// constructor may run a subclass's Execute. A thread constructed suspended
// starts on its first Resume; there is no suspend operation.
//
// Destroying a running thread sets Terminated and waits for Execute to return.
// In C++ the subclass part of an object is gone by the time this class's
// destructor runs, and a subclass's Execute may not run on past that: every
// subclass ends a thread still running in its own destructor (when Started
// and not Finished: Terminate, then WaitFor). The base destructor then only
// joins the ended thread. A thread with FreeOnTerminate frees itself when it
// ends; nobody else frees it or waits for it.
//
// Priorities map to nice values of the thread; where Linux refuses a value
// without privileges (raising the priority, or going back up after lowering
// it) the index is recorded and the thread keeps its present priority.
//
// Failures of creation, priority setting and waiting raise the plain
// "Thread error: %s (%s)" exception (CheckThreadError). An exception from
// Execute ends the thread silently; OnTerminate still runs.
class TBVXThread : public platform::TObject {
  public:
    explicit TBVXThread(bool CreateSuspended);
    TBVXThread(const TBVXThread&) = delete;
    TBVXThread& operator=(const TBVXThread&) = delete;
    ~TBVXThread() override;

    // Starts the thread of a construction that was not suspended; nothing
    // otherwise, and nothing a second time.
    void AfterConstruction();

    // Counts down a suspended construction; at 0 the thread starts and
    // Suspended becomes false. Nothing when not suspended.
    void Resume();
    // Index into the priority table (0 idle .. 3 normal .. 6 time-critical);
    // applied at once when the thread is started. An index beyond 6 is a
    // thread error.
    void SetPriority(uint8_t Index);
    // Waits without time limit for the thread to end and returns its exit
    // code (ReturnValue). Raises when the thread was never started or when
    // called by the thread itself.
    uint32_t WaitFor();

    // Raises the plain "Thread error: %s (%s)" exception with the system's
    // text of Code and Code in decimal; nothing for 0.
    static void CheckThreadError(int32_t Code);

    // The thread's state, read-only for callers. The owner's thread
    // constructs, resumes, sets the priority of and frees the object.
    pthread_t Handle{};     // set when the thread starts
    uint32_t ThreadID = 0;  // the kernel's id of the thread, set when it starts
    uint8_t Priority = 3;   // index into the priority table
    bool CreateSuspended = false;
    bool Suspended = false;
    int32_t SuspendCount = 0;
    std::atomic<bool> Terminated{false};  // set by Terminate; Execute polls it
    // Set before the start: the object frees itself when the thread ends.
    std::atomic<bool> FreeOnTerminate{false};
    bool Started = false;               // the operating-system thread exists
    std::atomic<bool> Finished{false};  // the ending steps have run
    // Exit code of the thread; Execute may set it.
    int32_t ReturnValue = 0;
    // Runs on the ending thread itself: a handler locks what it touches.
    platform::TNotifyEvent OnTerminate;

  protected:
    // Virtual operations in their slot order: DoTerminate, Execute, Terminate.

    // Calls OnTerminate (Sender = the thread) when assigned; on the ending
    // thread.
    virtual void DoTerminate();
    // The thread's work; polls Terminated. Sets ReturnValue for the exit code.
    virtual void Execute() = 0;

  public:
    // Sets Terminated and nothing else.
    virtual void Terminate();

  private:
    static void* ThreadProc(void* Arg);
    void StartThread();
    void ApplyPriority();
    // Joins the thread once, keeping its exit code; returns 0 or an error.
    int JoinThread();

    // Guards the start handshake and the thread's end against priority
    // changes, so that a priority is only ever applied to a living thread.
    std::mutex FStateLock;
    std::condition_variable FStateChanged;
    bool FIdPublished = false;
    bool FRunGateOpen = false;
    bool FProcEnding = false;  // past DoTerminate: the thread is about to end
    bool FHasHandle = false;
    // Serialises joining; FJoined and FExitCode are guarded by it.
    std::mutex FJoinLock;
    bool FJoined = false;
    uint32_t FExitCode = 0;
};

// An unnamed auto-reset event, initially not signalled. Signal and WaitFor may
// be called from any thread; a signal releases one waiter, signals given while
// nobody waits count once.
class TBVXEvent : public platform::TObject {
  public:
    TBVXEvent() = default;
    TBVXEvent(const TBVXEvent&) = delete;
    TBVXEvent& operator=(const TBVXEvent&) = delete;

    void Signal();
    // Waits up to Milliseconds (negative waits forever); true only when the
    // wait ended because the event was signalled, which resets it.
    bool WaitFor(int32_t Milliseconds);

    const bool ManualReset = false;

  private:
    std::mutex FLock;
    std::condition_variable FSignalled;
    bool FState = false;
};

class TBVXThreadTimer;

// The thread of a TBVXThreadTimer: calls the timer every Interval ms, counted
// from the end of one call to the start of the next, until Stop.
class TBVXTimerThread : public TBVXThread {
  public:
    // Suspended, below normal priority, with a new Event.
    TBVXTimerThread();
    // Ends the thread (Stop, WaitFor) when it still runs, then frees Event.
    ~TBVXTimerThread() override;

    // Resumes the thread while still suspended, then signals Event, which
    // ends it without firing again.
    void Stop();

    std::unique_ptr<TBVXEvent> Event;
    TBVXThreadTimer* Timer = nullptr;  // not owned; set before Resume
    int32_t Interval = 0;              // set before Resume

  protected:
    void Execute() override;
};

// An interval timer that fires OnTimer on a thread of its own. Every change of
// Interval, Enabled or OnTimer stops the running thread (waiting for a running
// handler to finish) and, when Interval is not 0, Enabled is true and OnTimer
// is assigned, starts a new one. The setters belong to the owner's thread, and
// to the handler for its own timer: a change made by the handler cannot wait
// for the thread it runs on, so that thread takes the new interval and
// handler and goes on, or, when the timer is no longer active (disabled, or
// Interval 0), ends once the handler returns; the owner's next change or the
// destructor joins it. Interval and Enabled may be read from any thread; the
// handler locks what it touches. The handler never frees its own timer.
class TBVXThreadTimer : public platform::TObject {
  public:
    TBVXThreadTimer() = default;
    TBVXThreadTimer(const TBVXThreadTimer&) = delete;
    TBVXThreadTimer& operator=(const TBVXThreadTimer&) = delete;
    // Disables the timer, waiting for a running handler.
    ~TBVXThreadTimer() override;

    int32_t Interval() const { return FInterval.load(); }
    bool Enabled() const { return FEnabled.load(); }
    const platform::TNotifyEvent& OnTimer() const { return FOnTimer; }
    // Interval and Enabled act only on a change; SetOnTimer always.
    void SetInterval(int32_t Value);
    void SetEnabled(bool Value);
    void SetOnTimer(platform::TNotifyEvent Value);

    // Calls OnTimer (Sender = this timer) when assigned; the timer thread
    // calls it. The handler is called through a copy, so that it may replace
    // itself.
    void Timer();

    // The running thread, owned; null while disabled.
    std::unique_ptr<TBVXTimerThread> Thread;

  private:
    // Whether the caller runs on the timer's own thread (inside the handler).
    bool OnTimerThread() const;
    // Interval not 0, Enabled and a handler: a thread should run.
    bool Active() const;
    // Stops and frees the running thread; from the handler, nothing (the
    // thread cannot wait for itself: UpdateTimer decides what it does).
    void StopThread();
    void UpdateTimer();

    std::atomic<int32_t> FInterval{1000};
    platform::TNotifyEvent FOnTimer;
    std::atomic<bool> FEnabled{false};
};

// The order in which the engine takes its sections and locks. A thread that
// holds one may take only one of a higher rank (or the same one again); a
// lock of the same rank as one it holds only where the rank says so. From
// the first taken to the last:
//
//  lrComponentSessions the component layer's list of its sessions, held
//                     while it closes and frees them all.
//  lrSession          a session's lock (the engine manager's per-session
//                     lock), held while a request, a reconnect, a disconnect
//                     or the dead-session check works on the session. A
//                     second session's lock (REMOVE and DISCONNECT SERVER
//                     SESSION) is only tried, a bounded number of times.
//  lrSessionRegistry  the engine manager's registry of sessions; held only
//                     while a session is looked up or its lock tried, never
//                     while waiting.
//  lrServerAttach     the server's table of connections and reconnect keys:
//                     which thread serves which session (a busy session's
//                     connection is cut under the registry).
//  lrServerLog        the server's log session.
//  (configuration)    the configuration's read and write locks and the
//                     databases' object and row locks are byte-range locks
//                     of files, taken with bounded retries, after the above
//                     and before the sections below.
//  lrFileManager      a file manager's table of open files and its open,
//                     create, close, rename and delete steps.
//  lrFile             one file: its size, pointer and range locks. Never two
//                     files at once, and never the manager under a file (a
//                     file operation calls no manager but its error raisers).
//  lrBlockCache       the pool of spare block buffers.
//  lrTimestamp        the engine manager's clock.
//  lrListenSocket     the server's listening socket.
//  lrListenList       the server's lists of connections and their threads.
//  lrSocket           one connection's socket, held for each single send or
//                     receive.
//
// The locks inside the primitives themselves (a thread's state, an event, a
// timer, a socket handle's shutdown, the server's job list, the collation
// tables) are leaves: nothing is taken while one is held.
//
// In the sanitizer build every ranked section checks the order as it is
// taken: taking one against it aborts at once with a message that names both
// sections; re-entry is allowed. Elsewhere nothing is checked and nothing is
// kept per thread.
enum class TBVXLockRank : int32_t {
    lrNone = 0,  // not checked
    lrComponentSessions = 5,
    lrSession = 10,
    lrSessionRegistry = 20,
    lrServerAttach = 30,
    lrServerLog = 50,
    lrFileManager = 60,
    lrFile = 70,
    lrBlockCache = 80,
    lrTimestamp = 90,
    lrListenSocket = 100,
    lrListenList = 110,
    lrSocket = 120,
};

// Whether this build checks the lock order.
bool LockOrderChecked();
// The checks themselves, for locks that are no TBVXCriticalSection; called
// only where the build checks. Taken: Lock (of Rank, called Name) is about
// to be waited for; Siblings allows another lock of the same rank to be
// held. Given: this thread let Lock go.
void LockOrderTaken(const void* Lock, TBVXLockRank Rank, const char* Name, bool Siblings);
void LockOrderGiven(const void* Lock);

// A mutual-exclusion section, re-entrant for the thread that holds it. Leave
// is called by the holder only, once per Enter. A section of a rank is
// checked against the lock order (above) where the build checks it.
class TBVXCriticalSection : public platform::TObject {
  public:
    TBVXCriticalSection() = default;
    // Name: a static text naming the section in the order's messages.
    TBVXCriticalSection(TBVXLockRank Rank, const char* Name) : FRank(Rank), FName(Name) {}
    TBVXCriticalSection(const TBVXCriticalSection&) = delete;
    TBVXCriticalSection& operator=(const TBVXCriticalSection&) = delete;

    void Enter();
    void Leave();
    // For the standard guards (std::lock_guard and std::unique_lock).
    void lock() { Enter(); }
    void unlock() { Leave(); }
    // Ranks a section whose rank its owner learns after making it (before
    // any thread takes it).
    void SetRank(TBVXLockRank Rank, const char* Name) {
        FRank = Rank;
        FName = Name;
    }

  private:
    std::recursive_mutex FSection;
    TBVXLockRank FRank = TBVXLockRank::lrNone;
    const char* FName = "";
};

// Holds a critical section for the scope of the guard.
class TBVXSectionGuard {
  public:
    explicit TBVXSectionGuard(TBVXCriticalSection& Section) : FSection(Section) {
        FSection.Enter();
    }
    ~TBVXSectionGuard() { FSection.Leave(); }
    TBVXSectionGuard(const TBVXSectionGuard&) = delete;
    TBVXSectionGuard& operator=(const TBVXSectionGuard&) = delete;

  private:
    TBVXCriticalSection& FSection;
};

// A spinning shared/exclusive lock over one counter (see TryAcquireShared).
// Begin* wait until acquired, sleeping SleepMs between tries; End* return
// false and change nothing when the section is not held in that mode. Not
// re-entrant for writers; any thread may call.
class TBVXReadWriteSection : public platform::TObject {
  public:
    TBVXReadWriteSection() = default;
    // Checked against the lock order as a section of Rank (see above).
    TBVXReadWriteSection(TBVXLockRank Rank, const char* Name) : FRank(Rank), FName(Name) {}

    bool BeginRead(int32_t SleepMs);
    bool EndRead();
    bool BeginWrite(int32_t SleepMs);
    bool EndWrite();

    std::atomic<int32_t> Counter{0};

  private:
    TBVXLockRank FRank = TBVXLockRank::lrNone;
    const char* FName = "";
};

}  // namespace dbengine
