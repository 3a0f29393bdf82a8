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
#include "richtext/layout/borders.h"
#include "richtext/layout/enginepaint.h"
#include "richtext/layout/environment.h"
#include "richtext/layout/tests/page_paint.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/labeldef.h"
#include "richtext/model/paragraph.h"

using namespace richtext;
using namespace richtext::testing;
using platform::TCanvasRecord;
using platform::TCanvasRecordKind;

namespace pagepaint_test {
using M = TLXOPaintMode;

namespace {

// Tags the test handlers write, so that events land in the trace.
constexpr uint32_t kTagWatermark = 9001, kTagExtern = 9002, kTagLayer = 9003,
                   kTagLinesBefore = 9004, kTagLinesAfter = 9005;

// The record holds the tag and no data, so its place among the canvas records is the moment the
// handler ran. FindComment then turns a tag into an index that can be compared with those of text
// and shapes.
void Mark(platform::TCanvas* canvas, uint32_t tag) {
    canvas->Comment(tag, {});
}

// Picks grid labels out of the recorded texts. The empty string is refused, because the loop alone
// would accept it, and "LineA" fails at its first letter.
bool IsDigits(const std::u16string& s) {
    if (s.empty()) return false;
    for (char16_t c : s)
        if (c < u'0' || c > u'9') return false;
    return true;
}

// ---- The order of one page ----

TEST(PagePaint, WholePageFollowsThePaintOrder) {
    // Paints one page with nearly all optional parts switched on, finds the record of each part,
    // and compares neighbouring indices. The header block, the border and the handlers are all in
    // place before Print, which is the one paint of this test.
    TPagePaintFixture f;
    f.AddLines(3);
    f.Special(TLXOPagePropertyKind::lxoIsHeader, u"Head");
    f.engine.PaperColor = 0xCCFFFF;
    f.Layout();
    ASSERT_EQ(f.engine.GetPageCount(), 1);
    TLXOVirtPage* page = f.Page(0);
    ASSERT_GT(page->PlacedBlockCount(), 0);
    TLXOPlacedBlock header;
    // Block 0 is the header set through Special. Its InFront value, read further down, decides
    // which of the two expected orders applies.
    ASSERT_TRUE(page->GetPlacedBlock(0, header));
    // 0x79 is 0x01 | 0x08 | 0x10 | 0x20 | 0x40: the border switch together with all four sides.
    // With all four the border is recorded as one rectangle, which the search for it relies on.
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
        // The engine hands back the object stored in the desktop entry; comparing addresses shows
        // that it is that very object.
        EXPECT_EQ(ref, &outside);
        Mark(c, kTagExtern);
    };
    f.engine.BeforePaintLayer = [](platform::TComponent*, TLXORTFEnginePaint*, TLXORTFDataBlock*,
                                   platform::TCanvas* c, const platform::TRect&, bool,
                                   bool) { Mark(c, kTagLayer); };
    f.engine.OnCustomLinePaintBefore = [&](platform::TComponent*, TLXORTFEngineBasis*,
                                           TLXOVirtPagePaintParam* p, bool) {
        // Calls for another virtual page leave no mark, so the tag stands for the lines of the
        // body page and not for those of, say, a header.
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
        // Lines whose paragraph belongs to another block, such as the header, are left out, so
        // that the event list holds body lines alone.
        if (line.Par && line.Par->Block() != f.body) return;
        std::string p = "?";
        // The loop has no break, so the last line with this paragraph gives the number. Here the
        // three paragraphs give the numbers 0 to 2; a paragraph not found on the page would show
        // up as "?".
        for (int32_t i = 0; i < page->LineCount(); ++i)
            if (page->LineAt(i)->Par == line.Par) p = std::to_string(i);
        events.push_back((mode == TLXOInternPaintParMode::lxoBeforeLineText ? "<" : ">") + p);
    };
    f.Print(0, {M::lxopPrintPageFrame, M::lxopShowMargins, M::lxopPaintHGrid});

