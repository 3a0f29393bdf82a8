// Moving rows in and out of a table: EXPORT TABLE and IMPORT TABLE of
// 100,000 rows as DELIMITED and as XML text through a store folder on disk,
// in rows per second. Each import fills a new empty table. BVX_BENCH_ROWS
// sets another row count.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "dbengine/catalog/config.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/catalog/stores.h"
#include "dbengine/exec/localcursor.h"
#include "tests/support/dbengine_query_world.h"

namespace {

using namespace dbengine;
using namespace dbengine::testing;

int32_t RowCount() {
    static const int32_t rows = [] {
        const char* text = std::getenv("BVX_BENCH_ROWS");
        const long asked = text ? std::strtol(text, nullptr, 10) : 0;
        return asked > 0 ? static_cast<int32_t>(asked) : 100000;
    }();
    return rows;
}

const std::vector<std::string>& Columns() {
    static const std::vector<std::string> columns = {"Id INTEGER NOT NULL",  "Name VARCHAR(40)",
                                                     "Amount DECIMAL(12,2)", "Day DATE",
                                                     "Flag BOOLEAN",         "Ratio DOUBLE"};
    return columns;
}

// The table "Rows" filled once, and the store "Files" in a folder of its own.
struct TTransferWorld {
    TTransferWorld() {
        World.AddTable("Rows", Columns(), {"Id"});
        World.InsertGenerated("Rows", RowCount(), [](int32_t I, TWorldRow& Row) {
            Row = {I,
                   "name of row " + std::to_string(I),
                   std::to_string(I % 1000) + "." + std::to_string(I % 100),
                   "2024-0" + std::to_string(1 + I % 9) + "-1" + std::to_string(I % 10),
                   (I % 2) ? "TRUE" : "FALSE",
                   std::to_string(I) + ".5"};
        });
        auto Store = std::make_unique<TBVXStore>(World.Session().Config);
        Store->Name = "Files";
        Store->StoreType = BVX_STORE_LOCAL;
        Store->Path = StoreFolder.Path;
        World.Session().Config->Stores->Add(Store.release());
    }
    TQueryWorld World;
    TTempFolder StoreFolder{"bvxtransfer"};
    int32_t Targets = 0;
};

TTransferWorld& Transfer() {
    static TTransferWorld world;
    return world;
}

TBVXTextTransferOptions OptionsOf(int32_t Format) {
    TBVXTextTransferOptions options;
    options.Format = Format;
    return options;
}

const char* FileOf(int32_t Format) {
    return Format == BVX_TEXT_XML ? "rows.xml" : "rows.txt";
}

void Export(benchmark::State& State, int32_t Format) {
    TTransferWorld& world = Transfer();
    for (auto _ : State) {
        if (!world.World.DatabaseManager().ExportTable("", "Rows", FileOf(Format), "Files",
                                                       OptionsOf(Format)))
            State.SkipWithError("the export stopped");
    }
    State.SetItemsProcessed(State.iterations() * RowCount());
}

void Import(benchmark::State& State, int32_t Format) {
    TTransferWorld& world = Transfer();
    if (!world.World.DatabaseManager().ExportTable("", "Rows", FileOf(Format), "Files",
                                                   OptionsOf(Format)))
        State.SkipWithError("the export stopped");
    for (auto _ : State) {
        State.PauseTiming();
        const std::string target = "Target" + std::to_string(++world.Targets);
        world.World.AddTable(target, Columns(), {"Id"});
        State.ResumeTiming();
        if (!world.World.DatabaseManager().ImportTable("", target, FileOf(Format), "Files",
                                                       OptionsOf(Format)))
            State.SkipWithError("the import stopped");
    }
    State.SetItemsProcessed(State.iterations() * RowCount());
}

void BM_ExportDelimited(benchmark::State& State) {
    Export(State, BVX_TEXT_DELIMITED);
}
void BM_ExportXml(benchmark::State& State) {
    Export(State, BVX_TEXT_XML);
}
void BM_ImportDelimited(benchmark::State& State) {
    Import(State, BVX_TEXT_DELIMITED);
}
void BM_ImportXml(benchmark::State& State) {
    Import(State, BVX_TEXT_XML);
}

BENCHMARK(BM_ExportDelimited)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExportXml)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImportDelimited)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImportXml)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
