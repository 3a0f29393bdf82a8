// Statement shapes whose cost grows with the rows, beside SQLite running the
// same texts on the same rows, each at two sizes so that growth shows: a
// two-table join written with ON and with WHERE, over an index and over a
// column without one; GROUP BY with aggregates into 100 groups; a full scan
// with a WHERE on a column without an index (the same text at each run, and
// a new constant at each run, so that no rows kept from the last run serve
// it); a range of 10 % of the rows
// through the primary key; a point look-up by the primary key; DISTINCT;
// ORDER BY on a column without an index; and the help viewer's statements
// over its entries (an entry by context, the contents tree and the children
// of an entry, the layers of one entry and the pages of a layer). Each engine query is compiled,
// prepared, run and read to its last row; each SQLite query is prepared, stepped to its last row
// and finalised. The report closes with, per query and size, the time per result row of both and
// how many times SQLite's time the engine's is, by processor time and by wall-clock time (which
// counts the waits for the file system too).
//
// Sizes: BVX_BENCH_SMALL and BVX_BENCH_LARGE rows of Facts (20,000 and
// 100,000 by default); the joins read Orders of twice as many rows as Pages,
// Pages holding BVX_BENCH_JOIN_SMALL and BVX_BENCH_JOIN_LARGE rows (1,000 and
// 4,000); the help viewer's tables hold BVX_BENCH_ENTRIES entries (5,000) at
// the large size and a fifth of them at the small one. BVX_BENCH_KEEP_OPEN=1
// runs the engine's session with its tables kept open.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/sqlite_compare.h"
#include "tests/support/dbengine_query_world.h"

