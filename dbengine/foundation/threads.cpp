// The engine's threads, events, timers and lock objects over POSIX and the
// C++ atomics.
#include "dbengine/foundation/threads.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

#include "dbengine/foundation/environment.h"
#include "dbengine/foundation/literals.h"
#include "dbengine/foundation/strutils.h"

namespace dbengine {

namespace {

// Attempts of a section that waits until it gets the counter.
constexpr uint32_t kWaitAttempts = 4294967295u;
// Tries of ReleaseShared before it gives up.
constexpr uint32_t kReleaseTries = 4294967294u;

// A negative sleep would be years as an unsigned count; it yields instead.
void SleepMilliseconds(int32_t Ms) {
    SleepFor(Ms < 0 ? 0u : static_cast<uint32_t>(Ms));
}

// The nice value of each priority index: idle, lowest, below normal, normal,
// above normal, highest, time-critical.
int NiceOfPriority(uint8_t Index) {
    static const int kNice[] = {19, 10, 5, 0, -5, -10, -20};
    return kNice[Index];
}
constexpr uint8_t kPriorityCount = 7;

}  // namespace

// Counter operations --------------------------------------------------------

int32_t CompareExchange(std::atomic<int32_t>& Target, int32_t NewValue, int32_t Comparand) {
    int32_t expected = Comparand;
    Target.compare_exchange_strong(expected, NewValue, std::memory_order_seq_cst);
    return expected;
}

bool TryAcquireShared(std::atomic<int32_t>& Counter, uint32_t Attempts, int32_t SleepMs) {
    bool acquired = false;
    for (uint32_t made = 0; !acquired && made < Attempts; ++made) {
        int32_t value = Counter.load(std::memory_order_relaxed);
        if (value >= 0 && value < INT32_MAX)
            acquired = CompareExchange(Counter, value + 1, value) == value;
        else if (Attempts > 1)
            SleepMilliseconds(SleepMs);
    }
    return acquired;
}

bool TryAcquireExclusive(std::atomic<int32_t>& Counter, uint32_t Attempts, int32_t SleepMs) {
    bool acquired = false;
    for (uint32_t made = 0; !acquired && made < Attempts; ++made) {
        if (Counter.load(std::memory_order_relaxed) == 0)
            acquired = CompareExchange(Counter, -1, 0) == 0;
        else if (Attempts > 1)
            SleepMilliseconds(SleepMs);
    }
    return acquired;
}

bool ReleaseShared(std::atomic<int32_t>& Counter) {
    for (uint32_t tries = 0; tries < kReleaseTries; ++tries) {
        int32_t value = Counter.load(std::memory_order_relaxed);
        if (value <= 0) return false;
        if (CompareExchange(Counter, value - 1, value) == value) return true;
        SleepFor(0);
    }
    return false;
}

bool ReleaseExclusive(std::atomic<int32_t>& Counter) {
    // While the counter is -1 only its holder writes it, so a store will do.
    if (Counter.load(std::memory_order_relaxed) != -1) return false;
    Counter.store(0, std::memory_order_release);
    return true;
}

// TBVXThread ----------------------------------------------------------------

TBVXThread::TBVXThread(bool CreateSuspended)
    : CreateSuspended(CreateSuspended), Suspended(CreateSuspended) {
    if (CreateSuspended) SuspendCount = 1;
}

TBVXThread::~TBVXThread() {
    try {
        if (FHasHandle && Started && !Finished.load()) {
            Terminate();
            WaitFor();
        }
    } catch (...) {
        // A destructor raises nothing; the handle is closed below regardless.
    }
    if (FHasHandle) {
        if (pthread_equal(pthread_self(), Handle))
            pthread_detach(Handle);  // freeing itself at its end
        else
            JoinThread();
        FHasHandle = false;
        Handle = pthread_t{};
    }
}

void TBVXThread::AfterConstruction() {
    if (!CreateSuspended && !Started) StartThread();
}

void TBVXThread::StartThread() {
    pthread_t handle;
    int rc = pthread_create(&handle, nullptr, &TBVXThread::ThreadProc, this);
    if (rc != 0) CheckThreadError(rc);
    Handle = handle;
    FHasHandle = true;
    {
        std::unique_lock<std::mutex> lock(FStateLock);
        FStateChanged.wait(lock, [this] { return FIdPublished; });
    }
    Started = true;
    // The thread waits at its gate until its priority is set, so that the
    // priority never reaches a thread that has ended (or a stranger reusing
    // its id), and so that a thread freeing itself outlives this call.
    std::exception_ptr failure;
    try {
        ApplyPriority();
    } catch (...) {
        failure = std::current_exception();
    }
    {
        std::lock_guard<std::mutex> lock(FStateLock);
        FRunGateOpen = true;
        FStateChanged.notify_all();
    }
    if (failure) std::rethrow_exception(failure);
}

void* TBVXThread::ThreadProc(void* Arg) {
    TBVXThread* self = static_cast<TBVXThread*>(Arg);
    {
        std::unique_lock<std::mutex> lock(self->FStateLock);
        self->ThreadID = static_cast<uint32_t>(gettid());
        self->FIdPublished = true;
        self->FStateChanged.notify_all();
        self->FStateChanged.wait(lock, [self] { return self->FRunGateOpen; });
    }
    try {
        if (!self->Terminated.load()) self->Execute();
    } catch (...) {
        // An exception ends the thread silently.
    }
    bool freeIt = self->FreeOnTerminate.load();
    uint32_t exitCode = static_cast<uint32_t>(self->ReturnValue);
    try {
        self->DoTerminate();
    } catch (...) {
        // A failing handler cannot be reported either.
    }
    {
        std::lock_guard<std::mutex> lock(self->FStateLock);
        self->FProcEnding = true;
    }
    self->Finished.store(true);
    if (freeIt) delete self;
    return reinterpret_cast<void*>(static_cast<uintptr_t>(exitCode));
}

void TBVXThread::Resume() {
    if (SuspendCount <= 0) return;
    --SuspendCount;
    if (SuspendCount > 0) return;
    if (!Started) {
        // Cleared first: a thread that frees itself may be gone once started.
        Suspended = false;
        try {
            StartThread();
        } catch (...) {
            if (!Started) {
                Suspended = true;
                SuspendCount = 1;
            }
            throw;
        }
    } else {
        // A started thread is never suspended again (there is no suspend).
        Suspended = false;
    }
}

void TBVXThread::SetPriority(uint8_t Index) {
    if (Index >= kPriorityCount) CheckThreadError(EINVAL);
    Priority = Index;
    if (Started) ApplyPriority();
}

void TBVXThread::ApplyPriority() {
    std::lock_guard<std::mutex> lock(FStateLock);
    if (FProcEnding) return;  // the thread has run its course
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(ThreadID), NiceOfPriority(Priority)) == 0)
        return;
    int error = errno;
    // Raising a priority needs privileges on Linux: the index stays recorded.
    if (error == EPERM || error == EACCES) return;
    CheckThreadError(error);
}

