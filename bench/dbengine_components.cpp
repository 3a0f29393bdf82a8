// The query and table components and the BLOB stream as the help system uses
// them, beside SQLite: 10,000 point look-ups through a prepared,
// parameterised query (ParamByName, ExecSQL, the fields read, Close), the
// same look-ups with the table's FindKey, and 64 KB and 1 MB memo values
// written (edit, AsString, post) and read back through the BLOB stream. On
// SQLite's side a prepared statement with a bound key, and a bound BLOB
// written and read back. The report closes with the microseconds of each
// piece of work on both sides and the components' ratio to SQLite.
//
// Tables on both sides: Items (ID INTEGER PRIMARY KEY, Title VARCHAR(40),
// Price INTEGER) with 10,000 rows; Pages (ID INTEGER PRIMARY KEY, Body CLOB)
// with one row.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/sqlite_compare.h"
#include "dbengine/access/databasecomponent.h"
#include "dbengine/access/engine.h"
#include "dbengine/access/querycomponent.h"
#include "dbengine/access/sessioncomponent.h"
#include "dbengine/access/tablecomponent.h"
#include "dbengine/catalog/users.h"
#include "platform/data/fields.h"
#include "tests/support/dbengine_storage_doubles.h"
#include "tests/support/dbengine_table_dataset.h"

namespace {

using bench_sqlite::Exec;
using namespace dbengine;

// Row keys run from 1 to kRows on both sides, and KeyOf takes its remainder by the same number, so
// a change here alters the fill and the keys together.
constexpr int32_t kRows = 10000;
constexpr int32_t kLookups = 10000;

// The key of look-up n: every row once, in a scattered order.
int32_t KeyOf(int32_t N) {
    // 7919 shares no factor with 10000, so N from 0 to 9999 gives 10,000 different remainders, and
    // the 1 added shifts them to the keys 1 to 10000. N = 0, 1, 2 gives 1, 7920, 5839. The 64-bit
    // product keeps larger N from overflowing.
    return static_cast<int32_t>((static_cast<int64_t>(N) * 7919) % kRows) + 1;
}

std::string Text(int64_t Size) {
    std::string Bytes(static_cast<size_t>(Size), 'a');
    // Repeats the alphabet: i = 25 gives z and i = 26 starts again at a. There are no zero bytes,
    // so the length in characters equals the size in bytes.
    for (size_t i = 0; i < Bytes.size(); ++i) Bytes[i] = static_cast<char>('a' + i % 26);
    return Bytes;
}

// ---- the components' side ----

struct TEngineWorld {
    // Members are destroyed in reverse order, so the folder has to stay ahead of Form: it then
    // outlives the components created on Form.
    dbengine::testing::TNamedTempFolder Folder{"bvxbenchcomponents"};
    platform::TComponent Form{nullptr};
    TBVXDatabase* Database = nullptr;
    TBVXQuery* Lookup = nullptr;
    TBVXTable* Items = nullptr;
    TBVXTable* Pages = nullptr;

