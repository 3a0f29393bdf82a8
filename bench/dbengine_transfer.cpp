// Moving rows in and out of a table on disk: the cursor stream's save and
// load of 100,000 rows of every stored kind (rows per second). The rows are
// made once, through a cursor, and shared by every benchmark here.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "tests/support/dbengine_stream_table.h"

namespace {

using namespace dbengine;
using namespace dbengine::testing;

constexpr int32_t kRows = 100000;

// The table Items with kRows rows and the empty table Copy of the same
// columns, with a cursor on each; made at first use.
struct TTransferWorld {
    TStreamWorld World;
    TBVXBaseTable& Items = World.AddTable("Items", ItemColumns());
    TBVXBaseTable& Copy = World.AddTable("Copy", ItemColumns());
    std::unique_ptr<TBVXLocalCursor> Source = World.OpenCursor(Items);
    std::unique_ptr<TBVXLocalCursor> Target = World.OpenCursor(Copy);

    TTransferWorld() {
        Source->BeginWrites();
        InsertItems(*Source, 1, kRows, 0);
        Source->CommitWrites();
    }
};

TTransferWorld& Transfer() {
    static TTransferWorld* World = new TTransferWorld();  // lives for the whole run
    return *World;
}

void StreamSave(benchmark::State& State) {
    TTransferWorld& W = Transfer();
    int64_t Bytes = 0;
    for (auto _ : State) {
        TBVXMemoryStream Stream;
        W.Source->SaveToStream(Stream, true);
        Bytes = Stream.Size();
    }
    State.SetItemsProcessed(State.iterations() * kRows);
    State.counters["stream_bytes"] = static_cast<double>(Bytes);
}
BENCHMARK(StreamSave)->Unit(benchmark::kMillisecond);

void StreamLoad(benchmark::State& State) {
    TTransferWorld& W = Transfer();
    TBVXMemoryStream Stream;
    W.Source->SaveToStream(Stream, false);
    for (auto _ : State) {
        Stream.SetPosition(0);
        W.Target->LoadFromStream(Stream, 0);
        State.PauseTiming();
        if (W.Target->GetTotalRowCount() != kRows) State.SkipWithError("rows missing");
        W.Target->Empty(false);
        State.ResumeTiming();
    }
    State.SetItemsProcessed(State.iterations() * kRows);
}
BENCHMARK(StreamLoad)->Unit(benchmark::kMillisecond);

}  // namespace