void TBVXThread::Terminate() {
    Terminated.store(true);
}

int TBVXThread::JoinThread() {
    std::lock_guard<std::mutex> lock(FJoinLock);
    if (FJoined) return 0;
    void* result = nullptr;
    int rc = pthread_join(Handle, &result);
    if (rc != 0) return rc;
    FJoined = true;
    FExitCode = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(result));
    return 0;
}

uint32_t TBVXThread::WaitFor() {
    if (!FHasHandle) CheckThreadError(ESRCH);
    if (pthread_equal(pthread_self(), Handle)) CheckThreadError(EDEADLK);
    CheckThreadError(JoinThread());
    std::lock_guard<std::mutex> lock(FJoinLock);
    return FExitCode;
}

void TBVXThread::DoTerminate() {
    if (OnTerminate) OnTerminate(this);
}

void TBVXThread::CheckThreadError(int32_t Code) {
    if (Code == 0) return;
    throw platform::Exception(
        FormatText("Thread error: %s (%s)", {SystemErrorText(Code), IntToText(Code)}));
}

// TBVXEvent -----------------------------------------------------------------

void TBVXEvent::Signal() {
    std::lock_guard<std::mutex> lock(FLock);
    FState = true;
    FSignalled.notify_one();
}

bool TBVXEvent::WaitFor(int32_t Milliseconds) {
    std::unique_lock<std::mutex> lock(FLock);
    if (Milliseconds < 0)
        FSignalled.wait(lock, [this] { return FState; });
    else
        FSignalled.wait_for(lock, std::chrono::milliseconds(Milliseconds),
                            [this] { return FState; });
    if (!FState) return false;
    FState = false;  // auto-reset: this waiter takes the signal
    return true;
}