    // The order matters: the configuration path is set before the database opens, the tables exist
    // before the insert is prepared, and the look-up query and the two tables are opened on the
    // finished data.
    TEngineWorld() {
        Engine()->SetConfigPath(Folder.Path);
        Database =
            dbengine::testing::OpenNewDatabase(Form, "Bench", Folder.Path + "Bench", "bench");
        Database->Execute(
            "CREATE TABLE Items (ID INTEGER PRIMARY KEY, Title VARCHAR(40), Price INTEGER)");
        Database->Execute("CREATE TABLE Pages (ID INTEGER PRIMARY KEY, Body CLOB)");
        // The single row that the memo benchmarks edit in place; with just one row they need no
        // positioning before Edit.
        Database->Execute("INSERT INTO Pages VALUES (1, NULL)");
        // One transaction spans all the inserts, so the fill is not committed row by row.
        Database->StartTransaction(std::vector<std::string>(), -1);
        auto* Insert = new TBVXQuery(&Form);
        Bind(*Insert);
        Insert->SetSQLText("INSERT INTO Items VALUES (:ID, :Title, :Price)");
        Insert->Prepare();
        // Price is three times the key, so row 7920 holds 23760. TSQLiteWorld writes the same
        // titles and prices, which keeps the work per look-up equal.
        for (int32_t Id = 1; Id <= kRows; ++Id) {
            Insert->ParamByName("ID")->SetAsInteger(Id);
            Insert->ParamByName("Title")->SetAsString("Row " + std::to_string(Id));
            Insert->ParamByName("Price")->SetAsInteger(Id * 3);
            Insert->ExecSQL();
        }
        Database->Commit(false);
        delete Insert;
        Lookup = new TBVXQuery(&Form);
        Bind(*Lookup);
        Lookup->SetSQLText("SELECT ID, Title, Price FROM Items WHERE ID = :ID");
        // Prepared once here, so the timed look-ups change just the parameter and do not pay for
        // preparing the SQL again.
        Lookup->Prepare();
        Items = NewTable("Items");
        Pages = NewTable("Pages");
    }
    // Runs before Form and Folder are destroyed, so the engine is inactive by the time the
    // components and their directory go. The path is then cleared because it names this temporary
    // folder.
    ~TEngineWorld() {
        Engine()->SetActive(false);
        Engine()->SetConfigPath("");
    }
    // Has to run before a dataset is prepared or opened. The names are the ones given to
    // OpenNewDatabase in the constructor.
    static void Bind(TBVXDBDataSet& D) {
        D.SetSessionName("Bench");
        D.SetDatabaseName("bench");
    }
    TBVXTable* NewTable(const char* Name) {
        auto* T = new TBVXTable(&Form);
        Bind(*T);
        T->SetTableName(Name);
        T->Open();
        return T;
    }
};

// Held through a pointer so that main can destroy the world before it shuts the components down; a
// plain static object would live until after main returns.
std::unique_ptr<TEngineWorld>& WorldHolder() {
    static std::unique_ptr<TEngineWorld> world;
    return world;
}
TEngineWorld& World() {
    // Built by the first benchmark that asks for it, ahead of its timed loop, so the fill is not
    // measured and a run without component benchmarks skips it.
    if (!WorldHolder()) WorldHolder() = std::make_unique<TEngineWorld>();
    return *WorldHolder();
}

void BM_ComponentsQueryLookups(benchmark::State& State) {
    TBVXQuery& Q = *World().Lookup;
    // Fetched once outside the loop, so finding the parameter by name is not timed. The fields, in
    // contrast, are found by name again for each look-up.
    platform::TParam* Key = Q.ParamByName("ID");
    int64_t Sum = 0;
    for (auto _ : State) {
        for (int32_t n = 0; n < kLookups; ++n) {
            Key->SetAsInteger(KeyOf(n));
            Q.ExecSQL();
            Sum += Q.FieldByName("Price")->AsInteger() +
                   static_cast<int64_t>(Q.FieldByName("Title")->AsString().size());
            // Closes this look-up's result before the parameter changes and the query runs again.
            Q.Close();
        }
    }
    benchmark::DoNotOptimize(Sum);
    // One item is a whole batch of 10,000 look-ups, not a single one, so the reported rate is
    // batches per second.
    State.SetItemsProcessed(State.iterations());
}

void BM_ComponentsTableLookups(benchmark::State& State) {
    TBVXTable& T = *World().Items;
    // The table stays open for the whole run, so the field objects are fetched once and then read
    // whichever row FindKey has moved to.
    platform::TField* Price = T.FieldByName("Price");
    platform::TField* Title = T.FieldByName("Title");
    int64_t Sum = 0;
    for (auto _ : State) {
        for (int32_t n = 0; n < kLookups; ++n) {
            if (!T.FindKey({platform::Variant(KeyOf(n))})) State.SkipWithError("not found");
            Sum += Price->AsInteger() + static_cast<int64_t>(Title->AsString().size());
        }
    }
    benchmark::DoNotOptimize(Sum);
    State.SetItemsProcessed(State.iterations());
}

// Arg: the value's size in bytes.
void BM_ComponentsBlobWrite(benchmark::State& State) {
    // Each pass is a full edit, assignment and post of the same value on the one row of Pages.
    TBVXTable& T = *World().Pages;
    const std::string Value = Text(State.range(0));
    platform::TField* Body = T.FieldByName("Body");
    for (auto _ : State) {
        T.Edit();
        Body->SetAsString(Value);
        T.Post();
    }
    State.SetItemsProcessed(State.iterations());
}

void BM_ComponentsBlobRead(benchmark::State& State) {
    TBVXTable& T = *World().Pages;
    platform::TField* Body = T.FieldByName("Body");
    // Stores a value of the wanted size first, so the result does not depend on whether the write
    // benchmark ran or which size it left behind.
    T.Edit();
    Body->SetAsString(Text(State.range(0)));
    T.Post();
    size_t Total = 0;
    for (auto _ : State) Total += Body->AsString().size();
    // Each read must return the full value: 100 passes at 65536 bytes must add up to 6,553,600.
    if (Total != static_cast<size_t>(State.range(0)) * State.iterations())
        State.SkipWithError("short read");
    State.SetItemsProcessed(State.iterations());
}

// ---- SQLite's side ----

struct TSQLiteWorld {
    dbengine::testing::TNamedTempFolder Folder{"bvxbenchcomponentssqlite"};
    sqlite3* Db = nullptr;