namespace {

using bench_sqlite::EnvCount;
using bench_sqlite::Exec;

using namespace dbengine;
using namespace dbengine::testing;

// The two sizes: 0 small, 1 large.
int32_t FactRows(int64_t Size) {
    static const int32_t small = EnvCount("BVX_BENCH_SMALL", 20000);
    static const int32_t large = EnvCount("BVX_BENCH_LARGE", 100000);
    return Size == 0 ? small : large;
}
int32_t PageRows(int64_t Size) {
    static const int32_t small = EnvCount("BVX_BENCH_JOIN_SMALL", 1000);
    static const int32_t large = EnvCount("BVX_BENCH_JOIN_LARGE", 4000);
    return Size == 0 ? small : large;
}
int32_t EntryRows(int64_t Size) {
    static const int32_t large = EnvCount("BVX_BENCH_ENTRIES", 5000);
    return Size == 0 ? large / 5 : large;
}

int32_t Amount(int32_t Row) {
    return static_cast<int32_t>((static_cast<int64_t>(Row) * 7919) % 100003);
}

// The help viewer's entries: books of 10 chapters of 10 pages each (a book
// row, its chapter rows and their page rows), every tenth book a developer's;
// each entry has a developer layer ('!') and every third one a company layer
// ('&') too.
struct TEntry {
    int32_t Id;
    int32_t Link;
    std::string Book, Chapter, Page, Title;
    int32_t Sort;
    bool Developer;
};
std::vector<TEntry> Entries(int32_t Count) {
    std::vector<TEntry> entries;
    int32_t book = 0, bookId = 0, chapter = 0, chapterId = 0, page = 0;
    for (int32_t id = 1; id <= Count; ++id) {
        TEntry e{id, 0, "", "", "", "", 0, false};
        if (id == 1 || (chapter == 10 && page == 10)) {
            ++book;
            bookId = id;
            chapter = 0;
            page = 10;
            e.Book = "B" + std::to_string(book);
            e.Sort = book;
        } else if (page == 10) {
            ++chapter;
            chapterId = id;
            page = 0;
            e.Link = bookId;
            e.Book = "B" + std::to_string(book);
            e.Chapter = "C" + std::to_string(chapter);
            e.Sort = chapter;
        } else {
            ++page;
            e.Link = chapterId;
            e.Book = "B" + std::to_string(book);
            e.Chapter = "C" + std::to_string(chapter);
            e.Page = "P" + std::to_string(page);
            e.Sort = page;
        }
        e.Title = "Entry " + std::to_string(id);
        e.Developer = book % 10 == 0;
        entries.push_back(e);
    }
    return entries;
}

// One measured query: its text for the engine and for SQLite (where the
// dialects differ), and the rows it gives at each size.
struct TQueryCase {
    const char* Kind;
    const char* Text;
    const char* SQLiteText;  // nullptr: Text
};

const std::vector<TQueryCase>& Cases() {
    static const std::vector<TQueryCase> cases = {
        {"JoinOn", "SELECT o.Id, p.Title FROM Orders o INNER JOIN Pages p ON p.Id = o.PageId",
         nullptr},
        {"JoinWhere", "SELECT o.Id, p.Title FROM Orders o, Pages p WHERE p.Id = o.PageId", nullptr},
        {"JoinPlain", "SELECT o.Id, p.Title FROM Orders o INNER JOIN Pages p ON p.Code = o.Qty",
         nullptr},
        {"Group100", "SELECT G100, COUNT(*), SUM(Amount) FROM Facts GROUP BY G100", nullptr},
        {"ScanWhere", "SELECT Id, Amount FROM Facts WHERE Amount < 1000", nullptr},
        {"ScanEach", "SELECT Id, Amount FROM Facts WHERE Amount < Each", nullptr},
        {"Range10", "SELECT Id, Amount FROM Facts WHERE Id BETWEEN 1001 AND 1000 + Tenth", nullptr},
        {"PointKey", "SELECT Id, Amount, Dim FROM Facts WHERE Id = Tenth", nullptr},
        {"Distinct", "SELECT DISTINCT G100 FROM Facts", nullptr},
        {"OrderBy", "SELECT Id, Amount FROM Facts ORDER BY Amount", nullptr},
        {"HelpContext",
         "SELECT * FROM Contents WHERE _Book = 'B3' AND ((_Chapter = '' AND _Page = '') OR "
         "(_Chapter = 'C2' AND _Page = '') OR (_Chapter = 'C2' AND _Page = 'P4'))",
         nullptr},
        {"HelpTree",
         "SELECT _ID, (_ID-1) AS tmpID, (_Link-1) AS tmpLINK, _Title, _Sort, _Developer, "
         "IF(_Book <> '' AND _Chapter = '' AND _Page = '', 0, IF(_Chapter <> '' AND _Page = '', "
         "2, 4)) AS ImgIdx FROM Contents WHERE (NOT _Developer)",
         "SELECT _ID, (_ID-1) AS tmpID, (_Link-1) AS tmpLINK, _Title, _Sort, _Developer, "
         "IIF(_Book <> '' AND _Chapter = '' AND _Page = '', 0, IIF(_Chapter <> '' AND _Page = '', "
         "2, 4)) AS ImgIdx FROM Contents WHERE (NOT _Developer)"},
        {"HelpChildren", "SELECT * FROM Contents WHERE _Link = 13", nullptr},
        {"HelpLayers",
         "SELECT * FROM Documents WHERE _fkContents = 57 AND (_fkUser = 'u1' OR _fkUser = '!' OR "
         "_fkUser = '&')",
         nullptr},
        {"HelpByLayer",
         "SELECT _Title, _Document FROM Contents JOIN Documents D ON _ID = _fkContents WHERE "
         "_fkUser = '&'",
         nullptr},
        {"HelpDistinct", "SELECT DISTINCT _fkUser FROM Documents", nullptr},
    };
    return cases;
}

const TQueryCase& Case(const std::string& Kind) {
    for (const TQueryCase& c : Cases())
        if (Kind == c.Kind) return c;
    throw std::logic_error("no query " + Kind);
}

// The text with Tenth replaced by a tenth of the size's Facts rows, and Each
// by a constant new at each of 64 runs in turn (1000 to 1063: the rows of the
// first run are those reported; later runs give up to 7 % more).
std::string TextAt(const char* Text, int64_t Size, int32_t Run = 0) {
    std::string text = Text;
    const std::string word = "Tenth";
    if (auto at = text.find(word); at != std::string::npos)
        text.replace(at, word.size(), std::to_string(FactRows(Size) / 10 - 1));
    const std::string each = "Each";
    if (auto at = text.find(each); at != std::string::npos)
        text.replace(at, each.size(), std::to_string(1000 + Run % 64));
    return text;
}
bool NewAtEachRun(const char* Text) {
    return std::string(Text).find("Each") != std::string::npos;
}

// ---- the engine's side ----

struct TEngineWorld {
    explicit TEngineWorld(int64_t Size) {
        // The engine's default NULL behaviour, which a session takes from
        // its settings.
        World.Evaluator().StandardNullBehavior = true;
        // BVX_BENCH_KEEP_OPEN=1: the session keeps its tables open between
        // statements, so that their cached blocks serve the next statement
        // while the files' change counters stand still.
        World.Session().KeepTablesOpen = EnvCount("BVX_BENCH_KEEP_OPEN", 0) != 0;
        World.AddTable("Facts",
                       {"Id INTEGER NOT NULL", "G100 INTEGER", "Amount INTEGER", "Dim INTEGER"},
                       {"Id"});
        World.InsertGenerated("Facts", FactRows(Size), [](int32_t I, TWorldRow& Row) {
            Row = {I + 1, I % 100, Amount(I), I % 1000};
        });
        World.AddTable("Pages", {"Id INTEGER NOT NULL", "Code INTEGER", "Title VARCHAR(40)"},
                       {"Id"});
        World.InsertGenerated("Pages", PageRows(Size), [](int32_t I, TWorldRow& Row) {
            Row = {I + 1, I + 1, "Page " + std::to_string(I + 1)};
        });
        World.AddTable("Orders", {"Id INTEGER NOT NULL", "PageId INTEGER", "Qty INTEGER"}, {"Id"},
                       {{"OrdersPage", {"PageId"}}});
        const int32_t pages = PageRows(Size);
        World.InsertGenerated("Orders", 2 * pages, [pages](int32_t I, TWorldRow& Row) {
            const int32_t page = static_cast<int32_t>((static_cast<int64_t>(I) * 7919) % pages) + 1;
            Row = {I + 1, page, page};
        });
        const std::vector<TEntry> entries = Entries(EntryRows(Size));
        World.AddTable(
            "Contents",
            {"_ID INTEGER NOT NULL", "_Link INTEGER", "_Book VARCHAR(10)", "_Chapter VARCHAR(10)",
             "_Page VARCHAR(10)", "_Title VARCHAR(60)", "_Sort INTEGER", "_Developer BOOLEAN"},
            {"_ID"},
            {{"ContentsLink", {"_Link"}}, {"ContentsCode", {"_Book", "_Chapter", "_Page"}}});
        World.InsertGenerated("Contents", static_cast<int32_t>(entries.size()),
                              [&entries](int32_t I, TWorldRow& Row) {
                                  const TEntry& e = entries[static_cast<size_t>(I)];
                                  Row = {e.Id,   e.Link,  e.Book, e.Chapter,
                                         e.Page, e.Title, e.Sort, e.Developer ? "TRUE" : "FALSE"};
                              });
        World.AddTable(
            "Documents",
            {"_fkContents INTEGER NOT NULL", "_fkUser VARCHAR(10)", "_Document VARCHAR(80)"}, {},
            {{"DocumentsEntry", {"_fkContents"}}});
        std::vector<std::pair<int32_t, std::string>> documents;
        for (const TEntry& e : entries) {
            documents.emplace_back(e.Id, "!");
            if (e.Id % 3 == 0) documents.emplace_back(e.Id, "&");
        }
        World.InsertGenerated(
            "Documents", static_cast<int32_t>(documents.size()),
            [&documents](int32_t I, TWorldRow& Row) {
                const auto& d = documents[static_cast<size_t>(I)];
                Row = {d.first, d.second, "Page text of entry " + std::to_string(d.first)};
            });
    }
    TQueryWorld World;
};

TEngineWorld& Engine(int64_t Size) {
    static std::map<int64_t, std::unique_ptr<TEngineWorld>> worlds;
    auto& world = worlds[Size];
    if (!world) world = std::make_unique<TEngineWorld>(Size);
    return *world;
}

// The rows each query gave, by kind and size, for the report and for the
// check that both engines agree.
std::map<std::string, int32_t>& RowsSeen() {
    static std::map<std::string, int32_t> rows;
    return rows;
}
std::string RunName(const char* Engine, const char* Kind, int64_t Size) {
    return std::string(Engine) + Kind + "/" + std::to_string(Size);
}

int32_t ReadAll(TBVXCursor& Cursor, TBVXCursorRow& Row) {
    int32_t count = 0;
    Cursor.First();
    while (!Cursor.GetEOF()) {
        Cursor.GetCurrentRow(Row, false);
        benchmark::DoNotOptimize(Row.RowValues->RowValue(0));
        ++count;
        Cursor.Next();
    }
    return count;
}

void EngineQuery(benchmark::State& State, const char* Kind) {
    const int64_t size = State.range(0);
    const char* source = Case(Kind).Text;
    const bool each = NewAtEachRun(source);
    std::string text = TextAt(source, size);
    TQueryWorld& world = Engine(size).World;
    int32_t count = 0, runs = 0;
    for (auto _ : State) {
        if (each) text = TextAt(source, size, runs);
        TWorldQuery run = world.RunQuery(text);
        if (!run.Cursor) {
            State.SkipWithError("the query gave no cursor");
            break;
        }
        std::unique_ptr<TBVXCursorRow> row = run.Cursor->CreateRow();
        const int32_t read = ReadAll(*run.Cursor, *row);
        if (runs++ == 0 || !each) count = read;
        row.reset();
        world.Release(run);
    }
    RowsSeen()[RunName("Engine", Kind, size)] = count;
    State.SetItemsProcessed(State.iterations());
}

// ---- SQLite's side ----

struct TSQLiteWorld {
    explicit TSQLiteWorld(int64_t Size) : Folder("joinsbench") {
        if (sqlite3_open((Folder.Path + "j.db").c_str(), &Db) != SQLITE_OK)
            throw std::runtime_error("SQLite cannot open its file");
        Exec(Db, "PRAGMA synchronous=OFF");
        Exec(Db,
             "CREATE TABLE Facts (Id INTEGER NOT NULL PRIMARY KEY, G100 INTEGER, Amount INTEGER, "
             "Dim INTEGER)");
        Exec(Db, "CREATE TABLE Pages (Id INTEGER NOT NULL PRIMARY KEY, Code INTEGER, Title TEXT)");
        Exec(Db,
             "CREATE TABLE Orders (Id INTEGER NOT NULL PRIMARY KEY, PageId INTEGER, Qty INTEGER)");
        Exec(Db, "CREATE INDEX OrdersPage ON Orders (PageId)");
        Exec(Db,
             "CREATE TABLE Contents (_ID INTEGER NOT NULL PRIMARY KEY, _Link INTEGER, _Book TEXT, "
             "_Chapter TEXT, _Page TEXT, _Title TEXT, _Sort INTEGER, _Developer BOOLEAN)");
        Exec(Db, "CREATE INDEX ContentsLink ON Contents (_Link)");
        Exec(Db, "CREATE INDEX ContentsCode ON Contents (_Book, _Chapter, _Page)");
        Exec(Db,
             "CREATE TABLE Documents (_fkContents INTEGER NOT NULL, _fkUser TEXT, _Document "
             "TEXT)");
        Exec(Db, "CREATE INDEX DocumentsEntry ON Documents (_fkContents)");
        Exec(Db, "BEGIN");
        Fill("INSERT INTO Facts VALUES (?, ?, ?, ?)", FactRows(Size),
             [](sqlite3_stmt* S, int32_t I) {
                 sqlite3_bind_int(S, 1, I + 1);
                 sqlite3_bind_int(S, 2, I % 100);
                 sqlite3_bind_int(S, 3, Amount(I));
                 sqlite3_bind_int(S, 4, I % 1000);
             });
        Fill("INSERT INTO Pages VALUES (?, ?, ?)", PageRows(Size), [](sqlite3_stmt* S, int32_t I) {
            sqlite3_bind_int(S, 1, I + 1);
            sqlite3_bind_int(S, 2, I + 1);
            const std::string title = "Page " + std::to_string(I + 1);
            sqlite3_bind_text(S, 3, title.c_str(), -1, SQLITE_TRANSIENT);
        });
        const int32_t pages = PageRows(Size);
        Fill("INSERT INTO Orders VALUES (?, ?, ?)", 2 * pages, [pages](sqlite3_stmt* S, int32_t I) {
            const int32_t page = static_cast<int32_t>((static_cast<int64_t>(I) * 7919) % pages) + 1;
            sqlite3_bind_int(S, 1, I + 1);
            sqlite3_bind_int(S, 2, page);
            sqlite3_bind_int(S, 3, page);
        });
        const std::vector<TEntry> entries = Entries(EntryRows(Size));
        Fill("INSERT INTO Contents VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
             static_cast<int32_t>(entries.size()), [&entries](sqlite3_stmt* S, int32_t I) {
                 const TEntry& e = entries[static_cast<size_t>(I)];
                 sqlite3_bind_int(S, 1, e.Id);
                 sqlite3_bind_int(S, 2, e.Link);
                 sqlite3_bind_text(S, 3, e.Book.c_str(), -1, SQLITE_TRANSIENT);
                 sqlite3_bind_text(S, 4, e.Chapter.c_str(), -1, SQLITE_TRANSIENT);
                 sqlite3_bind_text(S, 5, e.Page.c_str(), -1, SQLITE_TRANSIENT);
                 sqlite3_bind_text(S, 6, e.Title.c_str(), -1, SQLITE_TRANSIENT);
                 sqlite3_bind_int(S, 7, e.Sort);
                 sqlite3_bind_int(S, 8, e.Developer ? 1 : 0);
             });
        std::vector<std::pair<int32_t, std::string>> documents;
        for (const TEntry& e : entries) {
            documents.emplace_back(e.Id, "!");
            if (e.Id % 3 == 0) documents.emplace_back(e.Id, "&");
        }
        Fill("INSERT INTO Documents VALUES (?, ?, ?)", static_cast<int32_t>(documents.size()),
             [&documents](sqlite3_stmt* S, int32_t I) {
                 const auto& d = documents[static_cast<size_t>(I)];
                 sqlite3_bind_int(S, 1, d.first);
                 sqlite3_bind_text(S, 2, d.second.c_str(), -1, SQLITE_TRANSIENT);
                 const std::string text = "Page text of entry " + std::to_string(d.first);
                 sqlite3_bind_text(S, 3, text.c_str(), -1, SQLITE_TRANSIENT);
             });
        Exec(Db, "COMMIT");
        Exec(Db, "ANALYZE");
    }
    ~TSQLiteWorld() { sqlite3_close(Db); }

