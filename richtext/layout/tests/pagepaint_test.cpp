// Page painting onto the recording canvas: the order of a whole page's
// paint, grids, label cells, bands, failing line handlers, paper, the
// resolutions of a printer canvas, the page border and the device state.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/system/object.h"
#include "richtext/layout/enginepaint.h"
#include "richtext/layout/environment.h"
#include "richtext/layout/tests/page_paint.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/labeldef.h"

using namespace richtext;
using namespace richtext::testing;
using platform::TCanvasRecord;
using platform::TCanvasRecordKind;
using M = TLXOPaintMode;

namespace {

// Tags the test handlers write, so that events land in the trace.
constexpr uint32_t kTagWatermark = 9001, kTagExtern = 9002, kTagLayer = 9003,
                   kTagLinesBefore = 9004, kTagLinesAfter = 9005;

void Mark(platform::TCanvas* canvas, uint32_t tag) {
    canvas->Comment(tag, {});
}

bool IsDigits(const std::u16string& s) {
    if (s.empty()) return false;
    for (char16_t c : s)
        if (c < u'0' || c > u'9') return false;
    return true;
}

// ---- The order of one page ----

TEST(PagePaint, WholePageFollowsThePaintOrder) {
    TPagePaintFixture f;
    f.AddLines(3);
    f.Special(TLXOPagePropertyKind::lxoIsHeader, u"Head");
    f.engine.PaperColor = 0xCCFFFF;
    f.Layout();
    ASSERT_EQ(f.engine.GetPageCount(), 1);
    TLXOVirtPage* page = f.Page(0);
    ASSERT_GT(page->PlacedBlockCount(), 0);
    TLXOPlacedBlock header;
    ASSERT_TRUE(page->GetPlacedBlock(0, header));
    f.doc->Header()->PageFrame = 0x79;
    platform::TObject outside;
    f.engine.DesktopPages[0].ExternPage = &outside;
    f.engine.OnPaintWatermark = [](platform::TComponent*, TLXORTFEnginePaint*, platform::TCanvas* c,
                                   const platform::TRect&, int32_t, int32_t, platform::TObject*,
                                   int32_t, int32_t, double,
                                   TLXOPaintModes) { Mark(c, kTagWatermark); };
    f.engine.OnPaintExternPage = [&](platform::TComponent*, TLXORTFEnginePaint*,
                                     platform::TCanvas* c, int32_t, int32_t, const platform::TRect&,
                                     int32_t, platform::TObject* ref, int32_t, int32_t) {
        EXPECT_EQ(ref, &outside);
        Mark(c, kTagExtern);
    };
    f.engine.BeforePaintLayer = [](platform::TComponent*, TLXORTFEnginePaint*, TLXORTFDataBlock*,
                                   platform::TCanvas* c, const platform::TRect&, bool,
                                   bool) { Mark(c, kTagLayer); };
    f.engine.OnCustomLinePaintBefore = [&](platform::TComponent*, TLXORTFEngineBasis*,
                                           TLXOVirtPagePaintParam* p, bool) {
        if (p->Page == page) Mark(p->Canvas, kTagLinesBefore);
    };
    f.engine.OnCustomLinePaintAfter = [&](platform::TComponent*, TLXORTFEngineBasis*,
                                          TLXOVirtPagePaintParam* p, bool) {
        if (p->Page == page) Mark(p->Canvas, kTagLinesAfter);
    };
    std::vector<std::string> events;
    f.engine.OnInternPaintPar = [&](TLXORTFEnginePaint*, TLXOInternPaintParMode mode,
                                    platform::TCanvas*, TLXOVirtPage* thisPage,
                                    const TLXOPageLine& line, platform::TColor&, platform::TColor&,
                                    TLXOTextObj*&, bool&) {
        EXPECT_EQ(thisPage, page);
        if (line.Par && line.Par->Block() != f.body) return;
        std::string p = "?";
        for (int32_t i = 0; i < page->LineCount(); ++i)
            if (page->LineAt(i)->Par == line.Par) p = std::to_string(i);
        events.push_back((mode == TLXOInternPaintParMode::lxoBeforeLineText ? "<" : ">") + p);
    };
    f.Print(0, {M::lxopPrintPageFrame, M::lxopShowMargins, M::lxopPaintHGrid});

    const int32_t start = f.FindComment(606);
    const int32_t paper = f.Find([](const TCanvasRecord& r) {
        return r.Kind == TCanvasRecordKind::rkFillRect && r.Brush.Color == 0xCCFFFF;
    });
    const int32_t frame = f.Find([](const TCanvasRecord& r) {
        return r.Kind == TCanvasRecordKind::rkRectangle && !r.Brush.Visible();
    });
    const int32_t margin = f.Find([](const TCanvasRecord& r) {
        return r.Kind == TCanvasRecordKind::rkPolyline && r.Pen.Style == platform::TPenStyle::psDot;
    });
    const int32_t watermark = f.FindComment(kTagWatermark);
    const int32_t outsidePage = f.FindComment(kTagExtern);
    const int32_t grid = f.FindText(u"0");
    const int32_t layer = f.FindComment(kTagLayer);
    const int32_t head = f.FindText(u"Head");
    const int32_t before = f.FindComment(kTagLinesBefore);
    const int32_t body = f.FindText(u"LineA");
    const int32_t last = f.FindText(u"LineC");
    const int32_t after = f.FindComment(kTagLinesAfter);
    const int32_t border = f.Find(
        [](const TCanvasRecord& r) {
            return r.Kind == TCanvasRecordKind::rkRectangle && r.Pen.Width == 600 / 45;
        },
        frame + 1);
    const std::vector<int32_t> order =
        header.InFront == 0
            ? std::vector<int32_t>{start, paper, frame,  margin, watermark, outsidePage, grid,
                                   layer, head,  before, body,   last,      after,       border}
            : std::vector<int32_t>{start,  paper, frame, margin, watermark, outsidePage, grid,
                                   before, body,  last,  after,  layer,     head,        border};
    for (size_t i = 0; i < order.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_GE(order[i], 0);
        if (i > 0) {
            EXPECT_LT(order[i - 1], order[i]);
        }
    }
    // Pass A and pass B each go round every body line.
    EXPECT_EQ(events, (std::vector<std::string>{"<0", ">0", "<1", ">1", "<2", ">2", "<0", ">0",
                                                "<1", ">1", "<2", ">2"}));
    // The canvas is handed back as it came.
    EXPECT_EQ(f.canvas.SaveDepth(), 0);
    EXPECT_EQ(f.canvas.MapMode(), platform::TMapMode::mmText);
    EXPECT_EQ(f.canvas.WindowOrg(), (platform::TPoint{0, 0}));
    EXPECT_EQ(f.canvas.ViewportOrg(), (platform::TPoint{0, 0}));
    EXPECT_EQ(f.canvas.WindowExt(), (platform::TSize{1, 1}));
    EXPECT_EQ(f.canvas.ViewportExt(), (platform::TSize{1, 1}));
    EXPECT_EQ(f.engine.PaintDepth, 0);
    EXPECT_EQ(f.engine.Depth, 0);
    EXPECT_EQ(f.engine.FieldPaintModes, 0u);
    EXPECT_EQ(f.engine.PaintContext, nullptr);
}

TEST(PagePaint, FrameAndShadowOnlyOutsideTheDesktop) {
    TPagePaintFixture f;
    f.AddLines(1);
    f.Layout();
    f.PaintAt600(0, {M::lxopPrintPageFrame});
    const auto frames = f.Of(TCanvasRecordKind::rkRectangle);
    ASSERT_EQ(frames.size(), 1u);
    // One pixel outside the page of 794 by 1123 screen pixels at 600 dots
    // per inch: 4963 by 7019.
    EXPECT_EQ(frames[0]->Rect, (platform::TRect{-1, -1, 4964, 7020}));
    EXPECT_EQ(frames[0]->Pen.Color, 0x000000);
    // The shadow: two lines down the right and along the bottom.
    std::vector<std::pair<platform::TPoint, platform::TPoint>> inner, outer;
    for (const TCanvasRecord* r : f.Of(TCanvasRecordKind::rkPolyline)) {
        const auto& pts = r->Points.front();
        if (r->Pen.Color == 0x151515) inner.emplace_back(pts.front(), pts.back());
        if (r->Pen.Color == 0x505050) outer.emplace_back(pts.front(), pts.back());
    }
    using P = platform::TPoint;
    EXPECT_EQ(inner, (std::vector<std::pair<P, P>>{{P{4964, 1}, P{4964, 7020}},
                                                   {P{4964, 7020}, P{0, 7020}}}));
    EXPECT_EQ(outer, (std::vector<std::pair<P, P>>{{P{4965, 1}, P{4965, 7021}},
                                                   {P{4965, 7021}, P{0, 7021}}}));
    f.canvas.ClearRecords();
    f.PaintAt600(0, {M::lxopPrintPageFrame, M::lxopInPaintDesktop});
    EXPECT_TRUE(f.Of(TCanvasRecordKind::rkRectangle).empty());
}

// ---- Grids ----

TEST(PagePaint, HorizontalGridEndsAtTheBottomOfAnA4Page) {
    TPagePaintFixture f;
    f.AddLines(1);
    f.Layout();
    f.PaintAt600(0, {M::lxopPaintHGrid});
    std::vector<std::u16string> labels;
    for (const std::u16string& t : f.Texts())
        if (IsDigits(t)) labels.push_back(t);
    ASSERT_EQ(labels.size(), 60u);
    EXPECT_EQ(labels.front(), u"0");
    EXPECT_EQ(labels.back(), u"59");
    // Line 59 lies at round(59 * 0.5 / 2.54 * 600) = 6969, across the page.
    const int32_t lastLabel = f.FindText(u"59");
    int32_t lastLine = -1;
    for (int32_t i = 0; i < lastLabel; ++i)
        if (f.canvas.Records()[static_cast<size_t>(i)].Kind == TCanvasRecordKind::rkPolyline)
            lastLine = i;
    ASSERT_GE(lastLine, 0);
    const auto& points = f.canvas.Records()[static_cast<size_t>(lastLine)].Points.front();
    EXPECT_EQ(points.front(), (platform::TPoint{0, 6969}));
    EXPECT_EQ(points.back().Y, 6969);
    EXPECT_EQ(f.canvas.Records()[static_cast<size_t>(lastLine)].Pen.Cosmetic, true);
}

TEST(PagePaint, VerticalGridIsLabelledFromItsSecondLine) {
    TPagePaintFixture f;
    f.AddLines(1);
    f.Layout();
    f.engine.HorzGridSpacing = 1.0;
    f.PaintAt600(0, {M::lxopPaintVGrid});
    std::vector<std::u16string> labels;
    for (const std::u16string& t : f.Texts())
        if (IsDigits(t)) labels.push_back(t);
    // 4961 units wide, a line every 236.2 units: lines 0 to 21.
    ASSERT_EQ(labels.size(), 21u);
    EXPECT_EQ(labels.front(), u"1");
    EXPECT_EQ(labels.back(), u"21");
}

TEST(PagePaint, TextAsBlocksDrawsNoGrid) {
    TPagePaintFixture f;
    f.AddLines(1);
    f.Layout();
    f.PaintAt600(0, {M::lxopPaintHGrid, M::lxopPaintVGrid, M::lxopTextAsBlocks});
    for (const std::u16string& t : f.Texts())
        EXPECT_FALSE(IsDigits(t)) << std::string(t.begin(), t.end());
}

// ---- Label cells ----

TEST(PagePaint, LabelCellsOutlineEveryAreaOnTheDesktop) {
    TPagePaintFixture f;
    f.doc->LabelDef()->SetActive(true);
    f.AddLines(1);
    f.Layout();
    TLXOVirtPage* page = f.Page(0);
    ASSERT_EQ(page->AreaCount(), 18);
    // Without a radius: closed outlines through the usable height.
    f.PaintAt600(0, {M::lxopInPaintDesktop});
    using P = platform::TPoint;
    std::vector<std::pair<P, P>> segments;
    for (const TCanvasRecord* r : f.Of(TCanvasRecordKind::rkPolyline))
        if (r->Pen.Cosmetic)
            segments.emplace_back(r->Points.front().front(), r->Points.front().back());
    for (int32_t i : {0, 17}) {
        SCOPED_TRACE(i);
        const TLXOPageArea* a = page->Area(i);
        const P corners[] = {{a->Left, a->Top},
                             {a->Left + a->Width, a->Top},
                             {a->Left + a->Width, a->Top + a->UsableHeight},
                             {a->Left, a->Top + a->UsableHeight}};
        for (int32_t k = 0; k < 4; ++k) {
            const std::pair<P, P> side{corners[k], corners[(k + 1) % 4]};
            EXPECT_NE(std::find(segments.begin(), segments.end(), side), segments.end()) << k;
        }
    }
    EXPECT_GE(segments.size(), 18u * 4);
    // With a radius of 0.5 cm: rounded rectangles with corners of r / 2.
    f.canvas.ClearRecords();
    f.doc->LabelDef()->Radius = 0.5f;
    f.PaintAt600(0, {M::lxopInPaintDesktop});
    const auto rounded = f.Of(TCanvasRecordKind::rkRoundRect);
    ASSERT_EQ(rounded.size(), 18u);
    const int32_t r = 118;  // round(0.5 * 600 / 2.54)
    const TLXOPageArea* a = page->Area(0);
    EXPECT_EQ(rounded[0]->Rect, (platform::TRect{a->Left - r, a->Top - r, a->Left + a->Width + r,
                                                 a->Top + a->Height + r}));
    EXPECT_EQ(rounded[0]->Corner, (platform::TSize{r / 2, r / 2}));
    // Printing draws nothing without a caption.
    f.canvas.ClearRecords();
    f.PaintAt600(0, {});
    EXPECT_TRUE(f.Of(TCanvasRecordKind::rkRoundRect).empty());
}

TEST(PagePaint, LabelCaptionsArePrintedAboveEveryLabel) {
    TPagePaintFixture f;
    f.doc->LabelDef()->SetActive(true);
    f.doc->LabelDef()->SetCaption(u"Label");
    f.AddLines(1);
    f.Layout();
    TLXOVirtPage* page = f.Page(0);
    f.PaintAt600(0, {});
    int32_t captions = 0;
    for (const std::u16string& t : f.Texts()) captions += t == u"Label" ? 1 : 0;
    EXPECT_EQ(captions, page->AreaCount());
    const int32_t first = f.FindText(u"Label");
    ASSERT_GE(first, 0);
    // Two pen widths (600 / 72 = 8) above the area.
    const TLXOPageArea* a = page->Area(0);
    const TCanvasRecord& rule = f.canvas.Records()[static_cast<size_t>(first + 1)];
    ASSERT_EQ(rule.Kind, TCanvasRecordKind::rkPolyline);
    EXPECT_EQ(rule.Points.front().front(), (platform::TPoint{a->Left, a->Top - 16}));
    EXPECT_EQ(rule.Pen.Width, 8);
}

// ---- Lines ----

TEST(PagePaint, ABandPaintsTheLinesTouchingIt) {
    TPagePaintFixture f;
    f.AddLines(10);
    f.Layout();
    TLXOVirtPage* page = f.Page(0);
    const TLXOPageLine* l3 = page->LineAt(3);
    ASSERT_NE(l3, nullptr);
    f.PaintAt600(0, {}, l3->Y + l3->Height / 2, l3->Height);
    std::vector<std::u16string> lines;
    for (const std::u16string& t : f.Texts())
        if (t.rfind(u"Line", 0) == 0) lines.push_back(t);
    EXPECT_EQ(lines, (std::vector<std::u16string>{u"LineD", u"LineE"}));
    // -1 paints them all.
    f.canvas.ClearRecords();
    f.PaintAt600(0, {}, -1, -1);
    lines.clear();
    for (const std::u16string& t : f.Texts())
        if (t.rfind(u"Line", 0) == 0) lines.push_back(t);
    EXPECT_EQ(lines.size(), 10u);
}

TEST(PagePaint, AFailingLineHandlerSkipsOnlyItsLine) {
    TPagePaintFixture f;
    f.AddLines(4);
    f.Layout();
    TLXOVirtPage* page = f.Page(0);
    TParagraph* victim = page->LineAt(2)->Par;
    int32_t calls = 0;
    f.engine.OnInternPaintPar = [&](TLXORTFEnginePaint*, TLXOInternPaintParMode mode,
                                    platform::TCanvas*, TLXOVirtPage*, const TLXOPageLine& line,
                                    platform::TColor&, platform::TColor&, TLXOTextObj*&, bool&) {
        // Pass A fires first; the second call before the line is pass B's.
        if (line.Par == victim && mode == TLXOInternPaintParMode::lxoBeforeLineText && ++calls == 2)
            throw std::runtime_error("handler");
    };
    ASSERT_NO_THROW(f.PaintAt600(0));
    std::vector<std::u16string> lines;
    for (const std::u16string& t : f.Texts())
        if (t.rfind(u"Line", 0) == 0) lines.push_back(t);
    EXPECT_EQ(lines, (std::vector<std::u16string>{u"LineA", u"LineB", u"LineD"}));
    EXPECT_EQ(f.canvas.SaveDepth(), 0);
}

TEST(PagePaint, IgnoreOutputKeepsALineUnpainted) {
    TPagePaintFixture f;
    f.AddLines(3);
    f.Layout();
    TParagraph* hidden = f.Page(0)->LineAt(1)->Par;
    f.engine.OnInternPaintPar = [&](TLXORTFEnginePaint*, TLXOInternPaintParMode, platform::TCanvas*,
                                    TLXOVirtPage*, const TLXOPageLine& line, platform::TColor&,
                                    platform::TColor& text, TLXOTextObj*&, bool& ignore) {
        if (line.Par == hidden) ignore = true;
        if (line.Par != hidden) text = 0x0000FF;
    };
    f.PaintAt600(0);
    std::vector<std::u16string> lines;
    for (const auto* r : f.Of(TCanvasRecordKind::rkText)) {
        if (r->Text.Text.rfind(u"Line", 0) != 0) continue;
        lines.push_back(r->Text.Text);
        EXPECT_EQ(r->Text.Color, 0x0000FF);
    }
    EXPECT_EQ(lines, (std::vector<std::u16string>{u"LineA", u"LineC"}));
}

// ---- Paper ----

TEST(PagePaint, PaperIsFilledUnlessTransparent) {
    struct TCase {
        platform::TColor Paper;
        TLXOPaintModes Modes;
        bool Filled;
    };
    const TCase cases[] = {
        {0xFFFFFF, {M::lxopWhiteIsTransparent}, false},
        {platform::clWindow, {M::lxopWhiteIsTransparent}, false},
        {0xCCFFFF, {M::lxopWhiteIsTransparent}, true},
        {0xFFFFFF, {M::lxopInPaintForwPDF}, false},
        {0xFFFFFF, {}, true},
        {0xCCFFFF, {M::lxopNoPageBackground}, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.Paper) + " " + std::to_string(c.Modes.ToMask()));
        TPagePaintFixture f;
        f.AddLines(1);
        f.engine.PaperColor = c.Paper;
        f.Layout();
        f.PaintAt600(0, c.Modes);
        const int32_t fill = f.Find([](const TCanvasRecord& r) {
            return r.Kind == TCanvasRecordKind::rkFillRect &&
                   r.Rect == platform::TRect{0, 0, 4963, 7019};
        });
        EXPECT_EQ(fill >= 0, c.Filled);
    }
}