// TBVXTimerThread -----------------------------------------------------------

TBVXTimerThread::TBVXTimerThread() : TBVXThread(true), Event(std::make_unique<TBVXEvent>()) {
    SetPriority(2);
    FreeOnTerminate = false;
}

TBVXTimerThread::~TBVXTimerThread() {
    // Execute waits on Event: the thread ends before Event goes.
    try {
        if (Started && !Finished.load()) {
            Terminate();
            Event->Signal();
            WaitFor();
        }
    } catch (...) {
        // The base destructor joins the thread in any case.
    }
}

void TBVXTimerThread::Stop() {
    if (Suspended) Resume();
    Event->Signal();
}

void TBVXTimerThread::Execute() {
    while (!Terminated.load()) {
        bool signalled = Event->WaitFor(Interval);
        if (Terminated.load()) break;
        if (signalled)
            Terminate();
        else if (Timer != nullptr)
            Timer->Timer();
    }
}

// TBVXThreadTimer -----------------------------------------------------------

TBVXThreadTimer::~TBVXThreadTimer() {
    try {
        FEnabled.store(false);
        UpdateTimer();
    } catch (...) {
        // Nothing leaves a destructor.
    }
}

void TBVXThreadTimer::SetInterval(int32_t Value) {
    if (Value == FInterval.load()) return;
    // The running thread goes first, so that it never reads a value while it
    // is being replaced.
    StopThread();
    FInterval.store(Value);
    UpdateTimer();
}

void TBVXThreadTimer::SetEnabled(bool Value) {
    if (Value == FEnabled.load()) return;
    StopThread();
    FEnabled.store(Value);
    UpdateTimer();
}

void TBVXThreadTimer::SetOnTimer(platform::TNotifyEvent Value) {
    StopThread();
    FOnTimer = std::move(Value);
    UpdateTimer();
}

void TBVXThreadTimer::Timer() {
    const platform::TNotifyEvent handler = FOnTimer;
    if (handler) handler(this);
}

bool TBVXThreadTimer::OnTimerThread() const {
    return Thread && Thread->Started && pthread_equal(pthread_self(), Thread->Handle);
}

bool TBVXThreadTimer::Active() const {
    return FInterval.load() != 0 && FEnabled.load() && FOnTimer;
}

void TBVXThreadTimer::StopThread() {
    if (!Thread || OnTimerThread()) return;
    Thread->Stop();
    Thread->WaitFor();
    Thread.reset();
}

void TBVXThreadTimer::UpdateTimer() {
    if (OnTimerThread()) {
        // A change made by the handler: this thread goes on with the new
        // interval, or ends when the handler returns (its loop sees
        // Terminated); it is joined by the owner's next change.
        if (Active()) {
            Thread->Interval = FInterval.load();
            Thread->Terminated.store(false);
        } else {
            Thread->Terminate();
        }
        return;
    }
    StopThread();
    if (Active()) {
        auto thread = std::make_unique<TBVXTimerThread>();
        thread->Timer = this;
        thread->Interval = FInterval.load();
        Thread = std::move(thread);
        Thread->Resume();
    }
}

