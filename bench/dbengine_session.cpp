// The engine as an application meets it, beside SQLite on the same data: an
// engine manager, a local session on a configuration folder, a login as the
// administrator, CREATE DATABASE and every later statement prepared and
// executed through the database manager. Measured: a point look-up by
// primary key (prepared once, a new key bound each time), a bulk insert of
// 100,000 rows in one transaction, an indexed range scan of a tenth of the
// rows, a two-table join on an indexed column, a word search over a text
// index (CONTAINS) against an FTS5 table (MATCH), and a walk of every page in
// the order of the index on Size that reads each row. Each result is read to
// its last row on both sides; the microseconds of one operation on each side
// and how many times SQLite's time the engine's is, by processor and by wall
// time, and the microseconds per row (per hit of a word search) close the
// report, with the time each side took once to make and fill its tables (the
// engine's through a prepared INSERT in transactions of 50,000 rows, SQLite's
// in one). The sizes of the comparisons: BVX_BENCH_NOTES at 500,
// 5,000 and 50,000, BVX_BENCH_ROWS at 10,000, 100,000 and 1,000,000.
//
// Pages: Id (primary key), Title VARCHAR(40), Size INTEGER (indexed; a
// permutation of 0 .. rows - 1), 1,000,000 rows (BVX_BENCH_ROWS). Orders:
// Id (primary key), PageId INTEGER (indexed), Qty INTEGER, 100,000 rows
// (BVX_BENCH_ORDERS). Notes: Id (primary key), Body VARCHAR(200) with a text
// index, 5,000 rows of twelve words each (BVX_BENCH_NOTES).
//
// Times are the process's CPU time, user and system: with no flush to disk
// every read and write is work of the process on the page cache, and CPU
// time stays steady where wall time follows the machine's other load.
//
// Durability matched: the engine's session leaves ForceBufferFlush off, so a
// commit hands its blocks to the operating system without fdatasync; SQLite
// runs with synchronous=OFF, which hands its pages over without fsync as
// well. Both keep their files in one temporary folder.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/sqlite_compare.h"
#include "dbengine/access/localsession.h"
#include "dbengine/catalog/config.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/foundation/cursor.h"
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

// The table sizes, read once from the environment.
struct TSizes {
    int32_t Pages = EnvCount("BVX_BENCH_ROWS", 1000000);
    int32_t Orders = EnvCount("BVX_BENCH_ORDERS", 100000);
    int32_t Notes = EnvCount("BVX_BENCH_NOTES", 5000);
};
const TSizes& Sizes() {
    static const TSizes sizes;
    return sizes;
}
int32_t PageCount() {
    return Sizes().Pages;
}
int32_t OrderCount() {
    return Sizes().Orders;
}
int32_t NoteCount() {
    return Sizes().Notes;
}
constexpr int32_t kBulkRows = 100000;

// ---- the data, the same on both sides ----

// Size of the page Id: a multiplicative permutation of 0 .. PageCount() - 1
// (7919 is prime and divides no count a run uses), so that the index on Size
// orders the rows differently from their keys.
int32_t SizeOf(int32_t Id) {
    return static_cast<int32_t>((static_cast<int64_t>(Id - 1) * 7919) % PageCount());
}
std::string TitleOf(int32_t Id) {
    return "Page " + std::to_string(Id);
}
// The page an order names: spread over every page.
int32_t PageOf(int32_t Order) {
    return static_cast<int32_t>((static_cast<int64_t>(Order) * 104729) % PageCount()) + 1;
}
// The key of the I-th look-up: spread over the whole table.
int32_t LookUpKey(int64_t I) {
    return static_cast<int32_t>((I * 7919) % PageCount()) + 1;
}
// The first Size of the I-th range scan; the scan takes a tenth of the rows.
int32_t RangeSpan() {
    return PageCount() / 10;
}
int32_t RangeStart(int64_t I) {
    return static_cast<int32_t>((I * 104729) % (PageCount() - RangeSpan() + 1));
}

