// SELECT queries over a table of 100,000 rows beside SQLite running the same
// texts: GROUP BY with 10 and with 10,000 groups (counts and sums, and
// extremes, averages and a decimal sum), DISTINCT, ORDER BY on a
// column without an index, a two-table join with and without an index on
// the join column, and a repeated unchanged query (which the engine answers
// from its stored result). Each engine query is compiled, prepared, run and
// read to its last row; each SQLite query is prepared, stepped to its last
// row and finalised. Queries per second and the ratios close the report.
//
// Facts: Id (primary key), G10 = row mod 10, G10K = row mod 10,000, Amount
// (a scattered value, no index), Dim = row mod the dimension's size. The
// dimension tables hold Code and Name: DimKeyed with Code as primary key,
// DimPlain without any index. BVX_BENCH_ROWS sets another row count,
// BVX_BENCH_DIM another dimension size (1,000 rows by default).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/sqlite_compare.h"
#include "tests/support/dbengine_query_world.h"

namespace {

using bench_sqlite::EnvCount;
using bench_sqlite::Exec;

using namespace dbengine;
using namespace dbengine::testing;

int32_t RowCount() {
    static const int32_t rows = EnvCount("BVX_BENCH_ROWS", 100000);
    return rows;
}
int32_t DimCount() {
    static const int32_t rows = EnvCount("BVX_BENCH_DIM", 1000);
    return rows;
}

int32_t Amount(int32_t Row) {
    return static_cast<int32_t>((static_cast<int64_t>(Row) * 7919) % 100003);
}

// One measured query: its text for both, and the rows it must give.
struct TQueryCase {
    const char* Kind;
    std::string Text;
    int32_t Rows;
};

const std::vector<TQueryCase>& Cases() {
    static const std::vector<TQueryCase> cases = {
        {"Group10", "SELECT G10, COUNT(*), SUM(Amount) FROM Facts GROUP BY G10",
         std::min(RowCount(), 10)},
        {"Group10K", "SELECT G10K, COUNT(*), SUM(Amount) FROM Facts GROUP BY G10K",
         std::min(RowCount(), 10000)},
        {"GroupMinMax",
         "SELECT G10K, MIN(Amount), MAX(Amount), AVG(Amount), SUM(Amount * 0.5) FROM Facts "
         "GROUP BY G10K",
         std::min(RowCount(), 10000)},
        {"Distinct", "SELECT DISTINCT G10K FROM Facts", std::min(RowCount(), 10000)},
        {"OrderBy", "SELECT Id, Amount FROM Facts ORDER BY Amount", RowCount()},
        {"JoinIndexed", "SELECT f.Id, d.Name FROM Facts f INNER JOIN DimKeyed d ON d.Code = f.Dim",
         RowCount()},
        {"JoinPlain", "SELECT f.Id, d.Name FROM Facts f INNER JOIN DimPlain d ON d.Code = f.Dim",
         RowCount()},
        {"Reuse", "SELECT G10K, COUNT(*), SUM(Amount) FROM Facts GROUP BY G10K",
         std::min(RowCount(), 10000)},
    };
    return cases;
}

const TQueryCase& Case(const std::string& Kind) {
    for (const TQueryCase& c : Cases())
        if (Kind == c.Kind) return c;
    throw std::logic_error("no query " + Kind);
}

// ---- the engine's side ----

// The tables filled once in the shared test world.
struct TEngineWorld {
    TEngineWorld() {
        World.AddTable(
            "Facts",
            {"Id INTEGER NOT NULL", "G10 INTEGER", "G10K INTEGER", "Amount INTEGER", "Dim INTEGER"},
            {"Id"});
        World.InsertGenerated("Facts", RowCount(), [](int32_t I, TWorldRow& Row) {
            Row = {I + 1, I % 10, I % 10000, Amount(I), I % DimCount()};
        });
        for (const char* name : {"DimKeyed", "DimPlain"}) {
            const bool keyed = std::string(name) == "DimKeyed";
            World.AddTable(name, {"Code INTEGER NOT NULL", "Name VARCHAR(20)"},
                           keyed ? std::vector<std::string>{"Code"} : std::vector<std::string>{});
            World.InsertGenerated(name, DimCount(), [](int32_t I, TWorldRow& Row) {
                Row = {I, "Name " + std::to_string(I)};
            });
        }
    }
    TQueryWorld World;
};

TEngineWorld& Engine() {
    static TEngineWorld world;
    return world;
}

// Reads every row of Cursor; the number read.
int32_t ReadAll(TBVXCursor& Cursor, TBVXCursorRow& Row) {
    int32_t count = 0;
    Cursor.First();
    while (!Cursor.GetEOF()) {
        Cursor.GetCurrentRow(Row, false);
        benchmark::DoNotOptimize(Row.RowValues->RowValue(0));
        ++count;
        Cursor.Next();
    }
    return count;
}

// The query compiled, run and read afresh at each iteration.
void EngineQuery(benchmark::State& State, const char* Kind) {
    const TQueryCase& c = Case(Kind);
    TQueryWorld& world = Engine().World;
    for (auto _ : State) {
        TWorldQuery run = world.RunQuery(c.Text);
        if (!run.Cursor) {
            State.SkipWithError("the query gave no cursor");
            break;
        }
        std::unique_ptr<TBVXCursorRow> row = run.Cursor->CreateRow();
        const int32_t count = ReadAll(*run.Cursor, *row);
        row.reset();
        world.Release(run);
        if (count != c.Rows) {
            State.SkipWithError("the query gave other rows");
            break;
        }
    }
    State.SetItemsProcessed(State.iterations());
}

// One query manager executed again at each iteration: the sources do not
// change, so the stored result is read again.
void EngineReuse(benchmark::State& State) {
    const TQueryCase& c = Case("Reuse");
    TQueryWorld& world = Engine().World;
    TWorldQuery run = world.RunQuery(c.Text);
    for (auto _ : State) {
        world.Execute(run);
        if (!run.Cursor) {
            State.SkipWithError("the query gave no cursor");
            break;
        }
        std::unique_ptr<TBVXCursorRow> row = run.Cursor->CreateRow();
        if (ReadAll(*run.Cursor, *row) != c.Rows) {
            State.SkipWithError("the query gave other rows");
            break;
        }
    }
    world.Release(run);
    State.SetItemsProcessed(State.iterations());
}

void BM_Engine_Group10(benchmark::State& State) {
    EngineQuery(State, "Group10");
}
void BM_Engine_Group10K(benchmark::State& State) {
    EngineQuery(State, "Group10K");
}
void BM_Engine_GroupMinMax(benchmark::State& State) {
    EngineQuery(State, "GroupMinMax");
}
void BM_Engine_Distinct(benchmark::State& State) {
    EngineQuery(State, "Distinct");
}
void BM_Engine_OrderBy(benchmark::State& State) {
    EngineQuery(State, "OrderBy");
}
void BM_Engine_JoinIndexed(benchmark::State& State) {
    EngineQuery(State, "JoinIndexed");
}
void BM_Engine_JoinPlain(benchmark::State& State) {
    EngineQuery(State, "JoinPlain");
}
void BM_Engine_Reuse(benchmark::State& State) {
    EngineReuse(State);
}

// ---- SQLite's side ----

struct TSQLiteWorld {
    TSQLiteWorld() : Folder("querybench") {
        if (sqlite3_open((Folder.Path + "q.db").c_str(), &Db) != SQLITE_OK)
            throw std::runtime_error("SQLite cannot open its file");
        Exec(Db, "PRAGMA synchronous=OFF");
        Exec(Db,
             "CREATE TABLE Facts (Id INTEGER NOT NULL PRIMARY KEY, G10 INTEGER, G10K INTEGER, "
             "Amount INTEGER, Dim INTEGER)");
        Exec(Db, "CREATE TABLE DimKeyed (Code INTEGER NOT NULL PRIMARY KEY, Name TEXT)");
        Exec(Db, "CREATE TABLE DimPlain (Code INTEGER NOT NULL, Name TEXT)");
        Exec(Db, "BEGIN");
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(Db, "INSERT INTO Facts VALUES (?, ?, ?, ?, ?)", -1, &insert, nullptr);
        for (int32_t i = 0; i < RowCount(); ++i) {
            sqlite3_bind_int(insert, 1, i + 1);
            sqlite3_bind_int(insert, 2, i % 10);
            sqlite3_bind_int(insert, 3, i % 10000);
            sqlite3_bind_int(insert, 4, Amount(i));
            sqlite3_bind_int(insert, 5, i % DimCount());
            Step(insert);
        }
        sqlite3_finalize(insert);
        for (const char* sql :
             {"INSERT INTO DimKeyed VALUES (?, ?)", "INSERT INTO DimPlain VALUES (?, ?)"}) {
            sqlite3_prepare_v2(Db, sql, -1, &insert, nullptr);
            for (int32_t i = 0; i < DimCount(); ++i) {
                const std::string name = "Name " + std::to_string(i);
                sqlite3_bind_int(insert, 1, i);
                sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
                Step(insert);
            }
            sqlite3_finalize(insert);
        }
        Exec(Db, "COMMIT");
        Exec(Db, "ANALYZE");
    }
    ~TSQLiteWorld() { sqlite3_close(Db); }

