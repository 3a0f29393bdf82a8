// Page layout of a document of formatted text, numbered lists and tabbed
// lines through the Qt backend's metrics at 600 dots per inch on A4 pages:
// a complete pass over about twenty pages beside Qt's QTextDocument laying
// out the same content (setHtml, page size set, layout forced), the time
// per page of a complete pass at 20, 80 and 320 pages, and a partial pass
// over the pages around an edit on page 10. The same for documents of
// 200-row tables with a repeated header row, merged cells and nested
// tables beside the same tables in QTextDocument. Both kinds of document
// also laid out as a web page beside Qt's layout without pages.
#include <benchmark/benchmark.h>

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QFontDatabase>
#include <QSizeF>
#include <QString>
#include <QTextDocument>
#include <algorithm>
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
using bench_richtext::kMargin;
using bench_richtext::kTabbed;
using bench_richtext::Prepare;
using bench_richtext::QtFamily;
using bench_richtext::QtHtmlBody;
using bench_richtext::QtLayoutHtml;
using bench_richtext::QtTextParagraph;
using bench_richtext::TableCellText;
using bench_richtext::TLayoutDoc;
using richtext::TParagraph;

// Qt's side: the document set up once; every pass marks the whole content
// dirty and forces the layout of every page. As a web page: the width of the
// text area and no page height.
class TQtDoc {
  public:
    explicit TQtDoc(const QString& html, bool asWebPage = false) {
        FDoc.setHtml(html);
        if (asWebPage) {
            FDoc.setDocumentMargin(0);
            FDoc.setTextWidth((kA4W - 2 * kMargin) * 600 / 1440);
        } else {
            FDoc.setDocumentMargin(kMargin * 600 / 1440);
            FDoc.setPageSize(QSizeF(kA4W * 600 / 1440, kA4H * 600 / 1440));
        }
        Layout();
    }
    int Layout() {
        FDoc.markContentsDirty(0, FDoc.characterCount());
        return FDoc.pageCount();
    }

  private:
    QTextDocument FDoc;
};

// Complete passes of Doc (with pages, or as a web page) beside Qt's layout
// of the same content; answers our seconds.
template <class TDoc>
double RunBesideQt(benchmark::State& state, TDoc& doc, TQtDoc& qtDoc, bool asWebPage = false) {
    auto complete = [&] { asWebPage ? doc.CompleteAsWebPage() : doc.Complete(); };
    complete();
    double ours = 0, qt = 0;
    int qtPages = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        complete();
        const auto middle = Clock::now();
        qtPages = qtDoc.Layout();
        const auto end = Clock::now();
        ours += Seconds(start, middle);
        qt += Seconds(middle, end);
    }
    state.counters["pages"] = doc.PageCount();
    state.counters["qt_pages"] = qtPages;
    Report(state, ours, qt);
    return ours;
}

