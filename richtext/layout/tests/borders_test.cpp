// Border lines of every kind, the box painter's choice of sides, the cell
// background hook, gradients, grey ramps, tiling, patterned lines, object
// frames and the comment records, traced on the recording canvas.
#include "richtext/layout/borders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/graphics/recording.h"
#include "richtext/layout/pages.h"
#include "richtext/layout/paintcontext.h"
#include "richtext/layout/tests/paint_engine.h"
#include "richtext/model/attrholder.h"
#include "richtext/model/docprops.h"

using namespace richtext;
using namespace platform;
using richtext::testing::TPaintFixture;

namespace borders_test {
namespace {

// One compact line per record: what was drawn where, in which colour.
std::string Brief(const TCanvasRecord& r) {
    // The buffer holds the fixed-size part of a brief. The points of a line or polygon are
    // appended to a std::string instead, so their number is not bounded by these 160 characters.
    char text[160];
    switch (r.Kind) {
        case TCanvasRecordKind::rkFillRect:
            // Colours are printed as stored, with blue in the high byte and red in the low one:
            // clRed reads 0000FF and clBlue reads FF0000 in the expected strings below. The mask
            // drops the top byte.
            std::snprintf(text, sizeof text, "fill %d,%d,%d,%d #%06X", r.Rect.Left, r.Rect.Top,
                          r.Rect.Right, r.Rect.Bottom, r.Brush.Color & 0xFFFFFF);
            return text;
        case TCanvasRecordKind::rkPolyline: {
            std::string out = "line";
            // The first point list alone is printed, and at(0) throws if a record has none, so a
            // malformed record fails the test instead of giving a short brief.
            for (const TPoint& p : r.Points.at(0)) {
                out += ' ';
                out += std::to_string(p.X);
                out += ',';
                out += std::to_string(p.Y);
            }
            // A cosmetic pen is printed as w0 whatever its Width field holds. The cases can then
            // expect one text for hairlines that were reached by different routes, such as width 0
            // or the hairline flag.
            std::snprintf(text, sizeof text, " w%d%s%s #%06X", r.Pen.Cosmetic ? 0 : r.Pen.Width,
                          r.Pen.Style == TPenStyle::psDot ? " dot" : "",
                          r.Pen.Cosmetic ? " cosmetic" : "", r.Pen.Color & 0xFFFFFF);
            return out + text;
        }
        case TCanvasRecordKind::rkPolygon: {
            std::string out = "polygon";
            for (const TPoint& p : r.Points.at(0)) {
                out += ' ';
                out += std::to_string(p.X);
                out += ',';
                out += std::to_string(p.Y);
            }
            std::snprintf(text, sizeof text, " #%06X", r.Brush.Color & 0xFFFFFF);
            return out + text;
        }
        // Rectangles, images and other kinds fall back to the canvas's own formatting. Tests that
        // care about those kinds look at the record fields directly.
        default:
            return FormatCanvasRecord(r);
    }
}

std::vector<std::string> Briefs(const TRecordingCanvas& canvas) {
    std::vector<std::string> out;
    for (const TCanvasRecord& r : canvas.Records()) out.push_back(Brief(r));
    return out;
}

// The box every border-line case draws one side of: (100, 200) to (500, 500)
// at 1440 dots per inch, so that twips are pixels.
constexpr int32_t kX = 100, kY = 200, kW = 400, kH = 300;

// Draws one side of the shared box on a new canvas and returns the briefs. The one neighbours flag
// stands for all four neighbour arguments. The yellow, clear brush is set first so that the checks
// at the end can tell a restored brush from one that DrawBorderLine left behind.
std::vector<std::string> BorderSide(int32_t kind, int32_t twips, int32_t side,
                                    bool hairline = false, bool neighbours = false,
                                    bool rightEnd = false, bool leftEnd = false) {
    TRecordingCanvas canvas(1440, 1440);
    canvas.Brush().Color = clYellow;
    canvas.Brush().Style = TBrushStyle::bsClear;
    // Mind the argument order: rightEnd comes before leftEnd, height before width, and top before
    // left. Since all of these are plain bools or integers, a swapped pair would compile and
    // merely move the expected coordinates.
    DrawBorderLine(canvas, hairline, kind, rightEnd, leftEnd, neighbours, neighbours, neighbours,
                   neighbours, side, kH, kW, kY, kX, clBlack, 1440, 1440, twips);
    // The brush is the caller's again.
    EXPECT_EQ(canvas.Brush().Color, clYellow);
    EXPECT_EQ(canvas.Brush().Style, TBrushStyle::bsClear);
    return Briefs(canvas);
}

using Lines = std::vector<std::string>;

// A colour as the briefs write it, system colours resolved.
std::string Hex(TColor color) {
    // Six hex digits and the terminator need seven characters. The mask keeps the value to six
    // digits, so the text cannot be cut short.
    char text[8];
    std::snprintf(text, sizeof text, "%06X", ColorToRGB(color) & 0xFFFFFF);
    return text;
}

}  // namespace

// Checks where a border turns from a pen line into a filled strip. Single and dotted borders are
// lines up to 15 twips and strips from 16, while dashed and kind 23 are strips here even at 10 and
// 0 twips.
TEST(BorderLines, ThinSingleAndDottedBordersAreLinesWiderOnesStrips) {
    struct Case {
        const char* name;
        int32_t kind, twips, side;
        bool hairline;
        Lines expected;
    };
    // Strips end one unit past the far edge because a fill excludes its right and bottom. A bottom
    // strip of 20 thus runs from 501 - 20 = 481 to 501. The middle line of the 16-twip strip lies
    // at 200 + 16 / 2 = 208. Kind 23 with width 0 still fills 501 - 381 = 120 units.
    const Case cases[] = {
        {"single 15 top", kBorderSingle, 15, kSideTop, false, {"line 100,200 500,200 w15 #000000"}},
        {"single 15 hairline",
         kBorderSingle,
         15,
         kSideTop,
         true,
         {"line 100,200 500,200 w0 cosmetic #000000"}},
        {"single 16 top is a strip with a middle line",
         kBorderSingle,
         16,
         kSideTop,
         false,
         {"fill 100,200,501,216 #000000", "line 100,208 500,208 w0 cosmetic #000000"}},
        // Width 0 converts to pen width 0: one pixel whatever the mapping.
        {"single 0 left",
         kBorderSingle,
         0,
         kSideLeft,
         false,
         {"line 100,200 100,500 w0 cosmetic #000000"}},
        {"single 15 right",
         kBorderSingle,
         15,
         kSideRight,
         false,
         {"line 500,200 500,500 w15 #000000"}},
        {"single 15 bottom",
         kBorderSingle,
         15,
         kSideBottom,
         false,
         {"line 100,500 500,500 w15 #000000"}},
        {"dotted 15 left",
         kBorderDotted,
         15,
         kSideLeft,
         false,
         {"line 100,200 100,500 w15 dot #000000"}},
        // Dotted wider than 15 twips: a strip of at least 20 twips.
        {"dotted 16 left", kBorderDotted, 16, kSideLeft, false, {"fill 100,200,120,501 #000000"}},
        // Dashed: at least 20 twips.
        {"dashed 10 bottom strip",
         kBorderDashed,
         10,
         kSideBottom,
         false,
         {"fill 100,481,501,501 #000000"}},
        {"wavy 0 right strip", 23, 0, kSideRight, false, {"fill 381,200,501,501 #000000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BorderSide(c.kind, c.twips, c.side, c.hairline), c.expected);
    }
}

// A dotted line needs a dotted pen, but the pen belongs to the canvas and outlives the call. If
// the style stayed dotted, later lines that set just colour and width would come out dotted too.
TEST(BorderLines, ADottedLineLeavesTheCanvasPenSolid) {
    TRecordingCanvas canvas(1440, 1440);
    DrawBorderLine(canvas, true, kBorderDotted, false, false, false, false, false, false, kSideTop,
                   10, 10, 0, 0, clRed, 1440, 1440, 5);
    EXPECT_EQ(canvas.Pen().Style, TPenStyle::psSolid);
}

TEST(BorderLines, KindNoneDrawsNothingWhateverItsWidth) {
    // The widths lie on both sides of the 15-twip limit between line and strip, so neither way of
    // drawing may let this kind through. The neighbour flags are on as well, to reach the code
    // that fits corners.
    for (int32_t twips : {0, 15, 16, 300, 30000})
        for (int32_t side : {kSideLeft, kSideTop, kSideRight, kSideBottom}) {
            SCOPED_TRACE(std::to_string(twips) + " side " + std::to_string(side));
            EXPECT_TRUE(BorderSide(kBorderNone, twips, side, false, true).empty());
        }
}

// The thick strip comes first from the left or the top. For the left side it covers 100 to 150,
// the gap runs to 240 and the thin strip ends at 270, so the whole border is 50 + 90 + 30 = 170
// units wide although 150 twips were asked for.
TEST(BorderLines, ThinThickPutsTheThickStripOutsideOnTheLeftAndInsideOnTheRight) {
    // Kind 14, 150 twips: o = 150, thick 50, thin 30, a gap of 90.
    EXPECT_EQ(BorderSide(14, 150, kSideLeft),
              (Lines{"fill 100,200,150,501 #000000", "fill 240,200,270,501 #000000"}));
    // The right side is laid out from 501 inwards: thin from 471 to 501, a gap of 90, then thick
    // from 331 to 381. The order in the box is therefore thick, gap, thin from left to right on
    // both vertical sides, and not a mirror image.
    EXPECT_EQ(BorderSide(14, 150, kSideRight),
              (Lines{"fill 471,200,501,501 #000000", "fill 331,200,381,501 #000000"}));
    EXPECT_EQ(BorderSide(14, 150, kSideTop),
              (Lines{"fill 100,200,501,250 #000000", "fill 100,340,501,370 #000000"}));
}

TEST(BorderLines, MultiLineKindsDrawTwoStripsOthersOne) {
    struct Case {
        int32_t kind;
        size_t strips;
    };
    // The second number is the count of fills expected for a top side. Kinds 500 and -3 lie
    // outside the range of the other entries and must still draw one strip, so a stored kind that
    // is out of range shows as a plain border.
    const Case cases[] = {{2, 2},  {4, 2},  {13, 2}, {14, 2}, {15, 2}, {16, 2},  {17, 2},
                          {18, 2}, {19, 2}, {20, 2}, {21, 2}, {22, 2}, {6, 1},   {7, 1},
                          {8, 1},  {9, 1},  {10, 1}, {11, 1}, {12, 1}, {23, 1},  {24, 1},
                          {25, 1}, {26, 1}, {27, 1}, {28, 1}, {29, 1}, {500, 1}, {-3, 1}};
    // Width 0 tests the minimum sizes, and 30000 twips is far larger than the 300-unit box. The
    // number of strips must not change at either end, apart from the thin case allowed below.
    for (const Case& c : cases)
        for (int32_t twips : {0, 40, 150, 30000}) {
            SCOPED_TRACE("kind " + std::to_string(c.kind) + " twips " + std::to_string(twips));
            const Lines drawn = BorderSide(c.kind, twips, kSideTop);
            // A strip too thin for two lines and a gap still shows one.
            if (c.strips == 2 && drawn.size() == 1) {
                // The exception is limited to the two small widths. At 150 and 30000 twips a
                // two-line kind that draws one strip fails here, and a kind that draws nothing
                // fails the count below.
                EXPECT_LE(twips, 40);
                continue;
            }
            EXPECT_EQ(drawn.size(), c.strips);
        }
}

TEST(BorderLines, InnerLinesOfDoubleBordersMeetTheirNeighboursAsCorners) {
    // Double, 150 twips: two 30-twip strips with a 90-twip gap.
    struct Case {
        const char* name;
        int32_t side;
        bool neighbours, rightEnd, leftEnd;
        Lines expected;
    };
    // The outer strip keeps its full length; the inner one is pulled in by strip plus gap, 30 + 90
    // = 120, where a neighbour is multi-line. The top's inner strip so runs from 100 + 120 = 220
    // to 501 - 120 = 381. On the left and right sides the lower end gives up one more unit, 380
    // instead of 381. For the bottom, an end flag cancels the shortening at that end.
    const Case cases[] = {
        {"top alone",
         kSideTop,
         false,
         false,
         false,
         {"fill 100,200,501,230 #000000", "fill 100,320,501,350 #000000"}},
        {"top between multi-line sides",
         kSideTop,
         true,
         false,
         false,
         {"fill 100,200,501,230 #000000", "fill 220,320,381,350 #000000"}},
        {"left: the lower end one more",
         kSideLeft,
         true,
         false,
         false,
         {"fill 100,200,130,501 #000000", "fill 220,320,250,380 #000000"}},
        {"right",
         kSideRight,
         true,
         false,
         false,
         {"fill 471,200,501,501 #000000", "fill 351,320,381,380 #000000"}},
        {"bottom: ends flagged are not shortened",
         kSideBottom,
         true,
         true,
         true,
         {"fill 100,471,501,501 #000000", "fill 100,351,501,381 #000000"}},
        {"bottom: only the right end flagged",
         kSideBottom,
         true,
         true,
         false,
         {"fill 100,471,501,501 #000000", "fill 220,351,501,381 #000000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            BorderSide(kBorderDouble, 150, c.side, false, c.neighbours, c.rightEnd, c.leftEnd),
            c.expected);
    }
}

// For 150 twips the top is half as thick, 75 units, while the bottom and right strips keep the
// full 150 and add a second strip in the shadow colour.
TEST(BorderLines, ShadowBordersCastAShadowBelowAndRight) {
    const std::string shadow = "#" + Hex(clBtnShadow);
    EXPECT_EQ(BorderSide(kBorderShadow, 150, kSideTop), (Lines{"fill 100,200,501,275 #000000"}));
    // The shadow under the bottom is as high as the border, 501 to 651, and is moved right by half
    // of it: 100 + 75 = 175 to 501 + 75 = 576. The right side's shadow is 75 wide and, with
    // multi-line neighbours, starts at 200 + 150 = 350.
    EXPECT_EQ(BorderSide(kBorderShadow, 150, kSideBottom),
              (Lines{"fill 100,351,501,501 #000000", "fill 175,501,576,651 " + shadow}));
    // With a multi-line top the shadow starts lower.
    EXPECT_EQ(BorderSide(kBorderShadow, 150, kSideRight, false, true),
              (Lines{"fill 351,200,501,501 #000000", "fill 500,350,575,501 " + shadow}));
}

// The brush has to be put back during stack unwinding and not just at the normal end of the
// function. An early exit that skipped this would hand the caller a brush in the border's colour.
TEST(BorderLines, TheBrushComesBackWhenDrawingRaises) {
    // A canvas whose fills raise.
    class TFailingCanvas : public TRecordingCanvas {
      public:
        TFailingCanvas() : TRecordingCanvas(1440, 1440) {}

      protected:
        // Strips reach the device through this hook, so the first fill of the double border throws
        // and the second is never drawn.
        void DeviceFillRect(const TRect&, const TDeviceBrush&) override {
            throw Exception("device lost");
        }
    };
    TFailingCanvas canvas;
    canvas.Brush().Color = clAqua;
    canvas.Brush().Style = TBrushStyle::bsCross;
    EXPECT_THROW(DrawBorderLine(canvas, false, kBorderDouble, false, false, false, false, false,
                                false, kSideTop, kH, kW, kY, kX, clBlack, 1440, 1440, 150),
                 Exception);
    EXPECT_EQ(canvas.Brush().Color, clAqua);
    EXPECT_EQ(canvas.Brush().Style, TBrushStyle::bsCross);
}

// ---- The box painter ----

namespace {

// Border codes of one side (0 left, 1 top, 2 right, 3 bottom): kind, width
// in twips and palette colour.
void Side(TParagraph* par, int32_t side, int32_t kind, int32_t width, int32_t color) {
    // The three attribute codes of a side come from one table entry, so kind, width and colour
    // cannot end up on different sides. The colour is a palette index and not a TColor; tests that
    // need a real colour get the index from GetColorNr first.
    const TBorderCodes* codes = BorderCodes(side);
    par->SetAttr(codes->TypeCode, kind);
    par->SetAttr(codes->WidthCode, width);
    par->SetAttr(codes->ColorCode, color);
}

// Border flags and the same border on every side, each side by its own codes.
void Border(TParagraph* par, int32_t flags, int32_t kind, int32_t width, int32_t color) {
    // Bit n of the flags switches on side n in the numbering used by Side: 0x2 leaves just the top
    // and 0x7 drops the bottom. The attributes of all four sides are stored even when a flag is
    // off, so a test can change the flags later without setting the sides again.
    par->SetAttr(AttrCode::BorderFlags, flags);
    for (int32_t side = 0; side < 4; ++side) Side(par, side, kind, width, color);
}

// Shared setup for the box painter tests: one empty page, two sets of paint modes, and helpers
// that build rows and page lines. The page is built from body, which the base class has already
// set up by then. At 1440 dots per inch a twip is a unit, so widths can be read straight from the
// coordinates.
struct TBoxFixture : TPaintFixture {
    TBoxFixture() : page(body) {
        page.ResX = page.ResY = 1440;
        desktop.Include(TLXOPaintMode::lxopInPaintDesktop);
        printer.Include(TLXOPaintMode::lxopOutputToPrinter);
    }
    TParagraph* Add() { return body->AppendParagraph(nullptr); }
    // One table row of N cells, all sides bordered alike.
    std::vector<TParagraph*> Row(int32_t n, int32_t kind, int32_t width) {
        // Cells can be added between BeginRow and EndRow, and the builder is not used after
        // EndRow. The borders are set afterwards through the cell paragraphs, with colour index 0
        // on all sides.
        TParagraph* table = TParagraph::CreateTable(par);
        TLXOTableRowStyle* builder = table->BeginRow(nullptr, true);
        std::vector<TParagraph*> cells;
        for (int32_t i = 0; i < n; ++i) cells.push_back(builder->AddCell());
        TParagraph::EndRow(builder);
        for (TParagraph* c : cells) Border(c, 0xF, kind, width, 0);
        return cells;
    }
    // The box runs from y 100 to 300 in all tests. SidesOf relies on that and on x 100 with width
    // 300, so changing these numbers changes which letter a strip gets. The casts follow the
    // 16-bit fields of the page line, which also limits x and width to 65535.
    static TLXOPageLine CellBox(TParagraph* cell, int32_t x, int32_t width) {
        TLXOPageLine line;
        line.Par = cell;
        line.Flags = kLineCellBox;
        line.X = static_cast<uint16_t>(x);
        line.Y = 100;
        line.Width = static_cast<uint16_t>(width);
        line.Height = 200;
        return line;
    }
    // A text line is 400 wide and 100 high, starting at x 100. Its flags stay at their default;
    // tests of page breaks set them on the returned copy.
    static TLXOPageLine TextLine(TParagraph* p, int32_t y, uint32_t lineNo) {
        TLXOPageLine line;
        line.Par = p;
        line.X = 100;
        line.Y = y;
        line.Width = 400;
        line.Height = 100;
        line.LineNo = lineNo;
        return line;
    }
    // Paints one line and returns what was drawn. The borders are read from line.Par on each call,
    // so attributes changed between two calls take effect. The parameter p may be null. A test of
    // a later line has to pass lineNo as well as set it in the line, because the argument defaults
    // to 0.
    Lines Paint(TParagraph* p, bool cellMode, const TLXOPageLine& line, TLXOPaintModes modes,
                int32_t lineNo = 0, bool grey = false) {
        TRecordingCanvas canvas(1440, 1440);
        TLXOBorderInfo borders;
        line.Par->GetBorders(borders, false, true);
        engine.PaintParagraphBorders(canvas, p, cellMode, &page, grey, modes, line, borders,
                                     lineNo);
        return Briefs(canvas);
    }
    TLXOVirtPage page;
    TLXOPaintModes desktop, printer;
};

}  // namespace

TEST(BoxBorders, ThreeParagraphsOfOneBorderFlagsMakeOneBox) {
    TBoxFixture f;
    TParagraph* p1 = f.par;
    TParagraph* p2 = f.Add();
    TParagraph* p3 = f.Add();
    TParagraph* separate = f.Add();
    for (TParagraph* p : {p1, p2, p3}) {
        Border(p, 0xF, kBorderSingle, 0, 0);
        p->SetLineCount(1);
    }
    Border(separate, 0x20F, kBorderSingle, 0, 0);
    separate->SetLineCount(1);
    // The first paragraph draws top, left and right but no bottom, since the next paragraph has
    // the same flags and continues the box. The middle one draws just its left and right sides.
    EXPECT_EQ(f.Paint(p1, false, f.TextLine(p1, 100, 0), f.printer),
              (Lines{"line 100,100 500,100 w0 cosmetic #000000",
                     "line 100,100 100,200 w0 cosmetic #000000",
                     "line 500,100 500,200 w0 cosmetic #000000"}));
    EXPECT_EQ(f.Paint(p2, false, f.TextLine(p2, 200, 0), f.printer),
              (Lines{"line 100,200 100,300 w0 cosmetic #000000",
                     "line 500,200 500,300 w0 cosmetic #000000"}));
    // The last box paragraph closes it (the next one has other flags); a
    // bottom line no wider than min(1440 / 72, 5) twips is drawn 5 units up.
    EXPECT_EQ(f.Paint(p3, false, f.TextLine(p3, 300, 0), f.printer),
              (Lines{"line 100,300 100,400 w0 cosmetic #000000",
                     "line 500,300 500,400 w0 cosmetic #000000",
                     "line 100,395 500,395 w0 cosmetic #000000"}));
    // A paragraph marked as a box of its own shows all four sides.
    EXPECT_EQ(f.Paint(separate, false, f.TextLine(separate, 400, 0), f.printer).size(), 4u);
}

TEST(BoxBorders, AParagraphOfThreeLinesHasItsTopOnLineZeroAndItsBottomOnTheLast) {
    TBoxFixture f;
    Border(f.par, 0xF, kBorderSingle, 0, 0);
    f.par->SetLineCount(3);
    struct Case {
        uint32_t lineNo;
        uint32_t flags;
        size_t sides;
    };
    const Case cases[] = {
        {0, 0, 3},               // top, left, right
        {1, 0, 2},               // left, right
        {2, 0, 3},               // left, right, bottom
        {1, kLinePageEnd, 3},    // the page ends: the bottom is drawn
        {1, kLineFlowStart, 2},  // continued from the last page, desktop single column
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lineNo);
        TLXOPageLine line = f.TextLine(f.par, 100, c.lineNo);
        line.Flags = c.flags;
        f.engine.LayoutMode = TLXOLayoutMode::lxolayNormal;
        EXPECT_EQ(f.Paint(f.par, false, line, f.desktop, static_cast<int32_t>(c.lineNo)).size(),
                  c.sides);
    }
    // Printed, a line continued from the last page shows the top again.
    TLXOPageLine line = f.TextLine(f.par, 100, 1);
    // The layout mode is still the one set in the loop, so the paint mode alone makes the
    // difference: this line had two sides on the desktop and has three when printed.
    line.Flags = kLineFlowStart;
    EXPECT_EQ(f.Paint(f.par, false, line, f.printer, 1).size(), 3u);
}

TEST(BoxBorders, TwoCellsWithEqualBordersDrawTheirCommonEdgeOnce) {
    TBoxFixture f;
    std::vector<TParagraph*> cells = f.Row(2, kBorderSingle, 30);
    // Cell boxes are painted with a null paragraph and cell mode on; the cell itself comes from
    // the page line. The neighbour is found through the table and need not be painted first.
    const Lines first = f.Paint(nullptr, true, f.CellBox(cells[0], 100, 300), f.printer);
    const Lines second = f.Paint(nullptr, true, f.CellBox(cells[1], 400, 300), f.printer);
    // The first cell leaves its right edge (x 400) to the second's left edge.
    for (const std::string& s : first) EXPECT_EQ(s.find("fill 371,"), std::string::npos) << s;
    EXPECT_EQ(first.size(), 6u);  // top, left, bottom: strip and middle line each
    EXPECT_EQ(second.size(), 8u);
    EXPECT_NE(std::find(second.begin(), second.end(), "fill 400,100,430,301 #000000"),
              second.end());

    // Borders that differ are both drawn.
    Side(cells[1], kSideLeft, kBorderSingle, 45, 0);
    // Just the width differs now, 45 against 30, and the first cell draws its right edge again.
    // Its strip and middle line raise the count from 6 to 8. The next case restores the width and
    // changes the colour alone, with the same result.
    EXPECT_EQ(f.Paint(nullptr, true, f.CellBox(cells[0], 100, 300), f.printer).size(), 8u);
    Side(cells[1], kSideLeft, kBorderSingle, 30, f.props->GetColorNr(clRed));
    EXPECT_EQ(f.Paint(nullptr, true, f.CellBox(cells[0], 100, 300), f.printer).size(), 8u);
    // A double bottom keeps the right edge as well.
    Side(cells[1], kSideLeft, kBorderSingle, 30, 0);
    // Making the borders equal again brings the count back to 6. This proves that the edge is
    // dropped by comparison at paint time, and that the double bottom set next is the one cause of
    // the change that follows.
    EXPECT_EQ(f.Paint(nullptr, true, f.CellBox(cells[0], 100, 300), f.printer).size(), 6u);
    // With a double bottom the first cell keeps its right edge, a strip from 401 - 30 = 371 to
    // 401, even though the neighbour's left border still equals it.
    Side(cells[0], kSideBottom, kBorderDouble, 30, 0);
    const Lines doubleBottom = f.Paint(nullptr, true, f.CellBox(cells[0], 100, 300), f.printer);
    EXPECT_NE(std::find(doubleBottom.begin(), doubleBottom.end(), "fill 371,100,401,301 #000000"),
              doubleBottom.end());
}

namespace {

// A table of one column: one cell per row, every side dashed and 30 twips
// (a strip).
std::vector<TParagraph*> Column(TBoxFixture& f, int32_t rows) {
    // Each row needs its own BeginRow and EndRow on the same table. Dashed borders suit these
    // tests because a side is a single fill, with no middle line, and because equal ones are
    // shared between a cell and the one below.
    TParagraph* table = TParagraph::CreateTable(f.par);
    std::vector<TParagraph*> cells;
    for (int32_t i = 0; i < rows; ++i) {
        TLXOTableRowStyle* builder = table->BeginRow(nullptr, true);
        cells.push_back(builder->AddCell());
        TParagraph::EndRow(builder);
    }
    for (TParagraph* c : cells) Border(c, 0xF, kBorderDashed, 30, 0);
    return cells;
}

// The sides drawn, as letters in drawing order (top, left, right, bottom),
// told apart by where each strip lies in the box (100, 100) to (400, 300).
std::string SidesOf(const Lines& drawn) {
    // Records that are not fills are skipped, so middle lines and grid lines leave no letter. A
    // test that must rule out grid lines has to count the records as well.
    std::string out;
    for (const std::string& s : drawn) {
        if (s.rfind("fill ", 0) != 0) continue;
        int32_t l = 0, t = 0, r = 0, b = 0;
        std::sscanf(s.c_str(), "fill %d,%d,%d,%d", &l, &t, &r, &b);
        // A strip wider than it is high is a top or a bottom, and its start tells which. For
        // example, fill 100,271,401,301 is 301 wide and 30 high and starts at y 271, not 100, so
        // it is a B. A border thicker than the box is long would be misread.
        out += r - l > b - t ? (t == 100 ? 'T' : 'B') : (l == 100 ? 'L' : 'R');
    }
    return out;
}

}  // namespace

TEST(BoxBorders, ACellLeavesItsBottomToTheCellBelowOnTheSamePage) {
    TBoxFixture f;
    std::vector<TParagraph*> cells = Column(f, 2);
    const TLXOPageLine box = f.CellBox(cells[0], 100, 300);
    // The cell below is not on this page: the bottom is drawn here.
    EXPECT_EQ(SidesOf(f.Paint(nullptr, true, box, f.printer)), "TLRB");
    // The lower cell is added with the same coordinates as the upper one. Its being on the page is
    // what counts here, not where it stands: the upper cell now leaves the bottom to it.
    f.page.AddLine(f.CellBox(cells[1], 100, 300));
    EXPECT_EQ(SidesOf(f.Paint(nullptr, true, box, f.printer)), "TLR");
    // A different top below: both lines are drawn.
    Side(cells[1], kSideTop, kBorderDashed, 45, 0);
    EXPECT_EQ(SidesOf(f.Paint(nullptr, true, box, f.printer)), "TLRB");
    // Single borders (kind 0) are not shared.
    Side(cells[0], kSideBottom, kBorderSingle, 30, 0);
    // Both sides are now equal again, 30 twips and the same colour, so only the kind can explain
    // why the bottom is drawn. This differs from the edge between cells in a row, which is shared
    // for single borders too.
    Side(cells[1], kSideTop, kBorderSingle, 30, 0);
    EXPECT_EQ(SidesOf(f.Paint(nullptr, true, box, f.printer)), "TLRB");
}

TEST(BoxBorders, ACellCutAtThePageEndBorrowsTheTopOfTheNextCell) {
    TBoxFixture f;
    std::vector<TParagraph*> cells = Column(f, 2);
    // Without a bottom flag of its own, any bottom drawn below must come from the next cell. The
    // top given to that cell is 60 twips, not 30, so that the borrowed width can be recognised:
    // 301 - 60 = 241.
    cells[0]->SetAttr(AttrCode::BorderFlags, 0x7);  // no bottom of its own
    Side(cells[1], kSideTop, kBorderDashed, 60, 0);
    TLXOPageLine box = f.CellBox(cells[0], 100, 300);
    // The flag marks the box as cut by the page end. The lower cell is not added to the page, as
    // it would stand on the next one.
    box.Flags |= kLinePageEnd;
    struct Case {
        const char* name;
        bool onDesktop;
        TLXOLayoutMode mode;
        const char* sides;
    };
    const Case cases[] = {
        {"printed", false, TLXOLayoutMode::lxolayNormal, "TLRB"},
        {"desktop, pages shown", true, TLXOLayoutMode::lxolayPageGap, "TLRB"},
        {"desktop, one column", true, TLXOLayoutMode::lxolayNormal, "TLR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.engine.LayoutMode = c.mode;
        const Lines drawn = f.Paint(nullptr, true, box, c.onDesktop ? f.desktop : f.printer);
        EXPECT_EQ(SidesOf(drawn), c.sides);
        // The borrowed bottom is the next cell's top: 60 twips.
        if (std::string(c.sides) == "TLRB") {
            EXPECT_EQ(drawn.back().substr(0, 20), "fill 100,241,401,301");
        }
    }
}

TEST(BoxBorders, AMergedCellAtTheTableEndTakesTheBottomOfItsLastPart) {
    TBoxFixture f;
    std::vector<TParagraph*> cells = Column(f, 3);
    // The two lower cells become continuations of the first, so the box painted for cells[0]
    // stands for all three rows and ends where the table ends.
    cells[1]->State().Include(kParVMergeCont);
    cells[2]->State().Include(kParVMergeCont);
    const TLXOPageLine box = f.CellBox(cells[0], 100, 300);
    // The first cell still has its own bottom flag set, yet no bottom is drawn: the last part of
    // the merge decides. When that part gets a bottom of 90 twips, the strip starts at 301 - 90 =
    // 211, not at the 271 that the first cell's 30 twips would give.
    cells[2]->SetAttr(AttrCode::BorderFlags, 0x7);
    EXPECT_EQ(SidesOf(f.Paint(nullptr, true, box, f.printer)), "TLR");
    cells[2]->SetAttr(AttrCode::BorderFlags, 0xF);
    Side(cells[2], kSideBottom, kBorderDashed, 90, 0);
    const Lines drawn = f.Paint(nullptr, true, box, f.printer);
    EXPECT_EQ(SidesOf(drawn), "TLRB");
    EXPECT_EQ(drawn.back().substr(0, 20), "fill 100,211,401,301");
}

TEST(BoxBorders, BoxesRunOnAcrossPagesOfASingleColumnDisplay) {
    TBoxFixture f;
    std::vector<TParagraph*> cells = Column(f, 1);
    // A cell continued from the last page loses its top on the desktop.
    TLXOPageLine continued = f.CellBox(cells[0], 100, 300);
    // The two flags together mark a box that began on an earlier page. Whether its top shows then
    // depends on the display: it is left out on the desktop in a single column, and drawn when
    // printed or in the full layout.
    continued.Flags |= kLineFlowStart | kLineContinuedBox;
    f.engine.LayoutMode = TLXOLayoutMode::lxolayNormal;
    EXPECT_EQ(SidesOf(f.Paint(nullptr, true, continued, f.desktop)), "LRB");
    EXPECT_EQ(SidesOf(f.Paint(nullptr, true, continued, f.printer)), "TLRB");
    f.engine.LayoutMode = TLXOLayoutMode::lxolayFullLayout;
    EXPECT_EQ(SidesOf(f.Paint(nullptr, true, continued, f.desktop)), "TLRB");

    // A box reaching beyond the visible page height on a page that is not
    // the block's last: its bottom is left to the next page.
    f.body->Pages = std::make_unique<TLXOVirtPageList>();
    // The list takes over the page and returns a plain pointer to it. The second page exists so
    // that the first is not the last one, which the rule about the missing bottom requires.
    TLXOVirtPage* first = f.body->Pages->Add(std::make_unique<TLXOVirtPage>(f.body));
    f.body->Pages->Add(std::make_unique<TLXOVirtPage>(f.body));
    first->ResX = first->ResY = 1440;
    f.engine.LayoutMode = TLXOLayoutMode::lxolayNormal;
    f.engine.BorderPageHeight = 250;
    // The painter is called directly here because the fixture's Paint always passes its own page,
    // which is not in the block's list.
    TRecordingCanvas canvas(1440, 1440);
    TLXOBorderInfo borders;
    cells[0]->GetBorders(borders, false, true);
    const TLXOPageLine box = f.CellBox(cells[0], 100, 300);
    TLXOPaintModes grid = f.desktop;
    // With grid lines on, a table side that is not drawn can get a grid line instead. The mode is
    // switched on to show that a bottom left to the next page gets none.
    grid.Include(TLXOPaintMode::lxopShowGridlines);
    f.engine.PaintParagraphBorders(canvas, nullptr, true, first, false, grid, box, borders, 0);
    // No bottom, and no grid line in its place.
    EXPECT_EQ(SidesOf(Briefs(canvas)), "TLR");
    // SidesOf ignores lines, so the count is needed to prove that no grid line was drawn: three
    // dashed sides make three fills.
    EXPECT_EQ(canvas.Records().size(), 3u);
    canvas.ClearRecords();
    // The box ends at y 300. At a page height of 250 it reached beyond the page; at exactly 300 it
    // does not, so the limit itself counts as inside and the bottom is drawn.
    f.engine.BorderPageHeight = 300;
    f.engine.PaintParagraphBorders(canvas, nullptr, true, first, false, grid, box, borders, 0);
    EXPECT_EQ(SidesOf(Briefs(canvas)), "TLRB");
}

TEST(BoxBorders, HiddenTableBordersAndGridLines) {
    TBoxFixture f;
    std::vector<TParagraph*> cells = f.Row(1, kBorderSingle, 0);
    const TLXOPageLine box = f.CellBox(cells[0], 100, 300);
    struct Case {
        const char* name;
        TLXOHideTableBordersMode hide;
        bool onDesktop;
        size_t lines;
    };
    // A single border of width 0 is one hairline per side, so 4 means all sides and 0 means none.
    // The two one-sided modes are each tested on screen and in print, since either could be
    // applied to the wrong output.
    const Case cases[] = {
        {"not hidden", TLXOHideTableBordersMode::lxoDontHide, true, 4},
        {"hidden on screen, desktop", TLXOHideTableBordersMode::lxoHideOnScreen, true, 0},
        {"hidden on screen, printed", TLXOHideTableBordersMode::lxoHideOnScreen, false, 4},
        {"hidden on printer, desktop", TLXOHideTableBordersMode::lxoHideOnPrinter, true, 4},
        {"hidden on printer, printed", TLXOHideTableBordersMode::lxoHideOnPrinter, false, 0},
        {"hidden always", TLXOHideTableBordersMode::lxoHideAlways, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.engine.HideTableBorders = c.hide;
        EXPECT_EQ(f.Paint(nullptr, true, box, c.onDesktop ? f.desktop : f.printer).size(), c.lines);
    }
    // Hidden borders with grid lines shown: four grid lines in the grid colour.
    f.engine.HideTableBorders = TLXOHideTableBordersMode::lxoHideAlways;
    f.engine.GridLineColor = clLime;
    // The grid is asked for on the desktop while borders are always hidden. The four lines thus
    // come from the grid alone, which the lime colour confirms.
    TLXOPaintModes grid = f.desktop;
    grid.Include(TLXOPaintMode::lxopShowGridlines);
    EXPECT_EQ(f.Paint(nullptr, true, box, grid),
              (Lines{"line 100,100 400,100 w0 cosmetic #00FF00",
                     "line 100,100 100,300 w0 cosmetic #00FF00",
                     "line 400,100 400,300 w0 cosmetic #00FF00",
                     "line 100,300 400,300 w0 cosmetic #00FF00"}));
    // Grid lines are for table cells only.
    Border(f.par, 0, kBorderSingle, 0, 0);
    TParagraph* plain = f.Add();
    plain->SetLineCount(1);
    EXPECT_TRUE(f.Paint(plain, false, f.TextLine(plain, 0, 0), grid).empty());
}

TEST(BoxBorders, ColoursComeFromThePaletteAndUnknownIndicesDrawAutomatic) {
    TBoxFixture f;
    const int32_t red = f.props->GetColorNr(clRed);
    struct Case {
        int32_t color;
        bool grey;
        const char* expected;
    };
    // Index 0 is the automatic colour: black, or grey when the grey argument is set. Indices
    // outside the palette, such as 9999 and -5, are treated the same way, so a damaged index still
    // gives a visible border. Red is expected as 0000FF because of the stored byte order.
    const Case cases[] = {
        {red, false, "#0000FF"},  {0, false, "#000000"}, {0, true, "#808080"},
        {9999, false, "#000000"}, {-5, true, "#808080"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.color);
        // Flag 0x2 leaves the top side only, so a case gives exactly one line to examine.
        Border(f.par, 0x2, kBorderSingle, 0, c.color);
        f.par->SetLineCount(1);
        const Lines drawn = f.Paint(nullptr, false, f.TextLine(f.par, 0, 0), f.printer, 0, c.grey);
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_NE(drawn[0].find(c.expected), std::string::npos) << drawn[0];
    }
}

TEST(BoxBorders, StoredExtremesPaintWithoutFault) {
    TBoxFixture f;
    std::vector<TParagraph*> cells = f.Row(2, 99, 30000);
    for (int32_t kind : {-1, 0, 3, 4, 14, 28, 29, 255})
        for (int32_t width : {0, 1, 15, 16, 30000}) {
            // Only the first cell is changed; the second keeps kind 99 at 30000 twips. Both are
            // painted, so the comparison of their common edge also meets unequal and extreme
            // values.
            Border(cells[0], 0xF, kind, width, 1000);
            for (TParagraph* c : cells) {
                SCOPED_TRACE(std::to_string(kind) + " " + std::to_string(width));
                // The box spans the full 16-bit range of a page line, 0 to 65535. Something must
                // still be drawn, so a width far beyond the box's height may not make the border
                // disappear.
                EXPECT_FALSE(f.Paint(nullptr, true, f.CellBox(c, 0, 65535), f.printer).empty());
            }
        }
}

// ---- The cell background hook ----

TEST(CellHook, TheLayoutStartUpInstallsIt) {
    EXPECT_EQ(CellBackgroundHook(), &CellPaintHook);
}

TEST(CellHook, BoxesWithFourSidesGetThreeDFrames) {
    TBoxFixture f;
    std::vector<TParagraph*> cells = f.Row(1, kBorderSingle, 30);
    TParagraph* table = cells[0]->Table();
    // The table paragraph needs four sides of its own, because the table box takes its border from
    // it and not from the cells.
    Border(table, 0xF, kBorderSingle, 30, 0);
    const std::string face = Hex(clBtnFace);
    const std::string shadow = Hex(clBtnShadow);
    // 30 twips at 600 dots per inch: 13 units, bevels of 12.
    struct Case {
        const char* name;
        TParagraph* par;
        uint32_t flags;
        std::string topLeft, bottomRight;
    };
    // The width of 30 twips is 30 * 600 / 1440 = 12.5, rounded to 13. A bevel of 12 puts the inner
    // corners at 12 and at 200 - 12 = 188 across, and at 12 and 100 - 12 = 88 down. Raised and
    // sunken frames have the same shapes with the two colours exchanged.
    const Case cases[] = {
        {"table box: raised", table, kLineWebTableBox,
         "polygon 0,0 0,100 12,88 12,12 188,12 200,0 #" + face,
         "polygon 200,0 200,100 0,100 12,88 188,88 188,12 #" + shadow},
        {"cell box: sunken", cells[0], kLineWebCellBox,
         "polygon 0,0 0,100 12,88 12,12 188,12 200,0 #" + shadow,
         "polygon 200,0 200,100 0,100 12,88 188,88 188,12 #" + face},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLXOPageLine line;
        line.Par = c.par;
        line.Flags = c.flags;
        line.Width = 200;
        line.Height = 80;
        // The space below counts as part of the box: 80 + 20 = 100 is the bottom edge that the
        // polygons reach.
        line.Below = 20;
        TRecordingCanvas canvas(600, 600);
        // The value goes in as well as out. Going in, 4 selects the pass that draws these frames,
        // while the background test below passes 0; coming back, the hook has set it to 1.
        uint8_t result = 4;
        CellPaintHook(&f.engine, canvas, f.doc, result, line, {}, &f.page);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(Briefs(canvas), (Lines{c.topLeft, c.bottomRight}));
        EXPECT_EQ(canvas.Pen().Style, TPenStyle::psSolid);
    }
    // A width of at most one twip: one-pixel lines.
    Border(cells[0], 0xF, kBorderSingle, 1, 0);
    TLXOPageLine line;
    line.Par = cells[0];
    line.Flags = kLineWebCellBox;
    line.Width = 200;
    line.Height = 100;
    TRecordingCanvas canvas(600, 600);
    uint8_t result = 4;
    CellPaintHook(&f.engine, canvas, f.doc, result, line, {}, &f.page);
    // The four lines run round the box, each starting where the last one ended. The far edges are
    // at 199 and 99 because a one-pixel line must lie on the last column and row inside a 200 by
    // 100 box.
    EXPECT_EQ(
        Briefs(canvas),
        (Lines{"line 199,0 0,0 w0 cosmetic #" + shadow, "line 0,0 0,99 w0 cosmetic #" + shadow,
               "line 0,99 199,99 w0 cosmetic #" + face, "line 199,99 199,0 w0 cosmetic #" + face}));
    // The hook does not put the caller's brush back. It leaves a clear brush in the engine's paper
    // colour, and code that draws after it can count on that.
    EXPECT_EQ(canvas.Brush().Style, TBrushStyle::bsClear);
    EXPECT_EQ(canvas.Brush().Color, f.engine.PaperColor);
}

TEST(CellHook, BackgroundsFollowShadingTypeAndValue) {
    TBoxFixture f;
    const int32_t red = f.props->GetColorNr(clRed);
    const int32_t blue = f.props->GetColorNr(clBlue);
    struct Case {
        const char* name;
        int32_t fg, bg, type, value;  // -1: not set
        bool all;
        const char* fill;  // nullptr: nothing painted
    };
    // The value is a percentage of foreground over white or over the background. For red at 50,
    // blue and green become 255 * 50 / 100 = 127, which is 7F, while red stays FF. At 100 the
    // foreground is pure, and at 0 the background is left.
    const Case cases[] = {
        {"foreground", red, -1, -1, -1, false, "#0000FF"},
        {"white foreground gives the background", f.props->GetColorNr(clWhite), blue, -1, -1, false,
         "#FF0000"},
        {"value tints the foreground", red, -1, -1, 50, false, "#7F7FFF"},
        {"type 0 value 0 is the background", red, blue, 0, 0, false, "#FF0000"},
        {"type 2 paints nothing", red, -1, 2, -1, false, nullptr},
        {"type 2 with a value counts as 0", red, -1, 2, 100, false, "#0000FF"},
        {"no colours paint nothing", -1, -1, -1, 50, false, nullptr},
        {"all cell backgrounds: white", -1, -1, -1, -1, true, "#FFFFFF"},
        {"index beyond the palette is white", 5000, -1, -1, -1, false, "#FFFFFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new paragraph for each case keeps attributes from one case out of the next. That
        // matters because an attribute that was never set is not the same as one set to 0.
        TParagraph* p = f.Add();
        if (c.fg >= 0) p->SetAttr(AttrCode::FGColor, c.fg);
        if (c.bg >= 0) p->SetAttr(AttrCode::BGColor, c.bg);
        if (c.type >= 0) p->SetAttr(AttrCode::ShadingType, c.type);
        if (c.value >= 0) p->SetAttr(AttrCode::ShadingValue, c.value);
        TLXOPageLine line = f.TextLine(p, 0, 0);
        TRecordingCanvas canvas(600, 600);
        TLXOPaintModes modes;
        if (c.all) modes.Include(TLXOPaintMode::lxopPaintAllCellBackground);
        uint8_t result = 0;
        CellPaintHook(&f.engine, canvas, f.doc, result, line, modes, &f.page);
        // The hook reports 1 even when it painted nothing, so the result cannot be used to find
        // out whether a background was drawn.
        EXPECT_EQ(result, 1);
        const Lines drawn = Briefs(canvas);
        if (!c.fill) {
            EXPECT_TRUE(drawn.empty());
            continue;
        }
        ASSERT_EQ(drawn.size(), 1u);
        // The fill covers the text line exactly, 100 to 500 and 0 to 100, without the extra unit
        // that border strips have at their far edges.
        EXPECT_EQ(drawn[0], std::string("fill 100,0,500,100 ") + c.fill);
        EXPECT_EQ(canvas.Brush().Style, TBrushStyle::bsClear);
        // Pass C leaves text lines alone.
        TRecordingCanvas passC(600, 600);
        result = 4;
        CellPaintHook(&f.engine, passC, f.doc, result, line, modes, &f.page);
        EXPECT_TRUE(passC.Records().empty());
    }
}

// ---- Gradients, ramps, tiles, patterns and frames ----

TEST(DrawingHelpers, GradientStartsWithTheFirstColourInTheFirstColumn) {
    TRecordingCanvas canvas(96, 96);
    canvas.Brush().Color = clYellow;
    // Column i of 3 has the start colour plus i / 3 of the difference: 0, 255 / 3 = 85 or 55 in
    // hex, and 170 or AA. The end colour itself is never reached. With the flag false the steps
    // run down the rows, and two rows give FF and then 80.
    DrawGradient(canvas, {10, 0, 13, 5}, 0x000000, true, 0x0000FF);
    EXPECT_EQ(Briefs(canvas), (Lines{"fill 10,0,11,5 #000000", "fill 11,0,12,5 #000055",
                                     "fill 12,0,13,5 #0000AA"}));
    EXPECT_EQ(canvas.Brush().Color, clYellow);
    canvas.ClearRecords();
    DrawGradient(canvas, {0, 0, 4, 2}, 0xFFFFFF, false, 0x000000);
    EXPECT_EQ(Briefs(canvas), (Lines{"fill 0,0,4,1 #FFFFFF", "fill 0,1,4,2 #808080"}));
    canvas.ClearRecords();
    DrawGradient(canvas, {0, 0, 0, 0}, 0, true, 0xFFFFFF);
    EXPECT_TRUE(canvas.Records().empty());
}

TEST(DrawingHelpers, GreyRampRunsDownFrom192) {
    struct Case {
        const char* name;
        bool reverse, mirror;
        Lines expected;
    };
    // A depth of 64 over four columns is a step of 16: C0, B0, A0, 90. Mirrored, the same depth is
    // spread over the two columns of one half, so the step is 32 and the ramp goes C0, A0 and back
    // again.
    const Case cases[] = {
        {"plain",
         false,
         false,
         {"fill 0,0,1,3 #C0C0C0", "fill 1,0,2,3 #B0B0B0", "fill 2,0,3,3 #A0A0A0",
          "fill 3,0,4,3 #909090"}},
        {"reverse",
         true,
         false,
         {"fill 0,0,1,3 #909090", "fill 1,0,2,3 #A0A0A0", "fill 2,0,3,3 #B0B0B0",
          "fill 3,0,4,3 #C0C0C0"}},
        {"mirror",
         false,
         true,
         {"fill 0,0,1,3 #C0C0C0", "fill 1,0,2,3 #A0A0A0", "fill 2,0,3,3 #A0A0A0",
          "fill 3,0,4,3 #C0C0C0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRecordingCanvas canvas(96, 96);
        // Without a picture the colour argument has no effect: red is passed and greys come out.
        // The last argument chooses columns when true and rows when false.
        DrawShadedBackground(canvas, {0, 0, 4, 3}, 64, c.reverse, clRed, false, nullptr, c.mirror,
                             true);
        EXPECT_EQ(Briefs(canvas), c.expected);
    }
    // A deep ramp stops at black; one row of one pixel is the start level.
    TRecordingCanvas canvas(96, 96);
    // The step is 1000 / 2 = 500, so the second row would be 192 - 500. It is held at 0, as a
    // negative level would otherwise spill into the other colour bytes.
    DrawShadedBackground(canvas, {0, 0, 2, 2}, 1000, false, clRed, false, nullptr, false, false);
    EXPECT_EQ(Briefs(canvas), (Lines{"fill 0,0,2,1 #C0C0C0", "fill 0,1,2,2 #000000"}));
    canvas.ClearRecords();
    DrawShadedBackground(canvas, {0, 0, 1, 1}, 50, false, clRed, false, nullptr, true, true);
    EXPECT_EQ(Briefs(canvas), (Lines{"fill 0,0,1,1 #C0C0C0"}));
}

TEST(DrawingHelpers, ShadedBackgroundsDrawTheirPicture) {
    auto bitmap = GraphicsBackend().CreateBitmap();
    bitmap->SetSize(4, 4);
    TRecordingCanvas canvas(96, 96);
    // With the tile flag set, the 4 by 4 bitmap is repeated over the rectangle and nothing but
    // images is recorded. With the flag off, further down, a single image is stretched to the full
    // 10 by 10.
    DrawShadedBackground(canvas, {0, 0, 10, 10}, 0, false, clRed, true, bitmap.get(), false, true);
    ASSERT_FALSE(canvas.Records().empty());
    for (const TCanvasRecord& r : canvas.Records()) EXPECT_EQ(r.Kind, TCanvasRecordKind::rkImage);
    canvas.ClearRecords();
    DrawShadedBackground(canvas, {0, 0, 10, 10}, 0, false, clRed, false, bitmap.get(), false, true);
    ASSERT_EQ(canvas.Records().size(), 1u);
    EXPECT_EQ(canvas.Records()[0].Rect, (TRect{0, 0, 10, 10}));
    // A metafile goes over a fill of the colour.
    TMetafile metafile;
    metafile.SetSize(5, 5);
    canvas.ClearRecords();
    DrawShadedBackground(canvas, {0, 0, 10, 10}, 0, false, clRed, true, &metafile, false, true);
    // A metafile need not cover its whole area, so the fill has to come first; drawn after the
    // picture it would hide it.
    ASSERT_FALSE(canvas.Records().empty());
    EXPECT_EQ(Brief(canvas.Records()[0]), "fill 0,0,10,10 #0000FF");
}

TEST(DrawingHelpers, TileGraphicCoversTheRectangleAndSkipsEmptyGraphics) {
    auto bitmap = GraphicsBackend().CreateBitmap();
    bitmap->SetSize(10, 10);
    TRecordingCanvas canvas(96, 96);
    // The scaled size 10 * 1.005 = 10.05 becomes whole pixels, 10, so the copies join without
    // gaps. A rectangle of 25 by 15 takes three columns and two rows, and the last ones reach to
    // 30 and 20. The clip keeps the surplus from showing, and it must be gone again after the
    // call.
    TileGraphic(canvas, {0, 0, 25, 15}, bitmap.get(), 1.005);
    std::vector<TRect> dest;
    for (const TCanvasRecord& r : canvas.Records()) {
        EXPECT_EQ(r.Kind, TCanvasRecordKind::rkImage);
        EXPECT_TRUE(r.HasClip);
        dest.push_back(r.Rect);
    }
    EXPECT_EQ(dest, (std::vector<TRect>{{0, 0, 10, 10},
                                        {10, 0, 20, 10},
                                        {20, 0, 30, 10},
                                        {0, 10, 10, 20},
                                        {10, 10, 20, 20},
                                        {20, 10, 30, 20}}));
    EXPECT_FALSE(canvas.HasClip());
    // Scaled copies.
    canvas.ClearRecords();
    // Half size gives copies of 5 by 5, so two across and two down fill the rectangle.
    TileGraphic(canvas, {0, 0, 10, 10}, bitmap.get(), 0.5);
    EXPECT_EQ(canvas.Records().size(), 4u);
    // Nothing to tile: no graphic, 0 pixels, or scaled below one pixel.
    auto empty = GraphicsBackend().CreateBitmap();
    for (double scale : {1.0, 3.0}) {
        canvas.ClearRecords();
        TileGraphic(canvas, {0, 0, 100, 100}, empty.get(), scale);
        TileGraphic(canvas, {0, 0, 100, 100}, nullptr, scale);
        EXPECT_TRUE(canvas.Records().empty());
    }
    // Under a clip only the copies that reach into it are drawn, however
    // large the rectangle.
    canvas.SaveState();
    canvas.IntersectClipRect({12, 0, 15, 5});
    // Of the 2,000,000,000 units across, just the copy from 10 to 20 meets the clip from 12 to 15.
    // Walking from the rectangle's corner through all copies would take practically forever, so
    // the start has to be computed from the clip.
    TileGraphic(canvas, {0, 0, 2000000000, 2000000000}, bitmap.get(), 1.0);
    ASSERT_EQ(canvas.Records().size(), 1u);
    EXPECT_EQ(canvas.Records()[0].Rect, (TRect{10, 0, 20, 10}));
    canvas.ClearRecords();
    // Two million columns give five fills for a clip three columns wide. The amount of work
    // follows the clip and not the rectangle.
    DrawGradient(canvas, {-1000000, 0, 1000000, 5}, 0, true, 0xFFFFFF);
    EXPECT_EQ(canvas.Records().size(), 5u);
    canvas.RestoreState(-1);
    canvas.ClearRecords();
    // A scale of 0.01 makes the copy a tenth of a pixel wide. A step of zero, a negative one or
    // one that is not a number would never reach the end of the rectangle, so such scales have to
    // be refused before the loop.
    TileGraphic(canvas, {0, 0, 100, 100}, bitmap.get(), 0.01);
    TileGraphic(canvas, {0, 0, 100, 100}, bitmap.get(), -2.0);
    TileGraphic(canvas, {0, 0, 100, 100}, bitmap.get(), std::nan(""));
    EXPECT_TRUE(canvas.Records().empty());
}

TEST(DrawingHelpers, PatternLinesWalkInSteps) {
    struct Case {
        const char* name;
        int32_t kind, divisor;
        TPoint to;
        Lines expected;
    };
    // The base length is 100 divided by the divisor: 10 for divisor 10 and 5 for 20. Dots are one
    // unit long and are placed one base length apart. Going backwards, the last dot starts on the
    // end point -20 and runs on to -21, so a pattern may pass its end by one unit.
    const Case cases[] = {
        {"dashes",
         0,
         10,
         {50, 0},
         {"line 0,0 10,0 w1 #000000", "line 20,0 30,0 w1 #000000", "line 40,0 50,0 w1 #000000"}},
        {"dashes with wider gaps",
         0,
         20,
         {25, 0},
         {"line 0,0 5,0 w1 #000000", "line 15,0 20,0 w1 #000000"}},
        {"dots",
         1,
         10,
         {0, 25},
         {"line 0,0 0,1 w1 #000000", "line 0,10 0,11 w1 #000000", "line 0,20 0,21 w1 #000000"}},
        {"dash dot",
         2,
         10,
         {50, 0},
         {"line 0,0 10,0 w1 #000000", "line 20,0 21,0 w1 #000000", "line 40,0 50,0 w1 #000000"}},
        {"backwards",
         1,
         10,
         {-20, 0},
         {"line 0,0 -1,0 w1 #000000", "line -10,0 -11,0 w1 #000000",
          "line -20,0 -21,0 w1 #000000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRecordingCanvas canvas(96, 96);
        // The pen starts out dashed so that the check after the call means something: the function
        // sets a solid pen and leaves it that way instead of restoring the caller's style.
        canvas.Pen().Style = TPenStyle::psDash;
        DrawPatternLine(canvas, 100, {0, 0}, c.kind, c.divisor, c.to);
        EXPECT_EQ(Briefs(canvas), c.expected);
        EXPECT_EQ(canvas.Pen().Style, TPenStyle::psSolid);
    }
    // A step never falls below 2, a divisor of 0 counts as 1.
    TRecordingCanvas canvas(96, 96);
    // The step would be 1 / 1 = 1 and is raised to 2, which gives dots at 0, 2 and 4. Without the
    // minimum, a step of 0 could keep the walk from advancing.
    DrawPatternLine(canvas, 1, {0, 0}, 1, 0, {4, 0});
    EXPECT_EQ(canvas.Records().size(), 3u);
}

TEST(DrawingHelpers, ObjectFramesAndOutlines) {
    TRecordingCanvas canvas(72, 72);
    // 3 points at 72 dots per inch, outside the box, with a shadow.
    DrawObjectFrame(canvas, 10, 20, true, clRed, 72, 0x0E, 30, 40);
    ASSERT_EQ(canvas.Records().size(), 3u);
    EXPECT_EQ(Brief(canvas.Records()[0]).substr(0, 16), "line 53,23 53,53");
    EXPECT_EQ(Brief(canvas.Records()[1]).substr(0, 16), "line 53,53 13,53");
    EXPECT_EQ(canvas.Records()[0].Pen.Color, ColorToRGB(clBtnShadow));
    EXPECT_EQ(canvas.Records()[2].Kind, TCanvasRecordKind::rkRectangle);
    EXPECT_EQ(canvas.Records()[2].Rect, (TRect{9, 19, 50, 50}));
    EXPECT_EQ(canvas.Records()[2].Pen.Color, clRed);
    // The frame is drawn without a fill; a visible brush would paint over the object inside it.
    EXPECT_FALSE(canvas.Records()[2].Brush.Visible());
    // The pen is left at width 0 after a frame. DrawRectOutline, tested further down, restores the
    // pen instead, so the two are not interchangeable for a caller with its own pen settings.
    EXPECT_EQ(canvas.Pen().Width, 0);
    // Inside the box.
    canvas.ClearRecords();
    DrawObjectFrame(canvas, 10, 20, false, clRed, 72, 0x06, 30, 40);
    ASSERT_EQ(canvas.Records().size(), 1u);
    EXPECT_EQ(canvas.Records()[0].Rect, (TRect{11, 21, 48, 48}));
    // An outline restores pen and brush.
    canvas.Pen().Style = TPenStyle::psDot;
    canvas.Pen().Color = clLime;
    canvas.Pen().Width = 7;
    canvas.Brush().Style = TBrushStyle::bsSolid;
    canvas.ClearRecords();
    // Here width comes before height, the reverse of DrawObjectFrame: 1 + 10 = 11 is the right
    // edge and 2 + 20 = 22 the bottom. The pen and brush values set above differ from the
    // outline's own, so a missing restore would show.
    DrawRectOutline(canvas, 1, 2, clBlue, 2, 10, 20);
    ASSERT_EQ(canvas.Records().size(), 1u);
    EXPECT_EQ(canvas.Records()[0].Rect, (TRect{1, 2, 11, 22}));
    EXPECT_EQ(canvas.Records()[0].Pen.Color, clBlue);
    EXPECT_EQ(canvas.Pen().Style, TPenStyle::psDot);
    EXPECT_EQ(canvas.Pen().Color, clLime);
    EXPECT_EQ(canvas.Pen().Width, 7);
    EXPECT_EQ(canvas.Brush().Style, TBrushStyle::bsSolid);
}

// ---- Comment records ----

namespace {

// Writes the low byte first by shifting, so the expected bytes do not depend on the byte order of
// the machine that runs the test.
std::vector<uint8_t> Int(uint32_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

std::vector<uint8_t> Bytes(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Adds neither a length nor a terminating zero. The expected records therefore state the length
// separately, in the Int placed before the text.
std::vector<uint8_t> Text(const std::string& s) {
    return {s.begin(), s.end()};
}

}  // namespace

TEST(MetaMarkers, RecordsAreWrittenByTheirDocumentedLayout) {
    TRecordingCanvas canvas(96, 96);
    const TRect rect{1, 2, 300, -4};
    const auto head = [&](uint32_t tag) {
        // The header is six 32-bit numbers, 24 bytes: the tag, a fixed number and the four edges.
        // The bottom edge of -4 is stored in two's complement, FFFFFFFC. The data length follows
        // as a seventh number, which gives the 28 bytes checked below.
        return Bytes({Int(tag), Int(120269), Int(1), Int(2), Int(300), Int(0xFFFFFFFC)});
    };
    // Quotation marks are removed when they enclose the whole text, so the length is 8 and not 10.
    // The next two calls show the limits: a lone mark is kept, and so is a closing mark whose text
    // does not begin with one.
    WriteMetaMarker(canvas, 606, rect, "\"My title\"");
    WriteMetaMarker(canvas, 501, rect, "\"");
    WriteMetaMarker(canvas, 502, rect, "a\"b\"");
    WriteMetaMarkerEx(canvas, 3013, rect, "TableNameTooLong", 7, "x");
    const uint8_t raw[] = {0, 0xFF, 7};
    // Raw data is stored with its length, so the zero at its start does not end it and all three
    // bytes are written.
    WriteMetaMarkerData(canvas, 2501, rect, raw);
    ASSERT_EQ(canvas.Records().size(), 5u);
    const auto& r = canvas.Records();
    EXPECT_EQ(r[0].Tag, 606u);
    EXPECT_EQ(r[0].Data, Bytes({head(606), Int(8), Text("My title")}));
    EXPECT_EQ(r[0].Data.size(), 28u + 8);
    EXPECT_EQ(r[1].Data, Bytes({head(501), Int(1), Text("\"")}));
    EXPECT_EQ(r[2].Data, Bytes({head(502), Int(4), Text("a\"b\"")}));
    // The name field is always 16 bytes: a longer name is cut to 11 characters and the rest is
    // filled with zeros. The stored length of 33 covers the four numbers, the name and the text,
    // 16 + 16 + 1.
    std::vector<uint8_t> name = Text("TableNameTo");
    name.resize(16, 0);
    EXPECT_EQ(r[3].Data,
              Bytes({head(3013), Int(33), Int(0), Int(0), Int(7), Int(0), name, Text("x")}));
    EXPECT_EQ(r[3].Data.size(), 60u + 1);
    EXPECT_EQ(r[4].Data, Bytes({head(2501), Int(3), {0, 0xFF, 7}}));
}

}  // namespace borders_test