    const int32_t start = f.FindComment(606);
    // The paper is known by its fill colour, the value given to PaperColor above, which sets it
    // apart from other filled rectangles.
    const int32_t paper = f.Find([](const TCanvasRecord& r) {
        return r.Kind == TCanvasRecordKind::rkFillRect && r.Brush.Color == 0xCCFFFF;
    });
    // The first rectangle with an invisible brush is taken as the page frame. The page border is
    // an unfilled rectangle too, so the search for it below begins one record after this one.
    const int32_t frame = f.Find([](const TCanvasRecord& r) {
        return r.Kind == TCanvasRecordKind::rkRectangle && !r.Brush.Visible();
    });
    const int32_t margin = f.Find([](const TCanvasRecord& r) {
        return r.Kind == TCanvasRecordKind::rkPolyline && r.Pen.Style == platform::TPenStyle::psDot;
    });
    const int32_t watermark = f.FindComment(kTagWatermark);
    const int32_t outsidePage = f.FindComment(kTagExtern);
    // The first label of the horizontal grid is "0", so its text marks where the grid begins.
    const int32_t grid = f.FindText(u"0");
    const int32_t layer = f.FindComment(kTagLayer);
    const int32_t head = f.FindText(u"Head");
    const int32_t before = f.FindComment(kTagLinesBefore);
    const int32_t body = f.FindText(u"LineA");
    const int32_t last = f.FindText(u"LineC");
    const int32_t after = f.FindComment(kTagLinesAfter);
    // The border pen is 600 / 45 = 13 units wide by integer division. The second argument starts
    // the search behind the frame, which keeps the earlier rectangle from being taken for the
    // border.
    const int32_t border = f.Find(
        [](const TCanvasRecord& r) {
            return r.Kind == TCanvasRecordKind::rkRectangle && r.Pen.Width == 600 / 45;
        },
        frame + 1);
    // A block in front of the text is painted after the body lines and their closing handler, any
    // other block ahead of them. In both orders the layer handler comes right before the header
    // text, and the border comes last.
    const std::vector<int32_t> order =
        header.InFront == 0
            ? std::vector<int32_t>{start, paper, frame,  margin, watermark, outsidePage, grid,
                                   layer, head,  before, body,   last,      after,       border}
            : std::vector<int32_t>{start,  paper, frame, margin, watermark, outsidePage, grid,
                                   before, body,  last,  after,  layer,     head,        border};
    for (size_t i = 0; i < order.size(); ++i) {
        SCOPED_TRACE(i);
        // A search without a match gives a negative index. It has to stop the test here, since a
        // missing item would otherwise count as lying in front of its successor.
        ASSERT_GE(order[i], 0);
        if (i > 0) {
            // Strictly rising neighbours prove the whole order, so no other pairs need comparing.
            EXPECT_LT(order[i - 1], order[i]);
        }
    }
    // Pass A and pass B each go round every body line.
    EXPECT_EQ(events, (std::vector<std::string>{"<0", ">0", "<1", ">1", "<2", ">2", "<0", ">0",
                                                "<1", ">1", "<2", ">2"}));
    // The canvas is handed back as it came.
    EXPECT_EQ(f.canvas.SaveDepth(), 0);
    // Text mode, zero origins and extents of one are the state the canvas had before the paint, so
    // a mapping left behind by any part of the page shows up here.
    EXPECT_EQ(f.canvas.MapMode(), platform::TMapMode::mmText);
    EXPECT_EQ(f.canvas.WindowOrg(), (platform::TPoint{0, 0}));
    EXPECT_EQ(f.canvas.ViewportOrg(), (platform::TPoint{0, 0}));
    EXPECT_EQ(f.canvas.WindowExt(), (platform::TSize{1, 1}));
    EXPECT_EQ(f.canvas.ViewportExt(), (platform::TSize{1, 1}));
    // The engine's own state has to be unwound along with the canvas: both depth counters, the
    // stored modes and the paint context.
    EXPECT_EQ(f.engine.PaintDepth, 0);
    EXPECT_EQ(f.engine.Depth, 0);
    EXPECT_EQ(f.engine.FieldPaintModes, 0u);
    EXPECT_EQ(f.engine.PaintContext, nullptr);
}

// The entry is 794 pixels wide at 96 dots per inch: 794 * 600 / 96 = 4962.5, rounded to 4963. The
// height is 1123 * 600 / 96 = 7018.75, rounded to 7019. The frame then stands one unit outside on
// all sides.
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
        // The two shadow lines differ in colour, which is how they are told apart: 0x151515 next
        // to the frame and 0x505050 one unit further out. The first and last point are enough, as
        // each polyline is a single stretch.
        if (r->Pen.Color == 0x151515) inner.emplace_back(pts.front(), pts.back());
        if (r->Pen.Color == 0x505050) outer.emplace_back(pts.front(), pts.back());
    }
    using P = platform::TPoint;
    EXPECT_EQ(inner, (std::vector<std::pair<P, P>>{{P{4964, 1}, P{4964, 7020}},
                                                   {P{4964, 7020}, P{0, 7020}}}));
    EXPECT_EQ(outer, (std::vector<std::pair<P, P>>{{P{4965, 1}, P{4965, 7021}},
                                                   {P{4965, 7021}, P{0, 7021}}}));
    f.canvas.ClearRecords();
    // The same frame mode is passed again, so the missing rectangle is due to lxopInPaintDesktop
    // alone.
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
    // A grid line is recorded ahead of its label, so the last polyline before the text "59" is the
    // line that label belongs to.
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
    // HorzGridSpacing is the distance between the vertical lines. One centimetre at 600 units per
    // inch is 600 / 2.54 = 236.2 units.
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
    // Both grids are asked for, so the missing labels show that lxopTextAsBlocks overrides the two
    // grid modes.
    f.PaintAt600(0, {M::lxopPaintHGrid, M::lxopPaintVGrid, M::lxopTextAsBlocks});
    for (const std::u16string& t : f.Texts())
        EXPECT_FALSE(IsDigits(t)) << std::string(t.begin(), t.end());
}