// The lock order -------------------------------------------------------------

#ifdef BVX_LOCK_ORDER_CHECKS
namespace {

// A lock this thread holds, and how many times it entered it.
struct THeldLock {
    const void* Lock;
    TBVXLockRank Rank;
    const char* Name;
    int32_t Depth;
};

std::vector<THeldLock>& HeldLocks() {
    thread_local std::vector<THeldLock> Held;
    return Held;
}

}  // namespace
#endif

bool LockOrderChecked() {
#ifdef BVX_LOCK_ORDER_CHECKS
    return true;
#else
    return false;
#endif
}

void LockOrderTaken(const void* Lock, TBVXLockRank Rank, const char* Name, bool Siblings) {
#ifdef BVX_LOCK_ORDER_CHECKS
    if (Rank == TBVXLockRank::lrNone) return;
    std::vector<THeldLock>& Held = HeldLocks();
    for (THeldLock& Each : Held)
        if (Each.Lock == Lock) {
            ++Each.Depth;
            return;
        }
    for (const THeldLock& Each : Held) {
        if (Each.Rank < Rank || (Each.Rank == Rank && Siblings)) continue;
        std::fprintf(stderr,
                     "Lock order violated: taking %s (rank %d) while holding %s (rank %d)\n", Name,
                     static_cast<int>(Rank), Each.Name, static_cast<int>(Each.Rank));
        std::fflush(stderr);
#if defined(__SANITIZE_ADDRESS__)
        __sanitizer_print_stack_trace();
#endif
        std::abort();
    }
    Held.push_back({Lock, Rank, Name, 1});
#else
    (void)Lock;
    (void)Rank;
    (void)Name;
    (void)Siblings;
#endif
}

void LockOrderGiven(const void* Lock) {
#ifdef BVX_LOCK_ORDER_CHECKS
    std::vector<THeldLock>& Held = HeldLocks();
    for (size_t I = Held.size(); I-- > 0;)
        if (Held[I].Lock == Lock) {
            if (--Held[I].Depth == 0) Held.erase(Held.begin() + static_cast<std::ptrdiff_t>(I));
            return;
        }
#else
    (void)Lock;
#endif
}

// TBVXCriticalSection -------------------------------------------------------

void TBVXCriticalSection::Enter() {
#ifdef BVX_LOCK_ORDER_CHECKS
    LockOrderTaken(this, FRank, FName, false);
#endif
    FSection.lock();
}

void TBVXCriticalSection::Leave() {
    FSection.unlock();
#ifdef BVX_LOCK_ORDER_CHECKS
    LockOrderGiven(this);
#endif
}

// TBVXReadWriteSection ------------------------------------------------------

bool TBVXReadWriteSection::BeginRead(int32_t SleepMs) {
#ifdef BVX_LOCK_ORDER_CHECKS
    LockOrderTaken(this, FRank, FName, false);
#endif
    return TryAcquireShared(Counter, kWaitAttempts, SleepMs);
}

bool TBVXReadWriteSection::EndRead() {
    const bool Released = ReleaseShared(Counter);
#ifdef BVX_LOCK_ORDER_CHECKS
    if (Released) LockOrderGiven(this);
#endif
    return Released;
}

bool TBVXReadWriteSection::BeginWrite(int32_t SleepMs) {
#ifdef BVX_LOCK_ORDER_CHECKS
    LockOrderTaken(this, FRank, FName, false);
#endif
    return TryAcquireExclusive(Counter, kWaitAttempts, SleepMs);
}

bool TBVXReadWriteSection::EndWrite() {
    const bool Released = ReleaseExclusive(Counter);
#ifdef BVX_LOCK_ORDER_CHECKS
    if (Released) LockOrderGiven(this);
#endif
    return Released;
}

}  // namespace dbengine
