// Cursor filters over a table of 1,000,000 rows beside SQLite doing the same
// selections through prepared statements: the bitmap of an indexed equality
// (0.1 % of the rows) and of an indexed 10 % range, a filter that no index
// serves (a row scan over every row), and a walk of a cursor over the 10 %
// selection in index order, reading each row. Queries per second and the
// ratios close the report.
//
// The engine's table is the keyed table of the tests (a primary key on Code,
// the index ByAmount on Amount); Amount = Code mod 1000. SQLite's table has
// the same columns, a unique index on Code and an index on Amount; its
// selections collect the row IDs, as the engine's bitmap holds row numbers.
// BVX_BENCH_ROWS sets another row count.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/sqlite_compare.h"
#include "dbengine/exec/indexedcursor.h"
#include "tests/support/dbengine_cursor_table.h"

namespace {

using bench_sqlite::Exec;

using namespace dbengine;
using namespace dbengine::testing;

constexpr int32_t kAmounts = 1000;

int32_t RowCount() {
    static const int32_t Rows = [] {
        const char* Text = std::getenv("BVX_BENCH_ROWS");
        const long Asked = Text ? std::strtol(Text, nullptr, 10) : 0;
        return Asked > 0 ? static_cast<int32_t>(Asked) : 1000000;
    }();
    return Rows;
}

// The rows each selection should find.
int32_t EqualityRows() {
    return RowCount() / kAmounts + (RowCount() % kAmounts >= 42 ? 1 : 0);
}
int32_t RangeRows() {
    int32_t Count = 0;
    for (int32_t Code = 1; Code <= RowCount(); ++Code) Count += Code % kAmounts < 100 ? 1 : 0;
    return Count;
}

// ---- the engine's side ----

// The table filled once, with a physical-order cursor and an indexed cursor
// on ByAmount.
struct TEngineWorld {
    TEngineWorld() {
        TBVXTableManager& M = Table.Keyed.Open();
        M.StartTableTransaction();
        for (int32_t Code = 1; Code <= RowCount(); ++Code)
            InsertKeyed(M, {Code, Code % kAmounts, std::string()});
        M.CommitTableTransaction();
        M.Close(false, true);
        Plain = Table.OpenCursor(true);
        TBVXTableManager& Indexed = Table.Keyed.Open();
        try {
            Ordered = std::make_unique<TBVXIndexedLocalCursor>(&Indexed, false, true, "Orders");
        } catch (...) {
            Indexed.Close(false, true);
            throw;
        }
        Ordered->BuildCursorColumns();
        Ordered->SetActiveIndex(kKeyedByAmount);
        const int32_t Filter = Ordered->CreateFilter("Amount < 100", false, false, 0);
        Ordered->ActivateFilter(Filter);
    }
    ~TEngineWorld() {
        Ordered.reset();
        Plain.reset();
    }

    TCursorTable Table;
    std::unique_ptr<TBVXLocalCursor> Plain;
    std::unique_ptr<TBVXIndexedLocalCursor> Ordered;
};

TEngineWorld& Engine() {
    static TEngineWorld World;
    return World;
}

// One filter made, built and dropped on the physical-order cursor.
void EngineFilter(benchmark::State& State, const char* Condition, int32_t Expected) {
    TBVXLocalCursor& Cursor = *Engine().Plain;
    for (auto _ : State) {
        const int32_t Filter = Cursor.CreateFilter(Condition, false, false, 0);
        Cursor.ActivateFilter(Filter);
        const int32_t Found = Cursor.GetRowCount();
        Cursor.DropFilter(Filter);
        if (Found != Expected) State.SkipWithError("the filter selected other rows");
    }
    State.SetItemsProcessed(State.iterations());
}

void BM_Engine_IndexedEquality(benchmark::State& State) {
    EngineFilter(State, "Amount = 42", EqualityRows());
}
void BM_Engine_IndexedRange(benchmark::State& State) {
    EngineFilter(State, "Amount < 100", RangeRows());
}
void BM_Engine_RowScan(benchmark::State& State) {
    EngineFilter(State, "Amount * 2 < 200", RangeRows());
}

void BM_Engine_IndexOrderWalk(benchmark::State& State) {
    TBVXIndexedLocalCursor& Cursor = *Engine().Ordered;
    std::unique_ptr<TBVXCursorRow> Row = Cursor.CreateRow();
    for (auto _ : State) {
        int32_t Count = 0;
        int64_t Sum = 0;
        Cursor.First();
        while (!Cursor.GetEOF()) {
            Cursor.GetCurrentRow(*Row, false);
            Sum += Row->RowValues->RowValue(kOrdersAmount)->GetAsInteger();
            ++Count;
            Cursor.Next();
        }
        benchmark::DoNotOptimize(Sum);
        if (Count != RangeRows()) State.SkipWithError("the walk met other rows");
    }
    State.SetItemsProcessed(State.iterations());
}

// ---- SQLite's side ----

struct TSQLiteWorld {
    TSQLiteWorld() : Folder("filterbench") {
        if (sqlite3_open((Folder.Path + "t.db").c_str(), &Db) != SQLITE_OK)
            throw std::runtime_error("SQLite cannot open its file");
        Exec(Db, "PRAGMA synchronous=OFF");
        Exec(Db, "CREATE TABLE Orders (Code INT NOT NULL PRIMARY KEY, Amount INTEGER, Notes TEXT)");
        Exec(Db, "CREATE INDEX ByAmount ON Orders (Amount)");
        Exec(Db, "BEGIN");
        sqlite3_stmt* Insert = nullptr;
        sqlite3_prepare_v2(Db, "INSERT INTO Orders VALUES (?, ?, '')", -1, &Insert, nullptr);
        for (int32_t Code = 1; Code <= RowCount(); ++Code) {
            sqlite3_bind_int(Insert, 1, Code);
            sqlite3_bind_int(Insert, 2, Code % kAmounts);
            if (sqlite3_step(Insert) != SQLITE_DONE) throw std::runtime_error("SQLite refused");
            sqlite3_reset(Insert);
        }
        sqlite3_finalize(Insert);
        Exec(Db, "COMMIT");
        Exec(Db, "ANALYZE");
    }
    ~TSQLiteWorld() { sqlite3_close(Db); }

