// Page layout of a document of formatted text, numbered lists and tabbed
// lines through the Qt backend's metrics at 600 dots per inch on A4 pages:
// a complete pass over about twenty pages beside Qt's QTextDocument laying
// out the same content (setHtml, page size set, layout forced), the time
// per page of a complete pass at 20, 80 and 320 pages, and a partial pass
// over the pages around an edit on page 10.
#include <benchmark/benchmark.h>

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QFontDatabase>
#include <QSizeF>
#include <QString>
#include <QTextDocument>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/qt_compare.h"
#include "bench/richtext_layoutdoc.h"
#include "bench/richtext_looks.h"
#include "platform/graphics/fontfiles.h"
#include "platform/graphics/qt/qtcanvas.h"
#include "richtext/layout/enginepaint.h"
#include "richtext/layout/pages.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/charattrs.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/numbering.h"
#include "richtext/model/pagesetup.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/startup.h"
#include "richtext/model/stylesheet.h"
#include "richtext/model/textblock.h"

namespace {

using bench_qt::Clock;
using bench_qt::EnsureQtApplication;
using bench_qt::Report;
using bench_qt::Seconds;
using bench_richtext::GroupsFor;
using bench_richtext::kA4H;
using bench_richtext::kA4W;
using bench_richtext::kItem;
using bench_richtext::kLookCount;
using bench_richtext::kLooks;
using bench_richtext::kMargin;
using bench_richtext::kTabbed;
using bench_richtext::kWords;
using bench_richtext::Prepare;
using bench_richtext::QtFamily;
using bench_richtext::TLayoutDoc;
using richtext::TParagraph;

// The same content as HTML, sizes in pixels of 600 dots per inch.
QString QtHtml(int32_t pages) {
    auto px = [](int32_t hundredths) { return QString::number(hundredths * 600 / 7200); };
    QString run[kLookCount];
    for (size_t k = 0; k < kLookCount; ++k) {
        QString style = "font-size:" + px(kLooks[k].Size) + "px;";
        if (kLooks[k].Bold) style += "font-weight:bold;";
        if (kLooks[k].Italic) style += "font-style:italic;";
        run[k] = style;
    }
    const QString text = QString::fromUtf16(kWords) + QString::fromUtf16(kWords);
    QString html =
        "<html><body style=\"font-family:'" + QtFamily() + "'; font-size:" + px(1100) + "px\">";
    for (int32_t g = 0; g < GroupsFor(pages); ++g) {
        for (int32_t i = 0; i < 5; ++i) {
            html += "<p>";
            for (int32_t c = 0; c < text.size(); c += 40)
                html += "<span style=\"" + run[static_cast<size_t>((c / 40 + i) % kLookCount)] +
                        "\">" + text.mid(c, 40).toHtmlEscaped() + "</span>";
            html += "</p>";
        }
        html += "<ol>";
        for (int32_t i = 0; i < 3; ++i)
            html += "<li>" + QString::fromUtf16(kItem).toHtmlEscaped() + "</li>";
        html += "</ol>";
        for (int32_t i = 0; i < 2; ++i)
            html += "<p style=\"white-space:pre-wrap\">" + QString::fromUtf16(kTabbed) + "</p>";
    }
    return html + "</body></html>";
}

// Qt's side: the document set up once; every pass marks the whole content
// dirty and forces the layout of every page.
class TQtDoc {
  public:
    explicit TQtDoc(int32_t pages) {
        FDoc.setHtml(QtHtml(pages));
        FDoc.setDocumentMargin(kMargin * 600 / 1440);
        FDoc.setPageSize(QSizeF(kA4W * 600 / 1440, kA4H * 600 / 1440));
        Layout();
    }
    int Layout() {
        FDoc.markContentsDirty(0, FDoc.characterCount());
        return FDoc.pageCount();
    }

  private:
    QTextDocument FDoc;
};

void BM_LayoutTwentyPagesBesideQt(benchmark::State& state) {
    Prepare();
    TLayoutDoc doc(20);
    TQtDoc qtDoc(20);
    doc.Complete();
    double ours = 0, qt = 0;
    int qtPages = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        doc.Complete();
        const auto middle = Clock::now();
        qtPages = qtDoc.Layout();
        const auto end = Clock::now();
        ours += Seconds(start, middle);
        qt += Seconds(middle, end);
    }
    state.counters["pages"] = doc.PageCount();
    state.counters["qt_pages"] = qtPages;
    Report(state, ours, qt);
}
BENCHMARK(BM_LayoutTwentyPagesBesideQt)->Unit(benchmark::kMillisecond);

// A complete pass; the time per page should stay about the same as the
// document grows.
void BM_LayoutCompletePass(benchmark::State& state) {
    Prepare();
    TLayoutDoc doc(static_cast<int32_t>(state.range(0)));
    doc.Complete();
    double seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        doc.Complete();
        seconds += Seconds(start, Clock::now());
    }
    const int32_t pages = doc.PageCount();
    state.counters["pages"] = pages;
    state.counters["ms_per_page"] =
        pages > 0 ? seconds * 1000.0 / static_cast<double>(state.iterations()) / pages : 0.0;
}
BENCHMARK(BM_LayoutCompletePass)->Arg(20)->Arg(80)->Arg(320)->Unit(benchmark::kMillisecond);

// An edit on page 10 (a word typed into its first paragraph) and the partial
// pass over pages 9 to 11; its time should not grow with the document.
void BM_LayoutPartialPassAfterEdit(benchmark::State& state) {
    Prepare();
    TLayoutDoc doc(static_cast<int32_t>(state.range(0)));
    doc.Complete();
    richtext::TLXORTFDataBlock* body = doc.Body();
    bool grow = true;
    for (auto _ : state) {
        state.PauseTiming();
        TParagraph* par = body->Pages->GetPage(9)->FirstPar;
        if (!par) par = body->Pages->GetPage(9)->LineAt(0)->Par;
        // Typing and deleting a word in turn keeps the document the same.
        if (grow)
            par->InsertText(0, u"word ", par->Count() > 0 ? par->WordAt(0) : 0);
        else
            par->DeleteChars(0, 5);
        grow = !grow;
        par->State().Include(richtext::kParChanged);
        state.ResumeTiming();
        body->FormatPages(8, 11);
    }
    state.counters["pages"] = doc.PageCount();
}
BENCHMARK(BM_LayoutPartialPassAfterEdit)->Arg(20)->Arg(80)->Arg(320)->Unit(benchmark::kMillisecond);

}  // namespace
