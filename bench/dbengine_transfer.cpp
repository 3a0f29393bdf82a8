// Moving rows in and out of a table on disk, in rows per second: the cursor
// stream's save and load of 100,000 rows of every stored kind (the rows made
// once, through a cursor), and EXPORT TABLE and IMPORT TABLE of 100,000 rows
// as DELIMITED and as XML text through a store folder (each import fills a
// new empty table; BVX_BENCH_ROWS sets another row count for these).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/catalog/config.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/catalog/stores.h"
#include "dbengine/exec/localcursor.h"
#include "tests/support/dbengine_query_world.h"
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

// ---- IMPORT and EXPORT text ----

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
struct TTextWorld {
    TTextWorld() {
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
        // Visible to the administrator, as CREATE STORE leaves it.
        Store->GrantDefaultPrivileges();
        World.Session().Config->Stores->Add(Store.release());
    }
    TQueryWorld World;
    TNamedTempFolder StoreFolder{"bvxtransfer"};
    int32_t Targets = 0;
};

TTextWorld& TextTransfer() {
    static TTextWorld* world = new TTextWorld();  // lives for the whole run
    return *world;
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
    TTextWorld& world = TextTransfer();
    for (auto _ : State) {
        if (!world.World.DatabaseManager().ExportTable("", "Rows", FileOf(Format), "Files",
                                                       OptionsOf(Format)))
            State.SkipWithError("the export stopped");
    }
    State.SetItemsProcessed(State.iterations() * RowCount());
}

void Import(benchmark::State& State, int32_t Format) {
    TTextWorld& world = TextTransfer();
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

void TextExportDelimited(benchmark::State& State) {
    Export(State, BVX_TEXT_DELIMITED);
}
void TextExportXml(benchmark::State& State) {
    Export(State, BVX_TEXT_XML);
}
void TextImportDelimited(benchmark::State& State) {
    Import(State, BVX_TEXT_DELIMITED);
}
void TextImportXml(benchmark::State& State) {
    Import(State, BVX_TEXT_XML);
}

BENCHMARK(TextExportDelimited)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(TextExportXml)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(TextImportDelimited)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(TextImportXml)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
