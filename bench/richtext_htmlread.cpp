// Reading a generated HTML page of one megabyte (nested lists, many spans
// with style attributes, entities and references, links, a style sheet of
// class rules, tables with spans, widths and nested tables) into a
// document, side by side with Qt's QTextDocument::setHtml of the same page
// (offscreen), reporting our time, Qt's, their ratio and the bytes per
// second.
#include <benchmark/benchmark.h>

#include <QString>
#include <QTextDocument>
#include <cstdint>
#include <string>

#include "bench/qt_compare.h"
#include "bench/richtext_htmlpage.h"
#include "platform/system/streams.h"
#include "richtext/formats/lettrix.h"
#include "richtext/model/document.h"
#include "richtext/model/startup.h"
#include "tests/support/richtext_undo_document.h"

namespace {

using bench_qt::Clock;
using bench_qt::EnsureQtApplication;
using bench_qt::Report;
using bench_qt::Seconds;

constexpr size_t kPageBytes = 1 << 20;

void BM_ReadMegabyteHtmlPage(benchmark::State& state) {
    EnsureQtApplication();
    // The environment the formats register with comes with the model.
    richtext::testing::TUndoBodySetup keeper;
    richtext::StartupRichTextFormats();
    const std::string html = bench_html::GeneratePage(kPageBytes);
    const QString qtHtml = QString::fromUtf8(html.data(), static_cast<qsizetype>(html.size()));
    double ours = 0, qt = 0;
    for (auto _ : state) {
        richtext::testing::TUndoBodySetup s;
        platform::TMemoryStream in;
        in.WriteBuffer(html.data(), static_cast<int32_t>(html.size()));
        in.SetPosition(0);
        richtext::TLXOLoadParams params;
        params.Stream = &in;
        params.Format = "HTML";
        const auto start = Clock::now();
        if (!s.doc.LoadFromStream(params)) state.SkipWithError("page did not load");
        const auto end = Clock::now();
        ours += Seconds(start, end);
        state.SetIterationTime(Seconds(start, end));
        QTextDocument qtDoc;
        const auto qtStart = Clock::now();
        qtDoc.setHtml(qtHtml);
        const auto qtEnd = Clock::now();
        benchmark::DoNotOptimize(qtDoc.blockCount());
        qt += Seconds(qtStart, qtEnd);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(html.size()));
    state.counters["html_bytes"] = static_cast<double>(html.size());
    Report(state, ours, qt);
    richtext::ShutdownRichTextFormats();
}
BENCHMARK(BM_ReadMegabyteHtmlPage)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
