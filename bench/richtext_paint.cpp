// Line painting of the layout benchmark's document (formatted text, numbered
// lists and tabbed lines) on about twenty A4 pages at 600 dots per inch:
// every line of every page painted into a page image of 96 dots per inch
// through the Qt backend, as a desktop paint and as a printer paint. Reports the time per
// page and the text outputs per line (counted once on a recording canvas).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "bench/qt_compare.h"
#include "bench/richtext_layoutdoc.h"
#include "bench/richtext_looks.h"
#include "platform/graphics/qt/qtcanvas.h"
#include "platform/graphics/recording.h"
#include "richtext/layout/enginepaint.h"
#include "richtext/layout/pages.h"
#include "richtext/layout/paintcontext.h"
#include "richtext/model/textblock.h"

namespace {

using bench_qt::Clock;
using bench_qt::Seconds;
using bench_richtext::Prepare;
using richtext::TLXOPaintMode;

constexpr int32_t kImageRes = 96;

// Paints every line of page I of Doc onto Canvas (mapped from layout units)
// as a page paint would; answers the number of lines painted.
int32_t PaintPage(bench_richtext::TLayoutDoc& doc, int32_t i, platform::TCanvas& canvas,
                  richtext::TLXOPaintModes modes) {
    richtext::TLXORTFEnginePaint& engine = doc.Engine();
    richtext::TLXOVirtPage* page = doc.Body()->GetPage(i);
    if (!page) return 0;
    richtext::TLXOPagePaintContext ctx;
    ctx.Engine = &engine;
    ctx.Canvas = &canvas;
    ctx.Document = engine.GetRTFData();
    ctx.Cursor = engine.GetCursor();
    ctx.Page = page;
    ctx.PaintModes = modes;
    ctx.XRes = ctx.YRes = kImageRes;
    ctx.PixelUnit = std::max(1, engine.GetLayoutResX() / std::max(1, engine.ScreenRes));
    ctx.BodyPage = true;
    engine.PaintContext = &ctx;
    engine.EnterMeasureLock();
    ++engine.PaintDepth;
    int32_t painted = 0;
    richtext::TLXOPageLine line;
    for (int32_t l = 0; l < page->LineCount(); ++l) {
        if (!page->GetLine(l, line) || !line.Par || line.IsBox()) continue;
        ctx.ResetLineEventValues();
        ctx.Line = line;
        engine.PaintParagraphLines(page, l, 0, 0);
        ++painted;
    }
    --engine.PaintDepth;
    engine.LeaveMeasureLock();
    engine.PaintContext = nullptr;
    return painted;
}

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
    bench_richtext::TLayoutDoc doc(20);
    doc.Complete();
    const int32_t pages = doc.PageCount();
    std::vector<std::unique_ptr<TPageImage>> images;
    for (int32_t i = 0; i < pages; ++i)
        images.push_back(std::make_unique<TPageImage>(*doc.Body()->GetPage(i)));
    // The text outputs of one pass, counted on a recording canvas.
    int64_t outputs = 0;
    int64_t lines = 0;
    for (int32_t i = 0; i < pages; ++i) {
        platform::TRecordingCanvas rec(600, 600);
        rec.SetTextAlign(platform::TTextAlign::taBaseline);
        lines += PaintPage(doc, i, rec, modes);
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
            PaintPage(doc, i, c, modes);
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
