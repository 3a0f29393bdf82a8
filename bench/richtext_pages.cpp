// Whole pages: a document of formatted text, numbered lists and tables
// laid out on A4 pages and every page painted into an image of 96 dots per
// inch through the Qt backend, as the page renderer prints it; beside Qt's
// QTextDocument with the same content (setHtml, layout, drawContents into a
// QImage per page). Prints both times and their ratio, the time per page at
// 20, 80 and 320 pages, which should stay about the same, and painting alone
// per page beside Qt's drawContents at 20 and 320 pages.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QString>
#include <QTextDocument>
#include <algorithm>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "bench/qt_compare.h"
#include "bench/richtext_layoutdoc.h"
#include "bench/richtext_looks.h"
#include "platform/graphics/qt/qtcanvas.h"
#include "richtext/layout/borders.h"
#include "richtext/layout/enginepaint.h"
#include "richtext/layout/pages.h"
#include "richtext/layout/paintcontext.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/numbering.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/stylesheet.h"
#include "richtext/model/textblock.h"

namespace {

using bench_qt::Clock;
using bench_qt::Report;
using bench_qt::Seconds;
using bench_richtext::kA4H;
using bench_richtext::kA4W;
using bench_richtext::kItem;
using bench_richtext::kLookCount;
using bench_richtext::kMargin;
using bench_richtext::kWords;
using bench_richtext::Prepare;
using bench_richtext::QtFamily;
using bench_richtext::QtHtmlBody;
using bench_richtext::QtTextParagraph;
using richtext::TParagraph;

constexpr int32_t kImageRes = 96;
// A group: four paragraphs of text, three list items and a table of
// kRows rows by kCols cells; about two groups fill a page.
constexpr int32_t kTextPars = 4;
constexpr int32_t kListItems = 3;
constexpr int32_t kRows = 5;
constexpr int32_t kCols = 3;
inline int32_t GroupsFor(int32_t pages) {
    return pages * 2;
}
std::u16string CellText(int32_t r, int32_t c) {
    static const char16_t* const kCells[] = {u"Topic", u"Opens the page of the topic", u"12.50"};
    return r == 0 ? std::u16string(u"Column ") + static_cast<char16_t>(u'A' + c)
                  : std::u16string(kCells[c]);
}

// The engine's document of Pages groups.
class TPagesDoc : public bench_richtext::TBenchDoc {
  public:
    explicit TPagesDoc(int32_t pages) {
        richtext::TLXORTFDataCollection* doc = FEngine.GetRTFData();
        richtext::TLXORTFProps* props = doc->DocumentProps();
        const std::vector<uint32_t> words = bench_richtext::LookWords(props);
        richtext::TLXORTFStyleElement* list =
            props->NumberStyles()->AddStyle("NumSty_1", UINT32_MAX);
        list->TextStyle()->SetAttr(richtext::AttrCode::NumberMode, 1);
        const std::u16string text = std::u16string(kWords) + kWords;
        auto add = [&](const std::u16string& t) {
            TParagraph* p =
                FBody->FirstPar ? FBody->AppendParagraph(nullptr) : FBody->GetFirstPar();
            p->SetText(t, words[0]);
            FParagraphs.push_back(p);
            return p;
        };
        for (int32_t g = 0; g < GroupsFor(pages); ++g) {
            for (int32_t i = 0; i < kTextPars; ++i) {
                TParagraph* p = add(text);
                for (int32_t c = 0; c < p->Count(); ++c)
                    p->SetWordAt(c, words[static_cast<size_t>((c / 40 + i) % kLookCount)]);
            }
            TParagraph* last = nullptr;
            for (int32_t i = 0; i < kListItems; ++i) {
                last = add(kItem);
                last->SetAttr(richtext::AttrCode::NumberStyle, list->ID());
            }
            TParagraph* table = TParagraph::CreateTable(last);
            FParagraphs.push_back(table);
            for (int32_t r = 0; r < kRows; ++r) {
                richtext::TLXOTableRowStyle* builder = table->BeginRow(nullptr, true);
                for (int32_t c = 0; c < kCols; ++c) {
                    TParagraph* cell = builder->AddCell();
                    cell->SetText(CellText(r, c), words[r == 0 ? 1 : 0]);
                    cell->SetAttr(richtext::AttrCode::BorderFlags, 0xF);
                    cell->SetAttr(richtext::AttrCode::BorderType, richtext::kBorderSingle);
                    cell->SetAttr(richtext::AttrCode::BorderWidth, 15);
                    FParagraphs.push_back(cell);
                }
                FParagraphs.push_back(TParagraph::EndRow(builder));
            }
        }
    }
};

// The same content as HTML.
QString QtHtml(int32_t pages) {
    QString html = QtHtmlBody();
    for (int32_t g = 0; g < GroupsFor(pages); ++g) {
        for (int32_t i = 0; i < kTextPars; ++i) html += QtTextParagraph(i);
        html += "<ol>";
        for (int32_t i = 0; i < kListItems; ++i)
            html += "<li>" + QString::fromUtf16(kItem).toHtmlEscaped() + "</li>";
        html += "</ol><table border=\"1\" cellspacing=\"0\">";
        for (int32_t r = 0; r < kRows; ++r) {
            html += "<tr>";
            for (int32_t c = 0; c < kCols; ++c)
                html += (r == 0 ? "<td style=\"font-weight:bold\">" : "<td>") +
                        QString::fromStdU16String(CellText(r, c)).toHtmlEscaped() + "</td>";
            html += "</tr>";
        }
        html += "</table>";
    }
    return html + "</body></html>";
}

// Our side: a complete layout pass, then every page painted as the page
// renderer paints it into an image of its own.
class TOurPages {
  public:
    // The engine shows the body: its pages are the desktop's entries.
    explicit TOurPages(int32_t pages) : FDoc(pages) {
        FDoc.Engine().SetDisplayedBlock(FDoc.Body());
    }
    // Answers the number of pages.
    int32_t LayoutAndPaint() {
        FDoc.Complete();
        FDoc.Engine().CollectPages();
        return Paint();
    }
    // Every page of the last layout painted; answers the number of pages.
    int32_t Paint() {
        richtext::TLXORTFEnginePaint& engine = FDoc.Engine();
        const int32_t pages = engine.GetPageCount();
        FImages.resize(static_cast<size_t>(std::max(pages, 0)));
        for (int32_t i = 0; i < pages; ++i) {
            richtext::TLXOVirtPage* page = FDoc.Body()->GetPage(i);
            auto& image = FImages[static_cast<size_t>(i)];
            if (!image) image = std::make_unique<platform::TQtBitmap>();
            const int32_t w = page->DevWidth * kImageRes / page->ResX;
            const int32_t h = page->DevHeight * kImageRes / page->ResY;
            if (image->Width() != w || image->Height() != h) image->SetSize(w, h);
            platform::TCanvas& c = image->Canvas();
            c.Brush().Color = platform::clWhite;
            c.Brush().Style = platform::TBrushStyle::bsSolid;
            c.FillRect(platform::TRect{0, 0, w, h});
            engine.PaintPage(i, 0, 0, w, h, &c,
                             {richtext::TLXOPaintMode::lxopOutputToPrinter,
                              richtext::TLXOPaintMode::lxopWhiteIsTransparent},
                             kImageRes, kImageRes, -1, -1, 0, nullptr);
        }
        return pages;
    }

