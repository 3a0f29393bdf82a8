// Sparse-bitmap speed over a sparse population in a wide range: AND, OR,
// counting and walking the members with FindNextSet.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

#include "dbengine/foundation/sparse_bitmap.h"

namespace {

using dbengine::TBVXSparseBitmap;

constexpr int32_t kRange = 2000000000;

// Members scattered over 1..kRange: Count clusters of 64 consecutive rows,
// the way matching rows of a filter bunch together.
void Populate(TBVXSparseBitmap& b, int64_t clusters, uint32_t seed) {
    b.Size = kRange;
    std::mt19937 rng(seed);
    for (int64_t i = 0; i < clusters; ++i) {
        const int32_t start = static_cast<int32_t>(rng() % (kRange - 64)) + 1;
        for (int32_t p = start; p < start + 64; ++p) b.SetBit(p);
    }
}

void BM_SparseAnd(benchmark::State& state) {
    TBVXSparseBitmap a(true, true, 0), b(true, true, 0);
    Populate(a, state.range(0), 1);
    Populate(b, state.range(0), 2);
    // Share half of the clusters so that the intersection is not empty.
    TBVXSparseBitmap half(true, true, 0);
    Populate(half, state.range(0) / 2, 3);
    a.OrWith(half);
    b.OrWith(half);
    for (auto _ : state) {
        TBVXSparseBitmap work(true, true, 0);
        work.Assign(a);
        benchmark::DoNotOptimize(work.AndWith(b));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * 64);
}
BENCHMARK(BM_SparseAnd)->Arg(100)->Arg(1000)->Arg(10000);

void BM_SparseOr(benchmark::State& state) {
    TBVXSparseBitmap a(true, true, 0), b(true, true, 0);
    Populate(a, state.range(0), 1);
    Populate(b, state.range(0), 2);
    for (auto _ : state) {
        TBVXSparseBitmap work(true, true, 0);
        work.Assign(a);
        benchmark::DoNotOptimize(work.OrWith(b));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * 64);
}
BENCHMARK(BM_SparseOr)->Arg(100)->Arg(1000)->Arg(10000);

// The cost of the copy that the AND and OR runs include.
void BM_SparseAssign(benchmark::State& state) {
    TBVXSparseBitmap a(true, true, 0);
    Populate(a, state.range(0), 1);
    for (auto _ : state) {
        TBVXSparseBitmap work(true, true, 0);
        work.Assign(a);
        benchmark::DoNotOptimize(work.Root.get());
    }
}
BENCHMARK(BM_SparseAssign)->Arg(100)->Arg(1000)->Arg(10000);

void BM_SparseCountSet(benchmark::State& state) {
    TBVXSparseBitmap a(true, true, 0);
    Populate(a, state.range(0), 1);
    for (auto _ : state) benchmark::DoNotOptimize(a.CountSet());
    state.SetItemsProcessed(state.iterations() * state.range(0) * 64);
}
BENCHMARK(BM_SparseCountSet)->Arg(100)->Arg(1000)->Arg(10000);

void BM_SparseFindNextSetWalk(benchmark::State& state) {
    TBVXSparseBitmap a(true, true, 0);
    Populate(a, state.range(0), 1);
    int64_t walked = 0;
    for (auto _ : state) {
        for (int32_t p = 0; a.FindNextSet(p);) ++walked;
    }
    benchmark::DoNotOptimize(walked);
    state.SetItemsProcessed(walked);
}
BENCHMARK(BM_SparseFindNextSetWalk)->Arg(100)->Arg(1000)->Arg(10000);

void BM_SparseFindPriorSetWalk(benchmark::State& state) {
    TBVXSparseBitmap a(true, true, 0);
    Populate(a, state.range(0), 1);
    int64_t walked = 0;
    for (auto _ : state) {
        for (int32_t p = kRange + 1; a.FindPriorSet(p);) ++walked;
    }
    benchmark::DoNotOptimize(walked);
    state.SetItemsProcessed(walked);
}
BENCHMARK(BM_SparseFindPriorSetWalk)->Arg(100)->Arg(1000)->Arg(10000);

}  // namespace
