// Measuring a document of about twenty printed pages paragraph by paragraph
// (MeasureParagraph at 600 dots per inch through the Qt backend), with the
// document's font cache cold (cleared before every pass) and warm, side by
// side with Qt's QFontMetricsF giving the advance of every character in the
// font of its run. Each benchmark reports our time, Qt's and their ratio.
#include <benchmark/benchmark.h>

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QString>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/qt_compare.h"
#include "bench/richtext_looks.h"
#include "platform/graphics/fontfiles.h"
#include "platform/graphics/qt/qtcanvas.h"
#include "richtext/layout/enginepaint.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/charattrs.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/startup.h"
#include "richtext/model/textblock.h"

namespace {

using bench_qt::Clock;
using bench_qt::EnsureQtApplication;
using bench_qt::Report;
using bench_qt::Seconds;
using bench_richtext::kLookCount;
using bench_richtext::kLooks;
using bench_richtext::LookWords;
using bench_richtext::Prepare;
using bench_richtext::QtFamily;
using bench_richtext::TRunLook;

// 160 paragraphs at eight a page make the twenty pages.
constexpr int32_t kParagraphs = 160;  // eight per printed page
constexpr int32_t kDpi = 600;
const char16_t kWords[] =
    u"The help viewer shows the page itself as formatted rich text, with a word search "
    u"over all pages, jump links between them and rollover hints; users with edit rights "
    u"change the text in place (AVAWAY). ";

// Fills an engine's body once, then measures the same paragraphs as often as asked. The paragraph
// list keeps document order, which Qt's side relies on to find the look of each run.
class TTwentyPages {
  public:
    TTwentyPages() : FEngine(nullptr) {
        FBody = FEngine.GetBodyBlock();
        const std::vector<uint32_t> words = LookWords(FEngine.GetRTFData()->DocumentProps());
        const std::u16string text = std::u16string(kWords) + kWords;
        for (int32_t i = 0; i < kParagraphs; ++i) {
            // The body already has a first paragraph, so the first round fills that one and the
            // total stays at kParagraphs.
            richtext::TParagraph* p =
                i == 0 ? FBody->GetFirstPar() : FBody->AppendParagraph(nullptr);
            p->SetText(text, words[0]);
            // A new look every 40 characters.
            for (int32_t c = 0; c < p->Count(); ++c)
                p->SetWordAt(c, words[static_cast<size_t>((c / 40 + i) % kLookCount)]);
            FParagraphs.push_back(p);
        }
    }
    richtext::TLXORTFProps* Props() { return FEngine.GetRTFData()->DocumentProps(); }
    void MeasureAll() {
        for (richtext::TParagraph* p : FParagraphs)
            FEngine.MeasureParagraph(FBody, p, 0, INT32_MAX);
    }
    const std::vector<richtext::TParagraph*>& Paragraphs() const { return FParagraphs; }

  private:
    richtext::TLXORTFEnginePaint FEngine;
    richtext::TLXORTFDataBlock* FBody = nullptr;
    std::vector<richtext::TParagraph*> FParagraphs;
};

// Qt's side: the advance of every character in its run's font, the fonts
// made afresh for a cold pass.
double QtMeasure(const std::vector<richtext::TParagraph*>& paragraphs,
                 std::vector<std::unique_ptr<QFontMetricsF>>& metrics, bool cold) {
    // The caller owns the metrics and passes the same vector each time, so a warm run builds them
    // on its first call and reuses them, while a cold run rebuilds them on every call.
    if (cold || metrics.empty()) {
        metrics.clear();
        // Pushed in the order of kLooks, so a look's index also finds its metrics.
        for (const TRunLook& look : kLooks) {
            QFont font(QtFamily());
            // Hundredths of a point to whole pixels, rounded down: 1100 * 600 / 7200 gives 91 and
            // 1400 gives 116.
            font.setPixelSize(look.Size * kDpi / 7200);
            font.setBold(look.Bold);
            font.setItalic(look.Italic);
            // Hinting could fit the advances to the pixel grid; without it they follow the font's
            // own design.
            font.setHintingPreference(QFont::PreferNoHinting);
            metrics.push_back(std::make_unique<QFontMetricsF>(font));
        }
    }
    double sum = 0;
    int32_t i = 0;
    for (const richtext::TParagraph* p : paragraphs) {
        // Must pick looks by the same formula as the TTwentyPages constructor. Character 85 of
        // paragraph 3 gives (2 + 3) % 4 = 1, the bold look at 11 points.
        for (int32_t c = 0; c < p->Count(); ++c)
            sum += metrics[static_cast<size_t>((c / 40 + i) % kLookCount)]->horizontalAdvance(
                QChar(p->Text()[c]));
        ++i;
    }
    return sum;
}

void MeasureTwentyPages(benchmark::State& state, bool cold) {
    Prepare();
    TTwentyPages doc;
    std::vector<std::unique_ptr<QFontMetricsF>> metrics;
    // An untimed first pass, so that a warm run starts its timing with the fonts already used
    // once.
    doc.MeasureAll();
    double ours = 0, qt = 0, qtSum = 0;
    for (auto _ : state) {
        // Cleared before the clock starts, so a cold pass pays for filling the cache again but not
        // for emptying it.
        if (cold) doc.Props()->CacheList().Clear();
        const auto start = Clock::now();
        doc.MeasureAll();
        const auto middle = Clock::now();
        qtSum += QtMeasure(doc.Paragraphs(), metrics, cold);
        const auto end = Clock::now();
        ours += Seconds(start, middle);
        qt += Seconds(middle, end);
    }
    // Keeps the compiler from dropping Qt's additions as unused.
    benchmark::DoNotOptimize(qtSum);
    // Read after the last pass, so a cold run also shows a refilled cache rather than the cleared
    // one.
    state.counters["cached_fonts"] = doc.Props()->CacheList().Count();
    Report(state, ours, qt);
}

void BM_MeasureTwentyPagesColdFontCache(benchmark::State& state) {
    MeasureTwentyPages(state, true);
}
// No manual time here: the library's own figure spans both sides of an iteration, and Report gets
// the separate sums.
BENCHMARK(BM_MeasureTwentyPagesColdFontCache)->Unit(benchmark::kMillisecond);

void BM_MeasureTwentyPagesWarmFontCache(benchmark::State& state) {
    MeasureTwentyPages(state, false);
}
BENCHMARK(BM_MeasureTwentyPagesWarmFontCache)->Unit(benchmark::kMillisecond);

}  // namespace
