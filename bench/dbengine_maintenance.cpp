// Table maintenance over 100,000 and 1,000,000 rows, each beside SQLite on
// the same rows: CREATE INDEX through the table manager beside SQLite's
// CREATE INDEX, VERIFY TABLE and REPAIR TABLE beside PRAGMA integrity_check,
// OPTIMIZE TABLE's rewrite beside VACUUM. The times, their ratios and the
// engine's time per row close the report, per size, so that growth shows.
//
// Both sides hold the same rows: a key column with its own unique index
// (SQLite's Code INT PRIMARY KEY is such an index, not a rowid alias, like
// the engine's primary-key index), an Integer column Amount and a short
// text. The index made is the one over Amount; its build ends with its pages
// on disk on both sides (the engine closes the table, SQLite commits).
// BVX_MAINT_ROWS asks for one other size instead.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/sqlite_compare.h"
#include "dbengine/catalog/schemas.h"
#include "tests/support/dbengine_keyed_copy.h"
#include "tests/support/dbengine_keyed_table.h"

namespace {

using bench_sqlite::Exec;

using namespace dbengine;
using namespace dbengine::testing;

// The sizes measured.
const std::vector<int32_t>& Sizes() {
    static const std::vector<int32_t> kSizes = [] {
        const int32_t Asked = bench_sqlite::EnvCount("BVX_MAINT_ROWS", 0);
        return Asked > 0 ? std::vector<int32_t>{Asked} : std::vector<int32_t>{100000, 1000000};
    }();
    return kSizes;
}

TKeyedRow RowOf(int32_t I, int32_t Rows) {
    // Codes stored out of order, amounts with many repeats.
    const int32_t Code = static_cast<int32_t>((static_cast<int64_t>(I) * 7919) % Rows) + 1;
    return {Code, Code % 9973, KeyedNotes(Code)};
}

// The engine's table: the keyed table with its primary key only, filled once.
class TEngineTable {
  public:
    explicit TEngineTable(int32_t ARows) : Folder("maintbench"), Rows(ARows) {
        Session = Open();
        TBVXTableManager& M = Session->Open(true);
        M.StartTableTransaction();
        for (int32_t I = 0; I < Rows; ++I) InsertKeyed(M, RowOf(I, Rows));
        M.CommitTableTransaction();
        M.Close(false, true);
    }
    // A session on the files whose table has only its primary key.
    std::unique_ptr<TKeyedSession> Open() {
        auto S = std::make_unique<TKeyedSession>(Folder.Path, nullptr, false, 4096);
        for (int32_t P = kKeyedIndexCount - 1; P > 0; --P) {
            std::unique_ptr<TBVXConfigObject> Gone(S->Orders->Indexes->GetItem(P));
            S->Orders->Indexes->Delete(P);
        }
        return S;
    }

    TNamedTempFolder Folder;
    int32_t Rows;
    std::unique_ptr<TKeyedSession> Session;
};

// One table of each size at a time: the other sizes' files are gone.
TEngineTable& Engine(int32_t Rows) {
    static std::unique_ptr<TEngineTable> Table;
    if (!Table || Table->Rows != Rows) {
        Table.reset();
        Table = std::make_unique<TEngineTable>(Rows);
    }
    return *Table;
}

struct TSQLiteTable {
    explicit TSQLiteTable(int32_t ARows) : Folder("maintbenchsql"), Rows(ARows) {
        sqlite3_open((Folder.Path + "t.db").c_str(), &Db);
        Exec(Db, "PRAGMA journal_mode=DELETE");
        Exec(Db, "PRAGMA synchronous=FULL");
        Exec(Db, "CREATE TABLE Orders (Code INT NOT NULL PRIMARY KEY, Amount INTEGER, Notes TEXT)");
        sqlite3_stmt* Row = nullptr;
        sqlite3_prepare_v2(Db, "INSERT INTO Orders VALUES (?, ?, ?)", -1, &Row, nullptr);
        Exec(Db, "BEGIN");
        for (int32_t I = 0; I < Rows; ++I) {
            const TKeyedRow R = RowOf(I, Rows);
            sqlite3_bind_int(Row, 1, R.Code);
            sqlite3_bind_int(Row, 2, R.Amount);
            sqlite3_bind_text(Row, 3, R.Notes.data(), static_cast<int>(R.Notes.size()),
                              SQLITE_TRANSIENT);
            sqlite3_step(Row);
            sqlite3_reset(Row);
        }
        Exec(Db, "COMMIT");
        sqlite3_finalize(Row);
    }
    ~TSQLiteTable() { sqlite3_close(Db); }

