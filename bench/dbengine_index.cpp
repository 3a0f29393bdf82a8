// B+ tree inserts (ascending and random keys, unique and with duplicates) and
// point look-ups through a table's index file, beside SQLite doing the same
// inserts into an indexed table and the same look-ups.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/sqlite_compare.h"
#include "dbengine/storage/indexnav.h"
#include "tests/support/dbengine_index_doubles.h"
#include "tests/support/dbengine_rows_table.h"

namespace {

using dbengine::TBVXContainedIndexKeyValues;
using dbengine::TBVXIndexManager;
using dbengine::TBVXIndexNavigator;

// Keys inserted per iteration; with duplicates each key holds kGroup rows.
constexpr int32_t kKeys = 10000;
constexpr int32_t kGroup = 8;
// The engine's index cache, as SQLite's default page cache (2,000 KiB).
constexpr int32_t kCacheBytes = 2048000;

// The (key, row ID) pairs of one run: ascending or shuffled, unique keys or
// kGroup rows per key. Row numbers are the row IDs.
std::vector<std::pair<int32_t, int32_t>> Pairs(bool Random, bool Duplicates) {
    std::vector<std::pair<int32_t, int32_t>> pairs;
    for (int32_t i = 1; i <= kKeys; ++i) pairs.emplace_back(Duplicates ? i / kGroup : i, i);
    if (Random) std::shuffle(pairs.begin(), pairs.end(), std::mt19937(7));
    return pairs;
}

// The table Keys (an Integer k) with a primary-key index and an index with
// duplicates on k, its index file in a temporary folder, and a SQLite
// database beside it with one indexed table for each.
struct TWorld : dbengine::testing::TTestRowsTable {
    TWorld() : TTestRowsTable("indexbench", "Keys", {{"k", dbengine::DATATYPE_INTEGER}}) {
        Table.IndexPageSize = 4096;
        Table.MaxIndexBufferSize = kCacheBytes;
        dbengine::testing::AddTableIndex(Table, "Unique", dbengine::itPrimaryKey, {"k"});
        dbengine::testing::AddTableIndex(Table, "Dups", dbengine::itIndex, {"k"});
        File = std::make_unique<TBVXIndexManager>(Manager.get());
        File->InitHeader();
        File->Open();
        for (int32_t n = 0; n < 2; ++n) {
            Navs.push_back(std::make_unique<TBVXIndexNavigator>(File.get(), n));
            Keys.push_back(
                std::make_unique<TBVXContainedIndexKeyValues>(Table.Indexes->GetItem(n)));
        }
        sqlite3_open((Folder.Path + "bench.db").c_str(), &SQLite);
        sqlite3_exec(SQLite,
                     "PRAGMA synchronous=OFF;"
                     "CREATE TABLE tu (k INTEGER, r INTEGER); CREATE UNIQUE INDEX iu ON tu (k);"
                     "CREATE TABLE td (k INTEGER, r INTEGER); CREATE INDEX id ON td (k);",
                     nullptr, nullptr, nullptr);
    }
    ~TWorld() {
        sqlite3_close(SQLite);
        Navs.clear();
        File.reset();
    }

