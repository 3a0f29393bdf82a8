// Block cache of a table file: a cached block found again (one hash and one
// binary search), a sequential scan with and without read-ahead, and pending
// blocks written in sorted runs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "tests/support/dbengine_storage_doubles.h"

namespace {

using namespace dbengine;
using dbengine::testing::TNamedTempFolder;
using dbengine::testing::TTestBlockFile;
using dbengine::testing::TTestLocalSession;
using dbengine::testing::TTestTableManager;

// 8192 blocks of 512 bytes make 4 MiB of block data, eight times kCapacity.
constexpr int32_t kBlocks = 8192;
constexpr int32_t kBlockSize = 512;
constexpr int32_t kCapacity = 1024;

// A table whose test-kind file holds kBlocks blocks on disk.
struct TBenchTable {
    // Declared before Session, which is built on the engine: members are destroyed in reverse
    // order, so the engine goes last.
    std::unique_ptr<TBVXEngineManager> Engine = TBVXEngineManager::ClassType().Create();
    std::unique_ptr<TTestLocalSession> Session = std::make_unique<TTestLocalSession>(Engine.get());
    TBVXDatabaseContainer Database{nullptr};
    TBVXBaseTable Table{nullptr, nullptr, nullptr};
    TNamedTempFolder Folder{"bvxbench"};
    std::unique_ptr<TTestTableManager> Manager;
    std::unique_ptr<TTestBlockFile> File;

    TBenchTable() {
        Database.Name = "Bench";
        Table.Name = Table.StoredName = "Blocks";
        Session->Open("bench:1", "Bench", "");
        Manager = std::make_unique<TTestTableManager>(*Session, Database, Table,
                                                      Engine->OSFileManager.get(), Folder.Path);
        File = std::make_unique<TTestBlockFile>(Manager.get(), 4096, kBlockSize, kCapacity);
        File->InitHeader();
        File->Open();
        // Stamps the values 1 to 8192 in allocation order; the benchmarks later fetch blocks by
        // the same range of numbers.
        for (int32_t N = 1; N <= kBlocks; ++N) {
            TBVXTableFileBuffer* Block = File->AllocateBlock();
            TTestBlockFile::SetValue(*Block, N);
            File->ReleaseBlock(Block);
            // Writing after every 256 allocations, 32 times in all, keeps the pending blocks to a
            // quarter of kCapacity.
            if (N % 256 == 0) File->WriteHeader(false);
        }
        File->WriteHeader(false);
    }
    // Each object is released before the one it was built on: the file holds the manager's
    // pointer, and the manager was given the session. Resetting the session here also ends it
    // before Database and Table, which member order alone would destroy first.
    ~TBenchTable() {
        File.reset();
        Manager.reset();
        Session.reset();
    }
};

void BM_CachedBlock(benchmark::State& State) {
    TBenchTable T;
    // Warms the cache before timing; 256 blocks stay well under kCapacity.
    for (int32_t N = 1; N <= 256; ++N) T.File->ReleaseBlock(T.File->GetBlock(N, false, 0, 0));
    int32_t N = 0;
    for (auto _ : State) {
        // The mask cycles through the warmed blocks only: N = 255 gives block 256, and N = 256
        // wraps to block 1.
        TBVXTableFileBuffer* Block = T.File->GetBlock(1 + (N++ & 255), false, 0, 0);
        benchmark::DoNotOptimize(Block);
        T.File->ReleaseBlock(Block);
    }
}
BENCHMARK(BM_CachedBlock);

// Every block once, forward, from an empty cache; Arg is the read-ahead count
// (0 reads one block per file read).
void BM_SequentialScan(benchmark::State& State) {
    TBenchTable T;
    const int32_t ReadAhead = static_cast<int32_t>(State.range(0));
    for (auto _ : State) {
        // Needed on every pass, or a scan would start with blocks left by the one before; its cost
        // is part of the measured time.
        T.File->DropBuffers(false);
        int64_t Sum = 0;
        for (int32_t N = 1; N <= kBlocks; ++N) {
            TBVXTableFileBuffer* Block =
                T.File->GetBlock(N, ReadAhead > 0, ReadAhead, BVX_READ_FORWARD);
            Sum += TTestBlockFile::ValueOf(*Block);
            T.File->ReleaseBlock(Block);
        }
        benchmark::DoNotOptimize(Sum);
    }
    State.SetBytesProcessed(State.iterations() * kBlocks * kBlockSize);
}
// The second argument is 1024 / 4 = 256 blocks of read-ahead.
BENCHMARK(BM_SequentialScan)->Arg(0)->Arg(kCapacity / 4);

// Arg blocks changed in random order, then one header write.
void BM_SortedWriteRuns(benchmark::State& State) {
    TBenchTable T;
    const int32_t Count = static_cast<int32_t>(State.range(0));
    std::vector<int32_t> Order(Count);
    for (int32_t I = 0; I < Count; ++I) Order[I] = 1 + I;
    // The fixed seed repeats the same order from run to run, and the single shuffle keeps it the
    // same for every iteration.
    std::mt19937 Random(7);
    std::shuffle(Order.begin(), Order.end(), Random);
    int32_t Round = 0;
    for (auto _ : State) {
        // A new value each round makes every block differ from what the previous round wrote.
        ++Round;
        for (int32_t N : Order) {
            TBVXTableFileBuffer* Block = T.File->GetBlock(N, false, 0, 0);
            TTestBlockFile::SetValue(*Block, Round);
            T.File->ReleaseBlock(Block);
        }
        T.File->WriteHeader(false);
    }
    // Counts block bytes only, 64 * 512 = 32768 per iteration for the smaller argument.
    State.SetBytesProcessed(State.iterations() * Count * kBlockSize);
}
BENCHMARK(BM_SortedWriteRuns)->Arg(64)->Arg(512);

}  // namespace