    template <typename Bind>
    void Fill(const char* Sql, int32_t Count, Bind Make) {
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(Db, Sql, -1, &insert, nullptr);
        for (int32_t i = 0; i < Count; ++i) {
            Make(insert, i);
            if (sqlite3_step(insert) != SQLITE_DONE)
                throw std::runtime_error("SQLite refused a row");
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
    }

    TNamedTempFolder Folder;
    sqlite3* Db = nullptr;
};

TSQLiteWorld& SQLite(int64_t Size) {
    static std::map<int64_t, std::unique_ptr<TSQLiteWorld>> worlds;
    auto& world = worlds[Size];
    if (!world) world = std::make_unique<TSQLiteWorld>(Size);
    return *world;
}

void SQLiteQuery(benchmark::State& State, const char* Kind) {
    const int64_t size = State.range(0);
    const TQueryCase& c = Case(Kind);
    const char* source = c.SQLiteText ? c.SQLiteText : c.Text;
    const bool each = NewAtEachRun(source);
    std::string text = TextAt(source, size);
    sqlite3* db = SQLite(size).Db;
    int32_t count = 0, runs = 0;
    for (auto _ : State) {
        if (each) text = TextAt(source, size, runs);
        sqlite3_stmt* select = nullptr;
        if (sqlite3_prepare_v2(db, text.c_str(), -1, &select, nullptr) != SQLITE_OK) {
            State.SkipWithError("SQLite cannot prepare the query");
            break;
        }
        int32_t read = 0;
        while (sqlite3_step(select) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_int64(select, 0));
            ++read;
        }
        if (runs++ == 0 || !each) count = read;
        sqlite3_finalize(select);
    }
    RowsSeen()[RunName("SQLite", Kind, size)] = count;
    State.SetItemsProcessed(State.iterations());
}

#define HM_QUERY_PAIR(KIND)                                                     \
    void BM_Engine_##KIND(benchmark::State& State) {                            \
        EngineQuery(State, #KIND);                                              \
    }                                                                           \
    void BM_SQLite_##KIND(benchmark::State& State) {                            \
        SQLiteQuery(State, #KIND);                                              \
    }                                                                           \
    BENCHMARK(BM_Engine_##KIND)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond); \
    BENCHMARK(BM_SQLite_##KIND)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

HM_QUERY_PAIR(JoinOn)
HM_QUERY_PAIR(JoinWhere)
HM_QUERY_PAIR(JoinPlain)
HM_QUERY_PAIR(Group100)
HM_QUERY_PAIR(ScanWhere)
HM_QUERY_PAIR(ScanEach)
HM_QUERY_PAIR(Range10)
HM_QUERY_PAIR(PointKey)
HM_QUERY_PAIR(Distinct)
HM_QUERY_PAIR(OrderBy)
HM_QUERY_PAIR(HelpContext)
HM_QUERY_PAIR(HelpTree)
HM_QUERY_PAIR(HelpChildren)
HM_QUERY_PAIR(HelpLayers)
HM_QUERY_PAIR(HelpByLayer)
HM_QUERY_PAIR(HelpDistinct)

// Per query and size: the rows read, both processor times per result row (a
// query without rows counts as one), the ratio of processor times and that
// of wall-clock times; "rows differ" where the two engines disagree.
void PrintRatios(const bench_sqlite::RatioReporter& Reporter) {
    std::printf("\n%-13s %5s %8s %14s %14s %10s %10s\n", "query", "size", "rows", "engine us/row",
                "SQLite us/row", "time x", "wall x");
    for (const TQueryCase& c : Cases()) {
        for (int64_t size = 0; size < 2; ++size) {
            const double ours = Reporter.Rate(RunName("BM_Engine_", c.Kind, size));
            const double theirs = Reporter.Rate(RunName("BM_SQLite_", c.Kind, size));
            if (ours <= 0 || theirs <= 0) continue;
            const int32_t rows = RowsSeen()[RunName("Engine", c.Kind, size)];
            const int32_t theirRows = RowsSeen()[RunName("SQLite", c.Kind, size)];
            const double per = rows > 0 ? rows : 1;
            const double ourWall = Reporter.WallTime(RunName("BM_Engine_", c.Kind, size));
            const double theirWall = Reporter.WallTime(RunName("BM_SQLite_", c.Kind, size));
            std::printf("%-13s %5s %8d %14.3f %14.3f %9.2fx %9.2fx%s\n", c.Kind,
                        size == 0 ? "small" : "large", rows, 1e6 / ours / per, 1e6 / theirs / per,
                        theirs / ours, theirWall > 0 ? ourWall / theirWall : 0.0,
                        rows == theirRows ? "" : "  rows differ");
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    bench_sqlite::RatioReporter reporter("items_per_second", PrintRatios);
    return bench_sqlite::RunWithRatios(argc, argv, reporter);
}
