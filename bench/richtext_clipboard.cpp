// The editor's clipboard and printing: a selection of about 100 pages copied
// in every enabled format (native, RTF, HTML, ANSI and Unicode text) beside
// Qt's QTextEdit copying the same paragraphs; and 50 pages printed into a
// PDF file through the editor's PrintPages beside QTextDocument::print to a
// PDF QPrinter. Prints the time of each and their ratio.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QPrinter>
#include <QTextDocument>
#include <QTextEdit>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "bench/editor_bench.h"
#include "bench/qt_compare.h"
#include "platform/graphics/qt/qtprinters.h"
#include "platform/ui/form.h"
#include "platform/ui/qt/uidriver.h"
#include "richtext/editor/editorenv.h"
#include "richtext/editor/rtfedit.h"

namespace {

using bench_editor::Settle;
using bench_qt::Clock;
using bench_qt::Seconds;

// Both measurements load one generated document into our shown editor as text and into Qt as HTML,
// then add up the time of each side over the iterations and report after the loop. The documents
// are static, so repeated calls don't generate them again. Printing also needs the printer file
// set before the loop, and ends by setting it back and deleting both PDFs. The process id in the
// names keeps programs running at the same time from writing to the same file.
std::string TempPdf(const char* name) {
    return "/tmp/bench_clipboard_" + std::to_string(::getpid()) + "_" + name + ".pdf";
}

// A shown editor holding Doc's paragraphs.
struct TShownEditor {
    // The editor gets its parent and alignment before the form is shown, and its text afterwards.
    // Settle comes last, so that callers start their clocks only after it.
    explicit TShownEditor(const std::string& text) {
        form.SetBounds(20, 20, 900, 700);
        editor = new richtext::TLXOCustomRtfEdit(&form);
        editor->SetParent(&form);
        editor->SetAlign(platform::TAlign::alClient);
        platform::TUiDriver::ShowActive(form);
        editor->SetAsString(text);
        Settle();
    }
    platform::TForm form{nullptr};
    // Made with the form as its owner and not deleted here.
    richtext::TLXOCustomRtfEdit* editor = nullptr;
};

void BM_CopyHundredPages(benchmark::State& state) {
    // Has to come before the widgets: Qt can't create a QTextEdit without an application.
    bench_editor::StartEngines();
    // About 100 pages (some 51 paragraphs a page).
    static const bench_editor::TLongDocument doc = bench_editor::MakeLongDocument(100 * 51);
    TShownEditor shown(doc.Text);
    shown.editor->ClipboardOptions.Include(richtext::TLXOClipboardOption::lxocoAlsoCopyHTML);
    QTextEdit qt;
    qt.resize(900, 700);
    qt.setHtml(QString::fromUtf8(doc.Html.data(), static_cast<int>(doc.Html.size())));
    qt.show();
    QApplication::processEvents();
    double ours = 0;
    double theirs = 0;
    for (auto _ : state) {
        // Selecting is left out of both spans: ours is done before t0, and Qt's falls between t1
        // and t2, which neither sum includes.
        shown.editor->SelectAll();
        Clock::time_point t0 = Clock::now();
        shown.editor->CopyToClipboard(false);
        Clock::time_point t1 = Clock::now();
        qt.selectAll();
        Clock::time_point t2 = Clock::now();
        qt.copy();
        Clock::time_point t3 = Clock::now();
        ours += Seconds(t0, t1);
        theirs += Seconds(t2, t3);
    }
    state.counters["pages"] = shown.editor->GetPageCount();
    bench_qt::Report(state, ours, theirs);
}
BENCHMARK(BM_CopyHundredPages)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PrintFiftyPages(benchmark::State& state) {
    bench_editor::StartEngines();
    // More than 50 pages, of which 1 to 50 are printed.
    static const bench_editor::TLongDocument doc = bench_editor::MakeLongDocument(56 * 51);
    const std::string ourFile = TempPdf("ours");
    const std::string qtFile = TempPdf("qt");
    // The file is set before the printers are checked, and the same pair of calls is repeated in
    // the same order after the loop.
    platform::SetQtPdfPrinterFile(ourFile);
    richtext::EditorEnviroment()->CheckPrintersInstalled();
    TShownEditor shown(doc.Text);
    QTextDocument qtDoc;
    qtDoc.setHtml(QString::fromUtf8(doc.Html.data(), static_cast<int>(doc.Html.size())));
    double ours = 0;
    double theirs = 0;
    for (auto _ : state) {
        Clock::time_point t0 = Clock::now();
        // SkipWithError doesn't leave the loop body: Qt's half of this iteration still runs, and
        // the loop stops after it.
        if (!shown.editor->PrintPages("1-50")) state.SkipWithError("nothing printed");
        // This reading ends our span and starts Qt's, so creating and setting up the QPrinter
        // counts as Qt's time.
        Clock::time_point t1 = Clock::now();
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(qtFile));
        printer.setResolution(600);
        // Without this mode QPrinter would ignore the 1 to 50 set next, which matches our "1-50".
        printer.setPrintRange(QPrinter::PageRange);
        printer.setFromTo(1, 50);
        qtDoc.print(&printer);
        Clock::time_point t2 = Clock::now();
        ours += Seconds(t0, t1);
        theirs += Seconds(t1, t2);
    }
    state.counters["pages"] = std::min(50, shown.editor->GetPageCount());
    bench_qt::Report(state, ours, theirs);
    platform::SetQtPdfPrinterFile("");
    richtext::EditorEnviroment()->CheckPrintersInstalled();
    std::remove(ourFile.c_str());
    std::remove(qtFile.c_str());
}
BENCHMARK(BM_PrintFiftyPages)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// Defines main, so this file has to be linked as a program of its own.
BENCHMARK_MAIN();
