// Threads and the hand-over to the main thread: calls run in order on the
// thread that checks, owners drop their calls, a thread finishes on the main
// thread and frees itself there.
#include "platform/system/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace threads_test {
namespace {

// Runs the hand-over until Done or about three seconds passed.
template <class Done>
bool Pump(Done done) {
    for (int i = 0; i < 600 && !done(); ++i) {
        CheckSynchronize();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

TEST(HandOver, CallsRunInOrderOnTheCheckingThreadAndOwnersDropTheirs) {
    std::vector<std::string> ran;
    int woken = 0;
    SetMainThreadWaker([&] { ++woken; });
    const int owner = 0;
    QueueMainThreadCall(nullptr, [&] { ran.push_back("a"); });
    QueueMainThreadCall(&owner, [&] { ran.push_back("dropped"); });
    QueueMainThreadCall(nullptr, [&] {
        ran.push_back("b");
        // Queued while running: waits for the next check.
        QueueMainThreadCall(nullptr, [&] { ran.push_back("later"); });
    });
    QueueMainThreadCall(nullptr, [] { throw std::runtime_error("a failing call"); });
    QueueMainThreadCall(nullptr, [&] { ran.push_back("c"); });
    EXPECT_EQ(woken, 5);
    RemoveQueuedCalls(&owner);
    EXPECT_EQ(QueuedCallCount(), 4);
    EXPECT_TRUE(CheckSynchronize());
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(CheckSynchronize());
    EXPECT_EQ(ran.back(), "later");
    EXPECT_FALSE(CheckSynchronize());
    SetMainThreadWaker(nullptr);
}

class TCountingThread : public TThread {
  public:
    TCountingThread(std::atomic<int>& finished, std::thread::id& finishedOn)
        : FFinished(finished), FFinishedOn(finishedOn) {}
    ~TCountingThread() override { ++FFinished; }
    std::atomic<bool> Ran{false};
    std::thread::id RanOn;

  protected:
    void Execute() override {
        RanOn = std::this_thread::get_id();
        while (!Terminated() && !Ran) Ran = true;
    }
    void DoTerminate() override { FFinishedOn = std::this_thread::get_id(); }

  private:
    std::atomic<int>& FFinished;
    std::thread::id& FFinishedOn;
};

TEST(Threads, FinishOnTheMainThreadAndFreeThemselves) {
    std::atomic<int> freed{0};
    std::thread::id finishedOn;
    auto* thread = new TCountingThread(freed, finishedOn);
    thread->FreeOnTerminate = true;
    thread->Priority = TThreadPriority::tpLower;
    EXPECT_FALSE(thread->Finished());
    thread->Start();
    ASSERT_TRUE(Pump([&] { return freed == 1; }));
    EXPECT_EQ(finishedOn, std::this_thread::get_id());
}

TEST(Threads, AnOwnedThreadFreedBeforeItsFinishRunsDropsIt) {
    std::atomic<int> freed{0};
    std::thread::id finishedOn;
    {
        TCountingThread thread(freed, finishedOn);
        thread.Start();
        thread.WaitFor();
        EXPECT_TRUE(thread.Finished());
        EXPECT_TRUE(thread.Ran);
        EXPECT_NE(thread.RanOn, std::this_thread::get_id());
    }
    EXPECT_EQ(freed, 1);
    // Its finish was queued and is gone with it.
    EXPECT_FALSE(CheckSynchronize());
    EXPECT_EQ(finishedOn, std::thread::id());
}

}  // namespace
}  // namespace threads_test
}  // namespace platform
