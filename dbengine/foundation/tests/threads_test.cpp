// Threads and lock primitives: the atomic compare-and-swap.
#include "dbengine/foundation/threads.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace dbengine {
namespace {

TEST(CompareExchange, SwapsOnlyWhenTheComparandMatches) {
    struct Case { int32_t target, newValue, comparand, previous, after; };
    const Case kCases[] = {
        {5, 9, 5, 5, 9},   // matches: swapped
        {5, 9, 4, 5, 5},   // differs: unchanged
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
            for (int i = 0; i < kPerThread; ++i) {
                int32_t seen = counter.load();
                while (CompareExchange(counter, seen + 1, seen) != seen) seen = counter.load();
            }
        });
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(counter.load(), kThreads * kPerThread);
}

}  // namespace
}  // namespace dbengine
