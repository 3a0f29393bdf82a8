// Character-attribute table speed: filling a table with 100,000 distinct
// records and finding records again in a table of that size.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "richtext/model/charattrs.h"

namespace {

using richtext::TLXOAttrCache;
using richtext::TLXOCharAttrEntry;

// Distinct records that differ in size, colour and font, the way the
// formatting of a long document does.
TLXOCharAttrEntry Record(int64_t i) {
    TLXOCharAttrEntry e;
    e.SetSlot(3, static_cast<uint16_t>(800 + i % 50 * 20));
    e.SetSlot(8, static_cast<uint16_t>(i / 50 % 400));
    e.SetSlot(1, static_cast<uint16_t>(i / 20000));
    return e;
}

void BM_AttrCacheFill(benchmark::State& state) {
    const int64_t n = state.range(0);
    for (auto _ : state) {
        TLXOAttrCache cache(nullptr);
        for (int64_t i = 0; i < n; ++i) benchmark::DoNotOptimize(cache.AddEntry(Record(i)));
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_AttrCacheFill)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Looking records up in a full table, alternating between two records so
// that the last-found copy never answers.
void BM_AttrCacheFind(benchmark::State& state) {
    const int64_t n = state.range(0);
    TLXOAttrCache cache(nullptr);
    std::vector<TLXOCharAttrEntry> records;
    for (int64_t i = 0; i < n; ++i) {
        records.push_back(Record(i));
        cache.AddEntry(records.back());
    }
    int64_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(cache.AddEntry(records[static_cast<size_t>(i)]));
        i = (i + 7919) % n;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AttrCacheFind)->Arg(1000)->Arg(100000);

}  // namespace
