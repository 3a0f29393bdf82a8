// Posting an edited help page through the help window (offscreen): a page
// of about 5 KB and one of 20 pages, saved in the native format, written
// as the company layer's BLOB with its text index kept up. Beside it in
// this program: SQLite updating the same text in a table whose FTS5 index
// follows it by triggers. Each benchmark reports ours_ms, peer_ms and
// their ratio; the write alone (save, row edit, post) and the whole post
// (edit mode left, the page shown again) are measured apart.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/help_window.h"
#include "bench/sqlite_compare.h"
#include "dbengine/access/engine.h"
#include "help/helpdatabase.h"
#include "help/viewerform.h"
#include "platform/data/fields.h"
#include "platform/system/variant.h"
#include "platform/ui/qt/qtui.h"
#include "richtext/editor/editorenv.h"
#include "richtext/formats/lettrix.h"
#include "richtext/layout/startup.h"
#include "richtext/model/startup.h"
#include "richtext/ui/localize.h"
#include "richtext/ui/lrxaddict.h"
#include "tests/support/help_manual.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kSentence =
    "The report settings decide which pages are printed, how many copies are made and "
    "which paper tray is used; ";
// Paragraphs of the two pages: about 5 KB, and about 20 A4 pages.
constexpr int32_t kSmallParagraphs = 36;
constexpr int32_t kLongParagraphs = 420;
// The entries holding them.
constexpr int32_t kSmallEntry = 3;
constexpr int32_t kLongEntry = 4;

double Seconds(Clock::time_point From, Clock::time_point To) {
    return std::chrono::duration<double>(To - From).count();
}

std::string NativePage(int32_t Paragraphs, const std::string& Mark) {
    std::string Text = help::PAGE_FORMAT_HEADER;
    for (int32_t i = 0; i < Paragraphs; ++i)
        Text +=
            "<div>" + Mark + " paragraph " + std::to_string(i + 1) + ". " + kSentence + "</div>";
    return Text;
}

// A help folder with one book, chapter and two pages whose developer texts
// are the two pages; the window on it with "Company" down.
struct TWorld {
    std::string Folder;
    std::unique_ptr<help::TzuvYORVForm> Viewer;

    TWorld() {
        Viewer = help_bench::NewHelpWindow("helppost", Folder);
        const help::testing::TEntryRow kRows[] = {
            {1, "APP", "", "", 0, "Application", "1", false},
            {2, "APP", "frmMain", "", 1, "Main window", "1", false},
            {kSmallEntry, "APP", "frmMain", "btnOK", 2, "OK button", "1", false},
            {kLongEntry, "APP", "frmMain", "btnPrint", 2, "Print button", "2", false},
        };
        for (const help::testing::TEntryRow& Row : kRows)
            Viewer->Data.yorDB->Execute(help::testing::InsertEntrySQL(Row));
        Viewer->Data.yorDB->Execute(help::testing::InsertDocumentSQL(
            kSmallEntry, "!", NativePage(kSmallParagraphs, "Original")));
        Viewer->Data.yorDB->Execute(help::testing::InsertDocumentSQL(
            kLongEntry, "!", NativePage(kLongParagraphs, "Original")));
        Viewer->Show();
        Settle();
    }
    static void Settle() {
        for (int i = 0; i < 3; ++i) platform::Application().ProcessMessages();
    }
    // The page of Entry shown with "Company" down, in edit mode, with its
    // text replaced by the page of Paragraphs marked Mark (so that every
    // post writes another text).
    void EditPage(int32_t Entry, int32_t Paragraphs, const std::string& Mark) {
        if (Viewer->EditMode()) Viewer->FinaliseEdit(Viewer->CancelEdits);
        Viewer->ShowContext("APP", "frmMain", Entry == kSmallEntry ? "btnOK" : "btnPrint");
        Viewer->LayerButton(help::LAYER_COMPANY)->Click();
        Viewer->FlipEditMode();
        Viewer->ViewPage->InsertText(NativePage(Paragraphs, Mark), "LRX", true);
    }
    // The write alone: the page saved in the native format, the company
    // row found by key and edited (or inserted), its text set and posted.
    void Write(int32_t Entry) {
        std::string Text;
        Viewer->ViewPage->SaveToString("LRX", false, Text, false);
        controls::TzuvTable& Documents = *Viewer->Data.Documents;
        Documents.SetIndexName("");
        if (!Documents.Active()) Documents.Open();
        if (Documents.FindKey({platform::Variant(Entry), platform::Variant("&")})) {
            Documents.Edit();
        } else {
            Documents.Insert();
            Documents.FieldByName("_fkContents")->SetAsInteger(Entry);
            Documents.FieldByName("_fkUser")->SetAsString("&");
        }
        Documents.FieldByName("_Document")->SetAsString(Text);
        Documents.Post();
    }
};

TWorld& World() {
    static TWorld* W = new TWorld;  // lives to the end of the run
    return *W;
}