// Words of the notes: 400 made-up words of letters only, none a common
// English word that a text index might leave out.
const std::vector<std::string>& Vocabulary() {
    static const std::vector<std::string> words = [] {
        const char* const heads[] = {"bra", "cle", "dro", "fli", "gru", "kva", "lom",
                                     "mep", "nur", "pex", "qui", "ros", "sty", "tav",
                                     "vun", "wex", "yil", "zor", "hab", "jek"};
        const char* const tails[] = {"dax", "fen", "gil", "hot", "jum", "kel", "lap",
                                     "mir", "nox", "pud", "rik", "sul", "tog", "vim",
                                     "wab", "yex", "zub", "bel", "cor", "dun"};
        std::vector<std::string> made;
        for (const char* head : heads)
            for (const char* tail : tails) made.push_back(std::string(head) + tail);
        return made;
    }();
    return words;
}
// The body of note Id: twelve words picked by a fixed pseudo-random walk.
std::string BodyOf(int32_t Id) {
    const std::vector<std::string>& words = Vocabulary();
    uint32_t state = static_cast<uint32_t>(Id) * 2654435761u + 12345u;
    std::string body;
    for (int32_t w = 0; w < 12; ++w) {
        state = state * 1103515245u + 12345u;
        if (!body.empty()) body += ' ';
        body += words[(state >> 8) % words.size()];
    }
    return body;
}
// The word of the I-th search: every seventh word of the vocabulary in turn.
const std::string& SearchWord(int64_t I) {
    const std::vector<std::string>& words = Vocabulary();
    return words[static_cast<size_t>((I * 7) % static_cast<int64_t>(words.size()))];
}
// The rows each search must give, counted from the data itself so that both
// sides are checked against the same answer.
const std::vector<int32_t>& SearchHits() {
    static const std::vector<int32_t> hits = [] {
        const std::vector<std::string>& words = Vocabulary();
        std::vector<int32_t> counts(words.size(), 0);
        for (int32_t id = 1; id <= NoteCount(); ++id) {
            const std::string body = ' ' + BodyOf(id) + ' ';
            for (size_t w = 0; w < words.size(); ++w)
                if (body.find(' ' + words[w] + ' ') != std::string::npos) ++counts[w];
        }
        return counts;
    }();
    return hits;
}
int32_t HitsOf(int64_t I) {
    return SearchHits()[static_cast<size_t>((I * 7) % static_cast<int64_t>(Vocabulary().size()))];
}

// ---- the engine's side ----

// A statement prepared on a database of the session; the bench owns it.
using TStatement = std::unique_ptr<TBVXStatementManager>;

class TEngineWorld {
  public:
    TEngineWorld(const std::string& Folder) {
        Engine = TBVXEngineManager::ClassType().Create();
        Session = std::make_unique<TBVXLocalSessionManager>(Engine.get(), false);
        // The configuration lives in its own folder beside the database's.
        std::filesystem::create_directory(Folder + "config");
        Session->Settings->SetConfigPath(Folder + "config");
        Session->Open("bench:1", "Bench", "");
        Session->Login("Administrator", BVX_ADMINISTRATOR_PASSWORD);
        Run(*Session->ConfigurationDatabase,
            "CREATE DATABASE Bench PATH '" + Folder + "engine" + "'");
        Database = Session->OpenDatabase("Bench", LOCK_SHARED);
        Run(*Database,
            "CREATE TABLE Pages (Id INTEGER NOT NULL PRIMARY KEY, Title VARCHAR(40), Size "
            "INTEGER)");
        Run(*Database, "CREATE INDEX BySize ON Pages (Size)");
        Run(*Database,
            "CREATE TABLE Orders (Id INTEGER NOT NULL PRIMARY KEY, PageId INTEGER, Qty INTEGER)");
        Run(*Database, "CREATE INDEX ByPage ON Orders (PageId)");
        Run(*Database, "CREATE TABLE Notes (Id INTEGER NOT NULL PRIMARY KEY, Body VARCHAR(200))");
        Run(*Database, "CREATE TEXT INDEX Words ON Notes (Body)");
        Run(*Database,
            "CREATE TABLE Bulk (Id INTEGER NOT NULL PRIMARY KEY, Title VARCHAR(40), Size INTEGER)");
        Fill("INSERT INTO Pages VALUES (?, ?, ?)", PageCount(), [](int32_t Id, TBVXParamValues& P) {
            P.Values[0]->SetAsInteger(Id);
            P.Values[1]->SetAsString(TitleOf(Id));
            P.Values[2]->SetAsInteger(SizeOf(Id));
        });
        Fill("INSERT INTO Orders VALUES (?, ?, ?)", OrderCount(),
             [](int32_t Id, TBVXParamValues& P) {
                 P.Values[0]->SetAsInteger(Id);
                 P.Values[1]->SetAsInteger(PageOf(Id));
                 P.Values[2]->SetAsInteger(Id % 17);
             });
        Fill("INSERT INTO Notes VALUES (?, ?)", NoteCount(), [](int32_t Id, TBVXParamValues& P) {
            P.Values[0]->SetAsInteger(Id);
            P.Values[1]->SetAsString(BodyOf(Id));
        });
    }
    // The database, then the session; the benchmarks freed their statements.
    ~TEngineWorld() {
        try {
            if (Database) Session->CloseDatabase(Database);
            Session->Logout();
            Session->Close();
        } catch (const std::exception& Error) {
            std::fprintf(stderr, "closing the engine: %s\n", Error.what());
        }
    }
    TEngineWorld(const TEngineWorld&) = delete;
    TEngineWorld& operator=(const TEngineWorld&) = delete;

