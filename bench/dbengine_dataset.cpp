// The dataset over a table cursor as the help system uses it, beside the
// bare engine cursor and beside SQLite: walking every row (First, then Next
// to the end, reading an integer, a string and a decimal of each row), a
// Locate on an indexed and on an unindexed column, and editing and posting
// 1,000 rows in one transaction. The report closes with the microseconds of
// each piece of work on the three sides and the dataset's ratios to the
// cursor and to SQLite.
//
// Table on every side: Items (ID INTEGER PRIMARY KEY, Title VARCHAR(40),
// Size INTEGER indexed, Other INTEGER, Price DECIMAL(10,2)); the row count
// follows BVX_BENCH_ROWS (100,000).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/sqlite_compare.h"
#include "dbengine/access/databasecomponent.h"
#include "dbengine/access/dbdataset.h"
#include "dbengine/access/engine.h"
#include "dbengine/access/localsession.h"
#include "dbengine/access/sessioncomponent.h"
#include "dbengine/catalog/databases.h"
#include "dbengine/catalog/users.h"
#include "dbengine/foundation/cursor.h"
#include "dbengine/foundation/managers.h"
#include "dbengine/foundation/params.h"
#include "dbengine/foundation/values.h"
#include "platform/data/fields.h"
#include "tests/support/dbengine_storage_doubles.h"
#include "tests/support/dbengine_table_dataset.h"

namespace {

using bench_sqlite::EnvCount;
using bench_sqlite::Exec;
using namespace dbengine;

// Runs the same three jobs on three sides fed from common row generators. The engine's side loads
// one database at first use and keeps one dataset open on it across benchmarks, while the bare
// cursors are opened anew on that database by each benchmark function; SQLite has a file of its
// own. An iteration counts as one item, so the report can turn rates into microseconds per job.
// The edits change stored rows and are therefore registered after the look-ups, and main frees the
// engine's world before it shuts the components down.
constexpr int32_t kEdits = 1000;

// The environment is read on the first call and the number kept, so both loads and the look-ups
// agree on one count for the whole run.
int32_t RowCount() {
    static const int32_t rows = EnvCount("BVX_BENCH_ROWS", 100000);
    return rows;
}
// Scatters the values over 0 to 100002 so that index order differs from ID order: ID 50001 gives
// 395957919 % 100003 = 46042. Both factors are prime, so values start to repeat only from ID
// 100004 on. The product is taken in 64 bits because it would overflow 32 from ID 271182.
int32_t SizeOf(int32_t Id) {
    return static_cast<int32_t>((static_cast<int64_t>(Id) * 7919) % 100003);
}
// The same scheme over 0 to 1000002. Here 64 bits matter at the default size already: ID 50001
// gives 5236554729 % 1000003 = 539021.
int32_t OtherOf(int32_t Id) {
    return static_cast<int32_t>((static_cast<int64_t>(Id) * 104729) % 1000003);
}
// The row looked up: one from the middle.
int32_t Wanted() {
    // With 100,000 rows this is ID 50001. The halving rounds down, so a table of one row gives ID
    // 1, and any positive count gives an ID that exists.
    return RowCount() / 2 + 1;
}

using dbengine::testing::TTableDataSet;

// ---- the engine's side ----

struct TEngineWorld {
    // Declared first and so destroyed last, after the destructor's body and after Form.
    dbengine::testing::TNamedTempFolder Folder{"bvxbenchdataset"};
    platform::TComponent Form{nullptr};
    TBVXDatabase* Database = nullptr;
    TTableDataSet* Rows = nullptr;