    TSQLiteWorld() {
        if (sqlite3_open((Folder.Path + "rows.db").c_str(), &Db) != SQLITE_OK)
            throw std::runtime_error("SQLite did not open");
        // SQLite then does not wait for the disk to sync, so its writes are timed without that
        // delay.
        Exec(Db, "PRAGMA synchronous=OFF");
        Exec(Db, "CREATE TABLE Items (ID INTEGER PRIMARY KEY, Title VARCHAR(40), Price INTEGER)");
        Exec(Db, "CREATE TABLE Pages (ID INTEGER PRIMARY KEY, Body BLOB)");
        Exec(Db, "INSERT INTO Pages VALUES (1, NULL)");
        Exec(Db, "BEGIN");
        sqlite3_stmt* Insert = nullptr;
        sqlite3_prepare_v2(Db, "INSERT INTO Items VALUES (?, ?, ?)", -1, &Insert, nullptr);
        for (int32_t Id = 1; Id <= kRows; ++Id) {
            const std::string Title = "Row " + std::to_string(Id);
            sqlite3_bind_int(Insert, 1, Id);
            // SQLITE_TRANSIENT makes SQLite take its own copy, needed in general for a string that
            // lives for one pass of the loop.
            sqlite3_bind_text(Insert, 2, Title.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(Insert, 3, Id * 3);
            sqlite3_step(Insert);
            sqlite3_reset(Insert);
        }
        sqlite3_finalize(Insert);
        Exec(Db, "COMMIT");
    }
    // Closes the file before the Folder member is destroyed.
    ~TSQLiteWorld() { sqlite3_close(Db); }
};

TSQLiteWorld& Lite() {
    static TSQLiteWorld world;
    return world;
}

void BM_SQLiteQueryLookups(benchmark::State& State) {
    sqlite3_stmt* S = nullptr;
    sqlite3_prepare_v2(Lite().Db, "SELECT ID, Title, Price FROM Items WHERE ID = ?", -1, &S,
                       nullptr);
    int64_t Sum = 0;
    for (auto _ : State) {
        for (int32_t n = 0; n < kLookups; ++n) {
            sqlite3_bind_int(S, 1, KeyOf(n));
            if (sqlite3_step(S) != SQLITE_ROW) State.SkipWithError("not found");
            // Parameters count from 1 but columns from 0, so column 1 is Title and column 2 is
            // Price. The text pointer is valid only until the statement is stepped or reset, hence
            // the length is taken before the reset.
            const unsigned char* Title = sqlite3_column_text(S, 1);
            Sum += sqlite3_column_int(S, 2) +
                   static_cast<int64_t>(std::strlen(reinterpret_cast<const char*>(Title)));
            sqlite3_reset(S);
        }
    }
    sqlite3_finalize(S);
    benchmark::DoNotOptimize(Sum);
    State.SetItemsProcessed(State.iterations());
}

void BM_SQLiteBlobWrite(benchmark::State& State) {
    const std::string Value = Text(State.range(0));
    sqlite3_stmt* S = nullptr;
    sqlite3_prepare_v2(Lite().Db, "UPDATE Pages SET Body = ? WHERE ID = 1", -1, &S, nullptr);
    for (auto _ : State) {
        // SQLITE_STATIC avoids a copy and requires Value to outlive the statement's use of it,
        // which it does here. No transaction is open, so each UPDATE commits by itself.
        sqlite3_bind_blob(S, 1, Value.data(), static_cast<int>(Value.size()), SQLITE_STATIC);
        sqlite3_step(S);
        sqlite3_reset(S);
    }
    sqlite3_finalize(S);
    State.SetItemsProcessed(State.iterations());
}

void BM_SQLiteBlobRead(benchmark::State& State) {
    const std::string Value = Text(State.range(0));
    sqlite3_stmt* Write = nullptr;
    sqlite3_prepare_v2(Lite().Db, "UPDATE Pages SET Body = ? WHERE ID = 1", -1, &Write, nullptr);
    sqlite3_bind_blob(Write, 1, Value.data(), static_cast<int>(Value.size()), SQLITE_STATIC);
    sqlite3_step(Write);
    sqlite3_finalize(Write);
    sqlite3_stmt* S = nullptr;
    sqlite3_prepare_v2(Lite().Db, "SELECT Body FROM Pages WHERE ID = 1", -1, &S, nullptr);
    size_t Total = 0;
    for (auto _ : State) {
        if (sqlite3_step(S) != SQLITE_ROW) State.SkipWithError("not found");
        const auto* Bytes = static_cast<const char*>(sqlite3_column_blob(S, 0));
        // Copied out, as the field's AsString copies the value.
        const std::string Copy(Bytes, static_cast<size_t>(sqlite3_column_bytes(S, 0)));
        Total += Copy.size();
        // Invalidates the blob pointer, so the copy has to be made before this.
        sqlite3_reset(S);
    }
    sqlite3_finalize(S);
    benchmark::DoNotOptimize(Total);
    State.SetItemsProcessed(State.iterations());
}

BENCHMARK(BM_ComponentsQueryLookups)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComponentsTableLookups)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SQLiteQueryLookups)->Unit(benchmark::kMillisecond);
// The argument becomes part of the benchmark's name: 64 << 10 gives the suffix /65536. PrintTable
// finds results by these names, so a changed size must be changed there too.
BENCHMARK(BM_ComponentsBlobWrite)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SQLiteBlobWrite)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ComponentsBlobRead)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SQLiteBlobRead)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