    // Inserts Pairs through the navigator of index N and writes the file.
    void EngineInsert(int32_t N, const std::vector<std::pair<int32_t, int32_t>>& Pairs) {
        TBVXContainedIndexKeyValues& key = *Keys[static_cast<size_t>(N)];
        for (const auto& [k, row] : Pairs) {
            key.Values[0]->SetAsInteger(k);
            key.SetRowID(row);
            Navs[static_cast<size_t>(N)]->AddKey(key, row);
        }
        File->WriteHeader(false);
    }
    void SQLiteInsert(bool Duplicates, const std::vector<std::pair<int32_t, int32_t>>& Pairs) {
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(
            SQLite, Duplicates ? "INSERT INTO td VALUES (?, ?)" : "INSERT INTO tu VALUES (?, ?)",
            -1, &insert, nullptr);
        sqlite3_exec(SQLite, "BEGIN", nullptr, nullptr, nullptr);
        for (const auto& [k, row] : Pairs) {
            sqlite3_bind_int(insert, 1, k);
            sqlite3_bind_int(insert, 2, row);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_exec(SQLite, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_finalize(insert);
    }
    void SQLiteEmpty(bool Duplicates) {
        sqlite3_exec(SQLite, Duplicates ? "DELETE FROM td" : "DELETE FROM tu", nullptr, nullptr,
                     nullptr);
    }

    std::unique_ptr<TBVXIndexManager> File;
    std::vector<std::unique_ptr<TBVXIndexNavigator>> Navs;
    std::vector<std::unique_ptr<TBVXContainedIndexKeyValues>> Keys;
    sqlite3* SQLite = nullptr;
};

TWorld& World() {
    static TWorld W;
    return W;
}

// Arguments: 0 ascending or 1 random keys; 0 unique or 1 with duplicates.
void BM_EngineInsert(benchmark::State& State) {
    TWorld& W = World();
    const bool duplicates = State.range(1) != 0;
    const int32_t n = duplicates ? 1 : 0;
    const auto pairs = Pairs(State.range(0) != 0, duplicates);
    for (auto _ : State) {
        State.PauseTiming();
        W.File->EmptyIndex(n);
        State.ResumeTiming();
        W.EngineInsert(n, pairs);
    }
    if (W.Navs[static_cast<size_t>(n)]->GetRowCount() != kKeys)
        State.SkipWithError("the index lost keys");
    State.SetItemsProcessed(State.iterations() * kKeys);
}

void BM_SQLiteInsert(benchmark::State& State) {
    TWorld& W = World();
    const bool duplicates = State.range(1) != 0;
    const auto pairs = Pairs(State.range(0) != 0, duplicates);
    for (auto _ : State) {
        State.PauseTiming();
        W.SQLiteEmpty(duplicates);
        State.ResumeTiming();
        W.SQLiteInsert(duplicates, pairs);
    }
    State.SetItemsProcessed(State.iterations() * kKeys);
}

// Argument: 0 unique or 1 with duplicates. Look-ups of keys drawn at random;
// a key with duplicates is found at its first row.
void BM_EngineLookup(benchmark::State& State) {
    TWorld& W = World();
    const bool duplicates = State.range(0) != 0;
    const int32_t n = duplicates ? 1 : 0;
    TBVXIndexNavigator& nav = *W.Navs[static_cast<size_t>(n)];
    if (nav.GetRowCount() != kKeys) {
        W.File->EmptyIndex(n);
        W.EngineInsert(n, Pairs(true, duplicates));
    }
    std::mt19937 random(11);
    const int32_t distinct = duplicates ? kKeys / kGroup : kKeys;
    TBVXContainedIndexKeyValues& key = *W.Keys[static_cast<size_t>(n)];
    int64_t found = 0;
    for (auto _ : State) {
        key.Values[0]->SetAsInteger(static_cast<int32_t>(random() % distinct) + 1);
        bool retry = false;
        found += nav.FindRow(key, 0, retry, false) == 0 ? 1 : 0;
        benchmark::DoNotOptimize(nav.GetRowID());
    }
    if (found != State.iterations()) State.SkipWithError("a key was not found");
    State.SetItemsProcessed(State.iterations());
}

void BM_SQLiteLookup(benchmark::State& State) {
    TWorld& W = World();
    const bool duplicates = State.range(0) != 0;
    W.SQLiteEmpty(duplicates);
    W.SQLiteInsert(duplicates, Pairs(true, duplicates));
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(W.SQLite,
                       duplicates ? "SELECT r FROM td WHERE k = ?" : "SELECT r FROM tu WHERE k = ?",
                       -1, &select, nullptr);
    std::mt19937 random(11);
    const int32_t distinct = duplicates ? kKeys / kGroup : kKeys;
    int64_t found = 0;
    for (auto _ : State) {
        sqlite3_bind_int(select, 1, static_cast<int32_t>(random() % distinct) + 1);
        if (sqlite3_step(select) == SQLITE_ROW) {
            ++found;
            benchmark::DoNotOptimize(sqlite3_column_int(select, 0));
        }
        sqlite3_reset(select);
    }
    sqlite3_finalize(select);
    if (found != State.iterations()) State.SkipWithError("a key was not found");
    State.SetItemsProcessed(State.iterations());
}

// Per case the keys per second of both and how many times SQLite's time the
// engine takes.
void PrintRatios(const bench_sqlite::RatioReporter& Reporter) {
    std::printf("\n%-28s %14s %14s %11s\n", "case", "engine keys/s", "SQLite keys/s", "time ratio");
    struct Case {
        const char* label;
        const char* suffix;
    };
    const Case cases[] = {
        {"insert ascending, unique", "Insert/0/0"},
        {"insert random, unique", "Insert/1/0"},
        {"insert ascending, duplicates", "Insert/0/1"},
        {"insert random, duplicates", "Insert/1/1"},
        {"look-up, unique", "Lookup/0"},
        {"look-up, duplicates", "Lookup/1"},
    };
    for (const Case& c : cases) {
        const double ours = Reporter.Rate(std::string("BM_Engine") + c.suffix);
        const double theirs = Reporter.Rate(std::string("BM_SQLite") + c.suffix);
        if (ours <= 0 || theirs <= 0) continue;
        std::printf("%-28s %14.0f %14.0f %10.2fx\n", c.label, ours, theirs, theirs / ours);
    }
}

}  // namespace

int main(int argc, char** argv) {
    for (auto* bench : {benchmark::RegisterBenchmark("BM_EngineInsert", BM_EngineInsert),
                        benchmark::RegisterBenchmark("BM_SQLiteInsert", BM_SQLiteInsert)}) {
        for (int64_t order : {0, 1})
            for (int64_t duplicates : {0, 1}) bench->Args({order, duplicates});
        bench->Unit(benchmark::kMillisecond);
    }
    for (auto* bench : {benchmark::RegisterBenchmark("BM_EngineLookup", BM_EngineLookup),
                        benchmark::RegisterBenchmark("BM_SQLiteLookup", BM_SQLiteLookup)}) {
        bench->Arg(0)->Arg(1);
        bench->Unit(benchmark::kMicrosecond);
    }
    bench_sqlite::RatioReporter reporter("items_per_second", PrintRatios);
    return bench_sqlite::RunWithRatios(argc, argv, reporter);
}