// ---- Label cells ----

TEST(PagePaint, LabelCellsOutlineEveryAreaOnTheDesktop) {
    TPagePaintFixture f;
    // The label definition has to be active before the layout, because the layout divides the page
    // into the areas that are counted below.
    f.doc->LabelDef()->SetActive(true);
    f.AddLines(1);
    f.Layout();
    TLXOVirtPage* page = f.Page(0);
    ASSERT_EQ(page->AreaCount(), 18);
    // Without a radius: closed outlines through the usable height.
    f.PaintAt600(0, {M::lxopInPaintDesktop});
    using P = platform::TPoint;
    // Keeps the start and end of each cosmetic polyline. The pairs are ordered, so a side drawn in
    // the opposite direction would not be found.
    std::vector<std::pair<P, P>> segments;
    for (const TCanvasRecord* r : f.Of(TCanvasRecordKind::rkPolyline))
        if (r->Pen.Cosmetic)
            segments.emplace_back(r->Points.front().front(), r->Points.front().back());
    // The first and the last area stand for the rest here; the segment count below covers the
    // others.
    for (int32_t i : {0, 17}) {
        SCOPED_TRACE(i);
        const TLXOPageArea* a = page->Area(i);
        const P corners[] = {{a->Left, a->Top},
                             {a->Left + a->Width, a->Top},
                             {a->Left + a->Width, a->Top + a->UsableHeight},
                             {a->Left, a->Top + a->UsableHeight}};
        for (int32_t k = 0; k < 4; ++k) {
            // The modulo closes the outline: for k = 3 the side runs from the bottom left corner
            // back to corner 0 at the top left.
            const std::pair<P, P> side{corners[k], corners[(k + 1) % 4]};
            EXPECT_NE(std::find(segments.begin(), segments.end(), side), segments.end()) << k;
        }
    }
    EXPECT_GE(segments.size(), 18u * 4);
    // With a radius of 0.5 cm: rounded rectangles with corners of r / 2.
    f.canvas.ClearRecords();
    // The radius is read while painting, so a new value takes effect without another layout.
    f.doc->LabelDef()->Radius = 0.5f;
    f.PaintAt600(0, {M::lxopInPaintDesktop});
    const auto rounded = f.Of(TCanvasRecordKind::rkRoundRect);
    ASSERT_EQ(rounded.size(), 18u);
    const int32_t r = 118;  // round(0.5 * 600 / 2.54)
    const TLXOPageArea* a = page->Area(0);
    // The rounded outline grows by the radius on all four sides and spans the full Height of the
    // area, not the UsableHeight the straight outline uses. Its corner size is 118 / 2 = 59.
    EXPECT_EQ(rounded[0]->Rect, (platform::TRect{a->Left - r, a->Top - r, a->Left + a->Width + r,
                                                 a->Top + a->Height + r}));
    EXPECT_EQ(rounded[0]->Corner, (platform::TSize{r / 2, r / 2}));
    // Printing draws nothing without a caption.
    f.canvas.ClearRecords();
    f.PaintAt600(0, {});
    EXPECT_TRUE(f.Of(TCanvasRecordKind::rkRoundRect).empty());
}

// Prints with a caption set, in contrast to the test above, where printing without one draws no
// outlines. The caption text has to appear as often as the page has areas.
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
    // The rule is expected directly behind the caption text, so the record after it is taken
    // without a search. It starts at the left edge of the area, 2 * 8 = 16 units above its top.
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

