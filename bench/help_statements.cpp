// The help viewer's statements per user action on the help database that
// help/manual.sql makes, beside SQLite on the same schema in this program:
// - Children: a tree item opened, "SELECT * FROM Contents WHERE _Link = " +
//   id built and compiled for each of 100 book and chapter items, the rows
//   read (the viewer compiles one statement per item it opens);
// - FullTree: the full tree's MIN/MAX, its rows and their parents (built
//   texts);
// - PageOpen: the document query prepared once, run for 200 pages;
// - ContextLookUp: the context query prepared once, run for 200 entries;
// - WordSearch: the viewer's word search for one word (its statement built
//   from the search template and the one-word condition, compiled and run),
//   a rare word on 1 page in 50 and a common word on nearly every page;
//   SQLite's FTS5 over the same texts gives the same rows through the same
//   correlated title look-ups.
// The manual: BVX_HELP_PAGES pages (5,000 by default; run it at 50,000
// too) of 200 words, under 10 books of 10 chapters, each page with its
// developer layer text. The engine runs through the database components
// the viewer uses; SQLite prepares, binds, steps and finalises. The report
// closes with each action's ratio to SQLite by processor and wall clock.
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
#include "dbengine/access/engine.h"
#include "dbengine/access/querycomponent.h"
#include "dbengine/access/sessioncomponent.h"
#include "dbengine/catalog/users.h"
#include "help/helpdatabase.h"
#include "help/statements.h"
#include "platform/data/fields.h"
#include "tests/support/dbengine_storage_doubles.h"
#include "tests/support/help_manual.h"

namespace {

using bench_sqlite::Exec;
using namespace dbengine;

constexpr int32_t kBooks = 10;
constexpr int32_t kChaptersPerBook = 10;
constexpr int32_t kEntriesAbovePages = kBooks + kBooks * kChaptersPerBook;  // 110
constexpr int32_t kWordsPerPage = 200;
constexpr int32_t kOpenedItems = 100;
constexpr int32_t kLookUps = 200;
constexpr const char* kUser = "YYY";

int32_t Pages() {
    static const int32_t pages = bench_sqlite::EnvCount("BVX_HELP_PAGES", 5000);
    return pages;
}

constexpr const char* kVocabulary[] = {
    "report", "settings", "decide", "which",   "pages",  "printed", "copies", "paper",
    "tray",   "window",   "button", "field",   "choose", "press",   "layout", "margin",
    "header", "footer",   "table",  "picture", "column", "width",   "order",  "entry",
    "manual", "chapter",  "book",   "search",  "words",  "value",   "change", "saved"};

// One row of Contents: ids 1-10 the books, 11-110 the chapters (book b's
// chapters follow each other), then the pages spread over the chapters.
struct TEntry {
    int32_t ID;
    std::string Book, Chapter, Page;
    int32_t Link;
    std::string Title;
};

TEntry EntryOf(int32_t ID) {
    if (ID <= kBooks)
        return {ID, "B" + std::to_string(ID), "", "", 0, "Book " + std::to_string(ID)};
    if (ID <= kEntriesAbovePages) {
        const int32_t chapter = ID - kBooks - 1;
        const int32_t book = chapter / kChaptersPerBook + 1;
        return {ID,   "B" + std::to_string(book),     "C" + std::to_string(ID), "",
                book, "Chapter " + std::to_string(ID)};
    }
    const int32_t page = ID - kEntriesAbovePages - 1;
    const int32_t chapterID = kBooks + 1 + page % (kBooks * kChaptersPerBook);
    const TEntry chapter = EntryOf(chapterID);
    return {ID,
            chapter.Book,
            chapter.Chapter,
            "P" + std::to_string(ID),
            chapterID,
            "Page " + std::to_string(ID)};
}

int32_t EntryCount() {
    return kEntriesAbovePages + Pages();
}

std::string PageText(int32_t ID) {
    uint32_t seed = static_cast<uint32_t>(ID) * 2654435761u + 12345u;
    std::string text;
    for (int32_t w = 0; w < kWordsPerPage; ++w) {
        seed = seed * 1103515245u + 12345u;
        if (!text.empty()) text += ' ';
        text += kVocabulary[(seed >> 16) % (sizeof(kVocabulary) / sizeof(kVocabulary[0]))];
    }
    if (ID % 50 == 0) text += " kingfisher";
    return text + ".";
}

constexpr const char* kRareWord = "kingfisher";
constexpr const char* kCommonWord = "report";

// The I-th item opened: the books and chapters in turn.
int32_t OpenedItem(int32_t I) {
    return I % kEntriesAbovePages + 1;
}
// The I-th page looked up, spread over the manual.
int32_t PageOf(int64_t I) {
    return kEntriesAbovePages + 1 + static_cast<int32_t>((I * 7919) % Pages());
}

// ---- the engine's side, through the viewer's components ----

struct TEngineWorld {
    dbengine::testing::TNamedTempFolder Folder{"bvxbenchhelpstatements"};
    platform::TComponent Form{nullptr};
    TBVXSession* Session = nullptr;
    TBVXDatabase* Database = nullptr;
    TBVXQuery* General = nullptr;
    TBVXQuery* Wanted = nullptr;
    TBVXQuery* DocQry = nullptr;

