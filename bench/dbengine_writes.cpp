// Writes and word searches beside SQLite in one program, each side on files
// in one temporary folder: CREATE INDEX over a filled table, CONTAINS over a
// text index against an FTS5 MATCH, a BLOB of 64 KB and of 1 MB written and
// read back through SQL, a bulk insert in one transaction through a
// session (with a secondary index, and with the primary key only) and
// through the table manager alone, the fill of a table with a secondary
// index in ten transactions, and an UPDATE of every row in one transaction
// of a session. Every measurement runs at two or three sizes in a child
// process of its own, so that its peak memory is its own: the child fills
// its tables (not measured), clears the peak mark, runs the work and reports
// its wall and CPU time, the microseconds per row, the highest resident set
// size while the work ran (VmHWM) and, for the row writes, the bytes of the
// database's files after it. The bulk inserts and fills run in rounds on
// fresh tables until they have written BVX_BENCH_MIN_ROWS rows (300,000), so
// that a small size is not a first run's costs. The table at the end gives each workload's
// ratio of times, both peaks and both files' sizes. BVX_BENCH_TABLE_CACHE
// (bytes) sets the row and index buffer sizes of the bulk and fill tables.
//
// BVX_BENCH_ONLY=<name> runs only the workloads whose name starts with it
// ("CreateIndex", "Contains/Engine", ...). BVX_BENCH_INDEX_ROWS and
// BVX_BENCH_NOTES set the larger sizes (1,000,000 rows, 5,000 notes),
// BVX_BENCH_SEARCHES the CONTAINS searches (100). With
// BVX_PERF_CTL=<fifo> the measured part alone is profiled: the child writes
// "enable" and "disable" into perf record's --control fifo around it; under
// callgrind started with --collect-atstart=no it is the only part collected.
//
// Durability matched: the SQL workloads run with the session's
// ForceBufferFlush off and SQLite's synchronous=OFF (both hand their pages
// to the operating system at commit without a sync); the table manager's
// bulk insert flushes at its commit (ForceBufferFlush on) and SQLite's runs
// with synchronous=FULL and journal_mode=DELETE.
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bench/sqlite_compare.h"
#include "dbengine/access/localsession.h"
#include "dbengine/catalog/config.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/foundation/cursor.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/foundation/managers.h"
#include "dbengine/foundation/params.h"
#include "dbengine/foundation/values.h"
#include "tests/support/dbengine_keyed_table.h"
#include "tests/support/dbengine_storage_doubles.h"

// Callgrind's client requests where valgrind's headers are installed.
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#endif

namespace {

using bench_sqlite::EnvCount;
using bench_sqlite::Exec;

using namespace dbengine;
using dbengine::testing::TNamedTempFolder;

// ---- one measurement in a child process ----

// What a child reports of its measured part.
struct TResult {
    double Wall = 0;     // seconds
    double CPU = 0;      // seconds, user and system
    int64_t PeakKB = 0;  // highest resident set while measured
    int64_t Items = 0;   // rows (or operations) the work did
    int64_t Bytes = 0;   // the database's files after the work, when measured
    char Error[200] = {};
};

int64_t StatusKB(const char* Field) {
    std::ifstream Status("/proc/self/status");
    std::string Line;
    const std::string Prefix = std::string(Field) + ":";
    while (std::getline(Status, Line))
        if (Line.rfind(Prefix, 0) == 0)
            return std::strtoll(Line.c_str() + Prefix.size(), nullptr, 10);
    return 0;
}

// The bytes of the files under Path (a file or a folder).
int64_t FileBytes(const std::string& Path) {
    namespace fs = std::filesystem;
    if (fs::is_regular_file(Path)) return static_cast<int64_t>(fs::file_size(Path));
    int64_t Bytes = 0;
    for (const fs::directory_entry& Entry : fs::recursive_directory_iterator(Path))
        if (Entry.is_regular_file()) Bytes += static_cast<int64_t>(Entry.file_size());
    return Bytes;
}

double CPUSeconds() {
    rusage Usage{};
    getrusage(RUSAGE_SELF, &Usage);
    return static_cast<double>(Usage.ru_utime.tv_sec + Usage.ru_stime.tv_sec) +
           static_cast<double>(Usage.ru_utime.tv_usec + Usage.ru_stime.tv_usec) / 1e6;
}

void PerfControl(const char* Command) {
    const char* Fifo = std::getenv("BVX_PERF_CTL");
    if (!Fifo || !*Fifo) return;
    std::ofstream Control(Fifo);
    Control << Command << '\n';
}

// The measured part of a child: Start right before the work, Stop after.
// A work that runs in rounds calls both once a round: the times and items
// add up, and the peak is the highest since the first Start.
class TMeter {
  public:
    void Start() {
        if (!Started) std::ofstream("/proc/self/clear_refs") << "5";
        Started = true;
        PerfControl("enable");
        CALLGRIND_TOGGLE_COLLECT;
        FCPU = CPUSeconds();
        FWall = std::chrono::steady_clock::now();
    }
    void Stop(int64_t Items) {
        const auto End = std::chrono::steady_clock::now();
        Result.CPU += CPUSeconds() - FCPU;
        CALLGRIND_TOGGLE_COLLECT;
        PerfControl("disable");
        Result.Wall += std::chrono::duration<double>(End - FWall).count();
        Result.PeakKB = StatusKB("VmHWM");
        Result.Items += Items;
    }
    TResult Result;

