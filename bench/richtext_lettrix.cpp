// Loading and saving a document of about twenty printed pages (formatted
// text, lists, tables, links, an embedded object) through the native page
// format, side by side with Qt's QTextDocument loading and saving the same
// content as HTML (setHtml, toHtml), reporting our time, Qt's and their
// ratio.
#include <benchmark/benchmark.h>

#include <QString>
#include <QTextDocument>
#include <cstdint>
#include <string>

#include "bench/qt_compare.h"
#include "bench/richtext_pagedoc.h"
#include "platform/system/streams.h"
#include "richtext/formats/lettrix.h"
#include "richtext/layout/environment.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/charattrs.h"
#include "richtext/model/docprops.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/startup.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"
#include "tests/support/richtext_test_objects.h"
#include "tests/support/richtext_undo_document.h"

namespace {

using bench_pages::BuildDocument;
using bench_qt::Clock;
using bench_qt::EnsureQtApplication;
using bench_qt::Report;
using bench_qt::Seconds;

// Builds the document once and keeps it as HTML and as saved page bytes. Each iteration then loads
// and saves the page bytes on our side and the HTML on Qt's.
void BM_LoadAndSaveTwentyPages(benchmark::State& state) {
    EnsureQtApplication();
    double ours = 0, qt = 0;
    // Lives for the whole function, while the setups in the inner scopes come and go.
    richtext::testing::TUndoBodySetup keeper;
    richtext::StartupRichTextFormats();
    // Registered before the document is built and held through every load; the matching call after
    // the loop takes it back before the formats shut down.
    richtext::GlobalEnviroment()->RegisterObjectClasses({&richtext::testing::TTestObject::Class()});
    std::string html;
    std::string page;
    {
        richtext::testing::TUndoBodySetup s;
        html = BuildDocument(s);
        platform::TMemoryStream out;
        s.doc.SaveToStream(s.body, out, 0, 0, "", "LETTRIX");
        // Copied out because the stream and the setup end with this scope.
        page.assign(reinterpret_cast<const char*>(out.Memory()), static_cast<size_t>(out.Size()));
    }
    for (auto _ : state) {
        {
            richtext::testing::TUndoBodySetup s;
            platform::TMemoryStream in;
            in.WriteBuffer(page.data(), static_cast<int32_t>(page.size()));
            // Filling and rewinding the stream happen before the clock starts, so neither counts
            // as load time.
            in.SetPosition(0);
            const auto start = Clock::now();
            richtext::TLXOLoadParams params;
            params.Stream = &in;
            params.Format = "AUTO";
            if (!s.doc.LoadFromStream(params)) state.SkipWithError("page did not load");
            platform::TMemoryStream out;
            richtext::TLXORTFDataBlock* body = nullptr;
            // Stops at the first block of the body kind. The search falls inside the timed span.
            for (int32_t b = 0; b < s.doc.Count() && !body; ++b)
                if (s.doc.Blocks(b)->Kind() == richtext::TLXOPagePropertyKind::lxoIsBody)
                    body = s.doc.Blocks(b);
            if (!s.doc.SaveToStream(body, out, 0, 0, "", "LETTRIX"))
                state.SkipWithError("page did not save");
            const auto end = Clock::now();
            // Compares only the byte count with the first save, after the clock has stopped.
            if (out.Size() != static_cast<int64_t>(page.size()))
                state.SkipWithError("saved page differs");
            ours += Seconds(start, end);
            // With UseManualTime the library reports just this span, leaving out Qt's half and the
            // set-up of each iteration.
            state.SetIterationTime(Seconds(start, end));
        }
        {
            QTextDocument doc;
            // Decoded from UTF-8 ahead of the clock, so Qt is timed on setHtml and toHtml alone.
            const QString text =
                QString::fromUtf8(html.data(), static_cast<qsizetype>(html.size()));
            const auto start = Clock::now();
            doc.setHtml(text);
            const QString saved = doc.toHtml();
            const auto end = Clock::now();
            benchmark::DoNotOptimize(saved.size());
            qt += Seconds(start, end);
        }
    }
    state.counters["page_bytes"] = static_cast<double>(page.size());
    // Both figures are sums over all iterations.
    Report(state, ours, qt);
    richtext::GlobalEnviroment()->UnregisterObjectClasses(
        {&richtext::testing::TTestObject::Class()});
    richtext::ShutdownRichTextFormats();
}
BENCHMARK(BM_LoadAndSaveTwentyPages)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

// Expands to main, so nothing linked with this file may define another.
BENCHMARK_MAIN();