// An exception from OnInternPaintPar is caught around the single line, so the page goes on with
// the next one. A handler such as OnCustomLinePaintBefore behaves differently: its exception
// leaves PaintPage.
TEST(PagePaint, AFailingLineHandlerSkipsOnlyItsLine) {
    TPagePaintFixture f;
    f.AddLines(4);
    f.Layout();
    TLXOVirtPage* page = f.Page(0);
    TParagraph* victim = page->LineAt(2)->Par;
    // Counts only the victim's calls before its text, as the increment stands last in the
    // condition. Pass A makes it 1, pass B makes it 2 and throws, just before the text would be
    // drawn.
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
    // The line that failed has to give back whatever canvas state it saved, or the depth would not
    // return to zero.
    EXPECT_EQ(f.canvas.SaveDepth(), 0);
}

TEST(PagePaint, IgnoreOutputKeepsALineUnpainted) {
    TPagePaintFixture f;
    f.AddLines(3);
    f.Layout();
    // The middle of three lines is hidden, so the test also shows that painting carries on behind
    // it.
    TParagraph* hidden = f.Page(0)->LineAt(1)->Par;
    f.engine.OnInternPaintPar = [&](TLXORTFEnginePaint*, TLXOInternPaintParMode, platform::TCanvas*,
                                    TLXOVirtPage*, const TLXOPageLine& line, platform::TColor&,
                                    platform::TColor& text, TLXOTextObj*&, bool& ignore) {
        if (line.Par == hidden) ignore = true;
        // The colour is passed by reference, so a value written here reaches the text. The two
        // visible lines get it, which is checked on their records.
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

// ---- Tables and bands ----

// A table of one row after the body's first paragraph: cells holding Texts,
// every side a single 15-twip line.
TParagraph* Table(TPagePaintFixture& f, const std::vector<std::u16string>& texts) {
    TParagraph* table = TParagraph::CreateTable(f.body->GetFirstPar());
    TLXOTableRowStyle* builder = table->BeginRow(nullptr, true);
    for (const std::u16string& t : texts) {
        TParagraph* cell = builder->AddCell();
        cell->SetText(t, f.word);
        cell->SetParEndWord(f.word);
        cell->SetAttr(AttrCode::BorderFlags, 0xF);
        cell->SetAttr(AttrCode::BorderType, kBorderSingle);
        cell->SetAttr(AttrCode::BorderWidth, 15);
        cell->SetAttr(AttrCode::BorderColor, 0);
        cell->State().Include(kParChanged);
    }
    TParagraph::EndRow(builder);
    table->State().Include(kParChanged);
    return table;
}

TEST(PagePaint, CellBordersAreDrawnAfterAllText) {
    TPagePaintFixture f;
    f.AddLines(1);
    Table(f, {u"CellA", u"CellB"});
    f.Layout();
    std::vector<TLXOInternPaintParMode> borderEvents;
    f.engine.OnInternPaintPar = [&](TLXORTFEnginePaint*, TLXOInternPaintParMode mode,
                                    platform::TCanvas*, TLXOVirtPage*, const TLXOPageLine&,
                                    platform::TColor&, platform::TColor&, TLXOTextObj*&, bool&) {
        if (mode == TLXOInternPaintParMode::lxoBeforeLineBorders ||
            mode == TLXOInternPaintParMode::lxoAfterLineBorders)
            borderEvents.push_back(mode);
    };
    f.PaintAt600(0);
    const int32_t lastText = std::max(f.FindText(u"CellA"), f.FindText(u"CellB"));
    ASSERT_GE(lastText, 0);
    int32_t borders = 0;
    // Counting starts behind the last cell text. Polylines drawn earlier would be missing from the
    // sum, so the full number also proves that no border came before the text.
    for (size_t i = static_cast<size_t>(lastText) + 1; i < f.canvas.Records().size(); ++i)
        borders += f.canvas.Records()[i].Kind == TCanvasRecordKind::rkPolyline ? 1 : 0;
    // Two boxes; the shared edge is drawn once.
    EXPECT_EQ(borders, 7);
    EXPECT_EQ(borderEvents.size(), 4u);
    // No borders with lxopNoParLines, the events still come.
    f.canvas.ClearRecords();
    borderEvents.clear();
    // The mode drops the drawing but not the notifications, so handlers that paint their own
    // borders are still called.
    f.PaintAt600(0, {M::lxopNoParLines});
    EXPECT_TRUE(f.Of(TCanvasRecordKind::rkPolyline).empty());
    EXPECT_EQ(borderEvents.size(), 4u);
}

// The structure markers of a PDF target: tag and the name of a named
// marker.
std::vector<std::string> StructureMarkers(const TPagePaintFixture& f) {
    std::vector<std::string> out;
    for (const TCanvasRecord* r : f.Of(TCanvasRecordKind::rkComment)) {
        if (r->Tag < 3013 || r->Tag > 3015) continue;
        std::string name;
        // The name is read from byte 44 up to its terminating zero, hence the check of the data
        // size first. A record that is too short, or whose name is empty, yields just its tag.
        if (r->Tag != 3015 && r->Data.size() >= 60)
            name = std::string(reinterpret_cast<const char*>(r->Data.data()) + 44);
        out.push_back(std::to_string(r->Tag) + (name.empty() ? "" : " " + name));
    }
    return out;
}

// Markers need both a tagging level and the PDF mode. Although the lines are gone through in more
// than one pass, the list holds one table, one row and one group per cell, with no repeats.
TEST(PagePaint, PdfTargetsTagTablesOncePerPage) {
    TPagePaintFixture f;
    f.AddLines(1);
    Table(f, {u"CellA", u"CellB"});
    f.Layout();
    f.engine.TaggingLevel = 1;
    f.PaintAt600(0, {M::lxopInPaintForwPDF});
    EXPECT_EQ(StructureMarkers(f),
              (std::vector<std::string>{"3014 P", "3015", "3013 Table", "3013 TR", "3013 TD",
                                        "3014 TD", "3015", "3013 TD", "3014 TD", "3015"}));
    // Without tagging, or on the screen, none.
    f.canvas.ClearRecords();
    // The level is still 1 here and only the PDF mode is missing; the last paint turns this round,
    // with the mode given and the level 0.
    f.PaintAt600(0);
    EXPECT_TRUE(StructureMarkers(f).empty());
    f.engine.TaggingLevel = 0;
    f.PaintAt600(0, {M::lxopInPaintForwPDF});
    EXPECT_TRUE(StructureMarkers(f).empty());
}

TEST(PagePaint, ReportBandsShowAMarkerInsteadOfText) {
    TPagePaintFixture f;
    f.AddLines(1);
    TParagraph* band = f.Add(u"Band");
    // The type is set before the layout, so the line placed on the page already belongs to a
    // report band.
    band->SetParType(kParTypeReportData);
    f.Layout();
    TLXOVirtPage* page = f.Page(0);
    const TLXOPageLine* line = nullptr;
    for (int32_t i = 0; i < page->LineCount(); ++i)
        if (page->LineAt(i)->Par == band) line = page->LineAt(i);
    ASSERT_NE(line, nullptr);
    f.PaintAt600(0);
    EXPECT_LT(f.FindText(u"Band"), 0);
    // One screen pixel in layout units: 600 / 96 = 6 by integer division. The marker begins 6
    // units below the top of the line and ends 12 above its bottom.
    const int32_t u = 600 / 96;
    const platform::TRect marker{std::max<int32_t>(line->X, 1), line->Y + u, line->X + line->Width,
                                 line->Y + line->Height - 2 * u};
    // The marker is searched by its exact rectangle, so another fill, such as the paper, cannot
    // pass for it.
    const int32_t fill = f.Find([&](const TCanvasRecord& r) {
        return r.Kind == TCanvasRecordKind::rkFillRect && r.Rect == marker;
    });
    EXPECT_GE(fill, 0);
    // A painter of the document's takes over.
    std::vector<std::pair<int32_t, platform::TRect>> calls;
    f.doc->OnPaintReportBand = [&](TLXORTFEngineBasis*, platform::TCanvas*, uint32_t, int32_t kind,
                                   const platform::TRect& rect, TParagraph* par) {
        EXPECT_EQ(par, band);
        calls.emplace_back(kind, rect);
    };
    f.canvas.ClearRecords();
    f.PaintAt600(0);
    // One call per paint, though the lines are visited in several passes.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, 0);
    // The handler's rectangle starts one unit below the top of the line, where the built-in marker
    // starts 6 below. The other three edges are the same.
    EXPECT_EQ(calls[0].second,
              (platform::TRect{std::max<int32_t>(line->X, 1), line->Y + 1, line->X + line->Width,
                               line->Y + line->Height - 2 * u}));
    EXPECT_LT(f.Find([&](const TCanvasRecord& r) {
        return r.Kind == TCanvasRecordKind::rkFillRect && r.Rect == marker;
    }),
              0);
}

// ---- Manual page breaks and fitted samples ----

TEST(PagePaint, ManualPageBreakLinesBetweenDesktopPages) {
    TPagePaintFixture f;
    // Enough lines to run over onto a second page, since a break line needs a page before it.
    f.AddLines(70);
    f.Layout();
    ASSERT_EQ(f.engine.GetPageCount(), 2);
    f.engine.LayoutMode = TLXOLayoutMode::lxolayShowManualPageBreaks;
    TLXOVirtPage* second = f.Page(1);
    // The records are cleared on every paint, so the searches see just the latest page. It also
    // means that a record found earlier is gone, which is why breakLine is called anew after each
    // paint.
    const auto paint = [&](int32_t pageNo) {
        f.canvas.ClearRecords();
        f.engine.PaintPage(pageNo, 0, 0, 0, 0, &f.canvas, {M::lxopInPaintDesktop}, 600, 600, -1, -1,
                           kEntryUsedHeight, nullptr);
    };
    const auto breakLine = [&]() -> const TCanvasRecord* {
        // The break line is the polyline in this colour whose two ends have the same height, which
        // keeps vertical lines out.
        for (const TCanvasRecord* r : f.Of(TCanvasRecordKind::rkPolyline))
            if (r->Pen.Color == 0xFF0000 &&
                r->Points.front().front().Y == r->Points.front().back().Y)
                return r;
        return nullptr;
    };
    // The first page has no page above it and therefore no break line.
    paint(0);
    EXPECT_EQ(breakLine(), nullptr);
    paint(1);
    const TCanvasRecord* line = breakLine();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->Pen.Style, platform::TPenStyle::psDot);
    // A break set by hand is dashed, one that came from the text flow is dotted. The flag is read
    // while painting, so no new layout is needed.
    second->ForcedBreak = true;
    paint(1);
    line = breakLine();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->Pen.Style, platform::TPenStyle::psDash);
    // The gap text: the entry index, or what the event supplies.
    EXPECT_LT(f.FindText(u"1"), 0);
    f.engine.SetViewOptions({TLXOViewOption::lxoShowPageNRinGap});
    paint(1);
    EXPECT_GE(f.FindText(u"1"), 0);
    // The event gets the zero-based entry index. For the second page that is 1, and the text
    // becomes "page 2".
    f.engine.OnGetPageGapText = [](TLXORTFEnginePaint*, int32_t pageNo, std::string& text) {
        text = "page " + std::to_string(pageNo + 1);
    };
    paint(1);
    EXPECT_GE(f.FindText(u"page 2"), 0);
    // An edit box that limits its width draws only hard breaks.
    second->ForcedBreak = false;
    f.engine.EditBoxModes.Include(TLXOEditBoxMode::lxoemLimitTextWidth);
    paint(1);
    EXPECT_EQ(breakLine(), nullptr);
}

