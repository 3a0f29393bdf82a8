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
//
// The queries whose time must grow with their rows alone (both joins, both
// kinds of ORDER BY, DISTINCT) run at three more sizes too, 10,000, 100,000
// and 1,000,000 rows of Facts (BVX_BENCH_GROWTH_FIRST, multiplied by 10 for
// the next), Pages holding a tenth of them and Orders a fifth; the report
// gives the growth of the time per row from one size to the next. Joins of
// many ten-row tables (tK (aK key, bK a permutation of 1..10, xK), linked
// into one tree by equalities aI = bJ in WHERE and narrowed to one row by a
// constant) run with 10, 20, 40 and 64 tables. BVX_BENCH_PEAK=1 prints
// instead the peak memory of each ORDER BY at 1,000,000 rows, each side in a
// child process of its own after its set-up.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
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

// The sizes: 0 small, 1 large, and the growth sizes 2, 3 and 4.
constexpr int64_t kGrowthSizes[] = {2, 3, 4};
bool IsGrowthSize(int64_t Size) {
    return Size >= 2;
}
int32_t GrowthRows(int64_t Size) {
    static const int32_t first = EnvCount("BVX_BENCH_GROWTH_FIRST", 10000);
    int32_t rows = first;
    for (int64_t s = 2; s < Size; ++s) rows *= 10;
    return rows;
}
int32_t FactRows(int64_t Size) {
    static const int32_t small = EnvCount("BVX_BENCH_SMALL", 20000);
    static const int32_t large = EnvCount("BVX_BENCH_LARGE", 100000);
    if (IsGrowthSize(Size)) return GrowthRows(Size);
    return Size == 0 ? small : large;
}
int32_t PageRows(int64_t Size) {
    static const int32_t small = EnvCount("BVX_BENCH_JOIN_SMALL", 1000);
    static const int32_t large = EnvCount("BVX_BENCH_JOIN_LARGE", 4000);
    if (IsGrowthSize(Size)) return GrowthRows(Size) / 10;
    return Size == 0 ? small : large;
}
int32_t EntryRows(int64_t Size) {
    static const int32_t large = EnvCount("BVX_BENCH_ENTRIES", 5000);
    if (IsGrowthSize(Size)) return 100;
    return Size == 0 ? large / 5 : large;
}
std::string SizeName(int64_t Size) {
    if (Size == 0) return "small";
    if (Size == 1) return "large";
    return std::to_string(GrowthRows(Size));
}

