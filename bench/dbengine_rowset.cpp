// The rows file beside SQLite: appending rows of about 100 bytes in one
// transaction, a full scan, and reads by row number (SQLite: by rowid), each
// on disk in a temporary folder; the ratios close the report.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/sqlite_compare.h"
#include "dbengine/catalog/columns.h"
#include "dbengine/catalog/databases.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/foundation/common.h"
#include "dbengine/storage/rowset.h"
#include "tests/support/dbengine_row_doubles.h"
#include "tests/support/dbengine_rows_table.h"

namespace {

using namespace dbengine;
using dbengine::testing::OpenRowsFile;
using dbengine::testing::TNamedTempFolder;
using dbengine::testing::TTestRowsTable;
using dbengine::testing::TTestRowValues;

// Runs the same three workloads against a rows file and an SQLite table and prints how their rates
// compare. Each benchmark owns a table object, whose Fill empties the table and writes kRows rows
// in one transaction; the append runs time Fill itself, while the scans and reads call it once
// before their loop. TextOf and RandomNumbers give both sides the same texts and the same row
// numbers. The benchmarks report items per second, and PrintRatios finds each pair by its function
// names, so those names and its list of operations must stay in step.
constexpr int32_t kRows = 20000;
constexpr int32_t kReads = 10000;

// Pads the text to exactly 80 characters, the width of the engine's Text column. For I = 1 the
// prefix "row 1 " has 6 characters, so the first letter is 'a' + (6 + 1) % 26 = 'h', and the next
// ones follow in the alphabet.
std::string TextOf(int32_t I) {
    std::string text = "row " + std::to_string(I) + " ";
    while (text.size() < 80) text += static_cast<char>('a' + (text.size() + I) % 26);
    return text;
}

// The table (__RowID, Code Integer, Text Char(80)): 112-byte rows.
struct TEngineTable : TTestRowsTable {
    std::unique_ptr<TBVXRowsetManager> Rows;
    std::unique_ptr<TBVXRowsetNavigator> Nav;
    // The one row buffer behind Row, overwritten for each insert. It is declared before Row, which
    // is bound to it, and so outlives it.
    TBVXMemoryStream Image;
    std::unique_ptr<TTestRowValues> Row;

    TEngineTable()
        : TTestRowsTable("rowsbench", "T",
                         {{"Code", DATATYPE_INTEGER}, {"Text", DATATYPE_CHAR, 80}}) {
        Rows = OpenRowsFile(*Manager);
        Nav = std::make_unique<TBVXRowsetNavigator>(Rows.get());
        Row = std::make_unique<TTestRowValues>(Table.Columns.get());
        Image.SetSize(Table.RowSize);
        Row->SetRowStream(&Image);
    }
    // The navigator was made over Rows, so it goes before the file is closed.
    ~TEngineTable() {
        Nav.reset();
        try {
            Rows->Close();
        } catch (...) {  // a destructor lets nothing out
        }
    }