  private:
    bool Started = false;
    double FCPU = 0;
    std::chrono::steady_clock::time_point FWall;
};

// Rounds of a row-writing work of Rows rows, so that each measurement writes
// at least BVX_BENCH_MIN_ROWS rows (300,000) and the costs of a first run
// (code paged in, the heap's first growth) do not dominate a small size.
int32_t RoundsFor(int32_t Rows) {
    const int32_t Least = EnvCount("BVX_BENCH_MIN_ROWS", 300000);
    return std::max(1, (Least + Rows - 1) / std::max(Rows, 1));
}

using TWork = std::function<void(TMeter&)>;

// Runs Work in a child process; its result, or the error it gave.
TResult RunChild(const TWork& Work) {
    // BVX_BENCH_IN_PROCESS runs the work in this process, for a profiler or
    // heap tracer that does not follow a child.
    if (const char* InProcess = std::getenv("BVX_BENCH_IN_PROCESS"); InProcess && *InProcess) {
        TMeter Meter;
        Work(Meter);
        return Meter.Result;
    }
    int Pipe[2];
    if (pipe(Pipe) != 0) throw std::runtime_error("no pipe");
    std::fflush(stdout);
    const pid_t Child = fork();
    if (Child == 0) {
        close(Pipe[0]);
        TMeter Meter;
        try {
            Work(Meter);
        } catch (const std::exception& Error) {
            std::snprintf(Meter.Result.Error, sizeof Meter.Result.Error, "%s", Error.what());
        }
        if (write(Pipe[1], &Meter.Result, sizeof Meter.Result) != sizeof Meter.Result) _exit(2);
        _exit(0);
    }
    close(Pipe[1]);
    TResult Result;
    if (read(Pipe[0], &Result, sizeof Result) != sizeof Result)
        std::snprintf(Result.Error, sizeof Result.Error, "the child gave no result");
    close(Pipe[0]);
    int Status = 0;
    waitpid(Child, &Status, 0);
    return Result;
}

// ---- the engine through a session ----

using TStatement = std::unique_ptr<TBVXStatementManager>;

class TEngine {
  public:
    explicit TEngine(const std::string& Folder) {
        Engine = TBVXEngineManager::ClassType().Create();
        Session = std::make_unique<TBVXLocalSessionManager>(Engine.get(), false);
        std::filesystem::create_directory(Folder + "config");
        Session->Settings->SetConfigPath(Folder + "config");
        Session->Open("bench:1", "Bench", "");
        Session->Login("Administrator", BVX_ADMINISTRATOR_PASSWORD);
        Run(*Session->ConfigurationDatabase, "CREATE DATABASE Bench PATH '" + Folder + "engine'");
        Database = Session->OpenDatabase("Bench", LOCK_SHARED);
    }
    ~TEngine() {
        try {
            if (Database) Session->CloseDatabase(Database);
            Session->Logout();
            Session->Close();
        } catch (const std::exception& Error) {
            std::fprintf(stderr, "closing the engine: %s\n", Error.what());
        }
    }
    TEngine(const TEngine&) = delete;
    TEngine& operator=(const TEngine&) = delete;

    static void Run(TBVXDatabaseManager& Target, const std::string& Text) {
        TStatement Statement(Target.PrepareStatement(Text));
        Statement->Execute();
    }
    void Run(const std::string& Text) { Run(*Database, Text); }
    TStatement Prepare(const std::string& Text) {
        return TStatement(Database->PrepareStatement(Text));
    }
    // Count rows through the prepared INSERT Text, in transactions of at
    // most Batch rows.
    void Fill(const std::string& Text, int32_t Count, int32_t Batch,
              const std::function<void(int32_t Id, TBVXParamValues& Params)>& Set) {
        TStatement Insert = Prepare(Text);
        Fill(*Insert, Count, Batch, Set);
    }
    // The same through an INSERT prepared beforehand.
    void Fill(TBVXStatementManager& Insert, int32_t Count, int32_t Batch,
              const std::function<void(int32_t Id, TBVXParamValues& Params)>& Set) {
        for (int32_t Id = 1; Id <= Count;) {
            Database->StartTransaction({}, -1);
            const int32_t Last = std::min(Count, Id + Batch - 1);
            for (; Id <= Last; ++Id) {
                Set(Id, *Insert.Params);
                Insert.Execute();
            }
            Database->Commit(false, false);
        }
    }
    // The rows of the query, each read to its last column.
    int32_t Rows(TBVXStatementManager& Query) {
        std::unique_ptr<TBVXCursor> Cursor = Query.Execute();
        if (!Cursor) throw std::runtime_error("the query gave no cursor");
        std::unique_ptr<TBVXCursorRow> Row = Cursor->CreateRow();
        int32_t Count = 0;
        for (Cursor->First(); !Cursor->GetEOF(); Cursor->Next()) {
            Cursor->GetCurrentRow(*Row, false);
            ++Count;
        }
        return Count;
    }
    TBVXDatabaseManager& Bench() { return *Database; }