void BM_LayoutTwentyPagesBesideQt(benchmark::State& state) {
    Prepare();
    TLayoutDoc doc(20);
    TQtDoc qtDoc(QtLayoutHtml(20));
    RunBesideQt(state, doc, qtDoc);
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

// ---- Tables ----

// 200-row tables for about Pages A4 pages (one table fills about four).
int32_t TablesFor(int32_t pages) {
    return std::max(1, pages / 4);
}

// A body of 200-row tables, each after a heading paragraph.
class TTableDoc : public bench_richtext::TBenchDoc {
  public:
    explicit TTableDoc(int32_t pages) {
        using namespace bench_richtext;
        richtext::TLXORTFDataCollection* doc = FEngine.GetRTFData();
        const std::vector<uint32_t> words = LookWords(doc->DocumentProps());
        const uint32_t text = words[0];
        auto fill = [&](TParagraph* p, const std::u16string& t) {
            p->SetText(t, text);
            p->SetParEndWord(text);
            FParagraphs.push_back(p);
        };
        for (int32_t t = 0; t < TablesFor(pages); ++t) {
            TParagraph* heading =
                FBody->FirstPar ? FBody->AppendParagraph(nullptr) : FBody->GetFirstPar();
            fill(heading, u"Topics of the help pages");
            TParagraph* table = TParagraph::CreateTable(heading);
            FParagraphs.push_back(table);
            for (int32_t r = 0; r < kTableRows; ++r) {
                richtext::TLXOTableRowStyle* builder = table->BeginRow(nullptr, true);
                for (int32_t c = 0; c < kTableCols; ++c) {
                    TParagraph* cell = builder->AddCell();
                    if (c == 0 && MergeContinuesAt(r)) {
                        cell->State().Include(richtext::kParVMergeCont);
                        FParagraphs.push_back(cell);
                        continue;
                    }
                    fill(cell, TableCellText(r, c));
                    if (c == kTableCols - 1 && NestedTableAt(r)) {
                        TParagraph* inner = TParagraph::CreateTable(cell);
                        FParagraphs.push_back(inner);
                        for (int32_t ir = 0; ir < 2; ++ir) {
                            richtext::TLXOTableRowStyle* b = inner->BeginRow(nullptr, true);
                            for (int32_t ic = 0; ic < 2; ++ic)
                                fill(b->AddCell(), TableCellText(ir + 1, ic));
                            FParagraphs.push_back(TParagraph::EndRow(b));
                        }
                    }
                }
                TParagraph* row = TParagraph::EndRow(builder);
                if (r == 0) row->State().Include(richtext::kParHeaderRow);
                FParagraphs.push_back(row);
            }
        }
    }
};

// The same tables as HTML: a header row in <thead> (Qt repeats it on
// every page), rowspan for the merged cells, nested tables in cells.
QString QtTableHtml(int32_t pages) {
    using namespace bench_richtext;
    auto cell = [](int32_t r, int32_t c) {
        return QString::fromStdU16String(TableCellText(r, c)).toHtmlEscaped();
    };
    QString html = QtHtmlBody();
    for (int32_t t = 0; t < TablesFor(pages); ++t) {
        html += "<p>Topics of the help pages</p><table border=\"1\" cellspacing=\"0\">";
        for (int32_t r = 0; r < kTableRows; ++r) {
            html += r == 0 ? "<thead><tr>" : "<tr>";
            for (int32_t c = 0; c < kTableCols; ++c) {
                if (c == 0 && MergeContinuesAt(r)) continue;
                html += c == 0 && MergeStartsAt(r) ? "<td rowspan=\"3\">" : "<td>";
                html += cell(r, c);
                if (c == kTableCols - 1 && NestedTableAt(r))
                    html += "<table border=\"1\"><tr><td>" + cell(1, 0) + "</td><td>" + cell(1, 1) +
                            "</td></tr><tr><td>" + cell(2, 0) + "</td><td>" + cell(2, 1) +
                            "</td></tr></table>";
                html += "</td>";
            }
            html += r == 0 ? "</tr></thead>" : "</tr>";
        }
        html += "</table>";
    }
    return html + "</body></html>";
}

void BM_LayoutTablesBesideQt(benchmark::State& state) {
    Prepare();
    const int32_t pages = static_cast<int32_t>(state.range(0));
    TTableDoc doc(pages);
    TQtDoc qtDoc(QtTableHtml(pages));
    const double ours = RunBesideQt(state, doc, qtDoc);
    const int32_t ourPages = doc.PageCount();
    state.counters["ms_per_page"] =
        ourPages > 0 ? ours * 1000.0 / static_cast<double>(state.iterations()) / ourPages : 0.0;
}
BENCHMARK(BM_LayoutTablesBesideQt)->Arg(20)->Arg(80)->Arg(320)->Unit(benchmark::kMillisecond);

// ---- Page-less layout ----

// A complete page-less pass beside Qt's layout without pages; the time per
// page should stay about the same as the document grows.
template <class TDoc>
void RunPageless(benchmark::State& state, TDoc& doc, const QString& html) {
    TQtDoc qtDoc(html, true);
    const double ours = RunBesideQt(state, doc, qtDoc, true);
    const int32_t pages = doc.PageCount();
    state.counters["ms_per_page"] =
        pages > 0 ? ours * 1000.0 / static_cast<double>(state.iterations()) / pages : 0.0;
}

void BM_PagelessTextBesideQt(benchmark::State& state) {
    Prepare();
    const int32_t pages = static_cast<int32_t>(state.range(0));
    TLayoutDoc doc(pages);
    RunPageless(state, doc, QtLayoutHtml(pages));
}
BENCHMARK(BM_PagelessTextBesideQt)->Arg(20)->Arg(80)->Arg(320)->Unit(benchmark::kMillisecond);

void BM_PagelessTablesBesideQt(benchmark::State& state) {
    Prepare();
    const int32_t pages = static_cast<int32_t>(state.range(0));
    TTableDoc doc(pages);
    RunPageless(state, doc, QtTableHtml(pages));
}
BENCHMARK(BM_PagelessTablesBesideQt)->Arg(20)->Arg(80)->Arg(320)->Unit(benchmark::kMillisecond);

}  // namespace