    TStatement Prepare(const std::string& Text) {
        return TStatement(Database->PrepareStatement(Text));
    }
    static void Run(TBVXDatabaseManager& Target, const std::string& Text) {
        TStatement statement(Target.PrepareStatement(Text));
        statement->Execute();
    }
    TBVXDatabaseManager& Bench() { return *Database; }

    // Inserts Count rows, Id from 1, through the prepared INSERT Text whose
    // parameters Set fills, in transactions of at most 50,000 rows.
    void Fill(const std::string& Text, int32_t Count,
              void (*Set)(int32_t Id, TBVXParamValues& Params)) {
        TStatement insert = Prepare(Text);
        for (int32_t id = 1; id <= Count;) {
            Database->StartTransaction({}, -1);
            const int32_t last = std::min(Count, id + 49999);
            for (; id <= last; ++id) {
                Set(id, *insert->Params);
                insert->Execute();
            }
            Database->Commit(false, false);
        }
    }

  private:
    std::unique_ptr<TBVXEngineManager> Engine;
    std::unique_ptr<TBVXLocalSessionManager> Session;
    TBVXDatabaseManager* Database = nullptr;
};

// ---- SQLite's side ----

class TSQLiteWorld {
  public:
    explicit TSQLiteWorld(const std::string& Folder) {
        if (sqlite3_open((Folder + "sqlite.db").c_str(), &Db) != SQLITE_OK)
            throw std::runtime_error("SQLite cannot open its file");
        Exec(Db, "PRAGMA synchronous=OFF");
        Exec(Db, "CREATE TABLE Pages (Id INTEGER NOT NULL PRIMARY KEY, Title TEXT, Size INTEGER)");
        Exec(Db, "CREATE INDEX BySize ON Pages (Size)");
        Exec(Db,
             "CREATE TABLE Orders (Id INTEGER NOT NULL PRIMARY KEY, PageId INTEGER, "
             "Qty INTEGER)");
        Exec(Db, "CREATE INDEX ByPage ON Orders (PageId)");
        Exec(Db, "CREATE VIRTUAL TABLE Notes USING fts5(Body)");
        Exec(Db, "CREATE TABLE Bulk (Id INTEGER NOT NULL PRIMARY KEY, Title TEXT, Size INTEGER)");
        Fill("INSERT INTO Pages VALUES (?, ?, ?)", PageCount(), [](int32_t Id, sqlite3_stmt* S) {
            const std::string title = TitleOf(Id);
            sqlite3_bind_int(S, 1, Id);
            sqlite3_bind_text(S, 2, title.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(S, 3, SizeOf(Id));
        });
        Fill("INSERT INTO Orders VALUES (?, ?, ?)", OrderCount(), [](int32_t Id, sqlite3_stmt* S) {
            sqlite3_bind_int(S, 1, Id);
            sqlite3_bind_int(S, 2, PageOf(Id));
            sqlite3_bind_int(S, 3, Id % 17);
        });
        Fill("INSERT INTO Notes (rowid, Body) VALUES (?, ?)", NoteCount(),
             [](int32_t Id, sqlite3_stmt* S) {
                 const std::string body = BodyOf(Id);
                 sqlite3_bind_int(S, 1, Id);
                 sqlite3_bind_text(S, 2, body.c_str(), -1, SQLITE_TRANSIENT);
             });
    }
    ~TSQLiteWorld() { sqlite3_close(Db); }
    TSQLiteWorld(const TSQLiteWorld&) = delete;
    TSQLiteWorld& operator=(const TSQLiteWorld&) = delete;

    sqlite3_stmt* Prepare(const char* Text) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(Db, Text, -1, &statement, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("SQLite cannot prepare: ") + sqlite3_errmsg(Db));
        return statement;
    }
    void Fill(const char* Text, int32_t Count, void (*Bind)(int32_t Id, sqlite3_stmt* S)) {
        sqlite3_stmt* insert = Prepare(Text);
        Exec(Db, "BEGIN");
        for (int32_t id = 1; id <= Count; ++id) {
            Bind(id, insert);
            if (sqlite3_step(insert) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(Db));
            sqlite3_reset(insert);
        }
        Exec(Db, "COMMIT");
        sqlite3_finalize(insert);
    }

