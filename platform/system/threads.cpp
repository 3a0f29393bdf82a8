// Threads and the hand-over of work to the main thread.
#include "platform/system/threads.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <deque>
#include <utility>

namespace platform {

namespace {

struct TQueuedCall {
    const void* Owner;
    std::function<void()> Call;
};

struct THandOver {
    std::mutex Lock;
    std::deque<TQueuedCall> Calls;
    std::function<void()> Waker;
};

THandOver& HandOver() {
    static THandOver handOver;
    return handOver;
}

// The nice value added for a priority below normal.
int NiceStep(TThreadPriority priority) {
    switch (priority) {
        case TThreadPriority::tpIdle:
            return 19;
        case TThreadPriority::tpLowest:
            return 2;
        case TThreadPriority::tpLower:
            return 1;
        default:
            return 0;
    }
}

}  // namespace

void QueueMainThreadCall(const void* owner, std::function<void()> call) {
    THandOver& h = HandOver();
    std::function<void()> waker;
    {
        std::lock_guard<std::mutex> guard(h.Lock);
        h.Calls.push_back(TQueuedCall{owner, std::move(call)});
        waker = h.Waker;
    }
    if (waker) waker();
}

void RemoveQueuedCalls(const void* owner) {
    THandOver& h = HandOver();
    std::lock_guard<std::mutex> guard(h.Lock);
    std::erase_if(h.Calls, [owner](const TQueuedCall& c) { return c.Owner == owner; });
}

bool CheckSynchronize() {
    THandOver& h = HandOver();
    size_t count;
    {
        std::lock_guard<std::mutex> guard(h.Lock);
        count = h.Calls.size();
    }
    bool ran = false;
    // One at a time, so that a call may remove later calls of its owner.
    for (; count > 0; --count) {
        TQueuedCall next;
        {
            std::lock_guard<std::mutex> guard(h.Lock);
            if (h.Calls.empty()) break;
            next = std::move(h.Calls.front());
            h.Calls.pop_front();
        }
        ran = true;
        try {
            next.Call();
        } catch (...) {
            // A failing call must not keep the others from running.
        }
    }
    return ran;
}

int32_t QueuedCallCount() {
    THandOver& h = HandOver();
    std::lock_guard<std::mutex> guard(h.Lock);
    return static_cast<int32_t>(h.Calls.size());
}

void SetMainThreadWaker(std::function<void()> waker) {
    THandOver& h = HandOver();
    std::lock_guard<std::mutex> guard(h.Lock);
    h.Waker = std::move(waker);
}

TThread::~TThread() {
    FTerminated = true;
    {
        std::lock_guard<std::mutex> guard(FLock);
        if (FThread.joinable()) {
            if (FThread.get_id() == std::this_thread::get_id())
                FThread.detach();  // freed by its own Execute: nothing to wait for
            else
                FThread.join();
        }
    }
    // After the join: the finish the thread queued last must not run.
    RemoveQueuedCalls(this);
}

void TThread::Start() {
    std::lock_guard<std::mutex> guard(FLock);
    if (FThread.joinable() || FFinished) return;
    FThread = std::thread([this] { Run(); });
}

void TThread::WaitFor() {
    std::thread::id self = std::this_thread::get_id();
    std::lock_guard<std::mutex> guard(FLock);
    if (FThread.joinable() && FThread.get_id() != self) FThread.join();
}

void TThread::Run() {
    if (const int step = NiceStep(Priority); step > 0) {
        // A failure only leaves the thread at the normal priority.
        (void)setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), step);
    }
    try {
        Execute();
    } catch (...) {
        // The thread ends as if Execute had returned.
    }
    FFinished = true;
    QueueMainThreadCall(this, [this] {
        DoTerminate();
        if (FreeOnTerminate) delete this;
    });
}

}  // namespace platform