    TEngineWorld() {
        Engine()->SetConfigPath(Folder.Path);
        Session = new TBVXSession(&Form);
        Session->SetSessionName("HelpBench");
        Session->SetLoginUser("Administrator");
        Session->SetLoginPassword(BVX_ADMINISTRATOR_PASSWORD);
        help::testing::RunManualScript(*Session, HM_MANUAL_SQL);
        Database = new TBVXDatabase(Session);
        Database->SetSessionName("HelpBench");
        Database->SetDatabaseName("manual");
        Database->SetDatabase("Manual");
        Database->Open();
        Fill();
        General = NewQuery();
        Wanted = NewQuery();
        Wanted->SetSQLText(help::LinesText(help::ContextQueryLines()));
        DocQry = NewQuery();
        DocQry->SetSQLText(help::LinesText(help::DocumentQueryLines()));
    }
    ~TEngineWorld() {
        Engine()->SetActive(false);
        Engine()->SetConfigPath("");
    }
    TBVXQuery* NewQuery() {
        auto* query = new TBVXQuery(&Form);
        query->SetSessionName("HelpBench");
        query->SetDatabaseName("manual");
        query->SetRequestSensitive(true);
        return query;
    }
    void Fill() {
        Database->StartTransaction(std::vector<std::string>(), -1);
        std::unique_ptr<TBVXQuery> entry(NewQuery());
        entry->SetSQLText(
            "INSERT INTO Contents (_ID, _Book, _Chapter, _Page, _Link, _Title, _Sort, "
            "_Developer) VALUES (:ID, :Book, :Chapter, :Page, :Link, :Title, :Sort, FALSE)");
        entry->Prepare();
        std::unique_ptr<TBVXQuery> document(NewQuery());
        document->SetSQLText(
            "INSERT INTO Documents (_fkContents, _fkUser, _Document) VALUES (:ID, '!', :Text)");
        document->Prepare();
        for (int32_t id = 1; id <= EntryCount(); ++id) {
            const TEntry row = EntryOf(id);
            entry->ParamByName("ID")->SetAsInteger(row.ID);
            entry->ParamByName("Book")->SetAsString(row.Book);
            entry->ParamByName("Chapter")->SetAsString(row.Chapter);
            entry->ParamByName("Page")->SetAsString(row.Page);
            entry->ParamByName("Link")->SetAsInteger(row.Link);
            entry->ParamByName("Title")->SetAsString(row.Title);
            entry->ParamByName("Sort")->SetAsInteger(id);
            entry->ExecSQL();
            if (id > kEntriesAbovePages) {
                document->ParamByName("ID")->SetAsInteger(id);
                document->ParamByName("Text")->SetAsString(PageText(id));
                document->ExecSQL();
            }
        }
        Database->Commit(false);
    }
    // Runs the built Text as the viewer's general query does; its rows,
    // each read by its first field.
    int32_t RunGeneral(const std::string& Text) {
        General->Close();
        General->SetSQLText(Text);
        General->Open();
        return ReadRows(*General);
    }
    static int32_t ReadRows(TBVXQuery& Query) {
        int32_t rows = 0;
        for (Query.First(); !Query.Eof(); Query.Next()) {
            benchmark::DoNotOptimize(Query.Fields()[0]->AsString());
            ++rows;
        }
        return rows;
    }
};

std::unique_ptr<TEngineWorld>& EngineHolder() {
    static std::unique_ptr<TEngineWorld> world;
    return world;
}
// Made at its first use; it goes before the components shut down.
TEngineWorld& Engine_() {
    if (!EngineHolder()) EngineHolder() = std::make_unique<TEngineWorld>();
    return *EngineHolder();
}

// ---- SQLite's side, the same schema in a file ----

struct TSQLiteWorld {
    dbengine::testing::TNamedTempFolder Folder{"bvxbenchhelpsqlite"};
    sqlite3* Db = nullptr;
    sqlite3_stmt* Wanted = nullptr;
    sqlite3_stmt* DocQry = nullptr;

