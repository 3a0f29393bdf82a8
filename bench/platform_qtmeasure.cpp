// Measuring and drawing text through the Qt backend, side by side with Qt's
// own QFontMetricsF and QPainter on the same font file: the cumulative
// advances of the runs of a page of text (the layout's hot path), with and
// without kerning, and filling a page with that text word by word. Each
// benchmark reports our time, Qt's time and their ratio (ours / Qt's).
#include <benchmark/benchmark.h>

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/qt_compare.h"
#include "platform/graphics/fontfiles.h"
#include "platform/graphics/qt/qtcanvas.h"

namespace {

using bench_qt::Clock;
using bench_qt::EnsureQtApplication;
using bench_qt::Report;
using bench_qt::Seconds;

constexpr int32_t kEm = 16;  // 12 points on the screen

// The words of a page of text: 600 words of ordinary prose.
std::vector<std::u16string> PageWords() {
    static const char16_t* kWords[] = {
        u"The",       u"help",   u"viewer",    u"shows", u"the",       u"page",
        u"itself",    u"as",     u"formatted", u"rich",  u"text,",     u"with",
        u"a",         u"word",   u"search",    u"over",  u"all",       u"pages,",
        u"jump",      u"links",  u"between",   u"them",  u"and",       u"rollover",
        u"hints;",    u"users",  u"with",      u"edit",  u"rights",    u"change",
        u"Paragraph", u"layout", u"measures",  u"every", u"character", u"(AVAWAY)."};
    std::vector<std::u16string> words;
    for (int32_t i = 0; i < 600; ++i) words.emplace_back(kWords[i % std::size(kWords)]);
    return words;
}

QFont QtFont() {
    const std::string file = platform::FontFilePath(platform::FontFaceFor("Arial"), false, false);
    const int id = QFontDatabase::addApplicationFont(QString::fromStdString(file));
    QFont font(QFontDatabase::applicationFontFamilies(id).value(0));
    font.setPixelSize(kEm);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

platform::TFontData OurFont() {
    platform::TFontData data;
    data.Name = "Arial";
    data.Height = -kEm;
    return data;
}

void MeasureRuns(benchmark::State& state, bool kerning) {
    EnsureQtApplication();
    const std::vector<std::u16string> words = PageWords();
    std::vector<QString> qwords;
    for (const auto& w : words) qwords.push_back(QString::fromStdU16String(w + u" "));
    std::vector<std::u16string> runs;
    for (const auto& w : words) runs.push_back(w + u" ");
    platform::TQtDeviceFont ours(OurFont(), 96);
    const QFontMetricsF metrics(QtFont());
    std::vector<int32_t> extents;
    double oursTime = 0, qtTime = 0, oursSum = 0, qtSum = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        for (const auto& run : runs) {
            ours.RunExtents(run, kerning, extents);
            oursSum += extents.back();
        }
        auto middle = Clock::now();
        for (const QString& run : qwords) {
            if (kerning) {
                // Qt lays the run out whole (shaping with the font's pairs).
                qtSum += metrics.horizontalAdvance(run);
            } else {
                double x = 0;
                for (QChar c : run) x += metrics.horizontalAdvance(c);
                qtSum += x;
            }
        }
        auto end = Clock::now();
        oursTime += Seconds(start, middle);
        qtTime += Seconds(middle, end);
    }
    benchmark::DoNotOptimize(oursSum);
    benchmark::DoNotOptimize(qtSum);
    Report(state, oursTime, qtTime);
}

void BM_MeasureRunsOfAPage(benchmark::State& state) {
    MeasureRuns(state, false);
}
BENCHMARK(BM_MeasureRunsOfAPage);

void BM_MeasureKernedRunsOfAPage(benchmark::State& state) {
    MeasureRuns(state, true);
}
BENCHMARK(BM_MeasureKernedRunsOfAPage);

// A page of 800 × 1100 pixels filled with the words, broken into lines at the
// page's width: ours through the Qt bitmap's canvas, Qt's through QPainter.
void BM_FillAPageWithText(benchmark::State& state) {
    EnsureQtApplication();
    const std::vector<std::u16string> words = PageWords();
    platform::TQtBitmap page;
    page.SetSize(800, 1100);
    platform::TCanvas& canvas = page.Canvas();
    canvas.Font().SetName("Arial");
    canvas.Font().SetHeight(-kEm);
    canvas.Brush().Style = platform::TBrushStyle::bsClear;
    QImage image(800, 1100, QImage::Format_RGB32);
    const QFont font = QtFont();
    const QFontMetricsF metrics(font);
    double oursTime = 0, qtTime = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        {
            int32_t x = 10, y = 10;
            const int32_t line = canvas.GetTextMetrics().Height;
            for (const auto& w : words) {
                const int32_t width = canvas.TextWidth(w + u" ");
                if (x + width > 790) {
                    x = 10;
                    y += line;
                }
                canvas.TextOut(x, y, w);
                x += width;
            }
        }
        auto middle = Clock::now();
        {
            QPainter p(&image);
            p.setFont(font);
            p.setPen(Qt::black);
            double x = 10, y = 10 + metrics.ascent();
            for (const auto& w : words) {
                const QString text = QString::fromStdU16String(w);
                const double width = metrics.horizontalAdvance(text + QChar(u' '));
                if (x + width > 790) {
                    x = 10;
                    y += metrics.height();
                }
                p.drawText(QPointF(x, y), text);
                x += width;
            }
        }
        auto end = Clock::now();
        oursTime += Seconds(start, middle);
        qtTime += Seconds(middle, end);
    }
    Report(state, oursTime, qtTime);
}
BENCHMARK(BM_FillAPageWithText);

}  // namespace