    static void Step(sqlite3_stmt* Insert) {
        if (sqlite3_step(Insert) != SQLITE_DONE) throw std::runtime_error("SQLite refused a row");
        sqlite3_reset(Insert);
    }

    TNamedTempFolder Folder;
    sqlite3* Db = nullptr;
};

TSQLiteWorld& SQLite() {
    static TSQLiteWorld world;
    return world;
}

// Steps Select to its end, reading the first column of each row; the rows.
int32_t StepAll(sqlite3_stmt* Select) {
    int32_t count = 0;
    while (sqlite3_step(Select) == SQLITE_ROW) {
        benchmark::DoNotOptimize(sqlite3_column_int64(Select, 0));
        ++count;
    }
    return count;
}

// Prepared, stepped and finalised at each iteration, as the engine compiles
// each time.
void SQLiteQuery(benchmark::State& State, const char* Kind) {
    const TQueryCase& c = Case(Kind);
    for (auto _ : State) {
        sqlite3_stmt* select = nullptr;
        if (sqlite3_prepare_v2(SQLite().Db, c.Text.c_str(), -1, &select, nullptr) != SQLITE_OK) {
            State.SkipWithError("SQLite cannot prepare the query");
            break;
        }
        const int32_t count = StepAll(select);
        sqlite3_finalize(select);
        if (count != c.Rows) {
            State.SkipWithError("SQLite gave other rows");
            break;
        }
    }
    State.SetItemsProcessed(State.iterations());
}

// SQLite keeps no result: the prepared query runs again at each iteration.
void SQLiteReuse(benchmark::State& State) {
    const TQueryCase& c = Case("Reuse");
    sqlite3_stmt* select = nullptr;
    if (sqlite3_prepare_v2(SQLite().Db, c.Text.c_str(), -1, &select, nullptr) != SQLITE_OK) {
        State.SkipWithError("SQLite cannot prepare the query");
        return;
    }
    for (auto _ : State) {
        const int32_t count = StepAll(select);
        sqlite3_reset(select);
        if (count != c.Rows) {
            State.SkipWithError("SQLite gave other rows");
            break;
        }
    }
    sqlite3_finalize(select);
    State.SetItemsProcessed(State.iterations());
}

void BM_SQLite_Group10(benchmark::State& State) {
    SQLiteQuery(State, "Group10");
}
void BM_SQLite_Group10K(benchmark::State& State) {
    SQLiteQuery(State, "Group10K");
}
void BM_SQLite_GroupMinMax(benchmark::State& State) {
    SQLiteQuery(State, "GroupMinMax");
}
void BM_SQLite_Distinct(benchmark::State& State) {
    SQLiteQuery(State, "Distinct");
}
void BM_SQLite_OrderBy(benchmark::State& State) {
    SQLiteQuery(State, "OrderBy");
}
void BM_SQLite_JoinIndexed(benchmark::State& State) {
    SQLiteQuery(State, "JoinIndexed");
}
void BM_SQLite_JoinPlain(benchmark::State& State) {
    SQLiteQuery(State, "JoinPlain");
}
void BM_SQLite_Reuse(benchmark::State& State) {
    SQLiteReuse(State);
}

BENCHMARK(BM_Engine_Group10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SQLite_Group10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_Group10K)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SQLite_Group10K)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_GroupMinMax)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SQLite_GroupMinMax)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_Distinct)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SQLite_Distinct)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_OrderBy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SQLite_OrderBy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_JoinIndexed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SQLite_JoinIndexed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_JoinPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SQLite_JoinPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_Reuse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SQLite_Reuse)->Unit(benchmark::kMillisecond);

// Per query the queries per second of both and how many times SQLite's time
// the engine's is.
void PrintRatios(const bench_sqlite::RatioReporter& Reporter) {
    std::printf("\n%d rows, dimension of %d\n%-12s %14s %14s %10s\n", RowCount(), DimCount(),
                "query", "engine q/s", "SQLite q/s", "time x");
    for (const TQueryCase& c : Cases()) {
        const double ours = Reporter.Rate(std::string("BM_Engine_") + c.Kind);
        const double theirs = Reporter.Rate(std::string("BM_SQLite_") + c.Kind);
        if (ours <= 0 || theirs <= 0) continue;
        std::printf("%-12s %14.2f %14.2f %9.2fx\n", c.Kind, ours, theirs, theirs / ours);
    }
}

}  // namespace

int main(int argc, char** argv) {
    bench_sqlite::RatioReporter reporter("items_per_second", PrintRatios);
    return bench_sqlite::RunWithRatios(argc, argv, reporter);
}