TEST(PagePaint, PrintingTakesTheResolutionsOfThePrinterCanvas) {
    TPagePaintFixture f;
    f.AddLines(1);
    f.Layout();
    platform::TRecordingCanvas printer(300, 300);
    int32_t resX = 0, resY = 0;
    platform::TRect rect;
    f.engine.OnPaintWatermark = [&](platform::TComponent*, TLXORTFEnginePaint*, platform::TCanvas*,
                                    const platform::TRect& r, int32_t, int32_t, platform::TObject*,
                                    int32_t x, int32_t y, double, TLXOPaintModes) {
        resX = x;
        resY = y;
        rect = r;
    };
    f.engine.PaintPage(0, 0, 0, 0, 0, &printer, {M::lxopOutputToPrinter, M::lxopWhiteIsTransparent},
                       0, 0, -1, -1, 0, nullptr);
    EXPECT_EQ(resX, 300);
    EXPECT_EQ(resY, 300);
    // The entry's 794 by 1123 pixels at 96 dots per inch, at 300.
    EXPECT_EQ(rect, (platform::TRect{0, 0, 2481, 3509}));
    // The text of the left margin (600 layout units) stands at 300 pixels.
    for (const auto& r : printer.Records())
        if (r.Kind == TCanvasRecordKind::rkText && r.Text.Text == u"LineA") {
            EXPECT_EQ(r.Text.Origin.X, 300);
        }
    EXPECT_DOUBLE_EQ(f.engine.PrintScale, 600 * 0.5 / 96);
    // A canvas mapping two units to one pixel doubles the resolution taken.
    platform::TRecordingCanvas mapped(300, 300);
    mapped.SetMapMode(platform::TMapMode::mmAnisotropic);
    mapped.SetWindowExt({2, 2});
    mapped.SetViewportExt({1, 1});
    f.engine.PaintPage(0, 0, 0, 0, 0, &mapped, {M::lxopOutputToPrinter}, 0, 0, -1, -1, 0, nullptr);
    EXPECT_EQ(resX, 600);
    EXPECT_EQ(mapped.WindowExt(), (platform::TSize{2, 2}));
}

