// Reading a generated HTML page of one megabyte (nested lists, many spans
// with style attributes, entities and references, links, a style sheet of
// class rules) into a document, reporting the time and the bytes per
// second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "bench/richtext_htmlpage.h"
#include "platform/system/streams.h"
#include "richtext/formats/lettrix.h"
#include "richtext/model/document.h"
#include "richtext/model/startup.h"
#include "tests/support/richtext_undo_document.h"

namespace {

constexpr size_t kPageBytes = 1 << 20;

void BM_ReadMegabyteHtmlPage(benchmark::State& state) {
    // The environment the formats register with comes with the model.
    richtext::testing::TUndoBodySetup keeper;
    richtext::StartupRichTextFormats();
    const std::string html = bench_html::GeneratePage(kPageBytes);
    for (auto _ : state) {
        richtext::testing::TUndoBodySetup s;
        platform::TMemoryStream in;
        in.WriteBuffer(html.data(), static_cast<int32_t>(html.size()));
        in.SetPosition(0);
        richtext::TLXOLoadParams params;
        params.Stream = &in;
        params.Format = "HTML";
        if (!s.doc.LoadFromStream(params)) state.SkipWithError("page did not load");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(html.size()));
    state.counters["html_bytes"] = static_cast<double>(html.size());
    richtext::ShutdownRichTextFormats();
}
BENCHMARK(BM_ReadMegabyteHtmlPage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
