// The help window's word search over 5,000 pages of about a printed page
// each (offscreen): one word, two any-words and a phrase, each typed into
// the search fields and run by "Search" through the viewer's statement;
// beside it SQLite's FTS5 over the same texts in this program, giving the
// same rows (the titles of book, chapter and page through the same
// correlated look-ups, in the same order). And "Merge" of 100 found pages into the page view.
// Each search reports ours_ms, peer_ms and their ratio (wall-clock), and
// the same of the process's CPU time (cpu_ratio), which a loaded machine
// disturbs less.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/help_window.h"
#include "dbengine/access/engine.h"
#include "dbengine/exec/querymanager.h"
#include "help/helpdatabase.h"
#include "help/statements.h"
#include "help/viewerform.h"
#include "platform/ui/application.h"
#include "tests/support/help_manual.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kPages = 5000;
constexpr int32_t kWordsPerPage = 450;  // about a printed page
// Every 50th page holds "kingfisher" (100 pages: the merge's result); every
// 250th "heron", every 125th "egret"; every 100th the phrase "the blue
// lagoon".
constexpr const char* kVocabulary[] = {
    "report", "settings", "decide", "which",   "pages",  "printed", "copies", "paper",
    "tray",   "window",   "button", "field",   "choose", "press",   "layout", "margin",
    "header", "footer",   "table",  "picture", "column", "width",   "order",  "entry",
    "manual", "chapter",  "book",   "search",  "words",  "value",   "change", "saved"};

double Seconds(Clock::time_point From, Clock::time_point To) {
    return std::chrono::duration<double>(To - From).count();
}

// The CPU time of the process so far, in seconds.
double CPUSeconds() {
    timespec Now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &Now);
    return static_cast<double>(Now.tv_sec) + static_cast<double>(Now.tv_nsec) * 1e-9;
}

// Page i's words, the same for both sides.
std::string PlainPage(int32_t i) {
    uint32_t Seed = static_cast<uint32_t>(i) * 2654435761u + 12345u;
    std::string Text;
    for (int32_t w = 0; w < kWordsPerPage; ++w) {
        Seed = Seed * 1103515245u + 12345u;
        if (!Text.empty()) Text += w % 12 == 0 ? ". " : " ";
        Text += kVocabulary[(Seed >> 16) % (sizeof(kVocabulary) / sizeof(kVocabulary[0]))];
    }
    if (i % 50 == 0) Text += " kingfisher";
    if (i % 250 == 0) Text += " heron";
    if (i % 125 == 0) Text += " egret";
    if (i % 100 == 0) Text += " near the blue lagoon";
    return Text + ".";
}

struct TWorld {
    std::string Folder;
    std::unique_ptr<help::TzuvYORVForm> Viewer;

    TWorld() {
        Viewer = help_bench::NewHelpWindow("helpsearch", Folder);
        Viewer->Data.yorDB->Execute(
            help::testing::InsertEntrySQL({1, "BIG", "", "", 0, "Big book", "1", false}));
        Viewer->Data.yorDB->Execute(
            help::testing::InsertEntrySQL({2, "BIG", "c", "", 1, "Big chapter", "1", false}));
        for (int32_t i = 0; i < kPages; ++i) {
            const int32_t ID = 3 + i;
            const std::string Code = "p" + std::to_string(ID);
            Viewer->Data.yorDB->Execute(help::testing::InsertEntrySQL(
                {ID, "BIG", "c", Code.c_str(), 2, Code.c_str(), "1", false}));
            Viewer->Data.yorDB->Execute(help::testing::InsertDocumentSQL(
                ID, "!",
                std::string(help::PAGE_FORMAT_HEADER) + "<div>" + PlainPage(i) + "</div>"));
        }
        Viewer->Show();
        Viewer->ShowNavigator->Click();
        Settle();
    }
    static void Settle() {
        for (int i = 0; i < 3; ++i) platform::Application().ProcessMessages();
    }
    // The fields filled and "Search" run; the number of rows listed.
    int32_t Search(const char16_t* All, const char16_t* Any, const char16_t* Phrase) {
        Viewer->wantAll->SetText(All);
        Viewer->wantAny->SetText(Any);
        Viewer->wantPhrase->SetText(Phrase);
        Viewer->wantNone->SetText(u"");
        Viewer->DoSearchClick(Viewer->DoSearch);
        // Counted without moving through the rows (each move shows a page).
        return Viewer->WordSearch->RecordCount();
    }
};

TWorld& World() {
    static TWorld* W = new TWorld;  // lives to the end of the run
    return *W;
}

// A write to the contents table that leaves its rows as they were: the
// condition builds kept with the table (a title look-up's rows for an outer
// value) go, so that the next run reads the table as a first run does.
void TouchContents() {
    World().Viewer->Data.yorDB->Execute("UPDATE Contents SET _Title = _Title WHERE _ID = 1");
}

