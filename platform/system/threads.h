// Threads of the platform: a thread object that runs its Execute on a thread
// of its own and finishes on the main thread, and the hand-over through which
// other threads queue work for the main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

// ---- The hand-over to the main thread ----
// The main thread is the thread that runs the user interface (and owns the
// documents). Other threads queue calls for it; the main thread runs them
// when it calls CheckSynchronize: the user-interface backend does that from
// its event loop after it was woken (SetMainThreadWaker), tests call it
// directly.
//
// Threading: QueueMainThreadCall and RemoveQueuedCalls may run on any thread;
// CheckSynchronize only on the main thread. The queue has its own lock, which
// is not held while a call runs.

// Queues Call under Owner (any tag; nullptr for none) and wakes the main
// thread.
void QueueMainThreadCall(const void* owner, std::function<void()> call);
// Drops the queued calls of Owner that have not started.
void RemoveQueuedCalls(const void* owner);
// Runs the calls queued before this call, in order; whether any ran. Calls
// that the calls queue wait for the next CheckSynchronize. An exception of a
// call is swallowed (the others still run).
bool CheckSynchronize();
// The number of calls waiting.
int32_t QueuedCallCount();
// How the main thread is woken when a call is queued (the backend's
// thread-safe wake-up; empty: nobody is woken). May be called from any thread.
void SetMainThreadWaker(std::function<void()> waker);

// ---- Threads ----
enum class TThreadPriority : uint8_t {
    tpIdle = 0,
    tpLowest = 1,
    tpLower = 2,
    tpNormal = 3,
    tpHigher = 4,
    tpHighest = 5,
};

// A thread that runs Execute once. Made suspended (a thread started from the
// base constructor would run before the derived parts exist); Start starts
// it. When Execute returns (or raises, which is
// swallowed) the thread queues its finish for the main thread: DoTerminate
// runs there, then a thread with FreeOnTerminate frees itself.
//
// Ownership: made with new. With FreeOnTerminate it frees itself after
// DoTerminate on the main thread (nobody else may free it once started);
// without, its owner frees it after WaitFor (the base destructor asks it to
// end and waits, but the derived parts are gone by then).
// Threading: Terminate and Terminated may run on any thread; the others on
// the thread that made it (the main thread). Execute runs on the thread.
// Failures: Start raises what std::thread raises when no thread can be made.
class TThread {
  public:
    TThread() = default;
    virtual ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // Starts a suspended thread; nothing when it was started before.
    void Start();
    // Asks Execute to end (it polls Terminated).
    void Terminate() { FTerminated = true; }
    bool Terminated() const { return FTerminated; }
    // Waits until Execute has returned (not for DoTerminate). Only without
    // FreeOnTerminate.
    void WaitFor();
    // Execute has returned.
    bool Finished() const { return FFinished; }

    bool FreeOnTerminate = false;
    // Set before Start; lower priorities run the thread with a higher nice
    // value where the system allows it.
    TThreadPriority Priority = TThreadPriority::tpNormal;

  protected:
    virtual void Execute() = 0;
    // The finish on the main thread; the base does nothing.
    virtual void DoTerminate() {}

  private:
    void Run();
    std::thread FThread;
    std::mutex FLock;  // guards FThread against Start and the destructor at once
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FFinished{false};
};

}  // namespace platform