// A Facts row's title: as many different ones as rows, in no order.
std::string FactTitle(int32_t Row) {
    return "Fact " + std::to_string((static_cast<int64_t>(Row) * 7919) % 1000003);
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
        {"OrderTitle", "SELECT Id, Title FROM Facts ORDER BY Title", nullptr},
        {"OrderTwo", "SELECT Id, Amount FROM Facts ORDER BY G100, Id", nullptr},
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
                       {"Id INTEGER NOT NULL", "G100 INTEGER", "Amount INTEGER", "Dim INTEGER",
                        "Title VARCHAR(40)"},
                       {"Id"});
        World.InsertGenerated("Facts", FactRows(Size), [](int32_t I, TWorldRow& Row) {
            Row = {I + 1, I % 100, Amount(I), I % 1000, FactTitle(I)};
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
             "Dim INTEGER, Title TEXT)");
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
        Fill("INSERT INTO Facts VALUES (?, ?, ?, ?, ?)", FactRows(Size),
             [](sqlite3_stmt* S, int32_t I) {
                 sqlite3_bind_int(S, 1, I + 1);
                 sqlite3_bind_int(S, 2, I % 100);
                 sqlite3_bind_int(S, 3, Amount(I));
                 sqlite3_bind_int(S, 4, I % 1000);
                 const std::string title = FactTitle(I);
                 sqlite3_bind_text(S, 5, title.c_str(), -1, SQLITE_TRANSIENT);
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

// The queries whose time per row must stay flat, at the growth sizes too.
#define HM_GROWTH_PAIR(KIND)                                                                    \
    void BM_Engine_##KIND(benchmark::State& State) {                                            \
        EngineQuery(State, #KIND);                                                              \
    }                                                                                           \
    void BM_SQLite_##KIND(benchmark::State& State) {                                            \
        SQLiteQuery(State, #KIND);                                                              \
    }                                                                                           \
    BENCHMARK(BM_Engine_##KIND)->DenseRange(0, 4)->MinTime(0.5)->Unit(benchmark::kMillisecond); \
    BENCHMARK(BM_SQLite_##KIND)->DenseRange(0, 4)->MinTime(0.5)->Unit(benchmark::kMillisecond);

HM_GROWTH_PAIR(JoinOn)
HM_GROWTH_PAIR(JoinWhere)
HM_QUERY_PAIR(JoinPlain)
HM_QUERY_PAIR(Group100)
HM_QUERY_PAIR(ScanWhere)
HM_QUERY_PAIR(ScanEach)
HM_QUERY_PAIR(Range10)
HM_QUERY_PAIR(PointKey)
HM_GROWTH_PAIR(Distinct)
HM_GROWTH_PAIR(OrderBy)
HM_GROWTH_PAIR(OrderTitle)
HM_GROWTH_PAIR(OrderTwo)
HM_QUERY_PAIR(HelpContext)
HM_QUERY_PAIR(HelpTree)
HM_QUERY_PAIR(HelpChildren)
HM_QUERY_PAIR(HelpLayers)
HM_QUERY_PAIR(HelpByLayer)
HM_QUERY_PAIR(HelpDistinct)

// ---- joins of many small tables ----

// The shape of a join of Count ten-row tables: the FROM list shuffled, one
// tree of WHERE equalities aI = bJ (either way round) and a constant
// condition on one table's key; the same text serves both engines.
struct TManyTables {
    explicit TManyTables(int32_t Count) {
        uint32_t seed = 977u * static_cast<uint32_t>(Count);
        const auto next = [&seed](uint32_t Below) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 8) % Below;
        };
        for (int32_t k = 1; k <= Count; ++k) {
            std::vector<int32_t> b = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
            for (size_t i = b.size() - 1; i > 0; --i)
                std::swap(b[i], b[next(static_cast<uint32_t>(i + 1))]);
            Permutations.push_back(b);
        }
        std::vector<int32_t> order;
        for (int32_t k = 1; k <= Count; ++k) order.push_back(k);
        for (size_t i = order.size() - 1; i > 0; --i)
            std::swap(order[i], order[next(static_cast<uint32_t>(i + 1))]);
        std::vector<int32_t> linked = order;
        for (size_t i = linked.size() - 1; i > 0; --i)
            std::swap(linked[i], linked[next(static_cast<uint32_t>(i + 1))]);
        std::string select, from, where;
        for (const int32_t k : order) {
            select += (select.empty() ? "" : ", ") + ("x" + std::to_string(k));
            from += (from.empty() ? "" : ", ") + ("t" + std::to_string(k));
        }
        std::vector<std::string> equalities;
        for (size_t i = 1; i < linked.size(); ++i) {
            std::string a = "a" + std::to_string(linked[i]);
            std::string b = "b" + std::to_string(linked[next(static_cast<uint32_t>(i))]);
            if (next(2) == 0) {
                a[0] = 'b';
                b[0] = 'a';
            }
            equalities.push_back(next(2) == 0 ? a + " = " + b : b + " = " + a);
        }
        // The equalities in no order of the tree's.
        for (size_t i = equalities.size(); i > 1; --i)
            std::swap(equalities[i - 1], equalities[next(static_cast<uint32_t>(i))]);
        for (const std::string& equality : equalities) where += equality + " AND ";
        where += "a" + std::to_string(linked[next(static_cast<uint32_t>(Count))]) + " = 3";
        Text = "SELECT " + select + " FROM " + from + " WHERE " + where;
    }
    std::vector<std::vector<int32_t>> Permutations;  // bK by the row's aK - 1
    std::string Text;
};

const TManyTables& ManyTables(int32_t Count) {
    static std::map<int32_t, std::unique_ptr<TManyTables>> shapes;
    auto& shape = shapes[Count];
    if (!shape) shape = std::make_unique<TManyTables>(Count);
    return *shape;
}

std::string ManyKind(int32_t Count) {
    return "Many" + std::to_string(Count);
}

void BM_Engine_ManyTables(benchmark::State& State) {
    const auto count = static_cast<int32_t>(State.range(0));
    const TManyTables& shape = ManyTables(count);
    TQueryWorld world;
    world.Evaluator().StandardNullBehavior = true;
    for (int32_t k = 1; k <= count; ++k) {
        const std::string n = std::to_string(k);
        world.AddTable(
            "t" + n,
            {"a" + n + " INTEGER NOT NULL", "b" + n + " INTEGER", "x" + n + " VARCHAR(40)"},
            {"a" + n});
        const auto& b = shape.Permutations[static_cast<size_t>(k - 1)];
        world.InsertGenerated("t" + n, 10, [&](int32_t I, TWorldRow& Row) {
            Row = {I + 1, b[static_cast<size_t>(I)], "x" + n + "_" + std::to_string(I + 1)};
        });
    }
    int32_t count_ = 0;
    for (auto _ : State) {
        TWorldQuery run = world.RunQuery(shape.Text);
        if (!run.Cursor) {
            State.SkipWithError("the query gave no cursor");
            break;
        }
        std::unique_ptr<TBVXCursorRow> row = run.Cursor->CreateRow();
        count_ = ReadAll(*run.Cursor, *row);
        row.reset();
        world.Release(run);
    }
    RowsSeen()[RunName("Engine", ManyKind(count).c_str(), 0)] = count_;
    State.SetItemsProcessed(State.iterations());
}

void BM_SQLite_ManyTables(benchmark::State& State) {
    const auto count = static_cast<int32_t>(State.range(0));
    const TManyTables& shape = ManyTables(count);
    TNamedTempFolder folder("manytables");
    sqlite3* db = nullptr;
    if (sqlite3_open((folder.Path + "m.db").c_str(), &db) != SQLITE_OK) {
        State.SkipWithError("SQLite cannot open its file");
        return;
    }
    Exec(db, "PRAGMA synchronous=OFF");
    Exec(db, "BEGIN");
    for (int32_t k = 1; k <= count; ++k) {
        const std::string n = std::to_string(k);
        Exec(db, ("CREATE TABLE t" + n + " (a" + n + " INTEGER PRIMARY KEY, b" + n + " INTEGER, x" +
                  n + " VARCHAR(40))")
                     .c_str());
        const auto& b = shape.Permutations[static_cast<size_t>(k - 1)];
        for (int32_t i = 0; i < 10; ++i)
            Exec(db, ("INSERT INTO t" + n + " VALUES (" + std::to_string(i + 1) + ", " +
                      std::to_string(b[static_cast<size_t>(i)]) + ", 'x" + n + "_" +
                      std::to_string(i + 1) + "')")
                         .c_str());
    }
    Exec(db, "COMMIT");
    int32_t count_ = 0;
    for (auto _ : State) {
        sqlite3_stmt* select = nullptr;
        if (sqlite3_prepare_v2(db, shape.Text.c_str(), -1, &select, nullptr) != SQLITE_OK) {
            State.SkipWithError("SQLite cannot prepare the query");
            break;
        }
        count_ = 0;
        while (sqlite3_step(select) == SQLITE_ROW) ++count_;
        sqlite3_finalize(select);
    }
    sqlite3_close(db);
    RowsSeen()[RunName("SQLite", ManyKind(count).c_str(), 0)] = count_;
    State.SetItemsProcessed(State.iterations());
}

constexpr int32_t kManyTableCounts[] = {10, 20, 40, 64};
BENCHMARK(BM_Engine_ManyTables)->Arg(10)->Arg(20)->Arg(40)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SQLite_ManyTables)->Arg(10)->Arg(20)->Arg(40)->Arg(64)->Unit(benchmark::kMillisecond);

// Per query and size: the rows read, both processor times per result row (a
// query without rows counts as one), the ratio of processor times and that
// of wall-clock times; "rows differ" where the two engines disagree. At the
// growth sizes, how many times the time per row of the size before it the
// time per row is, the engine's and SQLite's. Then the joins of many tables.
void PrintRatios(const bench_sqlite::RatioReporter& Reporter) {
    std::printf("\n%-13s %8s %8s %14s %14s %10s %10s %14s\n", "query", "size", "rows",
                "engine us/row", "SQLite us/row", "time x", "wall x", "growth ours/SQ");
    for (const TQueryCase& c : Cases()) {
        double ourBefore = 0, theirBefore = 0;
        for (int64_t size = 0; size <= kGrowthSizes[2]; ++size) {
            const double ours = Reporter.Rate(RunName("BM_Engine_", c.Kind, size));
            const double theirs = Reporter.Rate(RunName("BM_SQLite_", c.Kind, size));
            if (ours <= 0 || theirs <= 0) continue;
            const int32_t rows = RowsSeen()[RunName("Engine", c.Kind, size)];
            const int32_t theirRows = RowsSeen()[RunName("SQLite", c.Kind, size)];
            const double per = rows > 0 ? rows : 1;
            const double ourPerRow = 1e6 / ours / per, theirPerRow = 1e6 / theirs / per;
            const double ourWall = Reporter.WallTime(RunName("BM_Engine_", c.Kind, size));
            const double theirWall = Reporter.WallTime(RunName("BM_SQLite_", c.Kind, size));
            std::string growth;
            if (IsGrowthSize(size) && ourBefore > 0 && theirBefore > 0) {
                char text[40];
                std::snprintf(text, sizeof text, "%6.2f/%-6.2f", ourPerRow / ourBefore,
                              theirPerRow / theirBefore);
                growth = text;
            }
            if (IsGrowthSize(size)) {
                ourBefore = ourPerRow;
                theirBefore = theirPerRow;
            }
            std::printf("%-13s %8s %8d %14.3f %14.3f %9.2fx %9.2fx %14s%s\n", c.Kind,
                        SizeName(size).c_str(), rows, ourPerRow, theirPerRow, theirs / ours,
                        theirWall > 0 ? ourWall / theirWall : 0.0, growth.c_str(),
                        rows == theirRows ? "" : "  rows differ");
        }
    }
    std::printf("\n%-13s %8s %14s %14s %10s %10s\n", "tables", "rows", "engine ms", "SQLite ms",
                "time x", "wall x");
    for (const int32_t count : kManyTableCounts) {
        const std::string arg = "/" + std::to_string(count);
        const double ours = Reporter.Rate("BM_Engine_ManyTables" + arg);
        const double theirs = Reporter.Rate("BM_SQLite_ManyTables" + arg);
        if (ours <= 0 || theirs <= 0) continue;
        const int32_t rows = RowsSeen()[RunName("Engine", ManyKind(count).c_str(), 0)];
        const int32_t theirRows = RowsSeen()[RunName("SQLite", ManyKind(count).c_str(), 0)];
        const double ourWall = Reporter.WallTime("BM_Engine_ManyTables" + arg);
        const double theirWall = Reporter.WallTime("BM_SQLite_ManyTables" + arg);
        std::printf("%-13d %8d %14.3f %14.3f %9.2fx %9.2fx%s\n", count, rows, 1e3 / ours,
                    1e3 / theirs, theirs / ours, theirWall > 0 ? ourWall / theirWall : 0.0,
                    rows == theirRows ? "" : "  rows differ");
    }
}

// ---- peak memory of the largest ORDER BY ----

// The process's resident and peak resident kilobytes (VmRSS, VmHWM).
std::pair<int64_t, int64_t> ResidentKB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    int64_t rss = 0, peak = 0;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) rss = std::stoll(line.substr(6));
        if (line.rfind("VmHWM:", 0) == 0) peak = std::stoll(line.substr(6));
    }
    return {rss, peak};
}

