// Statements as an application uses them, beside SQLite doing the same:
// preparing and freeing a statement (a point look-up by key, with its "?"
// parameter), and one parameterised point look-up prepared once and executed
// many times with a new key each time, its row read. The engine prepares and
// executes through its statement manager; SQLite prepares, binds, steps and
// resets (or finalises). Statements per second and the ratios by processor
// and by wall-clock time close the report.
//
// Pages: Id (primary key), Title VARCHAR(40), Size INTEGER; BVX_BENCH_ROWS
// sets the row count (10,000 by default; run it at 100,000 and 1,000,000 too:
// preparing should not grow with the rows).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "bench/sqlite_compare.h"
#include "tests/support/dbengine_query_world.h"

namespace {

using bench_sqlite::Exec;

using namespace dbengine;
using namespace dbengine::testing;

int32_t RowCount() {
    static const int32_t rows = [] {
        const char* text = std::getenv("BVX_BENCH_ROWS");
        const long asked = text ? std::strtol(text, nullptr, 10) : 0;
        return asked > 0 ? static_cast<int32_t>(asked) : 10000;
    }();
    return rows;
}

const char* const kLookUp = "SELECT Title, Size FROM Pages WHERE Id = ?";

// The key of the I-th look-up: spread over the whole table.
int32_t KeyOf(int64_t I) {
    return static_cast<int32_t>((I * 7919) % RowCount()) + 1;
}

// ---- the engine's side ----

struct TEngineWorld {
    TEngineWorld() {
        World.AddTable("Pages", {"Id INTEGER NOT NULL", "Title VARCHAR(40)", "Size INTEGER"},
                       {"Id"});
        World.InsertGenerated("Pages", RowCount(), [](int32_t I, TWorldRow& Row) {
            Row = {I + 1, "Page " + std::to_string(I + 1), (I * 31) % 1000};
        });
    }
    TQueryWorld World;
};

TEngineWorld& Engine() {
    static TEngineWorld world;
    return world;
}

void BM_Engine_PrepareAndFree(benchmark::State& State) {
    TQueryWorld& world = Engine().World;
    for (auto _ : State) {
        TBVXLocalStatementManager& statement = world.Prepare(kLookUp);
        benchmark::DoNotOptimize(statement.Params->Count());
        world.Free(statement);
    }
    State.SetItemsProcessed(State.iterations());
}

void BM_Engine_PointLookUp(benchmark::State& State) {
    TQueryWorld& world = Engine().World;
    TBVXLocalStatementManager& statement = world.Prepare(kLookUp);
    TBVXValue& key = *statement.Params->Values[0];
    int64_t i = 0;
    for (auto _ : State) {
        const int32_t id = KeyOf(i++);
        key.SetAsInteger(id);
        std::unique_ptr<TBVXCursor> cursor = statement.Execute();
        if (!cursor || cursor->GetRowCount() != 1) {
            State.SkipWithError("the look-up did not find its row");
            break;
        }
        // The title: the first column the cursor shows.
        std::unique_ptr<TBVXCursorRow> row = cursor->CreateRow();
        cursor->GetCurrentRow(*row, false);
        const int32_t title = cursor->CursorColumns->GetItem(0)->GetSourceColumn()->Position;
        benchmark::DoNotOptimize(row->RowValues->RowValue(title)->GetAsString());
    }
    world.Free(statement);
    State.SetItemsProcessed(State.iterations());
}

// ---- SQLite's side ----

struct TSQLiteWorld {
    TSQLiteWorld() : Folder("statementbench") {
        if (sqlite3_open((Folder.Path + "s.db").c_str(), &Db) != SQLITE_OK)
            throw std::runtime_error("SQLite cannot open its file");
        Exec(Db, "PRAGMA synchronous=OFF");
        Exec(Db, "CREATE TABLE Pages (Id INTEGER NOT NULL PRIMARY KEY, Title TEXT, Size INTEGER)");
        Exec(Db, "BEGIN");
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(Db, "INSERT INTO Pages VALUES (?, ?, ?)", -1, &insert, nullptr);
        for (int32_t i = 0; i < RowCount(); ++i) {
            const std::string title = "Page " + std::to_string(i + 1);
            sqlite3_bind_int(insert, 1, i + 1);
            sqlite3_bind_text(insert, 2, title.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(insert, 3, (i * 31) % 1000);
            if (sqlite3_step(insert) != SQLITE_DONE) throw std::runtime_error("SQLite refused");
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        Exec(Db, "COMMIT");
    }
    ~TSQLiteWorld() { sqlite3_close(Db); }

    TNamedTempFolder Folder;
    sqlite3* Db = nullptr;
};

TSQLiteWorld& SQLite() {
    static TSQLiteWorld world;
    return world;
}

void BM_SQLite_PrepareAndFree(benchmark::State& State) {
    sqlite3* db = SQLite().Db;
    for (auto _ : State) {
        sqlite3_stmt* select = nullptr;
        if (sqlite3_prepare_v2(db, kLookUp, -1, &select, nullptr) != SQLITE_OK) {
            State.SkipWithError("SQLite cannot prepare the look-up");
            break;
        }
        benchmark::DoNotOptimize(sqlite3_bind_parameter_count(select));
        sqlite3_finalize(select);
    }
    State.SetItemsProcessed(State.iterations());
}

void BM_SQLite_PointLookUp(benchmark::State& State) {
    sqlite3* db = SQLite().Db;
    sqlite3_stmt* select = nullptr;
    if (sqlite3_prepare_v2(db, kLookUp, -1, &select, nullptr) != SQLITE_OK) {
        State.SkipWithError("SQLite cannot prepare the look-up");
        return;
    }
    int64_t i = 0;
    for (auto _ : State) {
        sqlite3_bind_int(select, 1, KeyOf(i++));
        if (sqlite3_step(select) != SQLITE_ROW) {
            State.SkipWithError("SQLite did not find the row");
            break;
        }
        benchmark::DoNotOptimize(sqlite3_column_int(select, 1));
        sqlite3_reset(select);
    }
    sqlite3_finalize(select);
    State.SetItemsProcessed(State.iterations());
}

BENCHMARK(BM_Engine_PrepareAndFree)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SQLite_PrepareAndFree)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Engine_PointLookUp)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SQLite_PointLookUp)->Unit(benchmark::kMicrosecond);

// Per measurement the statements per second of both (processor time) and
// how many times SQLite's time the engine's is, by processor and by wall
// clock.
void PrintRatios(const bench_sqlite::RatioReporter& Reporter) {
    std::printf("\n%d rows\n%-16s %14s %14s %10s %10s\n", RowCount(), "measurement", "engine /s",
                "SQLite /s", "cpu x", "wall x");
    for (const char* kind : {"PrepareAndFree", "PointLookUp"}) {
        const std::string engine = std::string("BM_Engine_") + kind;
        const std::string sqlite = std::string("BM_SQLite_") + kind;
        const double ours = Reporter.Rate(engine);
        const double theirs = Reporter.Rate(sqlite);
        if (ours <= 0 || theirs <= 0) continue;
        const double ourWall = Reporter.WallTime(engine);
        const double theirWall = Reporter.WallTime(sqlite);
        std::printf("%-16s %14.2f %14.2f %9.2fx %9.2fx\n", kind, ours, theirs, theirs / ours,
                    theirWall > 0 ? ourWall / theirWall : 0.0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    bench_sqlite::RatioReporter reporter("items_per_second", PrintRatios);
    return bench_sqlite::RunWithRatios(argc, argv, reporter);
}
