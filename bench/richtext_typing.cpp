// Typing: 1,000 characters typed one by one in the middle of page 10 of a
// 30-page and of a 300-page document, each through the whole input path as
// the editor drives it (InputString with the reformat decision; the partial
// layout of notification 1032, collecting and arranging the pages), beside
// Qt's QTextDocument (QTextCursor::insertText, then the layout brought up to
// date). Prints the time per keystroke of both and their ratio; ours must
// not grow with the document.
#include <benchmark/benchmark.h>

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <cstdint>
#include <string>

#include "bench/qt_compare.h"
#include "bench/richtext_layoutdoc.h"
#include "bench/richtext_looks.h"
#include "richtext/layout/enginepaint.h"
#include "richtext/model/cursor.h"
#include "richtext/model/document.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"

namespace {

using bench_qt::Clock;
using bench_qt::Seconds;
using bench_richtext::kA4H;
using bench_richtext::kA4W;
using bench_richtext::kMargin;
using richtext::TParagraph;

constexpr int32_t kKeystrokes = 1000;
constexpr int32_t kCaretPage = 9;  // page 10
const char kTyped[] = "the quick brown fox jumps over the lazy dog ";

// Our side: the layout document laid out, shown on a desktop and answering
// 1032 as the editor does; the caret in the middle of a text paragraph in
// the middle of page 10.
class TTypingDoc : public bench_richtext::TLayoutDoc {
  public:
    explicit TTypingDoc(int32_t pages) : TLayoutDoc(pages) {
        richtext::TLXORTFEnginePaint& e = FEngine;
        e.ScreenRes = 96;
        e.ClientWidth = 800;
        e.ClientHeight = 600;
        e.OnDataNotification = [this](richtext::TLXORTFEnginePaint* engine, int32_t& code,
                                      platform::TObject*) {
            if (code != richtext::TLXORTFEnginePaint::kNotifyPartialReformat) return;
            richtext::TLXORTFDataCollection* doc = engine->GetRTFData();
            FBody->Reformat(doc->PartialReformatFirst - 1, doc->PartialReformatLast);
            engine->CollectPages();
            engine->ArrangePages();
            ++Partial;
        };
        e.SetDisplayedBlock(FBody);
        e.ReformatAll(true, false);
        e.SetCursorBlock(FBody);
        richtext::TLXORTFDataCursor* cursor = e.GetCursor();
        cursor->SetEngine(&e);
        // The middle paragraph of page 10 that is ordinary text.
        TParagraph* middle = nullptr;
        int32_t seen = 0;
        for (TParagraph* p = FBody->GetFirstPar(); p; p = p->NextPar()) {
            if (p->Lines().empty() || p->Lines().front().PageIndex != kCaretPage) continue;
            if (p->GetAttr(richtext::AttrCode::NumberStyle, 0) != 0 || p->TabCount() > 0) continue;
            if (++seen == 3) {
                middle = p;
                break;
            }
            middle = p;
        }
        cursor->CaretPar = middle;
        cursor->CaretPos = middle ? middle->Count() / 2 : 0;
        Caret = middle;
    }
    void Type(char c) { FEngine.InputString(std::string(1, c), true, 1252); }
    TParagraph* Caret = nullptr;
    int32_t Partial = 0;
};

// Qt's side: the same content on the same pages, the cursor in the middle
// of the block that starts page 10's third text paragraph.
class TQtTypingDoc {
  public:
    explicit TQtTypingDoc(int32_t pages) {
        FDoc.setHtml(bench_richtext::QtLayoutHtml(pages));
        FDoc.setDocumentMargin(kMargin * 600 / 1440);
        FDoc.setPageSize(QSizeF(kA4W * 600 / 1440, kA4H * 600 / 1440));
        Pages = FDoc.pageCount();
        const qreal pageHeight = FDoc.pageSize().height();
        QAbstractTextDocumentLayout* layout = FDoc.documentLayout();
        QTextBlock target;
        int32_t seen = 0;
        for (QTextBlock b = FDoc.begin(); b.isValid(); b = b.next()) {
            const qreal y = layout->blockBoundingRect(b).top();
            if (static_cast<int32_t>(y / pageHeight) != kCaretPage || b.textList()) continue;
            target = b;
            if (++seen == 3) break;
        }
        FCursor = QTextCursor(&FDoc);
        FCursor.setPosition(target.isValid() ? target.position() + target.length() / 2 : 0);
    }
    void Type(char c) {
        FCursor.insertText(QString(QChar(c)));
        // The layout brought up to date, as before a repaint.
        benchmark::DoNotOptimize(FDoc.pageCount());
    }
    int32_t Pages = 0;

  private:
    QTextDocument FDoc;
    QTextCursor FCursor;
};

void BM_TypingOnPageTen(benchmark::State& state) {
    bench_richtext::Prepare();
    const int32_t pages = static_cast<int32_t>(state.range(0));
    double ours = 0, qt = 0;
    int32_t partial = 0, ourPages = 0, qtPages = 0;
    for (auto _ : state) {
        TTypingDoc doc(pages);
        TQtTypingDoc qtDoc(pages);
        const auto t0 = Clock::now();
        for (int32_t i = 0; i < kKeystrokes; ++i) doc.Type(kTyped[i % (sizeof(kTyped) - 1)]);
        const auto t1 = Clock::now();
        for (int32_t i = 0; i < kKeystrokes; ++i) qtDoc.Type(kTyped[i % (sizeof(kTyped) - 1)]);
        const auto t2 = Clock::now();
        ours += Seconds(t0, t1);
        qt += Seconds(t1, t2);
        partial = doc.Partial;
        ourPages = doc.Body()->GetPageCount();
        qtPages = qtDoc.Pages;
    }
    const double n = static_cast<double>(state.iterations() > 0 ? state.iterations() : 1);
    state.counters["ours_us_per_key"] = ours * 1e6 / n / kKeystrokes;
    state.counters["qt_us_per_key"] = qt * 1e6 / n / kKeystrokes;
    state.counters["ratio"] = qt > 0 ? ours / qt : 0.0;
    state.counters["partial_layouts"] = partial;
    state.counters["pages"] = ourPages;
    state.counters["qt_pages"] = qtPages;
}
BENCHMARK(BM_TypingOnPageTen)->Arg(30)->Arg(300)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