    TNamedTempFolder Folder;
    sqlite3* Db = nullptr;
};

TSQLiteWorld& SQLite() {
    static TSQLiteWorld World;
    return World;
}

// The row IDs a prepared selection finds, collected as a bitmap would hold
// them; Read also reads the columns of each row.
void SQLiteSelect(benchmark::State& State, const char* Sql, int32_t Expected, bool Read) {
    sqlite3_stmt* Select = nullptr;
    if (sqlite3_prepare_v2(SQLite().Db, Sql, -1, &Select, nullptr) != SQLITE_OK) {
        State.SkipWithError("SQLite cannot prepare the selection");
        return;
    }
    std::vector<int64_t> Rows;
    Rows.reserve(static_cast<size_t>(Expected));
    for (auto _ : State) {
        Rows.clear();
        int64_t Sum = 0;
        while (sqlite3_step(Select) == SQLITE_ROW) {
            Rows.push_back(sqlite3_column_int64(Select, 0));
            if (Read) {
                Sum += sqlite3_column_int(Select, 1);
                benchmark::DoNotOptimize(sqlite3_column_text(Select, 2));
            }
        }
        sqlite3_reset(Select);
        benchmark::DoNotOptimize(Sum);
        if (static_cast<int32_t>(Rows.size()) != Expected)
            State.SkipWithError("SQLite selected other rows");
    }
    sqlite3_finalize(Select);
    State.SetItemsProcessed(State.iterations());
}

void BM_SQLite_IndexedEquality(benchmark::State& State) {
    SQLiteSelect(State, "SELECT rowid FROM Orders WHERE Amount = 42", EqualityRows(), false);
}
void BM_SQLite_IndexedRange(benchmark::State& State) {
    SQLiteSelect(State, "SELECT rowid FROM Orders WHERE Amount < 100", RangeRows(), false);
}
void BM_SQLite_RowScan(benchmark::State& State) {
    SQLiteSelect(State, "SELECT rowid FROM Orders WHERE Amount * 2 < 200", RangeRows(), false);
}
void BM_SQLite_IndexOrderWalk(benchmark::State& State) {
    SQLiteSelect(State,
                 "SELECT rowid, Amount, Notes FROM Orders WHERE Amount < 100 ORDER BY Amount",
                 RangeRows(), true);
}

BENCHMARK(BM_Engine_IndexedEquality)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SQLite_IndexedEquality)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_IndexedRange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SQLite_IndexedRange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_RowScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SQLite_RowScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_IndexOrderWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SQLite_IndexOrderWalk)->Unit(benchmark::kMillisecond);

// Per selection the queries per second of both and how many times SQLite's
// time the engine's is.
void PrintRatios(const bench_sqlite::RatioReporter& Reporter) {
    std::printf("\n%d rows\n%-16s %14s %14s %10s\n", RowCount(), "selection", "engine q/s",
                "SQLite q/s", "time x");
    for (const char* Kind : {"IndexedEquality", "IndexedRange", "RowScan", "IndexOrderWalk"}) {
        const double Ours = Reporter.Rate(std::string("BM_Engine_") + Kind);
        const double Theirs = Reporter.Rate(std::string("BM_SQLite_") + Kind);
        if (Ours <= 0 || Theirs <= 0) continue;
        std::printf("%-16s %14.1f %14.1f %9.2fx\n", Kind, Ours, Theirs, Theirs / Ours);
    }
}

}  // namespace

int main(int argc, char** argv) {
    bench_sqlite::RatioReporter reporter("items_per_second", PrintRatios);
    return bench_sqlite::RunWithRatios(argc, argv, reporter);
}