    TSQLiteWorld() {
        if (sqlite3_open((Folder.Path + "help.db").c_str(), &Db) != SQLITE_OK)
            throw std::runtime_error("SQLite cannot open its database");
        Exec(Db, "PRAGMA synchronous=OFF");
        Exec(Db,
             "CREATE TABLE Contents (_ID INTEGER PRIMARY KEY, _Book VARCHAR(64) DEFAULT '', "
             "_Chapter VARCHAR(64) DEFAULT '', _Page VARCHAR(64) DEFAULT '', _Link INTEGER "
             "DEFAULT 0, _Title VARCHAR(50), _Sort INTEGER, _Developer BOOLEAN DEFAULT FALSE)");
        Exec(Db, "CREATE INDEX ByLink ON Contents (_Link)");
        Exec(Db,
             "CREATE TABLE Documents (_fkContents INTEGER NOT NULL, _fkUser VARCHAR(64) NOT "
             "NULL, _Document CLOB, PRIMARY KEY (_fkContents, _fkUser))");
        Exec(Db, "CREATE VIRTUAL TABLE Words USING fts5(_Document, content='Documents')");
        Exec(Db, "BEGIN");
        sqlite3_stmt* entry = Prepare(
            "INSERT INTO Contents (_ID, _Book, _Chapter, _Page, _Link, _Title, _Sort, "
            "_Developer) VALUES (?, ?, ?, ?, ?, ?, ?, FALSE)");
        sqlite3_stmt* document =
            Prepare("INSERT INTO Documents (_fkContents, _fkUser, _Document) VALUES (?, '!', ?)");
        sqlite3_stmt* words =
            Prepare("INSERT INTO Words (rowid, _Document) VALUES (last_insert_rowid(), ?)");
        for (int32_t id = 1; id <= EntryCount(); ++id) {
            const TEntry row = EntryOf(id);
            sqlite3_bind_int(entry, 1, row.ID);
            sqlite3_bind_text(entry, 2, row.Book.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(entry, 3, row.Chapter.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(entry, 4, row.Page.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(entry, 5, row.Link);
            sqlite3_bind_text(entry, 6, row.Title.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(entry, 7, id);
            Step(entry);
            if (id > kEntriesAbovePages) {
                const std::string text = PageText(id);
                sqlite3_bind_int(document, 1, id);
                sqlite3_bind_text(document, 2, text.c_str(), -1, SQLITE_TRANSIENT);
                Step(document);
                sqlite3_bind_text(words, 1, text.c_str(), -1, SQLITE_TRANSIENT);
                Step(words);
            }
        }
        for (sqlite3_stmt* statement : {entry, document, words}) sqlite3_finalize(statement);
        Exec(Db, "COMMIT");
        Wanted = Prepare(
            "SELECT * from Contents WHERE _Book = ?1 AND ((_Chapter = '' AND _Page = '') OR "
            "(_Chapter = ?2 AND _Page = '') OR (_Chapter = ?2 AND _Page = ?3))");
        DocQry = Prepare(
            "SELECT * FROM Documents WHERE _fkContents = ?1 AND (_fkUser = ?2 OR _fkUser = "
            "'!' OR _fkUser = '&')");
    }
    ~TSQLiteWorld() {
        sqlite3_finalize(Wanted);
        sqlite3_finalize(DocQry);
        sqlite3_close(Db);
    }
    sqlite3_stmt* Prepare(const std::string& Text) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(Db, Text.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(Db));
        return statement;
    }
    static void Step(sqlite3_stmt* Statement) {
        if (sqlite3_step(Statement) != SQLITE_DONE) throw std::runtime_error("SQLite refused");
        sqlite3_reset(Statement);
    }
    // The rows of Statement, each read by its first column; reset after.
    static int32_t ReadRows(sqlite3_stmt* Statement) {
        int32_t rows = 0;
        while (sqlite3_step(Statement) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_text(Statement, 0));
            ++rows;
        }
        sqlite3_reset(Statement);
        return rows;
    }
    // Text prepared, run and finalised; its rows.
    int32_t Run(const std::string& Text) {
        sqlite3_stmt* statement = Prepare(Text);
        const int32_t rows = ReadRows(statement);
        sqlite3_finalize(statement);
        return rows;
    }
};

std::unique_ptr<TSQLiteWorld>& SQLiteHolder() {
    static std::unique_ptr<TSQLiteWorld> world;
    return world;
}
TSQLiteWorld& SQLite() {
    if (!SQLiteHolder()) SQLiteHolder() = std::make_unique<TSQLiteWorld>();
    return *SQLiteHolder();
}

// Both sides must give Expected rows for each action.
void Check(benchmark::State& State, int32_t Rows, int32_t Expected) {
    if (Rows != Expected)
        State.SkipWithError(
            ("gave " + std::to_string(Rows) + " rows, not " + std::to_string(Expected)).c_str());
}

// The viewer's statement for a search of Word in "all words", no book
// filter.
std::string WordSearchText(const std::string& Word) {
    return help::WordSearchSQL(help::LinesText(help::WordSearchTemplateLines()),
                               "( D._Document CONTAINS " + help::QuotedStr(Word) + " )");
}

// SQLite's word search: the same rows in the same order.
constexpr const char* kSQLiteWordSearch =
    "SELECT (SELECT _Title FROM Contents X WHERE X._Book = Y._Book AND X._Chapter = '' AND "
    "X._Page = '') AS Book, CASE WHEN _Chapter <> '' OR _Page <> '' THEN (SELECT _Title FROM "
    "Contents Z WHERE Z._Book = Y._Book AND Z._Chapter = Y._Chapter AND Z._Page = '') ELSE '' "
    "END AS Chapter, CASE WHEN _Page <> '' THEN _Title ELSE '' END AS Page, _Book, _Chapter, "
    "_Page FROM Contents Y JOIN Documents D ON Y._ID = D._fkContents JOIN Words W ON W.rowid = "
    "D.rowid WHERE Words MATCH ?1 ORDER BY Page, Book, Chapter";

// The pages holding Word, as SQLite finds them.
int32_t SQLiteWordPages(const char* Word);

// The rows the children of the opened items give: the pages of each
// opened chapter, the chapters of each opened book.
int32_t ExpectedChildren() {
    int32_t rows = 0;
    for (int32_t i = 0; i < kOpenedItems; ++i) {
        const int32_t id = OpenedItem(i);
        if (id <= kBooks) {
            rows += kChaptersPerBook;
        } else {
            const int32_t chapter = id - kBooks - 1;
            const int32_t chapters = kBooks * kChaptersPerBook;
            rows += Pages() / chapters + (chapter < Pages() % chapters ? 1 : 0);
        }
    }
    return rows;
}

// The full tree: its rows (MIN/MAX's one, every entry, the parents: the
// books and chapters).
int32_t ExpectedFullTree() {
    return 1 + EntryCount() + kEntriesAbovePages;
}

void BM_Engine_Children(benchmark::State& State) {
    TEngineWorld& world = Engine_();
    for (auto _ : State) {
        int32_t rows = 0;
        for (int32_t i = 0; i < kOpenedItems; ++i)
            rows += world.RunGeneral(help::ChildrenSQL(OpenedItem(i)));
        Check(State, rows, ExpectedChildren());
    }
    State.SetItemsProcessed(State.iterations());
}

void BM_SQLite_Children(benchmark::State& State) {
    TSQLiteWorld& world = SQLite();
    for (auto _ : State) {
        int32_t rows = 0;
        for (int32_t i = 0; i < kOpenedItems; ++i)
            rows += world.Run(help::ChildrenSQL(OpenedItem(i)));
        Check(State, rows, ExpectedChildren());
    }
    State.SetItemsProcessed(State.iterations());
}

void BM_Engine_FullTree(benchmark::State& State) {
    TEngineWorld& world = Engine_();
    for (auto _ : State) {
        int32_t rows = world.RunGeneral(help::FullTreeRangeSQL(""));
        const int32_t low = world.General->Fields()[0]->AsInteger();
        const int32_t high = world.General->Fields()[1]->AsInteger();
        rows += world.RunGeneral(help::FullTreeRowsSQL(low, ""));
        rows += world.RunGeneral(help::ParentsWithinSQL(low, high));
        Check(State, rows, ExpectedFullTree());
    }
    State.SetItemsProcessed(State.iterations());
}

// SQLite has no IF: the same rows with iif.
void BM_SQLite_FullTree(benchmark::State& State) {
    TSQLiteWorld& world = SQLite();
    for (auto _ : State) {
        sqlite3_stmt* range = world.Prepare(help::FullTreeRangeSQL(""));
        sqlite3_step(range);
        const int32_t low = sqlite3_column_int(range, 0);
        const int32_t high = sqlite3_column_int(range, 1);
        sqlite3_finalize(range);
        const std::string m = std::to_string(low);
        int32_t rows = 1;
        rows += world.Run("SELECT _ID, (_ID-" + m + ") AS tmpID, (_Link-" + m +
                          ") AS tmpLINK, _Title, _Sort, _Developer, iif(_Book <> '' AND "
                          "_Chapter = '' AND _Page = '', 0, iif(_Chapter <> '' AND _Page = '', "
                          "2, 4)) AS ImgIdx FROM Contents");
        rows += world.Run(help::ParentsWithinSQL(low, high));
        Check(State, rows, ExpectedFullTree());
    }
    State.SetItemsProcessed(State.iterations());
}

void BM_Engine_PageOpen(benchmark::State& State) {
    TEngineWorld& world = Engine_();
    TBVXQuery& query = *world.DocQry;
    query.Prepare();
    query.ParamByName("UserID")->SetAsString(kUser);
    int64_t n = 0;
    for (auto _ : State) {
        int32_t rows = 0;
        for (int32_t i = 0; i < kLookUps; ++i) {
            query.Close();
            query.ParamByName("DocID")->SetAsInteger(PageOf(n++));
            query.Open();
            rows += TEngineWorld::ReadRows(query);
        }
        Check(State, rows, kLookUps);
    }
    query.Close();
    State.SetItemsProcessed(State.iterations());
}

void BM_SQLite_PageOpen(benchmark::State& State) {
    TSQLiteWorld& world = SQLite();
    sqlite3_bind_text(world.DocQry, 2, kUser, -1, SQLITE_STATIC);
    int64_t n = 0;
    for (auto _ : State) {
        int32_t rows = 0;
        for (int32_t i = 0; i < kLookUps; ++i) {
            sqlite3_bind_int(world.DocQry, 1, PageOf(n++));
            rows += TSQLiteWorld::ReadRows(world.DocQry);
        }
        Check(State, rows, kLookUps);
    }
    State.SetItemsProcessed(State.iterations());
}

// Every parameter Name of Query set to Value, as the viewer sets them (the
// context query names _Chapter twice).
void SetParams(TBVXQuery& Query, const std::string& Name, const std::string& Value) {
    platform::TParams& params = Query.Params();
    for (int32_t i = 0; i < params.Count(); ++i)
        if (params.Items(i)->Name() == Name) params.Items(i)->SetAsString(Value);
}

// Context look-up of a page: its book, its chapter and itself.
void BM_Engine_ContextLookUp(benchmark::State& State) {
    TEngineWorld& world = Engine_();
    TBVXQuery& query = *world.Wanted;
    query.Prepare();
    int64_t n = 0;
    for (auto _ : State) {
        int32_t rows = 0;
        for (int32_t i = 0; i < kLookUps; ++i) {
            const TEntry page = EntryOf(PageOf(n++));
            query.Close();
            SetParams(query, "_Book", page.Book);
            SetParams(query, "_Chapter", page.Chapter);
            SetParams(query, "_Page", page.Page);
            query.Open();
            rows += TEngineWorld::ReadRows(query);
        }
        Check(State, rows, 3 * kLookUps);
    }
    query.Close();
    State.SetItemsProcessed(State.iterations());
}

void BM_SQLite_ContextLookUp(benchmark::State& State) {
    TSQLiteWorld& world = SQLite();
    int64_t n = 0;
    for (auto _ : State) {
        int32_t rows = 0;
        for (int32_t i = 0; i < kLookUps; ++i) {
            const TEntry page = EntryOf(PageOf(n++));
            sqlite3_bind_text(world.Wanted, 1, page.Book.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(world.Wanted, 2, page.Chapter.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(world.Wanted, 3, page.Page.c_str(), -1, SQLITE_TRANSIENT);
            rows += TSQLiteWorld::ReadRows(world.Wanted);
        }
        Check(State, rows, 3 * kLookUps);
    }
    State.SetItemsProcessed(State.iterations());
}

void EngineWordSearch(benchmark::State& State, const char* Word) {
    TEngineWorld& world = Engine_();
    const int32_t expected = SQLiteWordPages(Word);
    for (auto _ : State) Check(State, world.RunGeneral(WordSearchText(Word)), expected);
    State.SetItemsProcessed(State.iterations());
}

void SQLiteWordSearch(benchmark::State& State, const char* Word) {
    TSQLiteWorld& world = SQLite();
    const int32_t expected = SQLiteWordPages(Word);
    for (auto _ : State) {
        sqlite3_stmt* search = world.Prepare(kSQLiteWordSearch);
        sqlite3_bind_text(search, 1, Word, -1, SQLITE_STATIC);
        Check(State, TSQLiteWorld::ReadRows(search), expected);
        sqlite3_finalize(search);
    }
    State.SetItemsProcessed(State.iterations());
}

int32_t SQLiteWordPages(const char* Word) {
    sqlite3_stmt* count = SQLite().Prepare("SELECT COUNT(*) FROM Words WHERE Words MATCH ?1");
    sqlite3_bind_text(count, 1, Word, -1, SQLITE_STATIC);
    sqlite3_step(count);
    const int32_t pages = sqlite3_column_int(count, 0);
    sqlite3_finalize(count);
    return pages;
}

void BM_Engine_WordSearchRare(benchmark::State& State) {
    EngineWordSearch(State, kRareWord);
}
void BM_SQLite_WordSearchRare(benchmark::State& State) {
    SQLiteWordSearch(State, kRareWord);
}
void BM_Engine_WordSearchCommon(benchmark::State& State) {
    EngineWordSearch(State, kCommonWord);
}
void BM_SQLite_WordSearchCommon(benchmark::State& State) {
    SQLiteWordSearch(State, kCommonWord);
}

BENCHMARK(BM_Engine_Children)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SQLite_Children)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_FullTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SQLite_FullTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_PageOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SQLite_PageOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_ContextLookUp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SQLite_ContextLookUp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_WordSearchRare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SQLite_WordSearchRare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_WordSearchCommon)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SQLite_WordSearchCommon)->Unit(benchmark::kMillisecond);

// Per action the milliseconds of both by processor and how many times
// SQLite's time the engine's is, by processor and by wall clock.
void PrintRatios(const bench_sqlite::RatioReporter& Reporter) {
    std::printf("\n%d pages\n%-14s %12s %12s %10s %10s\n", Pages(), "action", "engine ms",
                "SQLite ms", "cpu x", "wall x");
    for (const char* kind : {"Children", "FullTree", "PageOpen", "ContextLookUp", "WordSearchRare",
                             "WordSearchCommon"}) {
        const std::string engine = std::string("BM_Engine_") + kind;
        const std::string sqlite = std::string("BM_SQLite_") + kind;
        const double ours = Reporter.Rate(engine);
        const double theirs = Reporter.Rate(sqlite);
        if (ours <= 0 || theirs <= 0) continue;
        const double ourWall = Reporter.WallTime(engine);
        const double theirWall = Reporter.WallTime(sqlite);
        std::printf("%-17s %12.2f %12.2f %9.2fx %9.2fx\n", kind, 1000 / ours, 1000 / theirs,
                    theirs / ours, theirWall > 0 ? ourWall / theirWall : 0.0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    dbengine::StartupBVXComponents();
    int code = 0;
    {
        bench_sqlite::RatioReporter reporter("items_per_second", PrintRatios);
        code = bench_sqlite::RunWithRatios(argc, argv, reporter);
    }
    EngineHolder().reset();
    SQLiteHolder().reset();
    dbengine::ShutdownBVXComponents();
    return code;
}
