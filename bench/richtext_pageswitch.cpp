// The help viewer's page switch: the editor in a shown form emptied with
// ClearEx and given a stored page with InsertText(page, "AUTO") until its
// window has painted, and the page taken back with SaveToString("LRX"), for
// pages of about 5 KB and 200 KB; beside Qt's QTextEdit (offscreen) doing
// setHtml of the same content until painted, and toHtml. Prints the time of
// each and their ratio.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTextEdit>
#include <cstdint>
#include <memory>
#include <string>

#include "bench/editor_bench.h"
#include "bench/qt_compare.h"
#include "platform/ui/application.h"
#include "platform/ui/form.h"
#include "platform/ui/qt/uidriver.h"
#include "richtext/editor/editorenv.h"
#include "richtext/editor/rtfedit.h"
#include "richtext/formats/lettrix.h"
#include "richtext/layout/startup.h"
#include "richtext/model/startup.h"

namespace {

using bench_qt::Clock;
using bench_qt::Seconds;

using bench_editor::StartEngines;

// A stored page of about Bytes bytes in the native format (made through an
// off-screen editor), and the same paragraphs as HTML.
struct TPage {
    std::string Native;
    std::string Html;
};

const TPage& Page(int64_t bytes) {
    static TPage small;
    static TPage large;
    TPage& page = bytes < 50000 ? small : large;
    if (!page.Native.empty()) return page;
    std::unique_ptr<richtext::TLXOCustomRtfEdit> e = richtext::TLXOCustomRtfEdit::CreateOffscreen();
    std::string text;
    page.Html = "<html><body>";
    for (int32_t i = 0; static_cast<int64_t>(text.size()) < bytes * 4 / 5; ++i) {
        const std::string line = "Paragraph " + std::to_string(i) +
                                 " of a help page, with a few words that wrap over the line.";
        text += line + "\r";
        page.Html += "<p>" + line + "</p>";
    }
    page.Html += "</body></html>";
    e->SetAsString(text);
    e->SaveToString("LRX", false, page.Native, false);
    return page;
}

void Settle() {
    platform::Application().ProcessMessages();
    platform::Application().ProcessMessages();
}

void BM_PageSwitch(benchmark::State& state) {
    StartEngines();
    const TPage& page = Page(state.range(0));
    platform::TForm form(nullptr);
    form.SetBounds(20, 20, 900, 700);
    auto* editor = new richtext::TLXOCustomRtfEdit(&form);
    editor->SetParent(&form);
    editor->SetAlign(platform::TAlign::alClient);
    platform::TUiDriver::ShowActive(form);
    Settle();
    QTextEdit qt;
    qt.resize(900, 700);
    qt.show();
    QApplication::processEvents();

    double ours = 0;
    double qtShow = 0;
    double oursSave = 0;
    double qtSave = 0;
    size_t savedBytes = 0;
    for (auto _ : state) {
        Clock::time_point t0 = Clock::now();
        editor->ClearEx(false, false, false);
        editor->InsertText(page.Native, "AUTO", false);
        Settle();
        editor->Repaint();
        Clock::time_point t1 = Clock::now();
        std::string saved;
        editor->SaveToString("LRX", false, saved, false);
        Clock::time_point t2 = Clock::now();
        savedBytes = saved.size();
        qt.setHtml(QString::fromUtf8(page.Html.data(), static_cast<int>(page.Html.size())));
        QApplication::processEvents();
        qt.viewport()->repaint();
        Clock::time_point t3 = Clock::now();
        const QString html = qt.toHtml();
        Clock::time_point t4 = Clock::now();
        benchmark::DoNotOptimize(html);
        ours += Seconds(t0, t1);
        oursSave += Seconds(t1, t2);
        qtShow += Seconds(t2, t3);
        qtSave += Seconds(t3, t4);
    }
    bench_qt::Report(state, ours, qtShow);
    const double n = state.iterations() > 0 ? static_cast<double>(state.iterations()) : 1.0;
    state.counters["save_ours_ms"] = oursSave * 1000.0 / n;
    state.counters["save_qt_ms"] = qtSave * 1000.0 / n;
    state.counters["save_ratio"] = qtSave > 0 ? oursSave / qtSave : 0.0;
    state.counters["page_bytes"] = static_cast<double>(page.Native.size());
    state.counters["saved_bytes"] = static_cast<double>(savedBytes);
}
BENCHMARK(BM_PageSwitch)->Arg(5000)->Arg(200000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