// ---- Page border ----

TEST(PagePaint, PageBorderInsetBySixMillimetres) {
    TPagePaintFixture f;
    f.AddLines(1);
    f.Layout();
    const int32_t d = 142;  // round(600 / 2.54 * 0.6)
    // All four sides: one rectangle.
    f.doc->Header()->PageFrame = 0x01 | 0x08 | 0x10 | 0x20 | 0x40;
    f.PaintAt600(0);
    auto rects = f.Of(TCanvasRecordKind::rkRectangle);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0]->Rect, (platform::TRect{d, d, 4961 - d, 7016 - d}));
    EXPECT_EQ(rects[0]->Pen.Width, 13);
    EXPECT_FALSE(rects[0]->Brush.Visible());
    // The left side alone: inset at left and right, one vertical line.
    struct TCase {
        uint8_t Frame;
        platform::TPoint From;
        platform::TPoint To;
    };
    const TCase cases[] = {
        {0x01 | 0x20, {d, 0}, {d, 7016}},
        {0x01 | 0x40, {4961 - d, 0}, {4961 - d, 7016}},
        {0x01 | 0x08, {0, d}, {4961, d}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(int(c.Frame));
        f.canvas.ClearRecords();
        f.doc->Header()->PageFrame = c.Frame;
        f.PaintAt600(0);
        EXPECT_TRUE(f.Of(TCanvasRecordKind::rkRectangle).empty());
        std::vector<const TCanvasRecord*> lines;
        for (const TCanvasRecord* r : f.Of(TCanvasRecordKind::rkPolyline))
            if (r->Pen.Width == 13) lines.push_back(r);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0]->Points.front().front(), c.From);
        EXPECT_EQ(lines[0]->Points.front().back(), c.To);
    }
    // Without the switch, and on an entry hiding its top and bottom
    // margins, nothing.
    for (uint16_t flags : {uint16_t(0), uint16_t(kEntryNoVertMargins)}) {
        f.canvas.ClearRecords();
        f.doc->Header()->PageFrame = flags ? 0x79 : 0x78;
        f.engine.DesktopPages[0].Flags = flags;
        f.PaintAt600(0);
        for (const TCanvasRecord* r : f.Of(TCanvasRecordKind::rkPolyline))
            EXPECT_NE(r->Pen.Width, 13);
        EXPECT_TRUE(f.Of(TCanvasRecordKind::rkRectangle).empty());
    }
}

