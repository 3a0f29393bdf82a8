// Hit testing: every character of the first page of the layout benchmark's
// document is hit through the engine (window point to entry, hit test to a
// paragraph position), beside the same number of points through the layout
// of Qt's QTextDocument (hitTest on its document layout). Prints both times
// per page and their ratio, and the points hit per page.
#include <benchmark/benchmark.h>

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QPointF>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <cstdint>
#include <utility>
#include <vector>

#include "bench/qt_compare.h"
#include "bench/richtext_layoutdoc.h"
#include "bench/richtext_looks.h"
#include "richtext/layout/enginepaint.h"
#include "richtext/layout/pages.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"

namespace {

using bench_qt::Clock;
using bench_qt::Seconds;

// The layout document shown on a desktop of 96 pixels per inch: pages one
// below the other at 100 %, and the window point just right of every
// character of non-zero width of the first page.
class THitDoc : public bench_richtext::TLayoutDoc {
  public:
    THitDoc() : TLayoutDoc(2) {
        Complete();
        FEngine.ScreenRes = 96;
        FEngine.SetDisplayedBlock(FBody);
        FEngine.CollectPages();
        int32_t y = 10;
        for (richtext::TLXODesktopPage& e : FEngine.DesktopPages) {
            e.Left = 10;
            e.Right = 10 + e.WidthPx;
            e.Top = y;
            e.Bottom = y + e.HeightPx;
            y = e.Bottom + 10;
        }
        richtext::TLXOVirtPage* page = FBody->GetPage(0);
        for (int32_t i = 0; i < page->LineCount(); ++i) {
            const richtext::TLXOPageLine* rec = page->LineAt(i);
            if (!rec->Par || rec->IsBox() || rec->LineNo >= rec->Par->Lines().size()) continue;
            const richtext::TLXOParLine& line = rec->Par->Lines()[rec->LineNo];
            for (int32_t p = line.StartPos; p < line.StartPos + line.CharCount; ++p) {
                if (rec->Par->Metrics()[static_cast<size_t>(p)].Width <= 0) continue;
                int32_t entry = -1, x = 0, wy = 0;
                if (FEngine.PositionToWindow(FBody, rec->Par, p, entry, x, wy, 2))
                    Points.push_back({x + 1, wy + 1});
            }
        }
    }
    // Hits every point; answers how many found a paragraph.
    int32_t HitAll() {
        int32_t found = 0;
        for (const auto& [px, py] : Points) {
            int32_t x = px, y = py;
            const int32_t entry = FEngine.WindowToPage(x, y, true, false);
            richtext::TLXORTFDataBlock* block = nullptr;
            richtext::TParagraph* par = nullptr;
            int32_t pos = 0, handle = 0;
            uint16_t flags = 0;
            richtext::TLXOTextObj* obj = nullptr;
            richtext::TLXOPageHoverRects* hover = nullptr;
            if (FEngine.HitTest(entry, x, y, block, par, pos, flags, obj, handle, hover, true, 0))
                ++found;
        }
        return found;
    }
    std::vector<std::pair<int32_t, int32_t>> Points;
};

// Qt's side: the same text in a document of the page's text width; the
// points are the left edges of its characters (one pixel in), as many as
// ours.
class TQtHitDoc {
  public:
    explicit TQtHitDoc(size_t count) {
        FDoc.setDefaultFont(QFont(bench_richtext::QtFamily(), 11));
        const std::u16string text = std::u16string(bench_richtext::kWords) + bench_richtext::kWords;
        QString plain;
        for (int32_t i = 0; i < 60; ++i) {
            if (i) plain += QChar(u'\n');
            plain += QString::fromStdU16String(text);
        }
        FDoc.setPlainText(plain);
        FDoc.setTextWidth(624);  // 6.5 inches at 96 pixels per inch
        FDoc.documentLayout();
        for (QTextBlock b = FDoc.begin(); b.isValid() && Points.size() < count; b = b.next()) {
            QTextLayout* layout = b.layout();
            const QPointF origin = FDoc.documentLayout()->blockBoundingRect(b).topLeft();
            for (int32_t p = 0; p < b.length() - 1 && Points.size() < count; ++p) {
                const QTextLine line = layout->lineForTextPosition(p);
                if (!line.isValid()) continue;
                Points.push_back(origin + QPointF(line.cursorToX(p) + 1, line.y() + 1));
            }
        }
    }
    int32_t HitAll() {
        int32_t found = 0;
        QAbstractTextDocumentLayout* layout = FDoc.documentLayout();
        for (const QPointF& p : Points)
            if (layout->hitTest(p, Qt::ExactHit) >= 0) ++found;
        return found;
    }
    std::vector<QPointF> Points;

  private:
    QTextDocument FDoc;
};

void BM_HitTestPage(benchmark::State& state) {
    bench_richtext::Prepare();
    THitDoc ours;
    TQtHitDoc qt(ours.Points.size());
    double oursTime = 0, qtTime = 0;
    int32_t found = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        found = ours.HitAll();
        const auto t1 = Clock::now();
        const int32_t qtFound = qt.HitAll();
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(qtFound);
        oursTime += Seconds(t0, t1);
        qtTime += Seconds(t1, t2);
    }
    bench_qt::Report(state, oursTime, qtTime);
    state.counters["points"] = static_cast<double>(ours.Points.size());
    state.counters["qt_points"] = static_cast<double>(qt.Points.size());
    state.counters["found"] = found;
}
BENCHMARK(BM_HitTestPage)->Unit(benchmark::kMillisecond);

}  // namespace
