// Commits as an application makes them, beside SQLite: a transaction of one
// row, a transaction of 100 rows over two tables (50 in each), and one
// transaction of 100,000 rows. Each runs with the commit flushed to disk
// (the engine's COMMIT with its flush, SQLite with synchronous=FULL) and
// without (the engine's COMMIT NO FLUSH, SQLite with synchronous=OFF). The
// engine's commits carry their journal of before-images; SQLite keeps its
// rollback journal (journal_mode=DELETE). Times are wall-clock: a flushed
// commit waits for the disk, which CPU time would not show. The report closes
// with the microseconds of one commit on each side and the ratio.
//
// Tables on both sides: A and B (Id INTEGER PRIMARY KEY, Title VARCHAR(40),
// Size INTEGER indexed). The 100,000-row count follows BVX_BENCH_BULK.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/sqlite_compare.h"
#include "dbengine/access/localsession.h"
#include "dbengine/catalog/config.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/foundation/managers.h"
#include "dbengine/foundation/params.h"
#include "dbengine/foundation/values.h"
#include "tests/support/dbengine_storage_doubles.h"

namespace {

using bench_sqlite::EnvCount;
using bench_sqlite::Exec;

using namespace dbengine;
using dbengine::testing::TNamedTempFolder;

int32_t BulkRows() {
    static const int32_t rows = EnvCount("BVX_BENCH_BULK", 100000);
    return rows;
}

std::string TitleOf(int32_t Id) {
    return "Row " + std::to_string(Id);
}
int32_t SizeOf(int32_t Id) {
    return static_cast<int32_t>((static_cast<int64_t>(Id) * 7919) % 100003);
}

TNamedTempFolder& Folder() {
    static TNamedTempFolder folder("bvxbenchcommits");
    return folder;
}

// ---- the engine's side ----

using TStatement = std::unique_ptr<TBVXStatementManager>;

class TEngineWorld {
  public:
    explicit TEngineWorld(const std::string& Path) {
        Engine = TBVXEngineManager::ClassType().Create();
        Session = std::make_unique<TBVXLocalSessionManager>(Engine.get(), false);
        std::filesystem::create_directory(Path + "config");
        Session->Settings->SetConfigPath(Path + "config");
        Session->Open("bench:1", "Bench", "");
        Session->Login("Administrator", BVX_ADMINISTRATOR_PASSWORD);
        Run(*Session->ConfigurationDatabase,
            "CREATE DATABASE Bench PATH '" + Path + "engine" + "'");
        Database = Session->OpenDatabase("Bench", LOCK_SHARED);
        for (const char* Table : {"A", "B"}) {
            Run(*Database, std::string("CREATE TABLE ") + Table +
                               " (Id INTEGER NOT NULL PRIMARY KEY, Title VARCHAR(40), Size "
                               "INTEGER)");
            Run(*Database, std::string("CREATE INDEX BySize") + Table + " ON " + Table + " (Size)");
        }
        InsertA.reset(Database->PrepareStatement("INSERT INTO A VALUES (?, ?, ?)"));
        InsertB.reset(Database->PrepareStatement("INSERT INTO B VALUES (?, ?, ?)"));
    }
    ~TEngineWorld() {
        try {
            InsertA.reset();
            InsertB.reset();
            if (Database) Session->CloseDatabase(Database);
            Session->Logout();
            Session->Close();
        } catch (const std::exception& Error) {
            std::fprintf(stderr, "closing the engine: %s\n", Error.what());
        }
    }
    TEngineWorld(const TEngineWorld&) = delete;
    TEngineWorld& operator=(const TEngineWorld&) = delete;

    static void Run(TBVXDatabaseManager& Target, const std::string& Text) {
        TStatement statement(Target.PrepareStatement(Text));
        statement->Execute();
    }
    void Insert(bool IntoB) {
        TBVXStatementManager& insert = IntoB ? *InsertB : *InsertA;
        const int32_t id = ++NextId;
        insert.Params->Values[0]->SetAsInteger(id);
        insert.Params->Values[1]->SetAsString(TitleOf(id));
        insert.Params->Values[2]->SetAsInteger(SizeOf(id));
        insert.Execute();
    }
    // One transaction of Rows rows, every other one into B when TwoTables.
    void Transaction(int32_t Rows, bool TwoTables, bool Flush) {
        Database->StartTransaction({}, -1);
        for (int32_t i = 0; i < Rows; ++i) Insert(TwoTables && i % 2 == 1);
        Database->Commit(Flush, false);
    }