    TEngineWorld() {
        // Set before the database is opened, since the engine works from this folder from then on.
        Engine()->SetConfigPath(Folder.Path);
        Database =
            dbengine::testing::OpenNewDatabase(Form, "Bench", Folder.Path + "Bench", "bench");
        Run("CREATE TABLE Items (ID INTEGER PRIMARY KEY, Title VARCHAR(40), Size INTEGER, "
            "Other INTEGER, Price DECIMAL(10,2))");
        Run("CREATE INDEX BySize ON Items (Size)");
        // One transaction spans the whole load, so the commit is paid once and not per row.
        Database->StartTransaction(std::vector<std::string>(), -1);
        // Prepared once; the loop overwrites the five parameter values and executes the same
        // statement again.
        std::unique_ptr<TBVXStatementManager> Insert(Database->DatabaseManager()->PrepareStatement(
            "INSERT INTO Items VALUES (?, ?, ?, ?, ?)"));
        for (int32_t Id = 1; Id <= RowCount(); ++Id) {
            TBVXParamValues& P = *Insert->Params;
            P.Values[0]->SetAsInteger(Id);
            P.Values[1]->SetAsString("Row " + std::to_string(Id));
            P.Values[2]->SetAsInteger(SizeOf(Id));
            P.Values[3]->SetAsInteger(OtherOf(Id));
            P.Values[4]->SetAsDecimal(int64_t{Id} * 100 + 2500);
            Insert->Execute();
        }
        Database->Commit(false);
        Rows = new TTableDataSet(&Form);
        // The session and database names must be the ones given to OpenNewDatabase above, and the
        // dataset is opened after the commit, when the rows are in place.
        Rows->SetSessionName("Bench");
        Rows->SetDatabaseName("bench");
        Rows->TableName = "Items";
        Rows->Open();
    }
    // The engine is made inactive before its configuration path changes; both happen while Form
    // and Folder still exist.
    ~TEngineWorld() {
        Engine()->SetActive(false);
        Engine()->SetConfigPath("");
    }
    // Prepares, executes and frees one statement without parameters. Database must be set first,
    // so the constructor opens it before the first call.
    void Run(const std::string& Text) {
        std::unique_ptr<TBVXStatementManager> S(
            Database->DatabaseManager()->PrepareStatement(Text));
        S->Execute();
    }
};

// Made at first use; freed before the components shut down.
std::unique_ptr<TEngineWorld>& WorldHolder() {
    // A holder instead of a plain static object, because main must be able to free the world
    // early; a static object would live until after the components' shutdown.
    static std::unique_ptr<TEngineWorld> world;
    return world;
}
TEngineWorld& World() {
    // Loading happens in the first benchmark that asks, before its timed loop. A run filtered down
    // to SQLite never builds this world.
    if (!WorldHolder()) WorldHolder() = std::make_unique<TEngineWorld>();
    return *WorldHolder();
}

// The cursor's value of the visible column named Name in Row.
TBVXValue& ValueOf(TBVXCursor& Cursor, TBVXCursorRow& Row, const char* Name) {
    // The name leads to the cursor's column, and the position of that column's source column is
    // the index into the row's values. The look-up result is not tested, so Name must exist in the
    // cursor.
    TBVXCursorColumn* Column =
        static_cast<TBVXCursorColumn*>(Cursor.CursorColumns->FindByName(Name, true));
    return *Row.RowValues->RowValue(Column->GetSourceColumn()->Position);
}

void BM_DataSetWalk(benchmark::State& State) {
    TTableDataSet& D = *World().Rows;
    // The fields are looked up once, outside the timing; they deliver the values of whichever row
    // is current.
    platform::TField* Id = D.FieldByName("ID");
    platform::TField* Title = D.FieldByName("Title");
    platform::TField* Price = D.FieldByName("Price");
    int64_t Sum = 0;
    for (auto _ : State) {
        // First makes the pass independent of where an earlier benchmark left the shared dataset.
        for (D.First(); !D.Eof(); D.Next()) {
            Sum += Id->AsInteger() + static_cast<int64_t>(Title->AsString().size()) +
                   Price->AsCurrency();
        }
    }
    // Uses the sum, so that the compiler cannot drop the reads that feed it.
    benchmark::DoNotOptimize(Sum);
    // One item is a whole walk, not a row; the report's microseconds are therefore per walk.
    State.SetItemsProcessed(State.iterations());
}

void BM_CursorWalk(benchmark::State& State) {
    // The last argument is true for the two cursors that read and false for the one that updates
    // rows.
    std::unique_ptr<TBVXCursor> C =
        World().Database->DatabaseManager()->OpenTable("", "Items", false, true);
    std::unique_ptr<TBVXCursorRow> Row = C->CreateRow();
    // These point into Row's values, so they stay good for the whole loop while GetCurrentRow
    // refills the same Row.
    TBVXValue* Id = &ValueOf(*C, *Row, "ID");
    TBVXValue* Title = &ValueOf(*C, *Row, "Title");
    TBVXValue* Price = &ValueOf(*C, *Row, "Price");
    int64_t Sum = 0;
    for (auto _ : State) {
        for (C->First(); !C->GetEOF(); C->Next()) {
            C->GetCurrentRow(*Row, false);
            Sum += Id->GetAsInteger() + static_cast<int64_t>(Title->GetAsString().size()) +
                   Price->GetAsDecimal();
        }
    }
    benchmark::DoNotOptimize(Sum);
    State.SetItemsProcessed(State.iterations());
}

// Arg 1: the indexed column Size; 0: the unindexed Other.
void BM_DataSetLocate(benchmark::State& State) {
    TTableDataSet& D = *World().Rows;
    const bool Indexed = State.range(0) != 0;
    // Worked out before the loop, so the arithmetic is not timed. At the default size it is 46042
    // for Size and 539021 for Other.
    const int32_t Value = Indexed ? SizeOf(Wanted()) : OtherOf(Wanted());
    for (auto _ : State) {
        // A miss marks the benchmark as failed, so that a fruitless search is not reported as a
        // speed.
        if (!D.Locate(Indexed ? "Size" : "Other", platform::Variant(Value), {}))
            State.SkipWithError("not found");
    }
    State.SetItemsProcessed(State.iterations());
}

void BM_CursorLocate(benchmark::State& State) {
    std::unique_ptr<TBVXCursor> C =
        World().Database->DatabaseManager()->OpenTable("", "Items", false, true);
    const bool Indexed = State.range(0) != 0;
    // Values is built over this column list, so the list is declared first and outlives it.
    std::unique_ptr<TBVXMappedCursorColumns> Columns = C->GetColumnList(Indexed ? "Size" : "Other");
    TBVXContainedCursorColumnValues Values(Columns.get());
    // Set once: the same search value serves all iterations.
    Values.Values[0]->SetAsInteger(Indexed ? SizeOf(Wanted()) : OtherOf(Wanted()));
    for (auto _ : State) {
        if (!C->LocateRow(*Columns, Values, 0, false)) State.SkipWithError("not found");
    }
    State.SetItemsProcessed(State.iterations());
}

// 1,000 rows from the first: edited, one integer changed, posted; one
// transaction.
void BM_DataSetEdit(benchmark::State& State) {
    TEngineWorld& W = World();
    TTableDataSet& D = *W.Rows;
    // Other is neither the primary key nor part of BySize, so the edits change no indexed value.
    platform::TField* Other = D.FieldByName("Other");
    int32_t Round = 0;
    for (auto _ : State) {
        ++Round;
        W.Database->StartTransaction(std::vector<std::string>(), -1);
        D.First();
        // A table of fewer than 1,000 rows ends the batch early, yet the batch still counts as one
        // item.
        for (int32_t n = 0; n < kEdits && !D.Eof(); ++n) {
            D.Edit();
            // Successive rounds write different values, so a post does not store what is already
            // there: the first row gets 1000 in round 1 and 2000 in round 2.
            Other->SetAsInteger(Round * kEdits + n);
            D.Post();
            D.Next();
        }
        W.Database->Commit(false);
    }
    // One item is the whole transaction, including its start and commit.
    State.SetItemsProcessed(State.iterations());
}

void BM_CursorEdit(benchmark::State& State) {
    TEngineWorld& W = World();
    std::unique_ptr<TBVXCursor> C =
        W.Database->DatabaseManager()->OpenTable("", "Items", false, false);
    std::unique_ptr<TBVXCursorRow> Row = C->CreateRow();
    TBVXValue* Other = &ValueOf(*C, *Row, "Other");
    int32_t Round = 0;
    for (auto _ : State) {
        ++Round;
        W.Database->StartTransaction(std::vector<std::string>(), -1);
        C->First();
        for (int32_t n = 0; n < kEdits && !C->GetEOF(); ++n) {
            C->GetCurrentRow(*Row, false);
            C->GetCurrentRow(*Row, true);  // locked and read again, as Edit does
            // Must follow both reads, which refill Row and would overwrite the new value, and
            // precede UpdateRow, which takes it from Row.
            Other->SetAsInteger(Round * kEdits + n);
            C->UpdateRow(*Row);
            C->Next();
        }
        W.Database->Commit(false);
    }
    State.SetItemsProcessed(State.iterations());
}

// ---- SQLite's side ----

struct TSQLiteWorld {
    // Destroyed after the destructor's body has closed the database file inside it.
    dbengine::testing::TNamedTempFolder Folder{"bvxbenchdatasetsqlite"};
    sqlite3* Db = nullptr;