    sqlite3* Db = nullptr;
};

// Both sides in one temporary folder, filled once, the first time a
// benchmark asks.
struct TWorlds {
    TNamedTempFolder Folder{"sessionbench"};
    std::unique_ptr<TEngineWorld> Engine;
    std::unique_ptr<TSQLiteWorld> SQLite;
    // The CPU seconds each side took to make and fill its tables.
    double EngineFill = 0;
    double SQLiteFill = 0;
};
// The CPU seconds the process has used so far.
double CPUSeconds() {
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}
TWorlds& Worlds() {
    static TWorlds worlds;
    return worlds;
}
TEngineWorld& Engine() {
    TWorlds& worlds = Worlds();
    if (!worlds.Engine) {
        const double start = CPUSeconds();
        worlds.Engine = std::make_unique<TEngineWorld>(worlds.Folder.Path);
        worlds.EngineFill = CPUSeconds() - start;
    }
    return *worlds.Engine;
}
// Closes both sides; the folder goes at exit.
void CloseWorlds() {
    Worlds().Engine.reset();
    Worlds().SQLite.reset();
}
TSQLiteWorld& SQLite() {
    TWorlds& worlds = Worlds();
    if (!worlds.SQLite) {
        const double start = CPUSeconds();
        worlds.SQLite = std::make_unique<TSQLiteWorld>(worlds.Folder.Path);
        worlds.SQLiteFill = CPUSeconds() - start;
    }
    return *worlds.SQLite;
}

// One parameter value of a query: an integer, or a text when IsText.
struct TParam {
    TParam(int32_t ANumber) : Number(ANumber) {}
    TParam(std::string AText) : IsText(true), Text(std::move(AText)) {}
    bool IsText = false;
    int32_t Number = 0;
    std::string Text;
};
using TRows = std::vector<std::vector<std::string>>;

// A measured query: its text on each side, the parameters of its I-th run
// and the number of rows that run must give. The parameters change from run
// to run, so that neither side can answer from a result it kept.
struct TQuery {
    const char* Kind;
    const char* EngineText;
    const char* SQLiteText;
    std::vector<TParam> (*Params)(int64_t I);
    int32_t (*Rows)(int64_t I);
};