// Runs Query in a child process of its own after Setup there, with the
// peak of resident memory set back to what is resident before the query;
// prints what was resident before it and the peak while it ran.
template <class TSetup, class TQuery>
void PrintPeak(const char* Side, const char* Kind, TSetup Setup, TQuery Query) {
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        Setup();
        std::ofstream("/proc/self/clear_refs") << "5";
        const int64_t before = ResidentKB().first;
        const int32_t rows = Query();
        const int64_t peak = ResidentKB().second;
        std::printf("%-8s %-13s %8d %14.1f %14.1f %14.1f\n", Side, Kind, rows, before / 1024.0,
                    peak / 1024.0, (peak - before) / 1024.0);
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    if (child > 0) waitpid(child, &status, 0);
}

// BVX_BENCH_PEAK=1: the peak memory of each ORDER BY at the largest growth
// size, each side in a child process of its own, and nothing else.
void PrintPeaks() {
    const int64_t size = kGrowthSizes[2];
    std::printf("%-8s %-13s %8s %14s %14s %14s\n", "side", "query", "rows", "before MB", "peak MB",
                "peak-before MB");
    for (const char* kind : {"OrderTitle", "OrderBy", "OrderTwo"}) {
        const TQueryCase& c = Case(kind);
        PrintPeak(
            "engine", kind, [size] { Engine(size); },
            [&] {
                TWorldQuery run = Engine(size).World.RunQuery(c.Text);
                std::unique_ptr<TBVXCursorRow> row = run.Cursor->CreateRow();
                return ReadAll(*run.Cursor, *row);
            });
        PrintPeak(
            "SQLite", kind, [size] { SQLite(size); },
            [&] {
                sqlite3_stmt* select = nullptr;
                sqlite3_prepare_v2(SQLite(size).Db, c.Text, -1, &select, nullptr);
                int32_t rows = 0;
                while (sqlite3_step(select) == SQLITE_ROW) ++rows;
                sqlite3_finalize(select);
                return rows;
            });
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (EnvCount("BVX_BENCH_PEAK", 0) != 0) {
        PrintPeaks();
        return 0;
    }
    bench_sqlite::RatioReporter reporter("items_per_second", PrintRatios);
    return bench_sqlite::RunWithRatios(argc, argv, reporter);
}
