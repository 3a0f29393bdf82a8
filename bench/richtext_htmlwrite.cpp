// Writing a document of about twenty printed pages (formatted text, lists,
// tables, links, a picture) as HTML, side by side with Qt's QTextDocument
// writing the same content (toHtml, offscreen), reporting our time, Qt's and
// their ratio.
#include <benchmark/benchmark.h>

#include <QString>
#include <QTextDocument>
#include <cstdint>
#include <string>

#include "bench/qt_compare.h"
#include "bench/richtext_pagedoc.h"
#include "platform/system/streams.h"
#include "richtext/formats/htmlwrite.h"
#include "richtext/formats/lettrix.h"
#include "richtext/layout/environment.h"
#include "richtext/model/object.h"
#include "richtext/model/startup.h"

namespace {

using bench_qt::Clock;
using bench_qt::EnsureQtApplication;
using bench_qt::Report;
using bench_qt::Seconds;

void BM_WriteTwentyPagesAsHtml(benchmark::State& state) {
    EnsureQtApplication();
    double ours = 0, qt = 0;
    richtext::testing::TUndoBodySetup s;
    richtext::StartupRichTextFormats();
    richtext::GlobalEnviroment()->RegisterObjectClasses({&richtext::testing::TTestObject::Class()});
    const std::string html = bench_pages::BuildDocument(s);
    // The picture is referred to by its file, as Qt's copy refers to it.
    for (richtext::TParagraph* p = s.body->GetFirstPar(); p; p = p->NextPar())
        for (richtext::TLXOTextObj* t : p->TextObjects())
            if (t && t->GetObject()) t->GetObject()->FileName = "picture.png";
    QTextDocument qtDoc;
    qtDoc.setHtml(QString::fromUtf8(html.data(), static_cast<qsizetype>(html.size())));
    int64_t bytes = 0;
    for (auto _ : state) {
        platform::TMemoryStream out;
        const auto start = Clock::now();
        if (!s.doc.SaveToStream(s.body, out, 0, 0, "", "HTML"))
            state.SkipWithError("page did not save");
        const auto end = Clock::now();
        bytes = out.Size();
        ours += Seconds(start, end);
        state.SetIterationTime(Seconds(start, end));
        const auto qtStart = Clock::now();
        const QString saved = qtDoc.toHtml();
        const auto qtEnd = Clock::now();
        benchmark::DoNotOptimize(saved.size());
        qt += Seconds(qtStart, qtEnd);
    }
    state.counters["html_bytes"] = static_cast<double>(bytes);
    Report(state, ours, qt);
    richtext::GlobalEnviroment()->UnregisterObjectClasses(
        {&richtext::testing::TTestObject::Class()});
    richtext::ShutdownRichTextFormats();
}
BENCHMARK(BM_WriteTwentyPagesAsHtml)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
