// Table maintenance over 1,000,000 rows: CREATE INDEX through the table
// manager beside SQLite's CREATE INDEX on the same rows (both times and the
// ratio close the report), and the times of VERIFY TABLE and of OPTIMIZE
// TABLE's rewrite, alone, for trend.
//
// Both sides hold the same rows: a key column with its own unique index
// (SQLite's Code INT PRIMARY KEY is such an index, not a rowid alias, like
// the engine's primary-key index), an Integer column Amount and a short
// text. The index made is the one over Amount; its build ends with its pages
// on disk on both sides (the engine closes the table, SQLite commits).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "bench/sqlite_compare.h"
#include "dbengine/catalog/schemas.h"
#include "tests/support/dbengine_keyed_copy.h"
#include "tests/support/dbengine_keyed_table.h"

namespace {

using bench_sqlite::Exec;

using namespace dbengine;
using namespace dbengine::testing;

constexpr int32_t kRows = 1000000;

TKeyedRow RowOf(int32_t I) {
    // Codes stored out of order, amounts with many repeats.
    const int32_t Code = static_cast<int32_t>((static_cast<int64_t>(I) * 7919) % kRows) + 1;
    return {Code, Code % 9973, KeyedNotes(Code)};
}

// The engine's table: the keyed table with its primary key only, filled once.
class TEngineTable {
  public:
    TEngineTable() : Folder("maintbench") {
        Session = Open();
        TBVXTableManager& M = Session->Open(true);
        M.StartTableTransaction();
        for (int32_t I = 0; I < kRows; ++I) InsertKeyed(M, RowOf(I));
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
    std::unique_ptr<TKeyedSession> Session;
};

TEngineTable& Engine() {
    static TEngineTable Table;
    return Table;
}

struct TSQLiteTable {
    TSQLiteTable() : Folder("maintbenchsql") {
        sqlite3_open((Folder.Path + "t.db").c_str(), &Db);
        Exec(Db, "PRAGMA journal_mode=DELETE");
        Exec(Db, "PRAGMA synchronous=FULL");
        Exec(Db, "CREATE TABLE Orders (Code INT NOT NULL PRIMARY KEY, Amount INTEGER, Notes TEXT)");
        sqlite3_stmt* Row = nullptr;
        sqlite3_prepare_v2(Db, "INSERT INTO Orders VALUES (?, ?, ?)", -1, &Row, nullptr);
        Exec(Db, "BEGIN");
        for (int32_t I = 0; I < kRows; ++I) {
            const TKeyedRow R = RowOf(I);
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
    sqlite3* Db = nullptr;
};

TSQLiteTable& SQLite() {
    static TSQLiteTable Table;
    return Table;
}

void BM_Engine_CreateIndex(benchmark::State& State) {
    TEngineTable& T = Engine();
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
        if (Again.GetIndexManager()->Entries.at(1).ExternalKeyCount != kRows)
            State.SkipWithError("keys missing");
        Again.RemoveIndex(1, false);
        Again.Close(false, true);
        S.Orders->Indexes->Delete(1);
        std::unique_ptr<TBVXConfigObject> Gone(Index);
        Again.DeleteOldCopies();
        State.ResumeTiming();
    }
    State.SetItemsProcessed(State.iterations() * kRows);
}

void BM_SQLite_CreateIndex(benchmark::State& State) {
    TSQLiteTable& T = SQLite();
    for (auto _ : State) {
        Exec(T.Db, "CREATE INDEX AmountAgain ON Orders (Amount)");
        State.PauseTiming();
        Exec(T.Db, "DROP INDEX AmountAgain");
        State.ResumeTiming();
    }
    State.SetItemsProcessed(State.iterations() * kRows);
}

void BM_Engine_VerifyTable(benchmark::State& State) {
    TKeyedSession& S = *Engine().Session;
    for (auto _ : State) {
        TBVXTableManager& M = S.Open(false);
        M.LockObject(LOCK_READ);
        if (!M.VerifyTable(false, false)) State.SkipWithError("the verification stopped");
        M.UnlockObject(LOCK_READ);
        M.Close(false, true);
    }
    State.SetItemsProcessed(State.iterations() * kRows);
}

void BM_Engine_OptimizeTable(benchmark::State& State) {
    TKeyedSession& S = *Engine().Session;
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
    State.SetItemsProcessed(State.iterations() * kRows);
}

BENCHMARK(BM_Engine_CreateIndex)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_SQLite_CreateIndex)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_Engine_VerifyTable)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_Engine_OptimizeTable)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void PrintRatios(const bench_sqlite::RatioReporter& Reporter) {
    auto Millis = [&](const char* Name) {
        const double Rate = Reporter.Rate(Name);
        return Rate > 0 ? kRows / Rate * 1000 : 0.0;
    };
    const double Ours = Millis("BM_Engine_CreateIndex");
    const double Theirs = Millis("BM_SQLite_CreateIndex");
    std::printf("\n%-26s %12s %12s %8s\n", "over 1,000,000 rows", "engine ms", "SQLite ms",
                "time x");
    if (Ours > 0 && Theirs > 0)
        std::printf("%-26s %12.0f %12.0f %7.2fx\n", "CREATE INDEX", Ours, Theirs, Ours / Theirs);
    std::printf("%-26s %12.0f\n", "VERIFY TABLE", Millis("BM_Engine_VerifyTable"));
    std::printf("%-26s %12.0f\n", "OPTIMIZE TABLE (rewrite)", Millis("BM_Engine_OptimizeTable"));
}

}  // namespace

int main(int argc, char** argv) {
    bench_sqlite::RatioReporter reporter("items_per_second", PrintRatios);
    return bench_sqlite::RunWithRatios(argc, argv, reporter);
}