TEST(PagePaint, AFittedPageIsScaledIntoItsRectangle) {
    TPagePaintFixture f;
    f.AddLines(1);
    f.Layout();
    TLXOVirtPage* page = f.Page(0);
    // The horizontal text position as the canvas recorded it, or -1 if the text was not drawn at
    // all, which none of the expected values equals.
    const auto textX = [&]() {
        const int32_t i = f.FindText(u"LineA");
        return i < 0 ? -1 : f.canvas.Records()[static_cast<size_t>(i)].Text.Origin.X;
    };
    // Half the page's size: everything at half scale.
    f.engine.PaintPage(0, 10, 20, page->DevWidth / 2, page->DevHeight / 2, &f.canvas,
                       {M::lxopNoPageBackground}, 600, 600, -1, -1, kEntryFit, page);
    // The text starts 600 units from the page's left edge, which is 300 at half scale, and the
    // page itself is placed at 10.
    EXPECT_EQ(textX(), 10 + 300);
    EXPECT_TRUE(f.Of(TCanvasRecordKind::rkFillRect).empty());
    // Exactly the page's size: not scaled.
    f.canvas.ClearRecords();
    f.engine.PaintPage(0, 10, 20, page->DevWidth, page->DevHeight, &f.canvas,
                       {M::lxopNoPageBackground}, 600, 600, -1, -1, kEntryFit, page);
    EXPECT_EQ(textX(), 10 + 600);
    EXPECT_EQ(f.engine.PrintScale, 1.0);
}