// ---- Failures and limits ----

TEST(PagePaint, APageOutsideTheEntriesPaintsNothing) {
    TPagePaintFixture f;
    f.AddLines(1);
    f.Layout();
    ASSERT_EQ(f.engine.GetPageCount(), 1);
    const int32_t enters = f.engine.Enters;
    for (int32_t pageNo : {-1, 1, 7}) {
        f.PaintAt600(pageNo);
        EXPECT_TRUE(f.canvas.Records().empty()) << pageNo;
    }
    EXPECT_EQ(f.engine.PaintDepth, 0);
    EXPECT_EQ(f.engine.Depth, 0);
    EXPECT_EQ(f.engine.Enters - enters, 3);
}

TEST(PagePaint, AnExceptionLeavesThroughTheCleanUp) {
    TPagePaintFixture f;
    f.AddLines(2);
    f.Layout();
    f.engine.OnCustomLinePaintBefore = [](platform::TComponent*, TLXORTFEngineBasis*,
                                          TLXOVirtPagePaintParam*,
                                          bool) { throw std::runtime_error("custom"); };
    f.canvas.SetTextAlign(platform::TTextAlign::taTop);
    EXPECT_THROW(f.PaintAt600(0, {M::lxopInPaintDesktop}), std::runtime_error);
    EXPECT_EQ(f.canvas.SaveDepth(), 0);
    EXPECT_EQ(f.canvas.MapMode(), platform::TMapMode::mmText);
    EXPECT_EQ(f.canvas.ViewportOrg(), (platform::TPoint{0, 0}));
    EXPECT_EQ(f.canvas.TextAlign(), platform::TTextAlign::taTop);
    EXPECT_EQ(f.engine.PaintDepth, 0);
    EXPECT_EQ(f.engine.Depth, 0);
    EXPECT_EQ(f.engine.FieldPaintModes, 0u);
    EXPECT_EQ(f.engine.PaintContext, nullptr);
    // A failing watermark handler restores its own state as well.
    f.engine.OnCustomLinePaintBefore = nullptr;
    f.engine.OnPaintWatermark = [](platform::TComponent*, TLXORTFEnginePaint*, platform::TCanvas* c,
                                   const platform::TRect&, int32_t, int32_t, platform::TObject*,
                                   int32_t, int32_t, double, TLXOPaintModes) {
        c->SetMapMode(platform::TMapMode::mmText);
        throw std::runtime_error("watermark");
    };
    EXPECT_THROW(f.PaintAt600(0), std::runtime_error);
    EXPECT_EQ(f.canvas.SaveDepth(), 0);
    EXPECT_EQ(f.engine.PaintDepth, 0);
}