  private:
    TPagesDoc FDoc;
    std::vector<std::unique_ptr<platform::TQtBitmap>> FImages;
};

// Qt's side: the document made from HTML, laid out on the same pages, and
// every page drawn into an image of its own.
class TQtPages {
  public:
    explicit TQtPages(int32_t pages) : FHtml(QtHtml(pages)) {}
    int32_t LayoutAndPaint() {
        QTextDocument doc;
        Layout(doc);
        return Paint(doc);
    }
    // Doc made from the HTML and laid out on the pages.
    void Layout(QTextDocument& doc) const {
        doc.setHtml(FHtml);
        doc.setDocumentMargin(kMargin * 600 / 1440);
        doc.setPageSize(PageSize());
        doc.pageCount();
    }
    // Every page of Doc drawn; answers the number of pages.
    int32_t Paint(QTextDocument& doc) {
        const QSizeF page = PageSize();
        const int32_t pages = doc.pageCount();
        const int w = static_cast<int>(page.width() * kImageRes / 600);
        const int h = static_cast<int>(page.height() * kImageRes / 600);
        FImages.resize(static_cast<size_t>(pages));
        for (int32_t i = 0; i < pages; ++i) {
            QImage& image = FImages[static_cast<size_t>(i)];
            if (image.width() != w || image.height() != h)
                image = QImage(w, h, QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter p(&image);
            p.scale(kImageRes / 600.0, kImageRes / 600.0);
            p.translate(0, -i * page.height());
            doc.drawContents(&p, QRectF(0, i * page.height(), page.width(), page.height()));
        }
        return pages;
    }

  private:
    static QSizeF PageSize() { return QSizeF(kA4W * 600 / 1440, kA4H * 600 / 1440); }
    QString FHtml;
    std::vector<QImage> FImages;
};

// Twenty pages beside Qt: both layouts and paints, their times and ratio.
void BM_PagesBesideQt(benchmark::State& state) {
    Prepare();
    TOurPages ours(20);
    TQtPages qt(20);
    int32_t ourPages = ours.LayoutAndPaint();
    int32_t qtPages = qt.LayoutAndPaint();
    double oursSeconds = 0, qtSeconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        ourPages = ours.LayoutAndPaint();
        const auto middle = Clock::now();
        qtPages = qt.LayoutAndPaint();
        oursSeconds += Seconds(start, middle);
        qtSeconds += Seconds(middle, Clock::now());
    }
    state.counters["pages"] = ourPages;
    state.counters["qt_pages"] = qtPages;
    Report(state, oursSeconds, qtSeconds);
}
BENCHMARK(BM_PagesBesideQt)->Unit(benchmark::kMillisecond);

// Our layout and paint alone; the time per page should not grow with the
// document.
void BM_PagesTimePerPage(benchmark::State& state) {
    Prepare();
    TOurPages ours(static_cast<int32_t>(state.range(0)));
    int32_t pages = ours.LayoutAndPaint();
    double seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        pages = ours.LayoutAndPaint();
        seconds += Seconds(start, Clock::now());
    }
    const double n = static_cast<double>(state.iterations() > 0 ? state.iterations() : 1);
    state.counters["pages"] = pages;
    state.counters["ms_per_page"] = pages > 0 ? seconds * 1000.0 / n / pages : 0.0;
}
BENCHMARK(BM_PagesTimePerPage)->Arg(20)->Arg(80)->Arg(320)->Unit(benchmark::kMillisecond);