// ---- The cell painting hook ----

// A hook that records the result each call was preset with and answers
// what the test sets.
std::vector<uint8_t> gHookPresets;
// The hook is a free function and can capture nothing, so the test talks to it through these
// variables.
uint8_t gHookAnswer = 0;
void RecordingHook(TLXORTFEnginePaint*, platform::TCanvas&, TLXORTFDataCollection*, uint8_t& result,
                   const TLXOPageLine&, TLXOPaintModes, TLXOVirtPage*) {
    // The preset has to be stored before the answer overwrites it, since both travel in the same
    // reference.
    gHookPresets.push_back(result);
    result = gHookAnswer;
}

// Installs the hook for one test. The destructor puts the former hook back even when a failed
// ASSERT returns early, so later tests do not run with this one. The stored presets are cleared
// here, but the answer is left for the test to set.
struct THookScope {
    THookScope() : Old(CellBackgroundHook()) {
        SetCellBackgroundHook(&RecordingHook);
        gHookPresets.clear();
    }
    ~THookScope() { SetCellBackgroundHook(Old); }
    TLXOCellPaintHook Old;
};

TEST(PagePaint, TheCellHookRunsForWebPagesAndCanEndThePage) {
    TPagePaintFixture f;
    f.AddLines(2);
    f.Layout();
    f.doc->Header()->PageFrame = 0x79;
    THookScope scope;
    // Not for a document laid out with pages.
    gHookAnswer = 0;
    f.PaintAt600(0);
    EXPECT_TRUE(gHookPresets.empty());
    // The same layout is painted again, now flagged as a web page, so the hook calls that follow
    // are due to this flag alone.
    f.doc->AsWebpage.Include(TLXOWebPageFormatOption::lxoFormatAsWebpage);
    const int32_t lines = f.Page(0)->LineCount();
    // Asking for pass C: pass A with 0, pass C with 4, for every record.
    f.canvas.ClearRecords();
    gHookAnswer = 1;
    f.PaintAt600(0);
    // The passes are not mixed: a page of two lines would give 0, 0, 4, 4.
    std::vector<uint8_t> expected(static_cast<size_t>(lines), 0);
    expected.insert(expected.end(), static_cast<size_t>(lines), 4);
    EXPECT_EQ(gHookPresets, expected);
    EXPECT_FALSE(f.Of(TCanvasRecordKind::rkRectangle).empty());
    // Bit 1 ends the page at once: no text, no page border, state restored.
    f.canvas.ClearRecords();
    // The hook only appends, so the presets of the previous paint have to go before the calls are
    // counted again.
    gHookPresets.clear();
    gHookAnswer = 2;
    f.PaintAt600(0);
    // The very first record already ends the page, so the hook is not asked about the second.
    EXPECT_EQ(gHookPresets.size(), 1u);
    EXPECT_TRUE(f.Of(TCanvasRecordKind::rkText).empty());
    EXPECT_TRUE(f.Of(TCanvasRecordKind::rkRectangle).empty());
    EXPECT_EQ(f.canvas.SaveDepth(), 0);
    EXPECT_EQ(f.engine.PaintDepth, 0);
}