    TNamedTempFolder Folder;
    int32_t Rows;
    sqlite3* Db = nullptr;
};

TSQLiteTable& SQLite(int32_t Rows) {
    static std::unique_ptr<TSQLiteTable> Table;
    if (!Table || Table->Rows != Rows) {
        Table.reset();
        Table = std::make_unique<TSQLiteTable>(Rows);
    }
    return *Table;
}

int32_t RowsOf(const benchmark::State& State) {
    return static_cast<int32_t>(State.range(0));
}

void BM_Engine_CreateIndex(benchmark::State& State) {
    const int32_t Rows = RowsOf(State);
    TEngineTable& T = Engine(Rows);
    TKeyedSession& S = *T.Session;
    for (auto _ : State) {
        State.PauseTiming();
        TBVXIndex* Index = AddTableIndex(*S.Orders, "AmountAgain", itIndex, {"Amount"});
        TBVXTableManager& M = S.Open(true);
        State.ResumeTiming();
        if (!M.AddIndex(1, false)) State.SkipWithError("the index was not made");
        M.Close(false, true);
        State.PauseTiming();
        TBVXTableManager& Again = S.Open(true);
        if (Again.GetIndexManager()->Entries.at(1).ExternalKeyCount != Rows)
            State.SkipWithError("keys missing");
        Again.RemoveIndex(1, false);
        Again.Close(false, true);
        S.Orders->Indexes->Delete(1);
        std::unique_ptr<TBVXConfigObject> Gone(Index);
        Again.DeleteOldCopies();
        State.ResumeTiming();
    }
    State.SetItemsProcessed(State.iterations() * Rows);
}

void BM_SQLite_CreateIndex(benchmark::State& State) {
    const int32_t Rows = RowsOf(State);
    TSQLiteTable& T = SQLite(Rows);
    for (auto _ : State) {
        Exec(T.Db, "CREATE INDEX AmountAgain ON Orders (Amount)");
        State.PauseTiming();
        Exec(T.Db, "DROP INDEX AmountAgain");
        State.ResumeTiming();
    }
    State.SetItemsProcessed(State.iterations() * Rows);
}

void BM_Engine_VerifyTable(benchmark::State& State) {
    const int32_t Rows = RowsOf(State);
    TKeyedSession& S = *Engine(Rows).Session;
    for (auto _ : State) {
        TBVXTableManager& M = S.Open(false);
        M.LockObject(LOCK_READ);
        if (!M.VerifyTable(false, false)) State.SkipWithError("the verification stopped");
        M.UnlockObject(LOCK_READ);
        M.Close(false, true);
    }
    State.SetItemsProcessed(State.iterations() * Rows);
}

// REPAIR TABLE: the same checks with the table held exclusively, mending
// nothing on a sound table.
void BM_Engine_RepairTable(benchmark::State& State) {
    const int32_t Rows = RowsOf(State);
    TKeyedSession& S = *Engine(Rows).Session;
    for (auto _ : State) {
        TBVXTableManager& M = S.Open(true);
        if (!M.VerifyTable(true, false)) State.SkipWithError("the repair stopped");
        M.Close(false, true);
    }
    State.SetItemsProcessed(State.iterations() * Rows);
}

void BM_SQLite_IntegrityCheck(benchmark::State& State) {
    const int32_t Rows = RowsOf(State);
    TSQLiteTable& T = SQLite(Rows);
    for (auto _ : State) Exec(T.Db, "PRAGMA integrity_check");
    State.SetItemsProcessed(State.iterations() * Rows);
}

void BM_SQLite_Vacuum(benchmark::State& State) {
    const int32_t Rows = RowsOf(State);
    TSQLiteTable& T = SQLite(Rows);
    for (auto _ : State) Exec(T.Db, "VACUUM");
    State.SetItemsProcessed(State.iterations() * Rows);
}

void BM_Engine_OptimizeTable(benchmark::State& State) {
    const int32_t Rows = RowsOf(State);
    TKeyedSession& S = *Engine(Rows).Session;
    for (auto _ : State) {
        State.PauseTiming();
        TBVXBaseTable& Copy = KeyedWorkingCopy(S, "OrdersWork");
        TBVXTableManager& M = S.Open(true);
        TBVXTableManager& Target = OpenKeyedCopy(S, Copy);
        State.ResumeTiming();
        if (!M.OptimizeTable(Target, kKeyedPrimaryKey)) State.SkipWithError("stopped");
        Target.Close(false, true);
        State.PauseTiming();
        M.Close(false, true);
        Target.DeleteFiles();
        TBVXBaseTable* Dropped = &Copy;
        S.Manager->DropTemporaryTable(Dropped);
        State.ResumeTiming();
    }
    State.SetItemsProcessed(State.iterations() * Rows);
}

// The benchmarks of one size run together, the engine's before SQLite's,
// so that each side's table is made once per size.
void Register() {
    struct TMeasured {
        const char* Name;
        void (*Run)(benchmark::State&);
        int32_t Iterations;
    };
    const TMeasured kMeasured[] = {
        {"BM_Engine_CreateIndex", BM_Engine_CreateIndex, 2},
        {"BM_Engine_VerifyTable", BM_Engine_VerifyTable, 2},
        {"BM_Engine_RepairTable", BM_Engine_RepairTable, 2},
        {"BM_Engine_OptimizeTable", BM_Engine_OptimizeTable, 1},
        {"BM_SQLite_CreateIndex", BM_SQLite_CreateIndex, 2},
        {"BM_SQLite_IntegrityCheck", BM_SQLite_IntegrityCheck, 2},
        {"BM_SQLite_Vacuum", BM_SQLite_Vacuum, 1},
    };
    for (const int32_t Rows : Sizes())
        for (const TMeasured& M : kMeasured)
            benchmark::RegisterBenchmark(M.Name, M.Run)
                ->Arg(Rows)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(M.Iterations)
                ->UseRealTime();
}

void PrintRatios(const bench_sqlite::RatioReporter& Reporter) {
    for (const int32_t Rows : Sizes()) {
        auto Millis = [&](const char* Name) {
            const double Rate =
                Reporter.Rate(std::string(Name) + "/" + std::to_string(Rows) + "/iterations:");
            return Rate > 0 ? Rows / Rate * 1000 : 0.0;
        };
        std::printf("\nover %d rows%*s %12s %12s %8s %14s\n", Rows, 13, "", "engine ms",
                    "SQLite ms", "time x", "engine us/row");
        const struct {
            const char* What;
            const char* Ours;
            const char* Theirs;
        } kPairs[] = {
            {"CREATE INDEX", "BM_Engine_CreateIndex", "BM_SQLite_CreateIndex"},
            {"VERIFY / integrity_check", "BM_Engine_VerifyTable", "BM_SQLite_IntegrityCheck"},
            {"REPAIR / integrity_check", "BM_Engine_RepairTable", "BM_SQLite_IntegrityCheck"},
            {"OPTIMIZE / VACUUM", "BM_Engine_OptimizeTable", "BM_SQLite_Vacuum"},
        };
        for (const auto& Pair : kPairs) {
            const double Ours = Millis(Pair.Ours);
            const double Theirs = Millis(Pair.Theirs);
            if (Ours > 0 && Theirs > 0)
                std::printf("%-30s %12.0f %12.0f %7.2fx %14.2f\n", Pair.What, Ours, Theirs,
                            Ours / Theirs, Ours * 1000 / Rows);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    Register();
    bench_sqlite::RatioReporter reporter("items_per_second", PrintRatios);
    return bench_sqlite::RunWithRatios(argc, argv, reporter);
}