const TQuery kQueries[] = {
    {"PointLookUp", "SELECT Title, Size FROM Pages WHERE Id = ?",
     "SELECT Title, Size FROM Pages WHERE Id = ?",
     [](int64_t I) { return std::vector<TParam>{LookUpKey(I)}; }, [](int64_t) { return 1; }},
    {"RangeScan", "SELECT Id, Title FROM Pages WHERE Size >= ? AND Size < ?",
     "SELECT Id, Title FROM Pages WHERE Size >= ? AND Size < ?",
     [](int64_t I) {
         return std::vector<TParam>{RangeStart(I), RangeStart(I) + RangeSpan()};
     },
     [](int64_t) { return RangeSpan(); }},
    // Every order's Qty is below 17: the rising bound keeps every row.
    {"Join",
     "SELECT o.Id, p.Title FROM Orders o INNER JOIN Pages p ON p.Id = o.PageId WHERE o.Qty < ?",
     "SELECT o.Id, p.Title FROM Orders o INNER JOIN Pages p ON p.Id = o.PageId WHERE o.Qty < ?",
     [](int64_t I) { return std::vector<TParam>{static_cast<int32_t>(17 + I % 1000000)}; },
     [](int64_t) { return OrderCount(); }},
    {"Contains", "SELECT Id FROM Notes WHERE Body CONTAINS ?",
     "SELECT rowid FROM Notes WHERE Notes MATCH ?",
     [](int64_t I) { return std::vector<TParam>{SearchWord(I)}; }, HitsOf},
    // Every page in Size's order, each row read on both sides (Title is not
    // in the index).
    {"IndexWalk", "SELECT Id, Title FROM Pages ORDER BY Size",
     "SELECT Id, Title FROM Pages ORDER BY Size", [](int64_t) { return std::vector<TParam>{}; },
     [](int64_t) { return PageCount(); }},
};

// The rows each measurement's runs gave on average, for the time per row.
std::map<std::string, double>& RowsPerRun() {
    static std::map<std::string, double> rows;
    return rows;
}

const TQuery& QueryOf(const std::string& Kind) {
    for (const TQuery& query : kQueries)
        if (Kind == query.Kind) return query;
    throw std::invalid_argument("no query " + Kind);
}

// ---- one query run on each side ----

// Runs Statement with Params; the rows, each column's value as a text, are
// added to Rows when given, else only read. The row count.
int32_t RunEngine(TBVXStatementManager& Statement, const std::vector<TParam>& Params,
                  TRows* Rows = nullptr) {
    for (size_t p = 0; p < Params.size(); ++p) {
        TBVXValue& value = *Statement.Params->Values[p];
        if (Params[p].IsText)
            value.SetAsString(Params[p].Text);
        else
            value.SetAsInteger(Params[p].Number);
    }
    std::unique_ptr<TBVXCursor> cursor = Statement.Execute();
    if (!cursor) throw std::runtime_error("the query gave no cursor");
    std::vector<int32_t> columns;
    for (int32_t c = 0; c < cursor->CursorColumns->Count; ++c)
        columns.push_back(cursor->CursorColumns->GetItem(c)->GetSourceColumn()->Position);
    std::unique_ptr<TBVXCursorRow> row = cursor->CreateRow();
    int32_t count = 0;
    for (cursor->First(); !cursor->GetEOF(); cursor->Next()) {
        cursor->GetCurrentRow(*row, false);
        std::vector<std::string> texts;
        for (int32_t c : columns) {
            const std::string text = row->RowValues->RowValue(c)->GetAsString();
            benchmark::DoNotOptimize(text);
            if (Rows) texts.push_back(text);
        }
        if (Rows) Rows->push_back(std::move(texts));
        ++count;
    }
    return count;
}

// The same for SQLite: Statement bound, stepped to its last row and reset.
int32_t RunSQLite(sqlite3_stmt* Statement, const std::vector<TParam>& Params,
                  TRows* Rows = nullptr) {
    for (size_t p = 0; p < Params.size(); ++p) {
        const int at = static_cast<int>(p) + 1;
        if (Params[p].IsText)
            sqlite3_bind_text(Statement, at, Params[p].Text.c_str(), -1, SQLITE_TRANSIENT);
        else
            sqlite3_bind_int(Statement, at, Params[p].Number);
    }
    const int columns = sqlite3_column_count(Statement);
    int32_t count = 0;
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(Statement)) == SQLITE_ROW) {
        std::vector<std::string> texts;
        for (int c = 0; c < columns; ++c) {
            const unsigned char* const text = sqlite3_column_text(Statement, c);
            benchmark::DoNotOptimize(text);
            if (Rows) texts.emplace_back(text ? reinterpret_cast<const char*>(text) : "NULL");
        }
        if (Rows) Rows->push_back(std::move(texts));
        ++count;
    }
    sqlite3_reset(Statement);
    if (step != SQLITE_DONE) throw std::runtime_error("SQLite failed in a query");
    return count;
}