// ---- Paper ----

TEST(PagePaint, PaperIsFilledUnlessTransparent) {
    struct TCase {
        platform::TColor Paper;
        TLXOPaintModes Modes;
        bool Filled;
    };
    // White and the window colour count as transparent under lxopWhiteIsTransparent, other colours
    // do not. White is left out for PDF as well, and lxopNoPageBackground drops even a coloured
    // paper.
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
        // Looks for a fill of exactly the page size at 600 dots per inch, whatever its colour, so
        // smaller fills do not count as paper.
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
    // The resolutions are passed as 0, so they have to come from the printer canvas. The entry
    // then measures 794 * 300 / 96 = 2481 by 1123 * 300 / 96 = 3509 pixels.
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
    // Layout units shrink by 300 / 600 = 0.5 on this printer, and 600 * 0.5 / 96 = 3.125 is the
    // same as 300 / 96.
    EXPECT_DOUBLE_EQ(f.engine.PrintScale, 600 * 0.5 / 96);
    // A canvas mapping two units to one pixel doubles the resolution taken.
    platform::TRecordingCanvas mapped(300, 300);
    mapped.SetMapMode(platform::TMapMode::mmAnisotropic);
    mapped.SetWindowExt({2, 2});
    mapped.SetViewportExt({1, 1});
    f.engine.PaintPage(0, 0, 0, 0, 0, &mapped, {M::lxopOutputToPrinter}, 0, 0, -1, -1, 0, nullptr);
    // The watermark handler is still set and writes to the same variables, so this is the value of
    // the second paint: 300 * 2 / 1 = 600.
    EXPECT_EQ(resX, 600);
    // The paint sets up its own mapping and has to return the caller's extents afterwards.
    EXPECT_EQ(mapped.WindowExt(), (platform::TSize{2, 2}));
}

