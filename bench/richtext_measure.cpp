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

constexpr int32_t kParagraphs = 160;  // eight per printed page
constexpr int32_t kDpi = 600;
const char16_t kWords[] =
    u"The help viewer shows the page itself as formatted rich text, with a word search "
    u"over all pages, jump links between them and rollover hints; users with edit rights "
    u"change the text in place (AVAWAY). ";

// The runs of a paragraph: plain, bold, italic, bold italic, at 11 and 14
// points, so that a paragraph changes font every few words.
struct TRunLook {
    bool Bold;
    bool Italic;
    int32_t Size;  // hundredths of a point
};
const TRunLook kLooks[] = {
    {false, false, 1100}, {true, false, 1100}, {false, true, 1100}, {true, true, 1400}};

class TTwentyPages {
  public:
    TTwentyPages() : FEngine(nullptr) {
        FBody = FEngine.GetBodyBlock();
        richtext::TLXORTFProps* props = FEngine.GetRTFData()->DocumentProps();
        uint32_t words[std::size(kLooks)];
        for (size_t k = 0; k < std::size(kLooks); ++k) {
            richtext::TLXOCharAttrEntry e;
            e.SetSlot(richtext::AttrCode::CharFont, 0);
            e.SetSlot(richtext::AttrCode::CharFontSize, static_cast<uint16_t>(kLooks[k].Size));
            const uint16_t bits = (kLooks[k].Bold ? 1 : 0) | (kLooks[k].Italic ? 2 : 0);
            if (bits) {
                e.SetSlot(richtext::AttrCode::CharStyleMask, bits);
                e.SetSlot(richtext::AttrCode::CharStyleON, bits);
            }
            words[k] = static_cast<uint32_t>(props->AttrCache().AddEntry(e));
        }
        const std::u16string text = std::u16string(kWords) + kWords;
        for (int32_t i = 0; i < kParagraphs; ++i) {
            richtext::TParagraph* p =
                i == 0 ? FBody->GetFirstPar() : FBody->AppendParagraph(nullptr);
            p->SetText(text, words[0]);
            // A new look every 40 characters.
            for (int32_t c = 0; c < p->Count(); ++c)
                p->SetWordAt(c, words[static_cast<size_t>((c / 40 + i) % std::size(kLooks))]);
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

QString QtFamily() {
    const std::string file = platform::FontFilePath(platform::FontFaceFor("Arial"), false, false);
    static const int id = QFontDatabase::addApplicationFont(QString::fromStdString(file));
    return QFontDatabase::applicationFontFamilies(id).value(0);
}

// Qt's side: the advance of every character in its run's font, the fonts
// made afresh for a cold pass.
double QtMeasure(const std::vector<richtext::TParagraph*>& paragraphs,
                 std::vector<std::unique_ptr<QFontMetricsF>>& metrics, bool cold) {
    if (cold || metrics.empty()) {
        metrics.clear();
        for (const TRunLook& look : kLooks) {
            QFont font(QtFamily());
            font.setPixelSize(look.Size * kDpi / 7200);
            font.setBold(look.Bold);
            font.setItalic(look.Italic);
            font.setHintingPreference(QFont::PreferNoHinting);
            metrics.push_back(std::make_unique<QFontMetricsF>(font));
        }
    }
    double sum = 0;
    int32_t i = 0;
    for (const richtext::TParagraph* p : paragraphs) {
        for (int32_t c = 0; c < p->Count(); ++c)
            sum +=
                metrics[static_cast<size_t>((c / 40 + i) % std::size(kLooks))]->horizontalAdvance(
                    QChar(p->Text()[c]));
        ++i;
    }
    return sum;
}

void Prepare() {
    static const bool ready = [] {
        EnsureQtApplication();
        platform::InstallQtGraphics();
        richtext::StartupRichTextModel();
        return true;
    }();
    (void)ready;
}

void MeasureTwentyPages(benchmark::State& state, bool cold) {
    Prepare();
    TTwentyPages doc;
    std::vector<std::unique_ptr<QFontMetricsF>> metrics;
    doc.MeasureAll();
    double ours = 0, qt = 0, qtSum = 0;
    for (auto _ : state) {
        if (cold) doc.Props()->CacheList().Clear();
        const auto start = Clock::now();
        doc.MeasureAll();
        const auto middle = Clock::now();
        qtSum += QtMeasure(doc.Paragraphs(), metrics, cold);
        const auto end = Clock::now();
        ours += Seconds(start, middle);
        qt += Seconds(middle, end);
    }
    benchmark::DoNotOptimize(qtSum);
    state.counters["cached_fonts"] = doc.Props()->CacheList().Count();
    Report(state, ours, qt);
}

void BM_MeasureTwentyPagesColdFontCache(benchmark::State& state) {
    MeasureTwentyPages(state, true);
}
BENCHMARK(BM_MeasureTwentyPagesColdFontCache)->Unit(benchmark::kMillisecond);

void BM_MeasureTwentyPagesWarmFontCache(benchmark::State& state) {
    MeasureTwentyPages(state, false);
}
BENCHMARK(BM_MeasureTwentyPagesWarmFontCache)->Unit(benchmark::kMillisecond);

}  // namespace
