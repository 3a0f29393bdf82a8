// Line painting of a laid-out document of formatted text, numbered lists and
// tabbed lines on about twenty A4 pages at 600 dots per inch: every line of
// every page painted into a page image of 96 dots per inch through the Qt
// backend, as a desktop paint and as a printer paint. Reports the time per
// page and the text outputs per line (counted once on a recording canvas).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/qt_compare.h"
#include "bench/richtext_looks.h"
#include "platform/graphics/qt/qtcanvas.h"
#include "platform/graphics/recording.h"
#include "richtext/layout/enginepaint.h"
#include "richtext/layout/pages.h"
#include "richtext/layout/paintcontext.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/numbering.h"
#include "richtext/model/pagesetup.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/stylesheet.h"
#include "richtext/model/textblock.h"

namespace {

using bench_qt::Clock;
using bench_qt::Seconds;
using bench_richtext::kLookCount;
using bench_richtext::LookWords;
using bench_richtext::Prepare;
using richtext::TLXOPaintMode;
using richtext::TParagraph;

constexpr int32_t kA4W = 11906, kA4H = 16838, kMargin = 1440;
constexpr int32_t kImageRes = 96;
const char16_t kText[] =
    u"Painting cuts every line into runs of one look and draws each run with one text "
    u"output; spaces, tabs and changes of look end a run. ";
const char16_t kItem[] = u"A numbered step of the procedure with its outcome";
const char16_t kTabbed[] = u"Total\tamount\t12.50\tdue";

// A body on A4 pages: groups of four text paragraphs in four looks, two list
// items and one tabbed line (with dot fills), laid out once.
class TPaintDoc {
  public:
    explicit TPaintDoc(int32_t groups) : FEngine(nullptr) {
        FBody = FEngine.GetBodyBlock();
        richtext::TLXORTFDataCollection* doc = FEngine.GetRTFData();
        richtext::TTextHeader* h = doc->Header();
        h->SetPageWidth(kA4W);
        h->SetPageHeight(kA4H);
        h->SetLeftMargin(kMargin);
        h->SetRightMargin(kMargin);
        h->SetTopMargin(kMargin);
        h->SetBottomMargin(kMargin);
        richtext::TLXORTFProps* props = doc->DocumentProps();
        const std::vector<uint32_t> words = LookWords(props);
        richtext::TLXORTFStyleElement* list =
            props->NumberStyles()->AddStyle("NumSty_paint", UINT32_MAX);
        list->TextStyle()->SetAttr(richtext::AttrCode::NumberMode, 1);
        const std::u16string text = std::u16string(kText) + kText + kText;
        for (int32_t g = 0; g < groups; ++g) {
            for (int32_t i = 0; i < 7; ++i) {
                TParagraph* p =
                    FBody->FirstPar ? FBody->AppendParagraph(nullptr) : FBody->GetFirstPar();
                if (i < 4) {
                    p->SetText(text, words[0]);
                    // Looks change every 60 characters.
                    for (int32_t c = 0; c < p->Count(); ++c)
                        p->SetWordAt(c, words[static_cast<size_t>((c / 60 + i) % kLookCount)]);
                } else if (i < 6) {
                    p->SetText(kItem, words[0]);
                    p->SetAttr(richtext::AttrCode::NumberStyle, list->ID());
                } else {
                    p->SetText(kTabbed, words[0]);
                    p->TabAdd(2880, richtext::TTabKind::tkLeft, 0, 1);
                    p->TabAdd(5760, richtext::TTabKind::tkDecimal, 0, 0);
                    p->TabAdd(8000, richtext::TTabKind::tkRight, 0, 3);
                }
            }
        }
        FBody->FormatPages(0, -1);
    }
    int32_t PageCount() const { return FBody->Pages ? FBody->Pages->Count() : 0; }
    richtext::TLXOVirtPage* Page(int32_t i) { return FBody->GetPage(i); }
    richtext::TLXORTFEnginePaint& Engine() { return FEngine; }