    TSQLiteWorld() {
        if (sqlite3_open((Folder.Path + "rows.db").c_str(), &Db) != SQLITE_OK)
            throw std::runtime_error("SQLite did not open");
        // SQLite then does not wait for the disk to flush its writes, so its edit times hold no
        // such waits.
        Exec(Db, "PRAGMA synchronous=OFF");
        Exec(Db,
             "CREATE TABLE Items (ID INTEGER PRIMARY KEY, Title VARCHAR(40), Size INTEGER, "
             "Other INTEGER, Price DECIMAL(10,2))");
        Exec(Db, "CREATE INDEX BySize ON Items (Size)");
        Exec(Db, "BEGIN");
        sqlite3_stmt* Insert = nullptr;
        sqlite3_prepare_v2(Db, "INSERT INTO Items VALUES (?, ?, ?, ?, ?)", -1, &Insert, nullptr);
        for (int32_t Id = 1; Id <= RowCount(); ++Id) {
            const std::string Title = "Row " + std::to_string(Id);
            sqlite3_bind_int(Insert, 1, Id);
            // SQLite takes its own copy, because Title is gone at the end of the pass while the
            // binding stays.
            sqlite3_bind_text(Insert, 2, Title.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(Insert, 3, SizeOf(Id));
            sqlite3_bind_int(Insert, 4, OtherOf(Id));
            sqlite3_bind_double(Insert, 5, Id + 0.25);
            sqlite3_step(Insert);
            // A statement that has been stepped must be reset before new values can be bound to
            // it.
            sqlite3_reset(Insert);
        }
        sqlite3_finalize(Insert);
        Exec(Db, "COMMIT");
    }
    // Closing succeeds only when no statement is left open, which is why the SQLite functions
    // finalize theirs.
    ~TSQLiteWorld() { sqlite3_close(Db); }
};

TSQLiteWorld& Lite() {
    // Needs no early release as the engine's world does: it uses no engine component at its end.
    static TSQLiteWorld world;
    return world;
}

void BM_SQLiteWalk(benchmark::State& State) {
    sqlite3_stmt* S = nullptr;
    sqlite3_prepare_v2(Lite().Db, "SELECT ID, Title, Price FROM Items", -1, &S, nullptr);
    int64_t Sum = 0;
    for (auto _ : State) {
        // Steps until SQLite reports something other than a row; the reset below rewinds the query
        // for the next iteration.
        while (sqlite3_step(S) == SQLITE_ROW) {
            const unsigned char* Title = sqlite3_column_text(S, 1);
            Sum += sqlite3_column_int(S, 0) +
                   static_cast<int64_t>(
                       std::char_traits<char>::length(reinterpret_cast<const char*>(Title))) +
                   static_cast<int64_t>(sqlite3_column_double(S, 2) * 10000);
        }
        sqlite3_reset(S);
    }
    sqlite3_finalize(S);
    benchmark::DoNotOptimize(Sum);
    State.SetItemsProcessed(State.iterations());
}

void BM_SQLiteLocate(benchmark::State& State) {
    const bool Indexed = State.range(0) != 0;
    sqlite3_stmt* S = nullptr;
    sqlite3_prepare_v2(Lite().Db,
                       Indexed ? "SELECT ID FROM Items WHERE Size = ? LIMIT 1"
                               : "SELECT ID FROM Items WHERE Other = ? LIMIT 1",
                       -1, &S, nullptr);
    // Bound once, because a reset keeps the bindings.
    sqlite3_bind_int(S, 1, Indexed ? SizeOf(Wanted()) : OtherOf(Wanted()));
    for (auto _ : State) {
        if (sqlite3_step(S) != SQLITE_ROW) State.SkipWithError("not found");
        sqlite3_reset(S);
    }
    sqlite3_finalize(S);
    State.SetItemsProcessed(State.iterations());
}

void BM_SQLiteEdit(benchmark::State& State) {
    sqlite3_stmt* S = nullptr;
    // ID is SQLite's row ID here, so each update goes straight to its row without a scan.
    sqlite3_prepare_v2(Lite().Db, "UPDATE Items SET Other = ? WHERE ID = ?", -1, &S, nullptr);
    int32_t Round = 0;
    for (auto _ : State) {
        ++Round;
        Exec(Lite().Db, "BEGIN");
        for (int32_t n = 0; n < kEdits; ++n) {
            sqlite3_bind_int(S, 1, Round * kEdits + n);
            // IDs run from 1, so n = 0 to 999 reaches rows 1 to 1000. An ID beyond a smaller table
            // updates nothing.
            sqlite3_bind_int(S, 2, n + 1);
            sqlite3_step(S);
            sqlite3_reset(S);
        }
        Exec(Lite().Db, "COMMIT");
    }
    sqlite3_finalize(S);
    State.SetItemsProcessed(State.iterations());
}

// Benchmarks run in this order by default. The edits come last because they overwrite Other in the
// first rows: round 539 with n = 21 writes 539021, the very value the unindexed look-up seeks at
// the default size.
BENCHMARK(BM_DataSetWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CursorWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SQLiteWalk)->Unit(benchmark::kMillisecond);
// The argument becomes part of the reported name, as in BM_DataSetLocate/1, which the closing
// table looks up.
BENCHMARK(BM_DataSetLocate)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CursorLocate)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SQLiteLocate)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DataSetEdit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CursorEdit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SQLiteEdit)->Unit(benchmark::kMillisecond);