    // An empty file, then kRows rows in one transaction.
    void Fill() {
        Rows->Empty();
        Rows->WriteHeader(false);
        Rows->StartTransaction();
        for (int32_t i = 1; i <= kRows; ++i) {
            Row->SetAllNull();
            // Value 0 is the __RowID column, which the table has ahead of the two declared ones;
            // Code and Text are therefore values 1 and 2.
            Row->RowValue(0)->SetAsInteger(Rows->NextRowID());
            Row->RowValue(1)->SetAsInteger(i);
            Row->RowValue(2)->SetAsString(TextOf(i));
            int32_t counter = 0, number = 0;
            Nav->InsertRow(Rows->NextRowVersion(), *Row, counter, number);
        }
        // The commit is part of Fill, so the append benchmark pays for it as the SQLite side pays
        // for its COMMIT.
        Rows->CommitTransaction(true, true);
    }
};

// The destructor body closes the database before the member Folder is destroyed, so the file is no
// longer open when the folder goes.
struct TSQLiteTable {
    TNamedTempFolder Folder{"sqlitebench"};
    sqlite3* Db = nullptr;
    TSQLiteTable() {
        sqlite3_open((Folder.Path + "t.db").c_str(), &Db);
        sqlite3_exec(Db, "CREATE TABLE t (code INTEGER, text TEXT)", nullptr, nullptr, nullptr);
    }
    ~TSQLiteTable() { sqlite3_close(Db); }
    void Fill() {
        // With the table emptied, SQLite numbers the rowids from 1 again, so after each Fill they
        // run from 1 to kRows, the range RandomNumbers draws from.
        sqlite3_exec(Db, "DELETE FROM t", nullptr, nullptr, nullptr);
        // Without the explicit transaction SQLite would commit each INSERT on its own.
        sqlite3_exec(Db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(Db, "INSERT INTO t VALUES (?, ?)", -1, &insert, nullptr);
        for (int32_t i = 1; i <= kRows; ++i) {
            const std::string text = TextOf(i);
            sqlite3_bind_int(insert, 1, i);
            // SQLite takes its own copy of the bytes, because the binding outlasts text, which
            // ends with each pass.
            sqlite3_bind_text(insert, 2, text.data(), static_cast<int>(text.size()),
                              SQLITE_TRANSIENT);
            sqlite3_step(insert);
            // A statement that has been stepped must be reset before new values can be bound to
            // it.
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(Db, "COMMIT", nullptr, nullptr, nullptr);
    }
};

// The fixed seed gives both sides the same sequence on every call. Both bounds are included, and a
// number may occur more than once.
std::vector<int32_t> RandomNumbers() {
    std::mt19937 random(31);
    std::uniform_int_distribution<int32_t> pick(1, kRows);
    std::vector<int32_t> numbers(kReads);
    for (int32_t& n : numbers) n = pick(random);
    return numbers;
}

void BM_Engine_Append(benchmark::State& State) {
    TEngineTable t;
    for (auto _ : State) t.Fill();
    State.SetItemsProcessed(State.iterations() * kRows);
}

void BM_SQLite_Append(benchmark::State& State) {
    TSQLiteTable t;
    for (auto _ : State) t.Fill();
    State.SetItemsProcessed(State.iterations() * kRows);
}

void BM_Engine_Scan(benchmark::State& State) {
    TEngineTable t;
    t.Fill();
    for (auto _ : State) {
        int64_t sum = 0;
        bool restart = false;
        // FEOF is tested before each read, so an empty file would give no reads. Over a filled
        // table the sum is 20000 * 20001 / 2 = 200,010,000.
        for (t.Nav->First(restart); !t.Nav->FEOF; t.Nav->Next(restart))
            sum += t.Nav->CurrentValues->RowValue(1)->GetAsInteger();
        benchmark::DoNotOptimize(sum);
    }
    State.SetItemsProcessed(State.iterations() * kRows);
}

void BM_SQLite_Scan(benchmark::State& State) {
    TSQLiteTable t;
    t.Fill();
    sqlite3_stmt* scan = nullptr;
    sqlite3_prepare_v2(t.Db, "SELECT code, text FROM t", -1, &scan, nullptr);
    for (auto _ : State) {
        int64_t sum = 0;
        while (sqlite3_step(scan) == SQLITE_ROW) sum += sqlite3_column_int(scan, 0);
        // Rewinds the statement so that the next iteration scans from the first row again.
        sqlite3_reset(scan);
        benchmark::DoNotOptimize(sum);
    }
    // Finalized before t is destroyed, since sqlite3_close refuses to close a connection that
    // still has prepared statements.
    sqlite3_finalize(scan);
    State.SetItemsProcessed(State.iterations() * kRows);
}

void BM_Engine_ReadByNumber(benchmark::State& State) {
    TEngineTable t;
    t.Fill();
    const std::vector<int32_t> numbers = RandomNumbers();
    for (auto _ : State) {
        int64_t sum = 0;
        bool restart = false;
        for (int32_t n : numbers) {
            // Moves the navigator directly to the row number; the line after it reads Code from
            // the navigator's current values.
            t.Nav->SetToRow(n, restart);
            sum += t.Nav->CurrentValues->RowValue(1)->GetAsInteger();
        }
        benchmark::DoNotOptimize(sum);
    }
    // An iteration counts kReads look-ups, not the kRows rows of the table.
    State.SetItemsProcessed(State.iterations() * kReads);
}

void BM_SQLite_ReadByNumber(benchmark::State& State) {
    TSQLiteTable t;
    t.Fill();
    const std::vector<int32_t> numbers = RandomNumbers();
    sqlite3_stmt* read = nullptr;
    sqlite3_prepare_v2(t.Db, "SELECT code, text FROM t WHERE rowid = ?", -1, &read, nullptr);
    for (auto _ : State) {
        int64_t sum = 0;
        for (int32_t n : numbers) {
            sqlite3_bind_int(read, 1, n);
            if (sqlite3_step(read) == SQLITE_ROW) sum += sqlite3_column_int(read, 0);
            sqlite3_reset(read);
        }
        benchmark::DoNotOptimize(sum);
    }
    sqlite3_finalize(read);
    State.SetItemsProcessed(State.iterations() * kReads);
}

BENCHMARK(BM_Engine_Append)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SQLite_Append)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_Scan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SQLite_Scan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_ReadByNumber)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SQLite_ReadByNumber)->Unit(benchmark::kMillisecond);

// Per operation the rows per second of both and how many times SQLite's time
// the rows file takes.
void PrintRatios(const bench_sqlite::RatioReporter& Reporter) {
    std::printf("\n%-14s %16s %16s %12s\n", "operation", "rows file rows/s", "SQLite rows/s",
                "time ratio");
    for (const char* op : {"Append", "Scan", "ReadByNumber"}) {
        const double ours = Reporter.Rate(std::string("BM_Engine_") + op);
        const double theirs = Reporter.Rate(std::string("BM_SQLite_") + op);
        // An operation without a positive rate on both sides gets no line, which also keeps zero
        // out of the division.
        if (ours <= 0 || theirs <= 0) continue;
        // Time per row is the inverse of the rate, so the time ratio is SQLite's rate over the
        // engine's: 2,000,000 rows/s against SQLite's 1,000,000 prints 0.50x, half the time.
        std::printf("%-14s %16.0f %16.0f %11.2fx\n", op, ours, theirs, theirs / ours);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The counter named here is the one SetItemsProcessed fills in each benchmark.
    bench_sqlite::RatioReporter reporter("items_per_second", PrintRatios);
    return bench_sqlite::RunWithRatios(argc, argv, reporter);
}