  private:
    std::unique_ptr<TBVXEngineManager> Engine;
    std::unique_ptr<TBVXLocalSessionManager> Session;
    TBVXDatabaseManager* Database = nullptr;
    TStatement InsertA;
    TStatement InsertB;
    int32_t NextId = 0;
};

TEngineWorld& Engine() {
    static TEngineWorld world(Folder().Path);
    return world;
}

// ---- SQLite's side: one database per synchronous setting ----

class TSQLiteWorld {
  public:
    TSQLiteWorld(const std::string& Path, bool Full) {
        if (sqlite3_open(Path.c_str(), &Db) != SQLITE_OK)
            throw std::runtime_error("SQLite cannot open its file");
        Exec(Db, Full ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=OFF");
        Exec(Db, "PRAGMA journal_mode=DELETE");
        for (const char* Table : {"A", "B"}) {
            Exec(Db, (std::string("CREATE TABLE ") + Table +
                      " (Id INTEGER NOT NULL PRIMARY KEY, Title TEXT, Size INTEGER)")
                         .c_str());
            Exec(Db,
                 (std::string("CREATE INDEX BySize") + Table + " ON " + Table + " (Size)").c_str());
        }
        if (sqlite3_prepare_v2(Db, "INSERT INTO A VALUES (?, ?, ?)", -1, &InsertA, nullptr) !=
                SQLITE_OK ||
            sqlite3_prepare_v2(Db, "INSERT INTO B VALUES (?, ?, ?)", -1, &InsertB, nullptr) !=
                SQLITE_OK)
            throw std::runtime_error("SQLite cannot prepare its inserts");
    }
    ~TSQLiteWorld() {
        sqlite3_finalize(InsertA);
        sqlite3_finalize(InsertB);
        sqlite3_close(Db);
    }
    TSQLiteWorld(const TSQLiteWorld&) = delete;
    TSQLiteWorld& operator=(const TSQLiteWorld&) = delete;

    void Transaction(int32_t Rows, bool TwoTables) {
        Exec(Db, "BEGIN");
        for (int32_t i = 0; i < Rows; ++i) {
            sqlite3_stmt* insert = TwoTables && i % 2 == 1 ? InsertB : InsertA;
            const int32_t id = ++NextId;
            const std::string title = TitleOf(id);
            sqlite3_bind_int(insert, 1, id);
            sqlite3_bind_text(insert, 2, title.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(insert, 3, SizeOf(id));
            if (sqlite3_step(insert) != SQLITE_DONE)
                throw std::runtime_error("SQLite refused a row");
            sqlite3_reset(insert);
        }
        Exec(Db, "COMMIT");
    }

  private:
    sqlite3* Db = nullptr;
    sqlite3_stmt* InsertA = nullptr;
    sqlite3_stmt* InsertB = nullptr;
    int32_t NextId = 0;
};

TSQLiteWorld& SQLite(bool Full) {
    static TSQLiteWorld full(Folder().Path + "full.db", true);
    static TSQLiteWorld off(Folder().Path + "off.db", false);
    return Full ? full : off;
}

template <typename Body>
void Guarded(benchmark::State& State, Body&& Run) {
    try {
        Run();
    } catch (const std::exception& Error) {
        State.SkipWithError(Error.what());
    }
}

// Arguments: rows of the transaction, two tables (0/1), flushed (0/1).
// The engine, session, database, tables and prepared inserts (SQLite's
// database and statements) are made before the timed loop, and one untimed
// transaction of two rows touches the tables' files first: the loop times
// commits only.
void BM_Engine(benchmark::State& State) {
    Guarded(State, [&] {
        const auto Rows = static_cast<int32_t>(State.range(0));
        const bool TwoTables = State.range(1) != 0;
        const bool Flush = State.range(2) != 0;
        TEngineWorld& World = Engine();
        World.Transaction(2, TwoTables, Flush);
        for (auto _ : State) World.Transaction(Rows, TwoTables, Flush);
    });
    State.SetItemsProcessed(State.iterations());
}
void BM_SQLite(benchmark::State& State) {
    Guarded(State, [&] {
        const auto Rows = static_cast<int32_t>(State.range(0));
        const bool TwoTables = State.range(1) != 0;
        TSQLiteWorld& World = SQLite(State.range(2) != 0);
        World.Transaction(2, TwoTables);
        for (auto _ : State) World.Transaction(Rows, TwoTables);
    });
    State.SetItemsProcessed(State.iterations());
}

void Cases(benchmark::internal::Benchmark* B) {
    for (int64_t Flush : {1, 0}) {
        B->Args({1, 0, Flush});
        B->Args({100, 1, Flush});
    }
}
void BulkCases(benchmark::internal::Benchmark* B) {
    for (int64_t Flush : {1, 0}) B->Args({BulkRows(), 0, Flush});
}

BENCHMARK(BM_Engine)->Apply(Cases)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SQLite)->Apply(Cases)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Engine)->Apply(BulkCases)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SQLite)->Apply(BulkCases)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

void PrintTable(const bench_sqlite::RatioReporter& Reporter) {
    std::printf("\n%-34s %14s %14s %8s\n", "commit", "engine us", "SQLite us", "ratio");
    struct TRow {
        const char* Label;
        std::string Args;
    };
    const std::string Bulk = std::to_string(BulkRows());
    const TRow Rows[] = {
        {"1 row, flushed / FULL", "1/0/1"},           {"1 row, no flush / OFF", "1/0/0"},
        {"100 rows in 2 tables, flushed", "100/1/1"}, {"100 rows in 2 tables, no flush", "100/1/0"},
        {"bulk rows, flushed / FULL", Bulk + "/0/1"}, {"bulk rows, no flush / OFF", Bulk + "/0/0"},
    };
    for (const TRow& Row : Rows) {
        const double Ours = Reporter.Rate("BM_Engine/" + Row.Args);
        const double Theirs = Reporter.Rate("BM_SQLite/" + Row.Args);
        if (Ours <= 0 || Theirs <= 0) continue;
        std::printf("%-34s %14.1f %14.1f %8.2f\n", Row.Label, 1e6 / Ours, 1e6 / Theirs,
                    Theirs / Ours);
    }
}

}  // namespace

int main(int argc, char** argv) {
    bench_sqlite::RatioReporter Reporter("items_per_second", PrintTable);
    return bench_sqlite::RunWithRatios(argc, argv, Reporter);
}
