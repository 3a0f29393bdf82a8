// F1 to the first painted page of a 20-page help text through the help
// window (offscreen): cold (the session opens on the first statement) and
// warm, split into look-up, tree, load, layout and paint. Beside it, the
// same path through peers in this program: SQLite reading the text by key
// and Qt's QTextDocument laying out the same content as HTML and painting
// its first page. Each benchmark reports ours_ms, peer_ms and their ratio.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QImage>
#include <QPainter>
#include <QString>
#include <QTextDocument>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/help_window.h"
#include "dbengine/access/engine.h"
#include "help/helpdatabase.h"
#include "help/statements.h"
#include "help/viewerform.h"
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

constexpr int32_t kParagraphs = 420;  // about 20 A4 pages at 12 points
constexpr const char* kSentence =
    "The report settings decide which pages are printed, how many copies are made and "
    "which paper tray is used; ";

double Seconds(Clock::time_point From, Clock::time_point To) {
    return std::chrono::duration<double>(To - From).count();
}

std::string ParagraphText(int32_t i) {
    return "Paragraph " + std::to_string(i + 1) + ". " + kSentence + kSentence;
}

// The 20-page text in the native format and as HTML.
std::string NativePage() {
    std::string Text = help::PAGE_FORMAT_HEADER;
    for (int32_t i = 0; i < kParagraphs; ++i) Text += "<div>" + ParagraphText(i) + "</div>";
    return Text;
}
QString HtmlPage() {
    QString Html = "<html><body>";
    for (int32_t i = 0; i < kParagraphs; ++i)
        Html += "<p>" + QString::fromStdString(ParagraphText(i)) + "</p>";
    return Html + "</body></html>";
}

// A help folder with a manual of one book, chapter and page (and a few
// siblings), the page holding the 20-page text; and the help window on it.
struct TWorld {
    std::string Folder;
    std::unique_ptr<help::TzuvYORVForm> Viewer;

    TWorld() {
        Viewer = help_bench::NewHelpWindow("helpbench", Folder);
        const help::testing::TEntryRow kRows[] = {
            {1, "APP", "", "", 0, "Application", "1", false},
            {2, "APP", "frmMain", "", 1, "Main window", "1", false},
            {3, "APP", "frmMain", "btnOK", 2, "OK button", "1", false},
            {4, "APP", "frmMain", "btnCancel", 2, "Cancel button", "2", false},
            {5, "APP", "frmOther", "", 1, "Other window", "2", false},
        };
        for (const help::testing::TEntryRow& Row : kRows)
            Viewer->Data.yorDB->Execute(help::testing::InsertEntrySQL(Row));
        Viewer->Data.yorDB->Execute(help::testing::InsertDocumentSQL(3, "!", NativePage()));
        Viewer->Show();
        Settle();
    }
    ~TWorld() {
        Viewer.reset();
        dbengine::Engine()->SetActive(false);
        std::error_code Ignored;
        std::filesystem::remove_all(Folder, Ignored);
    }
    static void Settle() {
        for (int i = 0; i < 3; ++i) platform::Application().ProcessMessages();
    }
    // The page painted as it shows.
    void Paint() {
        Viewer->ViewPage->Repaint();
        Settle();
    }
};

TWorld& World() {
    static TWorld* W = new TWorld;  // lives to the end of the run
    return *W;
}

// The peers' path: the text read by key from SQLite, laid out by
// QTextDocument on A4 pages and its first page painted.
struct TPeers {
    sqlite3* Db = nullptr;
    sqlite3_stmt* Read = nullptr;
    QString Html = HtmlPage();
    QImage Image{794, 1123, QImage::Format_RGB32};

    TPeers() {
        sqlite3_open(":memory:", &Db);
        sqlite3_exec(Db,
                     "CREATE TABLE Documents (_fkContents INTEGER, _fkUser TEXT, _Document TEXT, "
                     "PRIMARY KEY (_fkContents, _fkUser))",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt* Insert = nullptr;
        sqlite3_prepare_v2(Db, "INSERT INTO Documents VALUES (3, '!', ?)", -1, &Insert, nullptr);
        const std::string Html8 = Html.toStdString();
        sqlite3_bind_text(Insert, 1, Html8.c_str(), static_cast<int>(Html8.size()),
                          SQLITE_TRANSIENT);
        sqlite3_step(Insert);
        sqlite3_finalize(Insert);
        sqlite3_prepare_v2(
            Db, "SELECT _Document FROM Documents WHERE _fkContents = ? AND _fkUser = '!'", -1,
            &Read, nullptr);
    }
    ~TPeers() {
        sqlite3_finalize(Read);
        sqlite3_close(Db);
    }
    QString ReadText() {
        sqlite3_reset(Read);
        sqlite3_bind_int(Read, 1, 3);
        QString Text;
        if (sqlite3_step(Read) == SQLITE_ROW)
            Text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(Read, 0)));
        return Text;
    }
    static QSizeF PageSize() { return QSizeF(794, 1123); }
    void Layout(QTextDocument& Doc, const QString& Text) {
        Doc.setHtml(Text);
        Doc.setPageSize(PageSize());
        benchmark::DoNotOptimize(Doc.pageCount());
    }
    void PaintFirst(QTextDocument& Doc) {
        Image.fill(Qt::white);
        QPainter P(&Image);
        Doc.drawContents(&P, QRectF(QPointF(0, 0), PageSize()));
    }
};