    // Paints every line of page I onto Canvas (mapped from layout units);
    // answers the number of lines painted.
    int32_t PaintPage(int32_t i, platform::TCanvas& canvas, richtext::TLXOPaintModes modes) {
        richtext::TLXOVirtPage* page = Page(i);
        if (!page) return 0;
        richtext::TLXOPagePaintContext ctx;
        ctx.Engine = &FEngine;
        ctx.Canvas = &canvas;
        ctx.Document = FEngine.GetRTFData();
        ctx.Cursor = FEngine.GetCursor();
        ctx.Page = page;
        ctx.PaintModes = modes;
        ctx.XRes = ctx.YRes = kImageRes;
        ctx.PixelUnit = std::max(1, FEngine.GetLayoutResX() / FEngine.ScreenRes);
        ctx.BodyPage = true;
        FEngine.PaintContext = &ctx;
        FEngine.EnterMeasureLock();
        ++FEngine.PaintDepth;
        int32_t painted = 0;
        richtext::TLXOPageLine line;
        for (int32_t l = 0; l < page->LineCount(); ++l) {
            if (!page->GetLine(l, line) || !line.Par || line.IsBox()) continue;
            ctx.ResetLineEventValues();
            ctx.Line = line;
            FEngine.PaintParagraphLines(page, l, 0, 0);
            ++painted;
        }
        --FEngine.PaintDepth;
        FEngine.LeaveMeasureLock();
        FEngine.PaintContext = nullptr;
        return painted;
    }

  private:
    richtext::TLXORTFEnginePaint FEngine;
    richtext::TLXORTFDataBlock* FBody = nullptr;
};

// A page image of 96 dots per inch whose canvas maps the page's layout
// units onto it.
struct TPageImage {
    explicit TPageImage(richtext::TLXOVirtPage& page) {
        const int32_t w = page.DevWidth * kImageRes / page.ResX;
        const int32_t h = page.DevHeight * kImageRes / page.ResY;
        Bitmap.SetSize(w, h);
        platform::TCanvas& c = Bitmap.Canvas();
        c.SetMapMode(platform::TMapMode::mmAnisotropic);
        c.SetWindowExt(platform::TSize{page.DevWidth, page.DevHeight});
        c.SetViewportExt(platform::TSize{w, h});
    }
    void Clear() {
        platform::TCanvas& c = Bitmap.Canvas();
        c.Brush().Color = platform::clWhite;
        c.Brush().Style = platform::TBrushStyle::bsSolid;
        c.FillRect(
            platform::TRect{0, 0, Bitmap.Canvas().WindowExt().cx, Bitmap.Canvas().WindowExt().cy});
    }
    platform::TQtBitmap Bitmap;
};

void PaintEveryLine(benchmark::State& state, richtext::TLXOPaintModes modes) {
    Prepare();
    // Forty groups fill about twenty pages.
    TPaintDoc doc(40);
    const int32_t pages = doc.PageCount();
    std::vector<std::unique_ptr<TPageImage>> images;
    for (int32_t i = 0; i < pages; ++i)
        images.push_back(std::make_unique<TPageImage>(*doc.Page(i)));
    // The text outputs of one pass, counted on a recording canvas.
    int64_t outputs = 0;
    int64_t lines = 0;
    for (int32_t i = 0; i < pages; ++i) {
        platform::TRecordingCanvas rec(600, 600);
        rec.SetTextAlign(platform::TTextAlign::taBaseline);
        lines += doc.PaintPage(i, rec, modes);
        for (const auto& r : rec.Records())
            if (r.Kind == platform::TCanvasRecordKind::rkText) ++outputs;
    }
    double seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        for (int32_t i = 0; i < pages; ++i) {
            images[static_cast<size_t>(i)]->Clear();
            platform::TCanvas& c = images[static_cast<size_t>(i)]->Bitmap.Canvas();
            c.SetTextAlign(platform::TTextAlign::taBaseline);
            doc.PaintPage(i, c, modes);
        }
        seconds += Seconds(start, Clock::now());
    }
    const double n = static_cast<double>(state.iterations() > 0 ? state.iterations() : 1);
    state.counters["pages"] = pages;
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["ms_per_page"] = pages > 0 ? seconds * 1000.0 / n / pages : 0.0;
    state.counters["outputs_per_line"] =
        lines > 0 ? static_cast<double>(outputs) / static_cast<double>(lines) : 0.0;
}

void BM_PaintTwentyPagesDesktop(benchmark::State& state) {
    PaintEveryLine(state,
                   {TLXOPaintMode::lxopInPaintDesktop, TLXOPaintMode::lxopShowSymbolsOptional});
}
BENCHMARK(BM_PaintTwentyPagesDesktop)->Unit(benchmark::kMillisecond);

void BM_PaintTwentyPagesPrinter(benchmark::State& state) {
    PaintEveryLine(state,
                   {TLXOPaintMode::lxopOutputToPrinter, TLXOPaintMode::lxopWhiteIsTransparent});
}
BENCHMARK(BM_PaintTwentyPagesPrinter)->Unit(benchmark::kMillisecond);

}  // namespace
