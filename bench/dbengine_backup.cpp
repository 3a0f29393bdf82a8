// BACKUP and RESTORE DATABASE of a table of 100,000 rows (BVX_BENCH_ROWS)
// into a store folder, stored (compression 0) and deflated (6), beside
// SQLite's online backup (sqlite3_backup_init, step, finish) of the same rows
// from one database file into another. The rows: Id (primary key), Title
// VARCHAR(40), Size INTEGER (indexed). Times are the process's CPU time; the
// report closes with the milliseconds of each operation and how many times
// SQLite's backup time each of the engine's takes.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/sqlite_compare.h"
#include "dbengine/catalog/config.h"
#include "dbengine/catalog/configfiles.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/catalog/stores.h"
#include "dbengine/foundation/params.h"
#include "dbengine/foundation/values.h"
#include "tests/support/dbengine_backup_world.h"
#include "tests/support/dbengine_storage_doubles.h"

namespace {

using bench_sqlite::EnvCount;
using bench_sqlite::Exec;
using namespace dbengine;
using dbengine::testing::TNamedTempFolder;
using dbengine::testing::TSqlSession;

int32_t RowCount() {
    static const int32_t rows = EnvCount("BVX_BENCH_ROWS", 100000);
    return rows;
}
std::string TitleOf(int32_t Id) {
    return "page title number " + std::to_string(Id * 7 % 100003);
}
int32_t SizeOf(int32_t Id) {
    return static_cast<int32_t>((static_cast<int64_t>(Id) * 104729) % RowCount());
}

// The engine's database "Pages" with its rows and the local store "Backups".
struct TEngineSide {
    explicit TEngineSide(const std::string& Folder) {
        std::filesystem::create_directories(Folder + "config");
        std::filesystem::create_directories(Folder + "pages");
        std::filesystem::create_directories(Folder + "store");
        S = std::make_unique<TSqlSession>(Folder + "config/");
        S->Session->SetProgressTimeInterval(1000);
        S->CreateDatabase("Pages", Folder + "pages/");
        S->AddStore("Backups", Folder + "store/");
        S->Use("Pages");
        S->Run("CREATE TABLE Pages (Id INTEGER PRIMARY KEY, Title VARCHAR(40), Size INTEGER)");
        S->Run("CREATE INDEX BySize ON Pages (Size)");
        std::unique_ptr<TBVXStatementManager> Insert(
            S->Database->PrepareStatement("INSERT INTO Pages VALUES (?, ?, ?)"));
        for (int32_t Id = 1; Id <= RowCount();) {
            S->Start();
            for (const int32_t Last = std::min(RowCount(), Id + 49999); Id <= Last; ++Id) {
                Insert->Params->Values[0]->SetAsInteger(Id);
                Insert->Params->Values[1]->SetAsString(TitleOf(Id));
                Insert->Params->Values[2]->SetAsInteger(SizeOf(Id));
                Insert->Execute();
            }
            S->Commit();
        }
        Local = static_cast<TBVXLocalDatabaseManager*>(S->Database);
        S->Release();
    }
    TBVXLocalDatabaseManager& Manager() { return *Local; }
    std::unique_ptr<TSqlSession> S;
    // The session's manager of "Pages", closed: each backup and restore
    // opens it (a restore needs it exclusively).
    TBVXLocalDatabaseManager* Local = nullptr;
};

// SQLite's file with the same rows.
struct TSQLiteSide {
    explicit TSQLiteSide(const std::string& Folder) : Target(Folder + "copy.db") {
        if (sqlite3_open((Folder + "pages.db").c_str(), &Db) != SQLITE_OK)
            throw std::runtime_error("SQLite cannot open its file");
        Exec(Db, "PRAGMA synchronous=OFF");
        Exec(Db, "CREATE TABLE Pages (Id INTEGER NOT NULL PRIMARY KEY, Title TEXT, Size INTEGER)");
        Exec(Db, "CREATE INDEX BySize ON Pages (Size)");
        sqlite3_stmt* Insert = nullptr;
        sqlite3_prepare_v2(Db, "INSERT INTO Pages VALUES (?, ?, ?)", -1, &Insert, nullptr);
        Exec(Db, "BEGIN");
        for (int32_t Id = 1; Id <= RowCount(); ++Id) {
            const std::string Title = TitleOf(Id);
            sqlite3_bind_int(Insert, 1, Id);
            sqlite3_bind_text(Insert, 2, Title.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(Insert, 3, SizeOf(Id));
            sqlite3_step(Insert);
            sqlite3_reset(Insert);
        }
        Exec(Db, "COMMIT");
        sqlite3_finalize(Insert);
    }
    ~TSQLiteSide() { sqlite3_close(Db); }
    sqlite3* Db = nullptr;
    std::string Target;
};

struct TWorlds {
    TNamedTempFolder Folder{"bvxbenchbackup"};
    std::unique_ptr<TEngineSide> Engine;
    std::unique_ptr<TSQLiteSide> SQLite;
};
TWorlds& Worlds() {
    static TWorlds* worlds = [] {
        auto* made = new TWorlds();
        made->Engine = std::make_unique<TEngineSide>(made->Folder.Path);
        made->SQLite = std::make_unique<TSQLiteSide>(made->Folder.Path);
        return made;
    }();
    return *worlds;
}

// CPU seconds of the process, user and system.
double CpuSeconds() {
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

template <class Step>
void Timed(benchmark::State& State, Step step) {
    for (auto _ : State) {
        const double Start = CpuSeconds();
        step(State);
        State.SetIterationTime(CpuSeconds() - Start);
    }
    State.SetItemsProcessed(State.iterations() * RowCount());
}

void BM_Engine_Backup(benchmark::State& State) {
    const int32_t Level = static_cast<int32_t>(State.range(0));
    TBVXLocalDatabaseManager& D = Worlds().Engine->Manager();
    Timed(State, [&](benchmark::State& S) {
        if (!D.BackupDatabase("bench" + std::to_string(Level), "Backups", {}, "", Level, true,
                              false, true))
            S.SkipWithError("the backup stopped");
    });
}

void BM_Engine_Restore(benchmark::State& State) {
    const int32_t Level = static_cast<int32_t>(State.range(0));
    TBVXLocalDatabaseManager& D = Worlds().Engine->Manager();
    const std::string Name = "restore" + std::to_string(Level);
    D.BackupDatabase(Name, "Backups", {}, "", Level, true, false, true);
    Timed(State, [&](benchmark::State& S) {
        if (!D.RestoreDatabase(Name, "Backups", {}, false, false, false))
            S.SkipWithError("the restore stopped");
    });
}

void BM_SQLite_Backup(benchmark::State& State) {
    TSQLiteSide& Side = *Worlds().SQLite;
    Timed(State, [&](benchmark::State& S) {
        sqlite3* Target = nullptr;
        std::filesystem::remove(Side.Target);
        sqlite3_open(Side.Target.c_str(), &Target);
        sqlite3_backup* Backup = sqlite3_backup_init(Target, "main", Side.Db, "main");
        if (!Backup || sqlite3_backup_step(Backup, -1) != SQLITE_DONE)
            S.SkipWithError("SQLite's backup failed");
        sqlite3_backup_finish(Backup);
        sqlite3_close(Target);
    });
}

BENCHMARK(BM_Engine_Backup)->Arg(0)->Arg(6)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_Restore)->Arg(0)->Arg(6)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SQLite_Backup)->UseManualTime()->Unit(benchmark::kMillisecond);

// The milliseconds of one operation and how many times SQLite's backup time
// it takes; a goal of at most 3x for the stored backup is kept here, in the
// output only.
void PrintRatios(const bench_sqlite::RatioReporter& Reporter) {
    const double Theirs = Reporter.Rate("BM_SQLite_Backup");
    std::printf("\n%d rows; SQLite's online backup as the peer (goal: stored backup <= 3.00x)\n",
                RowCount());
    std::printf("%-22s %12s %10s\n", "operation", "ms", "time x");
    if (Theirs > 0)
        std::printf("%-22s %12.2f %9.2fx\n", "SQLite backup", 1e3 * RowCount() / Theirs, 1.0);
    for (const char* Name : {"BM_Engine_Backup/0", "BM_Engine_Backup/6", "BM_Engine_Restore/0",
                             "BM_Engine_Restore/6"}) {
        const double Ours = Reporter.Rate(Name);
        if (Ours <= 0 || Theirs <= 0) continue;
        std::printf("%-22s %12.2f %9.2fx\n", Name + 3, 1e3 * RowCount() / Ours, Theirs / Ours);
    }
}

}  // namespace

int main(int argc, char** argv) {
    bench_sqlite::RatioReporter reporter("items_per_second", PrintRatios);
    return bench_sqlite::RunWithRatios(argc, argv, reporter);
}
