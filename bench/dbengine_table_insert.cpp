// Row inserts through the table manager beside SQLite doing the same: a
// table with a primary key, a secondary index and a text index, filled one
// durable write per row and in one transaction of 100,000 rows; rows per
// second, the bytes the files take and the ratios close the report.
//
// Durability is matched: the engine's session forces every header write to
// disk (ForceBufferFlush: the files' blocks and headers are flushed with
// fdatasync at the end of each row write, or at the commit), SQLite runs
// with journal_mode=DELETE and synchronous=FULL (it syncs its journal and
// database at every commit). SQLite's table keeps its key in a separate
// unique index (Code INT, not a rowid alias) like the engine's primary-key
// index, and its text goes into a contentless FTS5 table, an index of words
// without a copy of the text, like the engine's text index.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>

#include "bench/sqlite_compare.h"
#include "tests/support/dbengine_keyed_table.h"

namespace {

using bench_sqlite::Exec;

using namespace dbengine;
using namespace dbengine::testing;

constexpr int32_t kDurableRows = 1000;        // one durable write each
constexpr int32_t kTransactionRows = 100000;  // in one transaction

TKeyedRow RowOf(int32_t I) {
    return {I, I % 97, KeyedNotes(I) + " " + KeyedNotes(I / 3 + 11)};
}

// The bytes the files of the last run take, by side and mode ("EngineDurable").
std::map<std::string, int64_t>& FileBytes() {
    static std::map<std::string, int64_t> Bytes;
    return Bytes;
}

int64_t FolderBytes(const std::string& Path) {
    int64_t Sum = 0;
    for (const auto& Entry : std::filesystem::directory_iterator(Path))
        if (Entry.is_regular_file() && Entry.path().extension() != ".BVXLck")
            Sum += static_cast<int64_t>(Entry.file_size());
    return Sum;
}

// Rows inserted into a fresh table of the engine; Transaction: all in one
// table transaction.
void EngineInsert(benchmark::State& State, int32_t Rows, bool Transaction) {
    const std::string Key = std::string("Engine") + (Transaction ? "Transaction" : "Durable");
    for (auto _ : State) {
        State.PauseTiming();
        TNamedTempFolder Folder("insertbench");
        {
            TKeyedSession Session(Folder.Path, nullptr, true, 4096);
            TBVXTableManager& M = Session.Open();
            State.ResumeTiming();
            if (Transaction) M.StartTableTransaction();
            for (int32_t I = 1; I <= Rows; ++I) InsertKeyed(M, RowOf(I));
            if (Transaction) M.CommitTableTransaction();
            State.PauseTiming();
            if (M.GetRowCount() != Rows) State.SkipWithError("rows missing");
            M.Close(false, true);
        }
        FileBytes()[Key] = FolderBytes(Folder.Path);
        State.ResumeTiming();
    }
    State.SetItemsProcessed(State.iterations() * Rows);
}

void SQLiteInsert(benchmark::State& State, int32_t Rows, bool Transaction) {
    const std::string Key = std::string("SQLite") + (Transaction ? "Transaction" : "Durable");
    for (auto _ : State) {
        State.PauseTiming();
        TNamedTempFolder Folder("insertbench");
        sqlite3* Db = nullptr;
        sqlite3_open((Folder.Path + "t.db").c_str(), &Db);
        Exec(Db, "PRAGMA journal_mode=DELETE");
        Exec(Db, "PRAGMA synchronous=FULL");
        Exec(Db, "CREATE TABLE Orders (Code INT NOT NULL PRIMARY KEY, Amount INTEGER, Notes TEXT)");
        Exec(Db, "CREATE INDEX ByAmount ON Orders (Amount)");
        Exec(Db, "CREATE VIRTUAL TABLE NoteWords USING fts5(Notes, content='')");
        sqlite3_stmt* Row = nullptr;
        sqlite3_stmt* Words = nullptr;
        sqlite3_prepare_v2(Db, "INSERT INTO Orders VALUES (?, ?, ?)", -1, &Row, nullptr);
        sqlite3_prepare_v2(Db, "INSERT INTO NoteWords (rowid, Notes) VALUES (?, ?)", -1, &Words,
                           nullptr);
        State.ResumeTiming();
        if (Transaction) Exec(Db, "BEGIN");
        for (int32_t I = 1; I <= Rows; ++I) {
            const TKeyedRow R = RowOf(I);
            // One row is one transaction of SQLite's too: the row and its words.
            if (!Transaction) Exec(Db, "BEGIN");
            sqlite3_bind_int(Row, 1, R.Code);
            sqlite3_bind_int(Row, 2, R.Amount);
            sqlite3_bind_text(Row, 3, R.Notes.data(), static_cast<int>(R.Notes.size()),
                              SQLITE_TRANSIENT);
            if (sqlite3_step(Row) != SQLITE_DONE) State.SkipWithError("SQLite refused a row");
            sqlite3_reset(Row);
            sqlite3_bind_int64(Words, 1, sqlite3_last_insert_rowid(Db));
            sqlite3_bind_text(Words, 2, R.Notes.data(), static_cast<int>(R.Notes.size()),
                              SQLITE_TRANSIENT);
            if (sqlite3_step(Words) != SQLITE_DONE) State.SkipWithError("SQLite refused words");
            sqlite3_reset(Words);
            if (!Transaction) Exec(Db, "COMMIT");
        }
        if (Transaction) Exec(Db, "COMMIT");
        State.PauseTiming();
        sqlite3_finalize(Row);
        sqlite3_finalize(Words);
        sqlite3_close(Db);
        FileBytes()[Key] = FolderBytes(Folder.Path);
        State.ResumeTiming();
    }
    State.SetItemsProcessed(State.iterations() * Rows);
}

void BM_Engine_InsertDurable(benchmark::State& State) {
    EngineInsert(State, kDurableRows, false);
}
void BM_SQLite_InsertDurable(benchmark::State& State) {
    SQLiteInsert(State, kDurableRows, false);
}
void BM_Engine_InsertTransaction(benchmark::State& State) {
    EngineInsert(State, kTransactionRows, true);
}
void BM_SQLite_InsertTransaction(benchmark::State& State) {
    SQLiteInsert(State, kTransactionRows, true);
}

BENCHMARK(BM_Engine_InsertDurable)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_SQLite_InsertDurable)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Engine_InsertTransaction)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_SQLite_InsertTransaction)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// Per mode the rows per second (wall-clock time: the syncs count) and file
// bytes of both, and how many times
// SQLite's time and size the engine's are.
void PrintRatios(const bench_sqlite::RatioReporter& Reporter) {
    std::printf("\n%-12s %14s %14s %10s %14s %14s %10s\n", "mode", "engine rows/s", "SQLite rows/s",
                "time x", "engine bytes", "SQLite bytes", "size x");
    for (const char* Mode : {"Durable", "Transaction"}) {
        const std::string Ours = std::string("BM_Engine_Insert") + Mode;
        const std::string Theirs = std::string("BM_SQLite_Insert") + Mode;
        const double OurRate = Reporter.Rate(Ours);
        const double TheirRate = Reporter.Rate(Theirs);
        if (OurRate <= 0 || TheirRate <= 0) continue;
        const int64_t OurBytes = FileBytes()[std::string("Engine") + Mode];
        const int64_t TheirBytes = FileBytes()[std::string("SQLite") + Mode];
        std::printf("%-12s %14.0f %14.0f %9.2fx %14lld %14lld %9.2fx\n", Mode, OurRate, TheirRate,
                    TheirRate / OurRate, static_cast<long long>(OurBytes),
                    static_cast<long long>(TheirBytes),
                    TheirBytes > 0 ? static_cast<double>(OurBytes) / TheirBytes : 0.0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    bench_sqlite::RatioReporter reporter("items_per_second", PrintRatios);
    return bench_sqlite::RunWithRatios(argc, argv, reporter);
}