TEST(PagePaint, OnTheDesktopTheWatermarkDrawsInLayoutUnits) {
    TPagePaintFixture f;
    f.AddLines(1);
    f.Layout();
    int32_t resX = 0;
    platform::TRect rect;
    f.engine.OnPaintWatermark = [&](platform::TComponent*, TLXORTFEnginePaint*,
                                    platform::TCanvas* c, const platform::TRect& r, int32_t,
                                    int32_t, platform::TObject*, int32_t x, int32_t, double,
                                    TLXOPaintModes) {
        resX = x;
        rect = r;
        c->Brush().Color = 0x00FF00;
        c->FillRect(platform::TRect{0, 0, 600, 600});
    };
    platform::TRecordingCanvas screen(96, 96);
    f.engine.PaintPage(0, 10, 20, 0, 0, &screen, {M::lxopInPaintDesktop}, 96, 96, -1, -1, 0,
                       nullptr);
    // The paint itself runs at 96 dots per inch, yet the handler is told 600, the resolution of
    // the layout units it draws in.
    EXPECT_EQ(resX, 600);
    // This is A4 in layout units: 21 / 2.54 * 600 = 4961 by 29.7 / 2.54 * 600 = 7016. The 4963 by
    // 7019 of the paper test differs because that size starts from whole screen pixels.
    EXPECT_EQ(rect, (platform::TRect{0, 0, 4961, 7016}));
    // One inch of layout units is 96 screen pixels from the page's corner,
    // clipped to the page.
    bool found = false;
    for (const auto& r : screen.Records()) {
        if (r.Kind != TCanvasRecordKind::rkFillRect || r.Brush.Color != 0x00FF00) continue;
        found = true;
        // The 600 units become 600 * 96 / 600 = 96 pixels, shifted by the page corner at (10, 20):
        // 10 + 96 = 106 and 20 + 96 = 116.
        EXPECT_EQ(r.Rect, (platform::TRect{10, 20, 106, 116}));
        EXPECT_TRUE(r.HasClip);
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(screen.SaveDepth(), 0);
    EXPECT_FALSE(screen.HasClip());
    // With lxopNoWatermarks the handler is not called.
    resX = 0;
    f.engine.PaintPage(0, 10, 20, 0, 0, &screen, {M::lxopInPaintDesktop, M::lxopNoWatermarks}, 96,
                       96, -1, -1, 0, nullptr);
    EXPECT_EQ(resX, 0);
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
    // A single side keeps its own distance from the edge but runs the full length of the page. The
    // left one stands at x = 142 and goes from 0 to 7016, not from 142.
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
        // Each round has one reason for the missing border: first the switch is off, 0x78, on an
        // ordinary entry; then it is on, 0x79, but the entry hides its vertical margins.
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
    // With one page, 1 is the first index past the end; -1 and 7 lie further out on either side.
    for (int32_t pageNo : {-1, 1, 7}) {
        f.PaintAt600(pageNo);
        EXPECT_TRUE(f.canvas.Records().empty()) << pageNo;
    }
    EXPECT_EQ(f.engine.PaintDepth, 0);
    EXPECT_EQ(f.engine.Depth, 0);
    // Even a refused page enters the engine once, so three calls add 3, while the zero depths
    // above show that each one also left it.
    EXPECT_EQ(f.engine.Enters - enters, 3);
}

TEST(PagePaint, AnExceptionLeavesThroughTheCleanUp) {
    TPagePaintFixture f;
    f.AddLines(2);
    f.Layout();
    f.engine.OnCustomLinePaintBefore = [](platform::TComponent*, TLXORTFEngineBasis*,
                                          TLXOVirtPagePaintParam*,
                                          bool) { throw std::runtime_error("custom"); };
    // Gives the canvas a known alignment before the paint, so that the check below can tell
    // whether it was put back after the exception.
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
        // The handler disturbs the mapping before it throws, so its state has to be restored on
        // the way out and not just on a normal return.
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
        // The handler runs in the middle of the paint, so it sees the modes as stored: the single
        // mode passed in shows up as the one bit 0x80. The field is back to 0 once PaintPage has
        // returned.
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
    // The palette size is the first index past the last entry. It still gives kNoColor and is not
    // turned into black.
    EXPECT_EQ(props->GetColor(props->PaletteSize()), TLXORTFProps::kNoColor);
    env->MonochromeOutput = false;
    env->OutputCounter = 0;
    // The palette entry was not changed by the monochrome reading, so the same index gives red
    // again.
    EXPECT_EQ(props->GetColor(red), 0x0000FF);
}

}  // namespace
}  // namespace pagepaint_test