// SQLite: the documents table with an FTS5 index kept by triggers, the
// company rows of both pages there already.
struct TPeer {
    sqlite3* Db = nullptr;
    sqlite3_stmt* Update = nullptr;
    std::string Path;

    TPeer() {
        Path = World().Folder + "peer.sqlite";
        if (sqlite3_open(Path.c_str(), &Db) != SQLITE_OK) throw std::runtime_error("no SQLite");
        bench_sqlite::Exec(Db, "PRAGMA journal_mode=WAL");
        bench_sqlite::Exec(Db,
                           "CREATE TABLE Documents (_fkContents INTEGER, _fkUser TEXT, "
                           "_Document TEXT, PRIMARY KEY (_fkContents, _fkUser))");
        bench_sqlite::Exec(Db,
                           "CREATE VIRTUAL TABLE DocWords USING fts5(_Document, "
                           "content='Documents', content_rowid='rowid')");
        bench_sqlite::Exec(
            Db,
            "CREATE TRIGGER DocIns AFTER INSERT ON Documents BEGIN INSERT INTO "
            "DocWords(rowid, _Document) VALUES (new.rowid, new._Document); END;"
            "CREATE TRIGGER DocUpd AFTER UPDATE ON Documents BEGIN INSERT INTO "
            "DocWords(DocWords, rowid, _Document) VALUES ('delete', old.rowid, old._Document); "
            "INSERT INTO DocWords(rowid, _Document) VALUES (new.rowid, new._Document); END;");
        for (const auto& [Entry, Paragraphs] :
             {std::pair{kSmallEntry, kSmallParagraphs}, std::pair{kLongEntry, kLongParagraphs}}) {
            const std::string Sql = "INSERT INTO Documents VALUES (" + std::to_string(Entry) +
                                    ", '&', '" + NativePage(Paragraphs, "Original") + "')";
            bench_sqlite::Exec(Db, Sql.c_str());
        }
        sqlite3_prepare_v2(Db,
                           "UPDATE Documents SET _Document = ? WHERE _fkContents = ? AND "
                           "_fkUser = '&'",
                           -1, &Update, nullptr);
    }
    ~TPeer() {
        sqlite3_finalize(Update);
        sqlite3_close(Db);
    }
    void Write(int32_t Entry, const std::string& Text) {
        sqlite3_reset(Update);
        sqlite3_bind_text(Update, 1, Text.c_str(), static_cast<int>(Text.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(Update, 2, Entry);
        if (sqlite3_step(Update) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(Db));
    }
};

TPeer& Peer() {
    static TPeer* P = new TPeer;
    return *P;
}

void Report(benchmark::State& State, double Ours, double Peer) {
    const double N = State.iterations() > 0 ? static_cast<double>(State.iterations()) : 1.0;
    State.counters["ours_ms"] = Ours * 1000.0 / N;
    State.counters["peer_ms"] = Peer * 1000.0 / N;
    State.counters["ratio"] = Peer > 0 ? Ours / Peer : 0.0;
}

// Whole: FinaliseEdit with "Post" (edit mode left, the row written, the
// document query refreshed and the page shown again). Otherwise the write
// alone. Beside each, SQLite's update of the same text.
void Post(benchmark::State& State, int32_t Entry, int32_t Paragraphs, bool Whole) {
    TWorld& W = World();
    TPeer& P = Peer();
    double Ours = 0, PeerTime = 0;
    int32_t Round = 0;
    for (auto _ : State) {
        const std::string Mark = "Round " + std::to_string(++Round);
        State.PauseTiming();
        W.EditPage(Entry, Paragraphs, Mark);
        const std::string PeerText = NativePage(Paragraphs, Mark);
        State.ResumeTiming();
        const Clock::time_point Start = Clock::now();
        if (Whole)
            W.Viewer->FinaliseEdit(W.Viewer->PostEdits);
        else
            W.Write(Entry);
        const Clock::time_point Mid = Clock::now();
        P.Write(Entry, PeerText);
        const Clock::time_point End = Clock::now();
        Ours += Seconds(Start, Mid);
        PeerTime += Seconds(Mid, End);
        State.SetIterationTime(Seconds(Start, Mid));
    }
    Report(State, Ours, PeerTime);
}

void BM_Write5KB(benchmark::State& State) {
    Post(State, kSmallEntry, kSmallParagraphs, false);
}
void BM_Write20Pages(benchmark::State& State) {
    Post(State, kLongEntry, kLongParagraphs, false);
}
void BM_Post5KB(benchmark::State& State) {
    Post(State, kSmallEntry, kSmallParagraphs, true);
}
void BM_Post20Pages(benchmark::State& State) {
    Post(State, kLongEntry, kLongParagraphs, true);
}
BENCHMARK(BM_Write5KB)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write20Pages)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Post5KB)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Post20Pages)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