TPeers& Peers() {
    static TPeers* P = new TPeers;
    return *P;
}

void Report(benchmark::State& State, double Ours, double Peer) {
    const double N = State.iterations() > 0 ? static_cast<double>(State.iterations()) : 1.0;
    State.counters["ours_ms"] = Ours * 1000.0 / N;
    State.counters["peer_ms"] = Peer * 1000.0 / N;
    State.counters["ratio"] = Peer > 0 ? Ours / Peer : 0.0;
}

// F1 end to end: look-up, path tree, page loaded, laid out and painted;
// beside it the peers' read, layout and first-page paint. Cold closes the
// engine first, so that the session opens again.
void F1(benchmark::State& State, bool Cold) {
    TWorld& W = World();
    TPeers& P = Peers();
    double Ours = 0, Peer = 0;
    for (auto _ : State) {
        if (Cold) {
            // The session closes (its databases and datasets with it).
            W.Viewer->Data.yorSession->SetConnected(false);
        }
        W.Viewer->ToC->Items().Clear();
        const Clock::time_point Start = Clock::now();
        W.Viewer->ShowContext("APP", "frmMain", "btnOK");
        W.Paint();
        const Clock::time_point Mid = Clock::now();
        QTextDocument Doc;
        P.Layout(Doc, P.ReadText());
        P.PaintFirst(Doc);
        const Clock::time_point End = Clock::now();
        Ours += Seconds(Start, Mid);
        Peer += Seconds(Mid, End);
        State.SetIterationTime(Seconds(Start, Mid));
    }
    Report(State, Ours, Peer);
}
void BM_F1Cold(benchmark::State& State) {
    F1(State, true);
}
void BM_F1Warm(benchmark::State& State) {
    F1(State, false);
}
BENCHMARK(BM_F1Cold)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_F1Warm)->UseManualTime()->Unit(benchmark::kMillisecond);

// The stages, warm. Look-up: the context query beside SQLite's read by key.
void BM_StageLookup(benchmark::State& State) {
    TWorld& W = World();
    TPeers& P = Peers();
    double Ours = 0, Peer = 0;
    for (auto _ : State) {
        const Clock::time_point Start = Clock::now();
        W.Viewer->Data.RunContextQuery("APP", "frmMain", "btnOK");
        const Clock::time_point Mid = Clock::now();
        benchmark::DoNotOptimize(P.ReadText());
        const Clock::time_point End = Clock::now();
        Ours += Seconds(Start, Mid);
        Peer += Seconds(Mid, End);
        State.SetIterationTime(Seconds(Start, Mid));
    }
    Report(State, Ours, Peer);
}
BENCHMARK(BM_StageLookup)->UseManualTime()->Unit(benchmark::kMillisecond);

// Tree: the path tree with no layer button down, so that no page loads
// (the peers have no tree: no ratio).
void BM_StageTree(benchmark::State& State) {
    TWorld& W = World();
    for (int32_t L = 1; L <= 3; ++L) W.Viewer->LayerButton(L)->SetDown(false);
    W.Viewer->Data.RunContextQuery("APP", "frmMain", "btnOK");
    for (auto _ : State) {
        const Clock::time_point Start = Clock::now();
        W.Viewer->BuildPathTree();
        State.SetIterationTime(Seconds(Start, Clock::now()));
    }
    W.Viewer->LayerButton(1)->SetDown(true);
}
BENCHMARK(BM_StageTree)->UseManualTime()->Unit(benchmark::kMillisecond);

// Load: the document query and the text put into the page (read and laid
// out as the control loads it), beside SQLite's read and Qt's setHtml and
// layout.
void BM_StageLoadAndLayout(benchmark::State& State) {
    TWorld& W = World();
    TPeers& P = Peers();
    double Ours = 0, Peer = 0;
    for (auto _ : State) {
        const Clock::time_point Start = Clock::now();
        W.Viewer->Data.RunDocumentQuery(3, "");
        W.Viewer->LoadLayerDocument(1);
        W.Viewer->ViewPage->ReformatAll(true, false);
        const Clock::time_point Mid = Clock::now();
        QTextDocument Doc;
        P.Layout(Doc, P.ReadText());
        const Clock::time_point End = Clock::now();
        Ours += Seconds(Start, Mid);
        Peer += Seconds(Mid, End);
        State.SetIterationTime(Seconds(Start, Mid));
    }
    Report(State, Ours, Peer);
}
BENCHMARK(BM_StageLoadAndLayout)->UseManualTime()->Unit(benchmark::kMillisecond);

// Paint: the shown page painted again, beside Qt's first page.
void BM_StagePaint(benchmark::State& State) {
    TWorld& W = World();
    TPeers& P = Peers();
    W.Viewer->Data.RunDocumentQuery(3, "");
    W.Viewer->LoadLayerDocument(1);
    W.Settle();
    QTextDocument Doc;
    P.Layout(Doc, P.ReadText());
    double Ours = 0, Peer = 0;
    for (auto _ : State) {
        const Clock::time_point Start = Clock::now();
        W.Paint();
        const Clock::time_point Mid = Clock::now();
        P.PaintFirst(Doc);
        const Clock::time_point End = Clock::now();
        Ours += Seconds(Start, Mid);
        Peer += Seconds(Mid, End);
        State.SetIterationTime(Seconds(Start, Mid));
    }
    Report(State, Ours, Peer);
}
BENCHMARK(BM_StagePaint)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
