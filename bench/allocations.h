// Heap allocation counting for the benchmarks that report allocations: a
// benchmark program linked with allocations.cpp counts every operator new.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

namespace bench {

// The number of allocations made through operator new so far, on any thread.
int64_t AllocationCount();

// Counts the allocations made while a benchmark's loop runs and reports them
// per iteration as the counter "allocs/iter" when it goes away.
class AllocationCounter {
  public:
    explicit AllocationCounter(benchmark::State& state)
        : FState(state), FStart(AllocationCount()) {}
    ~AllocationCounter() {
        const double n = static_cast<double>(AllocationCount() - FStart);
        FState.counters["allocs/iter"] =
            FState.iterations() ? n / static_cast<double>(FState.iterations()) : 0.0;
    }
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

  private:
    benchmark::State& FState;
    int64_t FStart;
};

}  // namespace bench