// SQLite with an FTS5 index over the same texts.
struct TPeer {
    sqlite3* Db = nullptr;
    TPeer() {
        sqlite3_open(":memory:", &Db);
        sqlite3_exec(Db, "CREATE VIRTUAL TABLE Docs USING fts5(_Document)", nullptr, nullptr,
                     nullptr);
        sqlite3_exec(Db,
                     "CREATE TABLE Contents (_ID INTEGER PRIMARY KEY, _Book TEXT, _Chapter TEXT, "
                     "_Page TEXT, _Link INTEGER, _Title TEXT)",
                     nullptr, nullptr, nullptr);
        sqlite3_exec(Db, "CREATE INDEX ByLink ON Contents (_Link)", nullptr, nullptr, nullptr);
        sqlite3_exec(Db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_exec(Db,
                     "INSERT INTO Contents VALUES (1, 'BIG', '', '', 0, 'Big book'), "
                     "(2, 'BIG', 'c', '', 1, 'Big chapter')",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt* Entry = nullptr;
        sqlite3_prepare_v2(Db, "INSERT INTO Contents VALUES (?, 'BIG', 'c', ?, 2, ?)", -1, &Entry,
                           nullptr);
        for (int32_t i = 0; i < kPages; ++i) {
            const std::string Code = "p" + std::to_string(3 + i);
            sqlite3_bind_int(Entry, 1, 3 + i);
            sqlite3_bind_text(Entry, 2, Code.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(Entry, 3, Code.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(Entry);
            sqlite3_reset(Entry);
        }
        sqlite3_finalize(Entry);
        sqlite3_stmt* Insert = nullptr;
        sqlite3_prepare_v2(Db, "INSERT INTO Docs (rowid, _Document) VALUES (?, ?)", -1, &Insert,
                           nullptr);
        for (int32_t i = 0; i < kPages; ++i) {
            const std::string Text = PlainPage(i);
            sqlite3_bind_int(Insert, 1, 3 + i);
            sqlite3_bind_text(Insert, 2, Text.c_str(), static_cast<int>(Text.size()),
                              SQLITE_TRANSIENT);
            sqlite3_step(Insert);
            sqlite3_reset(Insert);
        }
        sqlite3_finalize(Insert);
        sqlite3_exec(Db, "COMMIT", nullptr, nullptr, nullptr);
    }
    ~TPeer() { sqlite3_close(Db); }
    // The viewer's result rows: the titles of book, chapter and page of
    // each matching text, in the same order.
    int32_t Count(const char* Match) {
        sqlite3_stmt* Query = nullptr;
        sqlite3_prepare_v2(
            Db,
            "SELECT (SELECT _Title FROM Contents X WHERE X._Book = Y._Book AND X._Chapter = '' "
            "AND X._Page = '') AS Book, CASE WHEN _Chapter <> '' OR _Page <> '' THEN (SELECT "
            "_Title FROM Contents Z WHERE Z._Book = Y._Book AND Z._Chapter = Y._Chapter AND "
            "Z._Page = '') ELSE '' END AS Chapter, CASE WHEN _Page <> '' THEN _Title ELSE '' END "
            "AS Page, _Book, _Chapter, _Page FROM Contents Y JOIN Docs D ON Y._ID = D.rowid "
            "WHERE Docs MATCH ? ORDER BY Page, Book, Chapter",
            -1, &Query, nullptr);
        sqlite3_bind_text(Query, 1, Match, -1, SQLITE_STATIC);
        int32_t Rows = 0;
        while (sqlite3_step(Query) == SQLITE_ROW) ++Rows;
        sqlite3_finalize(Query);
        return Rows;
    }
};

TPeer& Peer() {
    static TPeer* P = new TPeer;
    return *P;
}

// Runs RunOurs and then the peer's RunTheirs at each iteration, each giving its
// number of rows, which must be Expected; times ours and reports both sides'
// times and ratios.
// Before, when given, runs ahead of each iteration outside the times.
void RunBeside(benchmark::State& State, const std::function<int32_t()>& RunOurs,
               const std::function<int32_t()>& RunTheirs, int32_t Expected,
               const std::function<void()>& Before = {}) {
    double Ours = 0, PeerTime = 0, OursCPU = 0, PeerCPU = 0;
    // A first run of each side, untimed: what a first run alone pays (the
    // files opened, the caches filled) would otherwise weigh as much as the
    // few iterations a slow measurement gets.
    if (Before) Before();
    RunOurs();
    RunTheirs();
    for (auto _ : State) {
        if (Before) Before();
        const double StartCPU = CPUSeconds();
        const Clock::time_point Start = Clock::now();
        const int32_t Rows = RunOurs();
        const Clock::time_point Mid = Clock::now();
        const double MidCPU = CPUSeconds();
        const int32_t PeerRows = RunTheirs();
        const Clock::time_point End = Clock::now();
        const double EndCPU = CPUSeconds();
        if (Rows != Expected || PeerRows != Expected) {
            State.SkipWithError(("rows " + std::to_string(Rows) + " and " +
                                 std::to_string(PeerRows) + ", not " + std::to_string(Expected))
                                    .c_str());
            return;
        }
        Ours += Seconds(Start, Mid);
        PeerTime += Seconds(Mid, End);
        OursCPU += MidCPU - StartCPU;
        PeerCPU += EndCPU - MidCPU;
        State.SetIterationTime(Seconds(Start, Mid));
    }
    const double N = State.iterations() > 0 ? static_cast<double>(State.iterations()) : 1.0;
    State.counters["ours_ms"] = Ours * 1000.0 / N;
    State.counters["peer_ms"] = PeerTime * 1000.0 / N;
    State.counters["ratio"] = PeerTime > 0 ? Ours / PeerTime : 0.0;
    State.counters["cpu_ratio"] = PeerCPU > 0 ? OursCPU / PeerCPU : 0.0;
}

void SearchBeside(benchmark::State& State, const char16_t* All, const char16_t* Any,
                  const char16_t* Phrase, const char* Match, int32_t Expected) {
    TWorld& W = World();
    TPeer& P = Peer();
    RunBeside(
        State, [&] { return W.Search(All, Any, Phrase); }, [&] { return P.Count(Match); },
        Expected);
}

void BM_SearchOneWord(benchmark::State& State) {
    SearchBeside(State, u"kingfisher", u"", u"", "kingfisher", kPages / 50);
}
void BM_SearchTwoAnyWords(benchmark::State& State) {
    // Pages with "heron" or "egret": every 125th (every 250th is one too).
    SearchBeside(State, u"", u"heron egret", u"", "heron OR egret", kPages / 125);
}
void BM_SearchPhrase(benchmark::State& State) {
    SearchBeside(State, u"", u"", u"the blue lagoon", "\"the blue lagoon\"", kPages / 100);
}
BENCHMARK(BM_SearchOneWord)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchTwoAnyWords)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchPhrase)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// A statement run through the viewer's general query and read to its end,
// timed; it must give Expected rows (the 100 pages holding "kingfisher").
void RunStatement(benchmark::State& State, const std::string& SQL, int32_t Expected = kPages / 50,
                  const std::function<void()>& Before = {}) {
    TWorld& W = World();
    for (auto _ : State) {
        if (Before) Before();
        const Clock::time_point Start = Clock::now();
        W.Viewer->Data.RunGeneralQuery(SQL);
        int32_t Rows = 0;
        for (; !W.Viewer->Data.gpQry->Eof(); W.Viewer->Data.gpQry->Next()) ++Rows;
        W.Viewer->Data.gpQry->Close();
        State.SetIterationTime(Seconds(Start, Clock::now()));
        if (Rows != Expected) {
            State.SkipWithError(("not " + std::to_string(Expected) + " rows").c_str());
            return;
        }
    }
}

// The word-search statement of one word on its own (no window, no page
// shown), to tell the statement's share of the search.
void BM_StatementOneWord(benchmark::State& State) {
    TWorld& W = World();
    RunStatement(
        State, help::WordSearchSQL(W.Viewer->Data.wsSQL->GetText(),
                                   help::TzuvYORVForm::SearchCondition(W.Viewer->BookFilterText(),
                                                                       "kingfisher", "", "", "")));
}
BENCHMARK(BM_StatementOneWord)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same after a write to the contents table before each run (outside
// the time): nothing kept from the run before.
void BM_StatementOneWordAfterWrite(benchmark::State& State) {
    TWorld& W = World();
    RunStatement(State,
                 help::WordSearchSQL(W.Viewer->Data.wsSQL->GetText(),
                                     help::TzuvYORVForm::SearchCondition(W.Viewer->BookFilterText(),
                                                                         "kingfisher", "", "", "")),
                 kPages / 50, TouchContents);
}
BENCHMARK(BM_StatementOneWordAfterWrite)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same with every title look-up run for each result row (no answers
// kept per outer value), to tell what the kept answers save.
void BM_StatementOneWordEveryLookUp(benchmark::State& State) {
    dbengine::TBVXQueryValue::KeepAnswers = false;
    BM_StatementOneWord(State);
    dbengine::TBVXQueryValue::KeepAnswers = true;
}
BENCHMARK(BM_StatementOneWordEveryLookUp)->UseManualTime()->Unit(benchmark::kMillisecond);

// The word-search statement of the phrase on its own.
void BM_StatementPhrase(benchmark::State& State) {
    TWorld& W = World();
    RunStatement(
        State,
        help::WordSearchSQL(W.Viewer->Data.wsSQL->GetText(),
                            help::TzuvYORVForm::SearchCondition(W.Viewer->BookFilterText(), "", "",
                                                                "the blue lagoon", "")),
        kPages / 100);
}
BENCHMARK(BM_StatementPhrase)->UseManualTime()->Unit(benchmark::kMillisecond);

// The statement's parts on their own: the join with the word condition and
// the plain columns (no title look-ups), and the same with the book title's
// correlated look-up alone, to tell which part the statement's time goes to.
void BM_StatementJoinOnly(benchmark::State& State) {
    RunStatement(State,
                 "SELECT _Book, _Chapter, _Page FROM Contents Y JOIN Documents D ON _ID = "
                 "_fkContents WHERE D._Document CONTAINS 'kingfisher' ORDER BY _Page");
}
void BM_StatementBookTitle(benchmark::State& State) {
    RunStatement(State,
                 "SELECT (SELECT _Title FROM Contents X WHERE X._Book = Y._Book AND "
                 "X._Chapter = '' AND X._Page = '') AS Book, _Page FROM Contents Y JOIN "
                 "Documents D ON _ID = _fkContents WHERE D._Document CONTAINS 'kingfisher' "
                 "ORDER BY _Page");
}
BENCHMARK(BM_StatementJoinOnly)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatementBookTitle)->UseManualTime()->Unit(benchmark::kMillisecond);

// A title look-up correlated on the page itself: each of the 100 found pages
// is another outer value, as the book and chapter look-ups are in a manual
// of many books and chapters. No index serves the look-up's condition, so
// each distinct outer value reads the whole contents table at its first
// run (AfterWrite: at every run, the table written before each); beside it
// SQLite's run of the same statement over its FTS5 table.
void TitlePerPage(benchmark::State& State, const std::function<void()>& Before) {
    TWorld& W = World();
    TPeer& P = Peer();
    const std::string Ours =
        "SELECT (SELECT _Title FROM Contents X WHERE X._Book = Y._Book AND X._Chapter = "
        "Y._Chapter AND X._Page = Y._Page) AS Title, _Page FROM Contents Y JOIN Documents D ON "
        "_ID = _fkContents WHERE D._Document CONTAINS 'kingfisher' ORDER BY _Page";
    const char* PeerSQL =
        "SELECT (SELECT _Title FROM Contents X WHERE X._Book = Y._Book AND X._Chapter = "
        "Y._Chapter AND X._Page = Y._Page) AS Title, _Page FROM Contents Y JOIN Docs D ON Y._ID "
        "= D.rowid WHERE Docs MATCH 'kingfisher' ORDER BY _Page";
    const auto RunOurs = [&] {
        W.Viewer->Data.RunGeneralQuery(Ours);
        int32_t Rows = 0;
        for (; !W.Viewer->Data.gpQry->Eof(); W.Viewer->Data.gpQry->Next()) ++Rows;
        W.Viewer->Data.gpQry->Close();
        return Rows;
    };
    // Without writes between runs, the runs that keep what they read come
    // first, outside the times (the second run of a condition keeps its rows).
    if (!Before)
        for (int i = 0; i < 2; ++i) RunOurs();
    RunBeside(
        State, RunOurs,
        [&] {
            sqlite3_stmt* Query = nullptr;
            sqlite3_prepare_v2(P.Db, PeerSQL, -1, &Query, nullptr);
            int32_t Rows = 0;
            while (sqlite3_step(Query) == SQLITE_ROW) ++Rows;
            sqlite3_finalize(Query);
            return Rows;
        },
        kPages / 50, Before);
}
void BM_StatementTitlePerPage(benchmark::State& State) {
    TitlePerPage(State, {});
}
void BM_StatementTitlePerPageAfterWrite(benchmark::State& State) {
    TitlePerPage(State, TouchContents);
}
BENCHMARK(BM_StatementTitlePerPage)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatementTitlePerPageAfterWrite)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// "Merge" of the 100 pages holding "kingfisher" into the page view (the
// search run before each, outside the time).
void BM_MergeHundredPages(benchmark::State& State) {
    TWorld& W = World();
    for (auto _ : State) {
        if (!W.Viewer->NavPanel->Visible()) W.Viewer->ShowNavigator->Click();
        if (W.Search(u"kingfisher", u"", u"") != kPages / 50) {
            State.SkipWithError("not 100 pages found");
            return;
        }
        const Clock::time_point Start = Clock::now();
        W.Viewer->MergeDocsClick(W.Viewer->MergeDocs);
        W.Viewer->ViewPage->ReformatAll(true, false);
        State.SetIterationTime(Seconds(Start, Clock::now()));
    }
}
BENCHMARK(BM_MergeHundredPages)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