void PrintTable(const bench_sqlite::RatioReporter& Reporter) {
    std::printf("\n%-26s %14s %14s %14s %10s %10s\n", "work", "dataset us", "cursor us",
                "SQLite us", "/cursor", "/SQLite");
    struct TRow {
        const char* Label;
        const char* Work;
        const char* Args;
    };
    // Work and Args are joined to each side's prefix and must spell the registered names: "Locate"
    // and "/0" make BM_CursorLocate/0.
    const TRow Rows[] = {
        {"walk every row", "Walk", ""},
        {"locate, indexed", "Locate", "/1"},
        {"locate, unindexed", "Locate", "/0"},
        {"edit and post 1,000 rows", "Edit", ""},
    };
    for (const TRow& Row : Rows) {
        const std::string Tail = std::string(Row.Work) + Row.Args;
        const double Ours = Reporter.Rate("BM_DataSet" + Tail);
        const double Cursor = Reporter.Rate("BM_Cursor" + Tail);
        const double Theirs = Reporter.Rate("BM_SQLite" + Tail);
        // Leaves out a line unless all three sides have a rate, which also keeps the divisions
        // below from dividing by zero.
        if (Ours <= 0 || Cursor <= 0 || Theirs <= 0) continue;
        // Rates are jobs per second, so the ratios are inverted to compare times: 50 walks per
        // second against the cursor's 200 print as 20000.0 and 5000.0 us, and 4.00 under /cursor.
        std::printf("%-26s %14.1f %14.1f %14.1f %10.2f %10.2f\n", Row.Label, 1e6 / Ours,
                    1e6 / Cursor, 1e6 / Theirs, Cursor / Ours, Theirs / Ours);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before any benchmark runs, as the engine's world is built inside them.
    dbengine::StartupBVXComponents();
    int Code = 0;
    {
        // The inner block ends the reporter's life before the engine is taken down.
        bench_sqlite::RatioReporter Reporter("items_per_second", PrintTable);
        Code = bench_sqlite::RunWithRatios(argc, argv, Reporter);
    }
    // Frees dataset and database while the components still run; does nothing if no engine
    // benchmark asked for the world.
    WorldHolder().reset();
    dbengine::ShutdownBVXComponents();
    return Code;
}