// Before a query is measured, both sides answer its first runs and must
// give the same rows (in any order, which neither query fixes).
void CheckAgreement(const TQuery& Query, TBVXStatementManager& Engine, sqlite3_stmt* SQLite) {
    for (int64_t i = 0; i < 3; ++i) {
        TRows ours, theirs;
        RunEngine(Engine, Query.Params(i), &ours);
        RunSQLite(SQLite, Query.Params(i), &theirs);
        std::sort(ours.begin(), ours.end());
        std::sort(theirs.begin(), theirs.end());
        if (ours != theirs || static_cast<int32_t>(ours.size()) != Query.Rows(i))
            throw std::runtime_error(std::string(Query.Kind) + ": the engine gave " +
                                     std::to_string(ours.size()) + " rows, SQLite " +
                                     std::to_string(theirs.size()) + ", expected " +
                                     std::to_string(Query.Rows(i)) + " (or other rows)");
    }
}

// Runs Body under State, an error ending the run with its text.
template <typename Body>
void Guarded(benchmark::State& State, Body&& Run) {
    try {
        Run();
    } catch (const std::exception& Error) {
        State.SkipWithError(Error.what());
    }
}

// ---- the measurements ----

void BM_Engine(benchmark::State& State, const char* Kind) {
    Guarded(State, [&] {
        const TQuery& query = QueryOf(Kind);
        TStatement statement = Engine().Prepare(query.EngineText);
        sqlite3_stmt* peer = SQLite().Prepare(query.SQLiteText);
        try {
            CheckAgreement(query, *statement, peer);
        } catch (...) {
            sqlite3_finalize(peer);
            throw;
        }
        sqlite3_finalize(peer);
        int64_t i = 3;
        double rows = 0;
        for (auto _ : State) {
            if (RunEngine(*statement, query.Params(i)) != query.Rows(i)) {
                State.SkipWithError("the engine gave another number of rows");
                break;
            }
            rows += query.Rows(i);
            ++i;
        }
        if (i > 3)
            RowsPerRun()[std::string("BM_Engine/") + Kind] = rows / static_cast<double>(i - 3);
    });
    State.SetItemsProcessed(State.iterations());
}
void BM_SQLite(benchmark::State& State, const char* Kind) {
    Guarded(State, [&] {
        const TQuery& query = QueryOf(Kind);
        sqlite3_stmt* statement = SQLite().Prepare(query.SQLiteText);
        int64_t i = 3;
        double rows = 0;
        for (auto _ : State) {
            if (RunSQLite(statement, query.Params(i)) != query.Rows(i)) {
                State.SkipWithError("SQLite gave another number of rows");
                break;
            }
            rows += query.Rows(i);
            ++i;
        }
        if (i > 3)
            RowsPerRun()[std::string("BM_SQLite/") + Kind] = rows / static_cast<double>(i - 3);
        sqlite3_finalize(statement);
    });
    State.SetItemsProcessed(State.iterations());
}

