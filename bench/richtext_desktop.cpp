// Scrolling through the desktop of a 20-page document in 10-pixel steps,
// down and across, painting the 800 by 600 window after every step through
// the Qt backend as the editor does; each desktop paint is timed. Scrolling
// down repaints the buffer every time (every vertical scroll invalidates
// it); scrolling across is mostly served by copying from the buffer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>

#include "bench/qt_compare.h"
#include "bench/richtext_layoutdoc.h"
#include "bench/richtext_looks.h"
#include "platform/graphics/qt/qtcanvas.h"
#include "richtext/layout/enginepaint.h"

namespace {

using bench_qt::Clock;
using bench_qt::Seconds;

constexpr int32_t kPages = 20;
constexpr int32_t kWindowW = 800;
constexpr int32_t kWindowH = 600;
constexpr int32_t kStep = 10;

// The document laid out, collected and arranged in full page layout at
// 100 %, shown in the window.
struct TDesktopDoc : bench_richtext::TLayoutDoc {
    TDesktopDoc() : TLayoutDoc(kPages) {
        richtext::TLXORTFEnginePaint& e = Engine();
        e.ClientWidth = kWindowW;
        e.ClientHeight = kWindowH;
        e.SetDisplayedBlock(Body());
        e.ReformatAll(true, false);
        Window.SetSize(kWindowW, kWindowH);
    }
    void Paint() { Engine().PaintDesktop(&Window.Canvas(), kWindowW, kWindowH, 0); }
    platform::TQtBitmap Window;
};

// Runs Step before every paint and times the paints alone.
template <typename Step>
void TimePaints(benchmark::State& state, TDesktopDoc& doc, Step step) {
    doc.Paint();
    double seconds = 0;
    int64_t paints = 0;
    for (auto _ : state) {
        step();
        const auto start = Clock::now();
        doc.Paint();
        seconds += Seconds(start, Clock::now());
        ++paints;
    }
    state.counters["pages"] = doc.Engine().GetPageCount();
    state.counters["paints"] = static_cast<double>(paints);
    state.counters["ms_per_paint"] =
        paints > 0 ? seconds * 1000.0 / static_cast<double>(paints) : 0.0;
}

void BM_ScrollDownTenPixels(benchmark::State& state) {
    bench_richtext::Prepare();
    TDesktopDoc doc;
    richtext::TLXORTFEnginePaint& e = doc.Engine();
    const int32_t last = std::max(0, e.DesktopHeight - kWindowH);
    int32_t y = 0;
    TimePaints(state, doc, [&] {
        y = y + kStep > last ? 0 : y + kStep;
        e.SetVertScrollPos(y);
    });
}
BENCHMARK(BM_ScrollDownTenPixels)->Unit(benchmark::kMicrosecond);

void BM_ScrollAcrossTenPixels(benchmark::State& state) {
    bench_richtext::Prepare();
    TDesktopDoc doc;
    richtext::TLXORTFEnginePaint& e = doc.Engine();
    // Zoomed to 200 % so that the desktop is wider than the window.
    e.SetZooming(200);
    e.ArrangePages();
    const int32_t last = std::max(0, e.DesktopWidth - kWindowW);
    e.SetVertScrollPos(kWindowH);
    int32_t x = 0;
    int32_t dx = kStep;
    TimePaints(state, doc, [&] {
        if (x + dx > last || x + dx < 0) dx = -dx;
        x += dx;
        e.SetHorzScrollPos(x);
    });
}
BENCHMARK(BM_ScrollAcrossTenPixels)->Unit(benchmark::kMicrosecond);

}  // namespace