TEST(PagePaint, TheModesAreStoredForTheTimeOfThePaint) {
    TPagePaintFixture f;
    f.AddLines(1);
    f.Layout();
    uint32_t seen = 0;
    int32_t depth = 0;
    f.engine.OnInternPaintPar = [&](TLXORTFEnginePaint* e, TLXOInternPaintParMode,
                                    platform::TCanvas*, TLXOVirtPage*, const TLXOPageLine&,
                                    platform::TColor&, platform::TColor&, TLXOTextObj*&, bool&) {
        seen = e->FieldPaintModes;
        depth = e->PaintDepth;
    };
    f.PaintAt600(0, {M::lxopUsePrintPageNumberFromEnviroment});
    EXPECT_EQ(seen, 0x80u);
    EXPECT_EQ(depth, 1);
    EXPECT_EQ(f.engine.FieldPaintModes, 0u);
}

// ---- Monochrome output ----

TEST(PagePaint, MonochromeOutputReadsPaletteColoursAsBlack) {
    TPagePaintFixture f;
    TLXORTFProps* props = f.doc->DocumentProps();
    const int32_t red = props->GetColorNr(0x0000FF);
    const int32_t white = props->GetColorNr(0xFFFFFF);
    TLettrixBasicEnviroment* env = props->GetEnviroment();
    ASSERT_NE(env, nullptr);
    EXPECT_FALSE(env->MonochromeOutput);
    EXPECT_EQ(env->OutputCounter, 0);
    env->MonochromeOutput = true;
    // Only while an output is counted.
    EXPECT_EQ(props->GetColor(red), 0x0000FF);
    env->OutputCounter = 1;
    EXPECT_EQ(props->GetColor(red), 0);
    EXPECT_EQ(props->GetColor(white), 0xFFFFFF);
    EXPECT_EQ(props->GetColor(props->PaletteSize()), TLXORTFProps::kNoColor);
    env->MonochromeOutput = false;
    env->OutputCounter = 0;
    EXPECT_EQ(props->GetColor(red), 0x0000FF);
}

}  // namespace