void PrintTable(const bench_sqlite::RatioReporter& Reporter) {
    std::printf("\n%-40s %14s %14s %10s\n", "work", "components us", "SQLite us", "/SQLite");
    struct TRow {
        const char* Label;
        const char* Ours;
        const char* Theirs;
    };
    // Both look-up rows are measured against SQLite's prepared query, the one look-up timed on
    // that side.
    const TRow Rows[] = {
        {"10,000 look-ups, query", "BM_ComponentsQueryLookups", "BM_SQLiteQueryLookups"},
        {"10,000 look-ups, table FindKey", "BM_ComponentsTableLookups", "BM_SQLiteQueryLookups"},
        {"memo 64 KB written", "BM_ComponentsBlobWrite/65536", "BM_SQLiteBlobWrite/65536"},
        {"memo 1 MB written", "BM_ComponentsBlobWrite/1048576", "BM_SQLiteBlobWrite/1048576"},
        {"memo 64 KB read", "BM_ComponentsBlobRead/65536", "BM_SQLiteBlobRead/65536"},
        {"memo 1 MB read", "BM_ComponentsBlobRead/1048576", "BM_SQLiteBlobRead/1048576"},
    };
    for (const TRow& Row : Rows) {
        const double Ours = Reporter.Rate(Row.Ours);
        const double Theirs = Reporter.Rate(Row.Theirs);
        // Leaves out a row when either side has no positive rate, which also keeps the divisions
        // below away from zero.
        if (Ours <= 0 || Theirs <= 0) continue;
        // Turns rates into microseconds per item: 50 and 200 items per second print as 20000.0 and
        // 5000.0 with a ratio of 4.00, meaning the components took four times as long.
        std::printf("%-40s %14.1f %14.1f %10.2f\n", Row.Label, 1e6 / Ours, 1e6 / Theirs,
                    Theirs / Ours);
    }
}

}  // namespace

int main(int argc, char** argv) {
    dbengine::StartupBVXComponents();
    int Code = 0;
    {
        bench_sqlite::RatioReporter Reporter("items_per_second", PrintTable);
        Code = bench_sqlite::RunWithRatios(argc, argv, Reporter);
    }
    // Must come before the shutdown, because the world's destructor still calls Engine().
    WorldHolder().reset();
    dbengine::ShutdownBVXComponents();
    return Code;
}