  private:
    std::unique_ptr<TBVXEngineManager> Engine;
    std::unique_ptr<TBVXLocalSessionManager> Session;
    TBVXDatabaseManager* Database = nullptr;
};

sqlite3* OpenSQLite(const std::string& Path, bool Durable) {
    sqlite3* Db = nullptr;
    if (sqlite3_open(Path.c_str(), &Db) != SQLITE_OK) throw std::runtime_error("SQLite: no file");
    Exec(Db, Durable ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=OFF");
    if (Durable) Exec(Db, "PRAGMA journal_mode=DELETE");
    return Db;
}
sqlite3_stmt* PrepareSQLite(sqlite3* Db, const char* Text) {
    sqlite3_stmt* Statement = nullptr;
    if (sqlite3_prepare_v2(Db, Text, -1, &Statement, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("SQLite cannot prepare: ") + sqlite3_errmsg(Db));
    return Statement;
}
void StepDone(sqlite3* Db, sqlite3_stmt* Statement) {
    if (sqlite3_step(Statement) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(Db));
    sqlite3_reset(Statement);
}

// ---- the data ----

// A permutation of 0 .. Count - 1 (7919 is prime and divides no size used),
// so that an index on it orders the rows unlike their keys.
int32_t SizeOf(int32_t Id, int32_t Count) {
    return static_cast<int32_t>((static_cast<int64_t>(Id - 1) * 7919) % Count);
}
std::string TitleOf(int32_t Id) {
    return "Page " + std::to_string(Id);
}

// 400 made-up words of letters only, none a common English word.
const std::vector<std::string>& Vocabulary() {
    static const std::vector<std::string> Words = [] {
        const char* const Heads[] = {"bra", "cle", "dro", "fli", "gru", "kva", "lom",
                                     "mep", "nur", "pex", "qui", "ros", "sty", "tav",
                                     "vun", "wex", "yil", "zor", "hab", "jek"};
        const char* const Tails[] = {"dax", "fen", "gil", "hot", "jum", "kel", "lap",
                                     "mir", "nox", "pud", "rik", "sul", "tog", "vim",
                                     "wab", "yex", "zub", "bel", "cor", "dun"};
        std::vector<std::string> Made;
        for (const char* Head : Heads)
            for (const char* Tail : Tails) Made.push_back(std::string(Head) + Tail);
        return Made;
    }();
    return Words;
}
// A document of forty words picked by a fixed pseudo-random walk.
std::string DocumentOf(int32_t Id) {
    const std::vector<std::string>& Words = Vocabulary();
    uint32_t State = static_cast<uint32_t>(Id) * 2654435761u + 12345u;
    std::string Body;
    for (int32_t W = 0; W < 40; ++W) {
        State = State * 1103515245u + 12345u;
        if (!Body.empty()) Body += ' ';
        Body += Words[(State >> 8) % Words.size()];
    }
    return Body;
}
const std::string& SearchWord(int32_t I) {
    const std::vector<std::string>& Words = Vocabulary();
    return Words[static_cast<size_t>(I * 7) % Words.size()];
}
// The documents among Count holding the I-th search word, from the data
// (counted once a word: the searches repeat the vocabulary's words).
int32_t HitsOf(int32_t I, int32_t Count) {
    static std::map<std::pair<std::string, int32_t>, int32_t> Counted;
    const auto [At, New] = Counted.try_emplace({SearchWord(I), Count}, 0);
    if (!New) return At->second;
    const std::string Word = ' ' + SearchWord(I) + ' ';
    int32_t Hits = 0;
    for (int32_t Id = 1; Id <= Count; ++Id)
        if ((' ' + DocumentOf(Id) + ' ').find(Word) != std::string::npos) ++Hits;
    At->second = Hits;
    return Hits;
}
// Searches a CONTAINS workload runs (BVX_BENCH_SEARCHES, 100): more of them
// show whether a statement run many times in one session slows down.
int32_t Searches() {
    return EnvCount("BVX_BENCH_SEARCHES", 100);
}

TBVXBytes BlobOf(int32_t Size, int32_t Seed) {
    TBVXBytes Bytes(static_cast<size_t>(Size));
    for (size_t I = 0; I < Bytes.size(); ++I)
        Bytes[I] = static_cast<uint8_t>(I * 131 + (I >> 9) + static_cast<size_t>(Seed));
    return Bytes;
}
constexpr int32_t kBlobRounds = 20;

// ---- the workloads ----

// Rows rows (Id, its title, its size) into Table of a (Id, Title, Size)
// design, not measured: the engine's in transactions of 50,000 rows,
// SQLite's in one.
void FillTitled(TEngine& E, const std::string& Table, int32_t Rows) {
    E.Fill("INSERT INTO " + Table + " VALUES (?, ?, ?)", Rows, 50000,
           [&](int32_t Id, TBVXParamValues& P) {
               P.Values[0]->SetAsInteger(Id);
               P.Values[1]->SetAsString(TitleOf(Id));
               P.Values[2]->SetAsInteger(SizeOf(Id, Rows));
           });
}
void FillTitled(sqlite3* Db, const std::string& Table, int32_t Rows) {
    const std::string Text = "INSERT INTO " + Table + " VALUES (?, ?, ?)";
    sqlite3_stmt* Insert = PrepareSQLite(Db, Text.c_str());
    Exec(Db, "BEGIN");
    for (int32_t Id = 1; Id <= Rows; ++Id) {
        const std::string Title = TitleOf(Id);
        sqlite3_bind_int(Insert, 1, Id);
        sqlite3_bind_text(Insert, 2, Title.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(Insert, 3, SizeOf(Id, Rows));
        StepDone(Db, Insert);
    }
    Exec(Db, "COMMIT");
    sqlite3_finalize(Insert);
}

// CREATE INDEX on Size over Rows rows of Pages (Id primary key, Title, Size).
void EngineCreateIndex(TMeter& Meter, int32_t Rows) {
    TNamedTempFolder Folder("writesbench");
    TEngine E(Folder.Path);
    E.Run("CREATE TABLE Pages (Id INTEGER NOT NULL PRIMARY KEY, Title VARCHAR(40), Size INTEGER)");
    FillTitled(E, "Pages", Rows);
    Meter.Start();
    E.Run("CREATE INDEX BySize ON Pages (Size)");
    Meter.Stop(Rows);
    TStatement Check = E.Prepare("SELECT Id FROM Pages WHERE Size >= 10 AND Size < 20");
    if (E.Rows(*Check) != std::min(10, std::max(0, Rows - 10)))
        throw std::runtime_error("the new index gave another number of rows");
}
void SQLiteCreateIndex(TMeter& Meter, int32_t Rows) {
    TNamedTempFolder Folder("writesbench");
    sqlite3* Db = OpenSQLite(Folder.Path + "t.db", false);
    Exec(Db, "CREATE TABLE Pages (Id INTEGER NOT NULL PRIMARY KEY, Title TEXT, Size INTEGER)");
    FillTitled(Db, "Pages", Rows);
    Meter.Start();
    Exec(Db, "CREATE INDEX BySize ON Pages (Size)");
    Meter.Stop(Rows);
    sqlite3_close(Db);
}

// Searches() CONTAINS searches over Docs documents with a text index.
void EngineContains(TMeter& Meter, int32_t Docs) {
    TNamedTempFolder Folder("writesbench");
    TEngine E(Folder.Path);
    E.Run("CREATE TABLE Notes (Id INTEGER NOT NULL PRIMARY KEY, Body CLOB)");
    E.Run("CREATE TEXT INDEX Words ON Notes (Body)");
    E.Fill("INSERT INTO Notes VALUES (?, ?)", Docs, 50000, [](int32_t Id, TBVXParamValues& P) {
        P.Values[0]->SetAsInteger(Id);
        P.Values[1]->SetAsString(DocumentOf(Id));
    });
    TStatement Query = E.Prepare("SELECT Id FROM Notes WHERE Body CONTAINS ?");
    const int32_t Count = Searches();
    std::vector<int32_t> Expected;
    for (int32_t I = 0; I < Count; ++I) Expected.push_back(HitsOf(I, Docs));
    int64_t Found = 0;
    Meter.Start();
    for (int32_t I = 0; I < Count; ++I) {
        Query->Params->Values[0]->SetAsString(SearchWord(I));
        const int32_t Hits = E.Rows(*Query);
        if (Hits != Expected[static_cast<size_t>(I)])
            throw std::runtime_error("CONTAINS gave " + std::to_string(Hits) + " rows for '" +
                                     SearchWord(I) + "', expected " +
                                     std::to_string(Expected[static_cast<size_t>(I)]));
        Found += Hits;
    }
    Meter.Stop(Count);
}
void SQLiteContains(TMeter& Meter, int32_t Docs) {
    TNamedTempFolder Folder("writesbench");
    sqlite3* Db = OpenSQLite(Folder.Path + "t.db", false);
    Exec(Db, "CREATE VIRTUAL TABLE Notes USING fts5(Body)");
    sqlite3_stmt* Insert = PrepareSQLite(Db, "INSERT INTO Notes (rowid, Body) VALUES (?, ?)");
    Exec(Db, "BEGIN");
    for (int32_t Id = 1; Id <= Docs; ++Id) {
        const std::string Body = DocumentOf(Id);
        sqlite3_bind_int(Insert, 1, Id);
        sqlite3_bind_text(Insert, 2, Body.c_str(), -1, SQLITE_TRANSIENT);
        StepDone(Db, Insert);
    }
    Exec(Db, "COMMIT");
    sqlite3_finalize(Insert);
    sqlite3_stmt* Query = PrepareSQLite(Db, "SELECT rowid FROM Notes WHERE Notes MATCH ?");
    const int32_t Count = Searches();
    std::vector<int32_t> Expected;
    for (int32_t I = 0; I < Count; ++I) Expected.push_back(HitsOf(I, Docs));
    Meter.Start();
    for (int32_t I = 0; I < Count; ++I) {
        sqlite3_bind_text(Query, 1, SearchWord(I).c_str(), -1, SQLITE_TRANSIENT);
        int32_t Hits = 0;
        while (sqlite3_step(Query) == SQLITE_ROW) ++Hits;
        sqlite3_reset(Query);
        if (Hits != Expected[static_cast<size_t>(I)])
            throw std::runtime_error("MATCH gave another number of rows");
    }
    Meter.Stop(Count);
    sqlite3_finalize(Query);
    sqlite3_close(Db);
}

// kBlobRounds updates of one row's BLOB to a new value of Size bytes, then
// as many reads of it (Read picks which half is measured).
void EngineBlob(TMeter& Meter, int32_t Size, bool Read) {
    TNamedTempFolder Folder("writesbench");
    TEngine E(Folder.Path);
    E.Run("CREATE TABLE Blobs (Id INTEGER NOT NULL PRIMARY KEY, B BLOB)");
    E.Run("INSERT INTO Blobs VALUES (1, NULL)");
    TStatement Update = E.Prepare("UPDATE Blobs SET B = ? WHERE Id = 1");
    TStatement Select = E.Prepare("SELECT B FROM Blobs WHERE Id = 1");
    std::vector<TBVXBytes> Values;
    for (int32_t R = 0; R < kBlobRounds; ++R) Values.push_back(BlobOf(Size, R));
    if (!Read) Meter.Start();
    for (int32_t R = 0; R < kBlobRounds; ++R) {
        Update->Params->Values[0]->SetAsBytes(Values[static_cast<size_t>(R)]);
        Update->Execute();
    }
    if (!Read) {
        Meter.Stop(kBlobRounds);
        return;
    }
    Meter.Start();
    int64_t Bytes = 0;
    for (int32_t R = 0; R < kBlobRounds; ++R) {
        std::unique_ptr<TBVXCursor> Cursor = Select->Execute();
        std::unique_ptr<TBVXCursorRow> Row = Cursor->CreateRow();
        Cursor->First();
        Cursor->GetCurrentRow(*Row, false);
        const int32_t Column = Cursor->CursorColumns->GetItem(0)->GetSourceColumn()->Position;
        const TBVXBytes Got = Row->RowValues->RowValue(Column)->GetAsBytes();
        if (Got != Values.back()) throw std::runtime_error("the BLOB read back differs");
        Bytes += static_cast<int64_t>(Got.size());
    }
    Meter.Stop(kBlobRounds);
}
void SQLiteBlob(TMeter& Meter, int32_t Size, bool Read) {
    TNamedTempFolder Folder("writesbench");
    sqlite3* Db = OpenSQLite(Folder.Path + "t.db", false);
    Exec(Db, "CREATE TABLE Blobs (Id INTEGER NOT NULL PRIMARY KEY, B BLOB)");
    Exec(Db, "INSERT INTO Blobs VALUES (1, NULL)");
    sqlite3_stmt* Update = PrepareSQLite(Db, "UPDATE Blobs SET B = ? WHERE Id = 1");
    sqlite3_stmt* Select = PrepareSQLite(Db, "SELECT B FROM Blobs WHERE Id = 1");
    std::vector<TBVXBytes> Values;
    for (int32_t R = 0; R < kBlobRounds; ++R) Values.push_back(BlobOf(Size, R));
    if (!Read) Meter.Start();
    for (int32_t R = 0; R < kBlobRounds; ++R) {
        const TBVXBytes& V = Values[static_cast<size_t>(R)];
        sqlite3_bind_blob(Update, 1, V.data(), static_cast<int>(V.size()), SQLITE_TRANSIENT);
        StepDone(Db, Update);
    }
    if (!Read) {
        Meter.Stop(kBlobRounds);
    } else {
        Meter.Start();
        for (int32_t R = 0; R < kBlobRounds; ++R) {
            if (sqlite3_step(Select) != SQLITE_ROW) throw std::runtime_error("no BLOB row");
            const auto* Data = static_cast<const uint8_t*>(sqlite3_column_blob(Select, 0));
            const TBVXBytes Got(Data, Data + sqlite3_column_bytes(Select, 0));
            if (Got != Values.back()) throw std::runtime_error("the BLOB read back differs");
            sqlite3_reset(Select);
        }
        Meter.Stop(kBlobRounds);
    }
    sqlite3_finalize(Update);
    sqlite3_finalize(Select);
    sqlite3_close(Db);
}

// The buffer sizes BVX_BENCH_TABLE_CACHE (bytes) gives the bulk and fill
// tables, for a run that looks at what a transaction costs once its blocks
// outgrow the default caches; none when unset.
std::string TableCaches() {
    const int32_t Bytes = EnvCount("BVX_BENCH_TABLE_CACHE", 0);
    if (Bytes == 0) return "";
    const std::string Size = std::to_string(Bytes);
    return " MAX ROW BUFFER SIZE " + Size + " MAX INDEX BUFFER SIZE " + Size;
}

// Rows rows (Id, Title, Size) through a prepared INSERT in Batches
// transactions of a session; the table has a secondary index on Size when
// Indexed. In RoundsFor(Rows) rounds, each into a table made (and the last
// one dropped) before it is timed.
void EngineBulk(TMeter& Meter, int32_t Rows, int32_t Batches, bool Indexed) {
    TNamedTempFolder Folder("writesbench");
    TEngine E(Folder.Path);
    const int32_t Rounds = RoundsFor(Rows);
    for (int32_t Round = 0; Round < Rounds; ++Round) {
        if (Round > 0) E.Run("DROP TABLE Bulk");
        E.Run(
            "CREATE TABLE Bulk (Id INTEGER NOT NULL PRIMARY KEY, Title VARCHAR(40), "
            "Size INTEGER)" +
            TableCaches());
        if (Indexed) E.Run("CREATE INDEX BySize ON Bulk (Size)");
        TStatement Insert = E.Prepare("INSERT INTO Bulk VALUES (?, ?, ?)");
        Meter.Start();
        E.Fill(*Insert, Rows, (Rows + Batches - 1) / Batches, [&](int32_t Id, TBVXParamValues& P) {
            P.Values[0]->SetAsInteger(Id);
            P.Values[1]->SetAsString(TitleOf(Id));
            P.Values[2]->SetAsInteger(SizeOf(Id, Rows));
        });
        Meter.Stop(Rows);
    }
    Meter.Result.Bytes = FileBytes(Folder.Path + "engine");
    TStatement Count = E.Prepare("SELECT Id FROM Bulk WHERE Size >= 10 AND Size < 20");
    if (E.Rows(*Count) != std::min(10, std::max(0, Rows - 10)))
        throw std::runtime_error("the filled table gave another number of rows");
}
void SQLiteBulk(TMeter& Meter, int32_t Rows, int32_t Batches, bool Indexed) {
    TNamedTempFolder Folder("writesbench");
    const int32_t Batch = (Rows + Batches - 1) / Batches;
    const int32_t Rounds = RoundsFor(Rows);
    for (int32_t Round = 0; Round < Rounds; ++Round) {
        // A file of its own each round: SQLite keeps a dropped table's pages.
        const std::string Path = Folder.Path + "t" + std::to_string(Round) + ".db";
        sqlite3* Db = OpenSQLite(Path, false);
        Exec(Db, "CREATE TABLE Bulk (Id INTEGER NOT NULL PRIMARY KEY, Title TEXT, Size INTEGER)");
        if (Indexed) Exec(Db, "CREATE INDEX BySize ON Bulk (Size)");
        sqlite3_stmt* Insert = PrepareSQLite(Db, "INSERT INTO Bulk VALUES (?, ?, ?)");
        Meter.Start();
        for (int32_t Id = 1; Id <= Rows;) {
            Exec(Db, "BEGIN");
            for (const int32_t Last = std::min(Rows, Id + Batch - 1); Id <= Last; ++Id) {
                const std::string Title = TitleOf(Id);
                sqlite3_bind_int(Insert, 1, Id);
                sqlite3_bind_text(Insert, 2, Title.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_int(Insert, 3, SizeOf(Id, Rows));
                StepDone(Db, Insert);
            }
            Exec(Db, "COMMIT");
        }
        Meter.Stop(Rows);
        sqlite3_finalize(Insert);
        sqlite3_close(Db);
        Meter.Result.Bytes = FileBytes(Path);
        std::filesystem::remove(Path);
    }
}

// Every row of Bulk (filled beforehand, not measured) changed by one UPDATE
// that moves its index key, in one transaction of a session: a transaction
// that overwrites blocks the files have.
void EngineSessionUpdate(TMeter& Meter, int32_t Rows) {
    TNamedTempFolder Folder("writesbench");
    TEngine E(Folder.Path);
    E.Run("CREATE TABLE Bulk (Id INTEGER NOT NULL PRIMARY KEY, Title VARCHAR(40), Size INTEGER)");
    E.Run("CREATE INDEX BySize ON Bulk (Size)");
    FillTitled(E, "Bulk", Rows);
    Meter.Start();
    E.Bench().StartTransaction({}, -1);
    E.Run("UPDATE Bulk SET Size = Size + 1");
    E.Bench().Commit(false, false);
    Meter.Stop(Rows);
    Meter.Result.Bytes = FileBytes(Folder.Path + "engine");
}
void SQLiteSessionUpdate(TMeter& Meter, int32_t Rows) {
    TNamedTempFolder Folder("writesbench");
    sqlite3* Db = OpenSQLite(Folder.Path + "t.db", false);
    Exec(Db, "CREATE TABLE Bulk (Id INTEGER NOT NULL PRIMARY KEY, Title TEXT, Size INTEGER)");
    Exec(Db, "CREATE INDEX BySize ON Bulk (Size)");
    FillTitled(Db, "Bulk", Rows);
    Meter.Start();
    Exec(Db, "BEGIN");
    Exec(Db, "UPDATE Bulk SET Size = Size + 1");
    Exec(Db, "COMMIT");
    Meter.Stop(Rows);
    sqlite3_close(Db);
    Meter.Result.Bytes = FileBytes(Folder.Path + "t.db");
}

// Rows of the keyed table (primary key, secondary index, text index)
// through the table manager's row writes in one table transaction.
testing::TKeyedRow KeyedRowOf(int32_t I) {
    return {I, I % 97, testing::KeyedNotes(I) + " " + testing::KeyedNotes(I / 3 + 11)};
}
void EngineManagerInsert(TMeter& Meter, int32_t Rows) {
    TNamedTempFolder Folder("writesbench");
    testing::TKeyedSession Session(Folder.Path, nullptr, true, 4096);
    TBVXTableManager& M = Session.Open();
    Meter.Start();
    M.StartTableTransaction();
    for (int32_t I = 1; I <= Rows; ++I) testing::InsertKeyed(M, KeyedRowOf(I));
    M.CommitTableTransaction();
    Meter.Stop(Rows);
    if (M.GetRowCount() != Rows) throw std::runtime_error("rows missing");
    M.Close(false, true);
}
void SQLiteManagerInsert(TMeter& Meter, int32_t Rows) {
    TNamedTempFolder Folder("writesbench");
    sqlite3* Db = OpenSQLite(Folder.Path + "t.db", true);
    Exec(Db, "CREATE TABLE Orders (Code INT NOT NULL PRIMARY KEY, Amount INTEGER, Notes TEXT)");
    Exec(Db, "CREATE INDEX ByAmount ON Orders (Amount)");
    Exec(Db, "CREATE VIRTUAL TABLE NoteWords USING fts5(Notes, content='')");
    sqlite3_stmt* Row = PrepareSQLite(Db, "INSERT INTO Orders VALUES (?, ?, ?)");
    sqlite3_stmt* Words = PrepareSQLite(Db, "INSERT INTO NoteWords (rowid, Notes) VALUES (?, ?)");
    Meter.Start();
    Exec(Db, "BEGIN");
    for (int32_t I = 1; I <= Rows; ++I) {
        const testing::TKeyedRow R = KeyedRowOf(I);
        sqlite3_bind_int(Row, 1, R.Code);
        sqlite3_bind_int(Row, 2, R.Amount);
        sqlite3_bind_text(Row, 3, R.Notes.c_str(), -1, SQLITE_TRANSIENT);
        StepDone(Db, Row);
        sqlite3_bind_int64(Words, 1, sqlite3_last_insert_rowid(Db));
        sqlite3_bind_text(Words, 2, R.Notes.c_str(), -1, SQLITE_TRANSIENT);
        StepDone(Db, Words);
    }
    Exec(Db, "COMMIT");
    Meter.Stop(Rows);
    sqlite3_finalize(Row);
    sqlite3_finalize(Words);
    sqlite3_close(Db);
}

// ---- the table ----

struct TWorkload {
    std::string Name;  // "CreateIndex/1000000"
    const char* Unit;  // what one item is
    TWork Engine;
    TWork SQLite;
};

std::vector<TWorkload> Workloads() {
    const int32_t IndexRows = EnvCount("BVX_BENCH_INDEX_ROWS", 1000000);
    const int32_t Notes = EnvCount("BVX_BENCH_NOTES", 5000);
    std::vector<TWorkload> List;
    for (int32_t Rows : {IndexRows / 10, IndexRows})
        List.push_back({"CreateIndex/" + std::to_string(Rows), "row",
                        [=](TMeter& M) { EngineCreateIndex(M, Rows); },
                        [=](TMeter& M) { SQLiteCreateIndex(M, Rows); }});
    for (int32_t Docs : {Notes / 5, Notes})
        List.push_back({"Contains/" + std::to_string(Docs), "search",
                        [=](TMeter& M) { EngineContains(M, Docs); },
                        [=](TMeter& M) { SQLiteContains(M, Docs); }});
    for (int32_t Size : {65536, 1048576}) {
        const std::string Label = std::to_string(Size / 1024) + "KB";
        List.push_back({"BlobWrite/" + Label, "BLOB",
                        [=](TMeter& M) { EngineBlob(M, Size, false); },
                        [=](TMeter& M) { SQLiteBlob(M, Size, false); }});
        List.push_back({"BlobRead/" + Label, "BLOB", [=](TMeter& M) { EngineBlob(M, Size, true); },
                        [=](TMeter& M) { SQLiteBlob(M, Size, true); }});
    }
    for (int32_t Rows : {10000, 100000})
        List.push_back({"SessionInsert/" + std::to_string(Rows), "row",
                        [=](TMeter& M) { EngineBulk(M, Rows, 1, true); },
                        [=](TMeter& M) { SQLiteBulk(M, Rows, 1, true); }});
    // The bulk insert (primary key only, one transaction) and the fill with
    // a secondary index (ten transactions) at three sizes, the time per row
    // to be flat across them.
    for (int32_t Rows : {10000, 100000, 1000000})
        List.push_back({"BulkInsert/" + std::to_string(Rows), "row",
                        [=](TMeter& M) { EngineBulk(M, Rows, 1, false); },
                        [=](TMeter& M) { SQLiteBulk(M, Rows, 1, false); }});
    for (int32_t Rows : {10000, 100000, 1000000})
        List.push_back({"IndexedFill/" + std::to_string(Rows), "row",
                        [=](TMeter& M) { EngineBulk(M, Rows, 10, true); },
                        [=](TMeter& M) { SQLiteBulk(M, Rows, 10, true); }});
    for (int32_t Rows : {10000, 100000, 1000000})
        List.push_back({"SessionUpdate/" + std::to_string(Rows), "row",
                        [=](TMeter& M) { EngineSessionUpdate(M, Rows); },
                        [=](TMeter& M) { SQLiteSessionUpdate(M, Rows); }});
    for (int32_t Rows : {10000, 100000})
        List.push_back({"ManagerInsert/" + std::to_string(Rows), "row",
                        [=](TMeter& M) { EngineManagerInsert(M, Rows); },
                        [=](TMeter& M) { SQLiteManagerInsert(M, Rows); }});
    return List;
}

bool Wanted(const std::string& Name) {
    const char* Only = std::getenv("BVX_BENCH_ONLY");
    return !Only || !*Only || Name.rfind(Only, 0) == 0;
}

void PrintRow(const std::string& Name, const char* Unit, const TResult& Ours,
              const TResult& Theirs) {
    auto PerItem = [](const TResult& R) { return R.Items > 0 ? R.Wall * 1e6 / R.Items : 0.0; };
    const double Ratio = Theirs.Wall > 0 ? Ours.Wall / Theirs.Wall : 0;
    const double CPURatio = Theirs.CPU > 0 ? Ours.CPU / Theirs.CPU : 0;
    std::printf("%-22s %-7s %11.2f %11.2f %8.2fx %8.2fx %10lld %10lld", Name.c_str(), Unit,
                PerItem(Ours), PerItem(Theirs), Ratio, CPURatio,
                static_cast<long long>(Ours.PeakKB), static_cast<long long>(Theirs.PeakKB));
    if (Ours.Bytes > 0 && Theirs.Bytes > 0)
        std::printf(" %9.1f %9.1f %6.2fx", static_cast<double>(Ours.Bytes) / 1e6,
                    static_cast<double>(Theirs.Bytes) / 1e6,
                    static_cast<double>(Ours.Bytes) / static_cast<double>(Theirs.Bytes));
    std::printf("\n");
    std::fflush(stdout);
}

}  // namespace

int main() {
    std::printf("%-22s %-7s %11s %11s %9s %9s %10s %10s %9s %9s %7s\n", "workload", "per",
                "engine us", "SQLite us", "wall x", "CPU x", "engine KB", "SQLite KB", "engine MB",
                "SQLite MB", "files");
    int Failures = 0;
    for (const TWorkload& W : Workloads()) {
        const bool Ours = Wanted(W.Name + "/Engine");
        const bool Theirs = Wanted(W.Name + "/SQLite");
        if (!Wanted(W.Name) && !Ours && !Theirs) continue;
        const TResult Engine = Wanted(W.Name) || Ours ? RunChild(W.Engine) : TResult{};
        const TResult SQLite = Wanted(W.Name) || Theirs ? RunChild(W.SQLite) : TResult{};
        for (const TResult* R : {&Engine, &SQLite})
            if (R->Error[0]) {
                std::fprintf(stderr, "%s: %s\n", W.Name.c_str(), R->Error);
                ++Failures;
            }
        PrintRow(W.Name, W.Unit, Engine, SQLite);
    }
    std::printf(
        "\nus: wall-clock microseconds per item; x: the engine's time / SQLite's; KB: the "
        "peak resident set while the work ran; MB: the database's files after the work\n");
    return Failures == 0 ? 0 : 1;
}