// A bulk insert: the table Bulk emptied (not measured), then kBulkRows rows
// through a prepared INSERT in one transaction.
void BM_Engine_BulkInsert(benchmark::State& State) {
    Guarded(State, [&] {
        TEngineWorld& engine = Engine();
        TStatement insert = engine.Prepare("INSERT INTO Bulk VALUES (?, ?, ?)");
        for (auto _ : State) {
            State.PauseTiming();
            TEngineWorld::Run(engine.Bench(), "EMPTY TABLE Bulk");
            State.ResumeTiming();
            engine.Bench().StartTransaction({}, -1);
            for (int32_t id = 1; id <= kBulkRows; ++id) {
                TBVXParamValues& params = *insert->Params;
                params.Values[0]->SetAsInteger(id);
                params.Values[1]->SetAsString(TitleOf(id));
                params.Values[2]->SetAsInteger(SizeOf(id));
                insert->Execute();
            }
            engine.Bench().Commit(false, false);
        }
    });
    State.SetItemsProcessed(State.iterations());
}
void BM_SQLite_BulkInsert(benchmark::State& State) {
    Guarded(State, [&] {
        TSQLiteWorld& sqlite = SQLite();
        sqlite3_stmt* insert = sqlite.Prepare("INSERT INTO Bulk VALUES (?, ?, ?)");
        for (auto _ : State) {
            State.PauseTiming();
            Exec(sqlite.Db, "DELETE FROM Bulk");
            State.ResumeTiming();
            Exec(sqlite.Db, "BEGIN");
            for (int32_t id = 1; id <= kBulkRows; ++id) {
                const std::string title = TitleOf(id);
                sqlite3_bind_int(insert, 1, id);
                sqlite3_bind_text(insert, 2, title.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_int(insert, 3, SizeOf(id));
                if (sqlite3_step(insert) != SQLITE_DONE) {
                    State.SkipWithError("SQLite refused a row");
                    break;
                }
                sqlite3_reset(insert);
            }
            Exec(sqlite.Db, "COMMIT");
        }
        sqlite3_finalize(insert);
    });
    State.SetItemsProcessed(State.iterations());
}

BENCHMARK_CAPTURE(BM_Engine, PointLookUp, "PointLookUp")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SQLite, PointLookUp, "PointLookUp")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Engine_BulkInsert)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SQLite_BulkInsert)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Engine, RangeScan, "RangeScan")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SQLite, RangeScan, "RangeScan")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Engine, Join, "Join")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SQLite, Join, "Join")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Engine, Contains, "Contains")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SQLite, Contains, "Contains")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Engine, IndexWalk, "IndexWalk")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SQLite, IndexWalk, "IndexWalk")->Unit(benchmark::kMillisecond);

// Per measurement the microseconds of one operation on each side and how
// many times SQLite's time the engine's is.
void PrintRatios(const bench_sqlite::RatioReporter& Reporter) {
    std::printf("\n%d pages, %d orders, %d notes, %d rows per bulk insert\n", PageCount(),
                OrderCount(), NoteCount(), kBulkRows);
    std::printf("%-12s %14s %14s %10s %10s %12s %12s\n", "measurement", "engine us", "SQLite us",
                "time x", "wall x", "engine us/r", "SQLite us/r");
    if (Worlds().EngineFill > 0 && Worlds().SQLiteFill > 0)
        std::printf("%-12s %14.0f %14.0f %9.2fx\n", "Fill (once)", Worlds().EngineFill * 1e6,
                    Worlds().SQLiteFill * 1e6, Worlds().EngineFill / Worlds().SQLiteFill);
    for (const char* kind :
         {"PointLookUp", "BulkInsert", "RangeScan", "Join", "Contains", "IndexWalk"}) {
        const std::string bulk = std::string(kind) == "BulkInsert" ? "_" : "/";
        const std::string engine = "BM_Engine" + bulk + kind;
        const std::string sqlite = "BM_SQLite" + bulk + kind;
        const double ours = Reporter.Rate(engine);
        const double theirs = Reporter.Rate(sqlite);
        if (ours <= 0 || theirs <= 0) continue;
        const double ourWall = Reporter.WallTime(engine);
        const double theirWall = Reporter.WallTime(sqlite);
        const double wall = theirWall > 0 ? ourWall / theirWall : 0;
        // Processor microseconds per row (per hit) of one run on each side.
        const double ourRows = RowsPerRun()[engine];
        const double theirRows = RowsPerRun()[sqlite];
        std::printf("%-12s %14.2f %14.2f %9.2fx %9.2fx %12.3f %12.3f\n", kind, 1e6 / ours,
                    1e6 / theirs, theirs / ours, wall, ourRows > 0 ? 1e6 / ours / ourRows : 0,
                    theirRows > 0 ? 1e6 / theirs / theirRows : 0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    bench_sqlite::RatioReporter reporter("items_per_second", PrintRatios);
    const int code = bench_sqlite::RunWithRatios(argc, argv, reporter);
    // The session closes while the engine's own constant tables still stand:
    // they are function-local statics, made after the worlds and so freed
    // before them at exit.
    CloseWorlds();
    return code;
}