// Painting alone, after one layout on each side: every page painted into
// an image of its own as above, beside Qt's drawContents of the same pages.
// Reports the processor milliseconds per page of both and their ratio; ours
// should stay the same from 20 to 320 pages.
void BM_PaintPerPageBesideQt(benchmark::State& state) {
    Prepare();
    const int32_t size = static_cast<int32_t>(state.range(0));
    TOurPages ours(size);
    TQtPages qt(size);
    QTextDocument qtDoc;
    int32_t ourPages = ours.LayoutAndPaint();
    qt.Layout(qtDoc);
    int32_t qtPages = qt.Paint(qtDoc);
    // The thread's processor time: on a shared machine the wall clock
    // mostly measures the other programs.
    const auto now = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    };
    double oursSeconds = 0, qtSeconds = 0;
    for (auto _ : state) {
        const double start = now();
        ourPages = ours.Paint();
        const double middle = now();
        qtPages = qt.Paint(qtDoc);
        oursSeconds += middle - start;
        qtSeconds += now() - middle;
    }
    const double n = static_cast<double>(state.iterations() > 0 ? state.iterations() : 1);
    state.counters["pages"] = ourPages;
    state.counters["qt_pages"] = qtPages;
    state.counters["ours_ms_per_page"] = ourPages > 0 ? oursSeconds * 1000.0 / n / ourPages : 0.0;
    state.counters["qt_ms_per_page"] = qtPages > 0 ? qtSeconds * 1000.0 / n / qtPages : 0.0;
    state.counters["ratio_per_page"] =
        qtSeconds > 0 && ourPages > 0
            ? (oursSeconds / ourPages) / (qtSeconds / std::max(qtPages, 1))
            : 0.0;
}
BENCHMARK(BM_PaintPerPageBesideQt)->Arg(20)->Arg(320)->Unit(benchmark::kMillisecond);

}  // namespace
