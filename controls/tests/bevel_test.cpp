// Bevels as recorded lines, gradients as bands of pixels, and the property
// objects' clamping and change notifications.
#include "controls/bevel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/recording.h"
#include "platform/graphics/tests/pixels.h"

using namespace controls;
using namespace platform;

namespace bevel_test {
namespace {

using TCut = TglBevelCut;

// The recorded lines as "D(x1,y1)-(x2,y2)" with D, S or H for dark shadow,
// shadow and highlight.
std::vector<std::string> Lines(const TRecordingCanvas& canvas) {
    // Keeps the order of drawing, so a comparison with the result also checks which line is drawn
    // over which at the corners. Fills are left out.
    std::vector<std::string> out;
    for (const TCanvasRecord& r : canvas.Records()) {
        if (r.Kind != TCanvasRecordKind::rkPolyline) continue;
        const TColor c = r.Pen.Color;
        // System colours are resolved before comparing, as the recorded pen holds plain RGB. A
        // colour outside the three becomes "?", so a wrong pen fails the comparison instead of
        // dropping the line.
        const char tag = c == ColorToRGB(cl3DDkShadow)     ? 'D'
                         : c == ColorToRGB(clBtnShadow)    ? 'S'
                         : c == ColorToRGB(clBtnHighlight) ? 'H'
                                                           : '?';
        // Reads the first two points of the first polyline, which is enough for a straight line;
        // further points would go unnoticed.
        const auto& p = r.Points.at(0);
        out.push_back(std::string(1, tag) + "(" + std::to_string(p[0].X) + "," +
                      std::to_string(p[0].Y) + ")-(" + std::to_string(p[1].X) + "," +
                      std::to_string(p[1].Y) + ")");
    }
    return out;
}

// One bevel and its expected outcome: the lines in drawing order, and the rectangle left inside
// for the next cut or the content.
struct BevelCase {
    const char* name;
    TCut outer, inner;
    bool bold;
    TglSides sides;
    std::vector<std::string> lines;
    TRect rest;
};

// The right and bottom edges are drawn at coordinates 30 and 20 themselves, so the rectangle
// counts them as inside. One plain cut takes a pixel from each side: {10,10,30,20} becomes
// {11,11,29,19}.
TEST(DrawBevel, EachCutDrawsItsLinesAndShrinksTheRectangle) {
    const TglSides all = AllSides();
    const TglSides noBottom = all - TglSides{TglSide::fsdBottom};
    // A missing side gives no line and takes no space: without the left side the rest still starts
    // at 10, and the inner bottom line starts at 10 instead of 11.
    const TglSides noLeft = all - TglSides{TglSide::fsdLeft};
    // Bold doubles just the dark sides, so the rest shrinks unevenly: lowered loses two pixels at
    // left and top, raised two at right and bottom. With two cuts, the inner one works on what the
    // outer one left, hence its lines from 11 to 29 and a rest of {12,12,28,18}.
    const BevelCase cases[] = {
        {"lowered",
         TCut::bvLowered,
         TCut::bvNone,
         false,
         all,
         {"S(10,10)-(10,20)", "S(10,10)-(30,10)", "H(30,10)-(30,20)", "H(10,20)-(31,20)"},
         {11, 11, 29, 19}},
        {"lowered bold",
         TCut::bvLowered,
         TCut::bvNone,
         true,
         all,
         {"D(10,10)-(10,20)", "S(11,11)-(11,20)", "D(10,10)-(30,10)", "S(11,11)-(30,11)",
          "H(30,10)-(30,20)", "H(10,20)-(31,20)"},
         {12, 12, 29, 19}},
        {"lowered bold without a bottom side",
         TCut::bvLowered,
         TCut::bvNone,
         true,
         noBottom,
         {"D(10,10)-(10,20)", "S(11,11)-(11,21)", "D(10,10)-(30,10)", "S(11,11)-(30,11)",
          "H(30,10)-(30,20)"},
         {12, 12, 29, 20}},
        {"raised",
         TCut::bvRaised,
         TCut::bvNone,
         false,
         all,
         {"H(10,10)-(10,21)", "H(10,10)-(30,10)", "S(30,10)-(30,21)", "S(10,20)-(30,20)"},
         {11, 11, 29, 19}},
        {"raised bold",
         TCut::bvRaised,
         TCut::bvNone,
         true,
         all,
         {"H(10,10)-(10,21)", "H(10,10)-(30,10)", "D(30,10)-(30,21)", "S(29,11)-(29,21)",
          "D(10,20)-(30,20)", "S(11,19)-(30,19)"},
         {11, 11, 28, 18}},
        {"raised bold without a left side",
         TCut::bvRaised,
         TCut::bvNone,
         true,
         noLeft,
         {"H(10,10)-(30,10)", "D(30,10)-(30,21)", "S(29,11)-(29,21)", "D(10,20)-(30,20)",
          "S(10,19)-(30,19)"},
         {10, 11, 28, 18}},
        {"space",
         TCut::bvSpace,
         TCut::bvNone,
         false,
         all,
         {"S(10,10)-(10,20)", "S(10,10)-(30,10)", "S(30,10)-(30,20)", "S(10,20)-(31,20)"},
         {11, 11, 29, 19}},
        {"raised outside, lowered inside",
         TCut::bvRaised,
         TCut::bvLowered,
         false,
         all,
         {"H(10,10)-(10,21)", "H(10,10)-(30,10)", "S(30,10)-(30,21)", "S(10,20)-(30,20)",
          "S(11,11)-(11,19)", "S(11,11)-(29,11)", "H(29,11)-(29,19)", "H(11,19)-(30,19)"},
         {12, 12, 28, 18}},
        {"no cut", TCut::bvNone, TCut::bvNone, true, all, {}, {10, 10, 30, 20}},
    };
    for (const BevelCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh canvas for each case keeps the records of one bevel out of the next comparison.
        TRecordingCanvas canvas(96, 96);
        TRect rest;
        DrawBevel(canvas, {10, 10, 30, 20}, c.sides, rest, true, clRed, c.bold, c.outer, c.inner);
        EXPECT_EQ(Lines(canvas), c.lines);
        EXPECT_EQ(rest, c.rest);
        for (const TCanvasRecord& r : canvas.Records())
            EXPECT_NE(r.Kind, TCanvasRecordKind::rkFillRect);  // transparent
    }
}

// The fill comes after the lines and covers the rest of the rectangle, so the record order matters
// here: the last record is the fill, the first a bevel line.
TEST(DrawBevel, OpaqueFillsWhatRemainsOnePixelLargerAndWidthZeroDrawsOnePixel) {
    TRecordingCanvas canvas(96, 96);
    // Width 0 has to come out as 1 in the recorded pen, while the dotted style has to survive
    // unchanged.
    canvas.Pen().Width = 0;
    canvas.Pen().Style = TPenStyle::psDot;
    TRect rest;
    DrawBevel(canvas, {0, 0, 20, 10}, AllSides(), rest, false, clRed, false, TCut::bvLowered,
              TCut::bvNone);
    // Stops the test if the last record is no fill, since the checks below read its rectangle and
    // brush.
    ASSERT_EQ(canvas.Records().back().Kind, TCanvasRecordKind::rkFillRect);
    // The lowered cut leaves {1,1,19,9} with its last column and row counted as inside. A filled
    // rectangle excludes its right and bottom edges, so both grow by one to cover the same pixels.
    EXPECT_EQ(canvas.Records().back().Rect, (TRect{1, 1, 20, 10}));
    EXPECT_EQ(canvas.Records().back().Brush.Color, clRed);
    EXPECT_EQ(canvas.Records().front().Pen.Width, 1);
    EXPECT_EQ(canvas.Records().front().Pen.Style, TPenStyle::psDot);
}

// ---- gradients ----

std::unique_ptr<TGradient> Gradient(TglGradientDir dir, TColor from, TColor to, int32_t steps) {
    // A new gradient is inactive and would draw nothing, so it is switched on here; tests of the
    // inactive state switch it off again.
    auto g = std::make_unique<TGradient>();
    g->SetActive(true);
    g->SetOrientation(dir);
    g->SetFromColor(from);
    g->SetToColor(to);
    g->SetSteps(steps);
    return g;
}

// Reads one row from left to right. The mask drops the top byte, so that just the three colour
// bytes are compared.
std::vector<TColor> Row(const TBitmap& b, int32_t y) {
    std::vector<TColor> out;
    for (int32_t x = 0; x < b.Width(); ++x) out.push_back(b.Pixel(x, y) & 0xFFFFFF);
    return out;
}

// The same for one column, from top to bottom, which is how stacked horizontal bands are read.
std::vector<TColor> Column(const TBitmap& b, int32_t x) {
    std::vector<TColor> out;
    for (int32_t y = 0; y < b.Height(); ++y) out.push_back(b.Pixel(x, y) & 0xFFFFFF);
    return out;
}

TEST(DrawGradient, HorizontalAndVerticalBandsRunFromColourToColour) {
    // Three bands over 9 pixels: black, grey (0 + MulDiv(1, 255, 2) = 128), white.
    const std::vector<TColor> want = {0,        0,       0,       0x808080, 0x808080,
                                      0x808080, clWhite, clWhite, clWhite};
    auto h = FilledBitmap(4, 9, clRed);
    // The gradient is a temporary that lives until the end of this statement, long enough for the
    // drawing. Horizontal names the direction of the bands, so the colour changes from top to
    // bottom.
    DrawGradient(*Gradient(TglGradientDir::fgdHorizontal, clBlack, clWhite, 3), h->Canvas(),
                 {0, 0, 4, 9}, 1, TPenStyle::psSolid);
    EXPECT_EQ(Column(*h, 0), want);
    // The last column must match the first, which shows that the bands reach across the full
    // width.
    EXPECT_EQ(Column(*h, 3), want);
    auto v = FilledBitmap(9, 4, clRed);
    DrawGradient(*Gradient(TglGradientDir::fgdVertical, clBlack, clWhite, 3), v->Canvas(),
                 {0, 0, 9, 4}, 1, TPenStyle::psSolid);
    EXPECT_EQ(Row(*v, 2), want);
}

// Asks for 255 steps on 5 rows. The limit gives 5 bands, and the divisor is 4 so that the last one
// reaches the end colour exactly; MulDiv rounds, so 63.75 becomes 0x40.
TEST(DrawGradient, StepsAreLimitedByTheLengthSoEveryRowIsABand) {
    auto b = FilledBitmap(2, 5, clRed);
    DrawGradient(*Gradient(TglGradientDir::fgdHorizontal, clBlack, clWhite, 255), b->Canvas(),
                 {0, 0, 2, 5}, 1, TPenStyle::psSolid);
    // Five bands: MulDiv(i, 255, 4).
    EXPECT_EQ(Column(*b, 1), (std::vector<TColor>{0, 0x404040, 0x808080, 0xBFBFBF, clWhite}));
}

TEST(DrawGradient, PercentFillingStopsTheBandsAndLeavesTheRest) {
    struct Case {
        int32_t percent;
        int32_t bandsDrawn;
    };
    // Ten bands: after band i the drawing stops once i * 10 exceeds the percentage.
    for (const Case& c : {Case{0, 2}, Case{35, 5}, Case{50, 7}, Case{100, 10}}) {
        SCOPED_TRACE(c.percent);
        auto g = Gradient(TglGradientDir::fgdVertical, clBlack, clBlue, 10);
        g->SetPercentFilling(c.percent);
        auto b = FilledBitmap(10, 1, clRed);
        DrawGradient(*g, b->Canvas(), {0, 0, 10, 1}, 1, TPenStyle::psSolid);
        // Comparing the two conditions checks both directions: pixels before the limit must be
        // painted and those from it on must still be red. Black to blue contains no red that could
        // be mistaken for the background.
        for (int32_t x = 0; x < 10; ++x) EXPECT_EQ(b->Pixel(x, 0) == clRed, x >= c.bandsDrawn) << x;
    }
}

// Each half of the 8 pixels gets 4 bands in steps of 255 / 3 = 85, or 0x55. The second half
// mirrors the first, so the end colour appears twice in the middle.
TEST(DrawGradient, ConvergentHalvesMeetInTheToColour) {
    auto h = FilledBitmap(1, 8, clRed);
    DrawGradient(*Gradient(TglGradientDir::fgdHorzConvergent, clBlack, clWhite, 255), h->Canvas(),
                 {0, 0, 1, 8}, 1, TPenStyle::psSolid);
    const std::vector<TColor> want = {0,       0x555555, 0xAAAAAA, clWhite,
                                      clWhite, 0xAAAAAA, 0x555555, 0};
    EXPECT_EQ(Column(*h, 0), want);
    auto v = FilledBitmap(8, 1, clRed);
    DrawGradient(*Gradient(TglGradientDir::fgdVertConvergent, clBlack, clWhite, 255), v->Canvas(),
                 {0, 0, 8, 1}, 1, TPenStyle::psSolid);
    EXPECT_EQ(Row(*v, 0), want);
}

TEST(DrawGradient, RectangleBandsNestTowardsTheMiddle) {
    auto b = FilledBitmap(8, 8, clRed);
    DrawGradient(*Gradient(TglGradientDir::fgdRectangle, clBlack, clWhite, 255), b->Canvas(),
                 {0, 0, 8, 8}, 1, TPenStyle::psSolid);
    // Half of 8 gives 4 bands, each inset one pixel more.
    EXPECT_EQ(Row(*b, 3), (std::vector<TColor>{0, 0x555555, 0xAAAAAA, clWhite, clWhite, 0xAAAAAA,
                                               0x555555, 0}));
    // The top row lies wholly in the outermost band, so it has the start colour throughout, unlike
    // row 3, which crosses all four bands.
    EXPECT_EQ(Row(*b, 0), std::vector<TColor>(8, 0));
}

TEST(DrawGradient, DiagonalBiasesStartAtTheirCorner) {
    for (TglGradientDir dir : {TglGradientDir::fgdLeftBias, TglGradientDir::fgdRightBias}) {
        SCOPED_TRACE(static_cast<int>(dir));
        auto b = FilledBitmap(6, 6, clRed);
        DrawGradient(*Gradient(dir, clBlack, clWhite, 255), b->Canvas(), {0, 0, 6, 6}, 1,
                     TPenStyle::psSolid);
        const bool left = dir == TglGradientDir::fgdLeftBias;
        // The right bias is the mirror image of the left one, so the same checks serve both once
        // the x coordinates are swapped.
        const int32_t nearX = left ? 0 : 5, farX = left ? 5 : 0;
        EXPECT_EQ(b->Pixel(nearX, 0) & 0xFFFFFF, 0u);  // the first line's colour
        EXPECT_EQ(b->Pixel(farX, 5) & 0xFFFFFF, clWhite);
        // Each anti-diagonal (diagonal) is one line of one colour, darker nearer the corner.
        TColor prior = 0;
        // A 6 by 6 square has 6 + 6 - 1 = 11 diagonals, numbered by the distance from the starting
        // corner.
        for (int32_t d = 0; d < 11; ++d) {
            TColor colour = clNone;
            for (int32_t y = 0; y < 6; ++y) {
                const int32_t k = d - y;
                // Skips the places where the diagonal lies outside the square: for d = 7, row 0
                // would need k = 7, and the first valid pixel is k = 5 in row 2.
                if (k < 0 || k > 5) continue;
                const TColor p = b->Pixel(left ? k : 5 - k, y) & 0xFFFFFF;
                // A red pixel is one that no line reached, so this catches gaps between
                // neighbouring diagonals.
                ASSERT_NE(p, clRed) << d;
                if (colour == clNone) colour = p;
                EXPECT_EQ(p, colour) << d;
            }
            // One byte is enough, as black to white has equal components. Equal neighbours are
            // allowed; a step back towards black is not.
            EXPECT_GE(colour & 0xFF, prior & 0xFF) << d;
            prior = colour;
        }
    }
}

// The rectangle starts at (3,4) rather than at the origin, so a buffer copied to the wrong place
// or drawn with the wrong offset shows up as a difference.
TEST(DrawGradient, BufferedDrawGivesTheSamePixels) {
    for (TglGradientDir dir :
         {TglGradientDir::fgdHorizontal, TglGradientDir::fgdVertical, TglGradientDir::fgdLeftBias,
          TglGradientDir::fgdRightBias, TglGradientDir::fgdRectangle,
          TglGradientDir::fgdHorzConvergent, TglGradientDir::fgdVertConvergent}) {
        SCOPED_TRACE(static_cast<int>(dir));
        auto g = Gradient(dir, clBlue, clYellow, 40);
        auto direct = FilledBitmap(30, 20, clRed);
        DrawGradient(*g, direct->Canvas(), {3, 4, 27, 19}, 1, TPenStyle::psSolid);
        g->SetBufferedDraw(true);
        auto buffered = FilledBitmap(30, 20, clRed);
        DrawGradient(*g, buffered->Canvas(), {3, 4, 27, 19}, 1, TPenStyle::psSolid);
        // Compares the pictures as text first, which is easier to read on failure; the loop below
        // then compares the exact colours.
        EXPECT_EQ(Dump(*direct), Dump(*buffered));
        for (int32_t y = 0; y < 20; ++y)
            for (int32_t x = 0; x < 30; ++x)
                ASSERT_EQ(direct->Pixel(x, y), buffered->Pixel(x, y)) << x << "," << y;
        // Column 2 lies just left of the rectangle, in a row that the gradient does cover, so the
        // buffer must not spill over the edge.
        EXPECT_EQ(buffered->Pixel(2, 10) & 0xFFFFFF, clRed);  // outside the rectangle
    }
}

// With black at both ends the bands cannot be told apart, which leaves the hatch alone to be seen.
// Its lines fall on columns 0 and 8, and the white between them must stay.
TEST(DrawGradient, HatchedBandsSetOnlyThePatternsPixels) {
    auto g = Gradient(TglGradientDir::fgdHorizontal, clBlack, clBlack, 2);
    g->SetBrushStyle(TBrushStyle::bsVertical);
    auto b = FilledBitmap(16, 4, clWhite);
    DrawGradient(*g, b->Canvas(), {0, 0, 16, 4}, 1, TPenStyle::psSolid);
    EXPECT_EQ(Dump(*b), "K.......K.......\nK.......K.......\nK.......K.......\nK.......K.......\n");
}

TEST(DrawGradient, NothingWhenInactiveOneStepOrBelowSixteenBits) {
    struct Case {
        const char* name;
        bool active;
        int32_t steps;
        TPixelFormat format;
    };
    // Each case breaks a single condition and keeps the others valid, so a failure points to the
    // condition that was ignored.
    const Case cases[] = {
        {"inactive", false, 255, TPixelFormat::pf24bit},
        {"one step", true, 1, TPixelFormat::pf24bit},
        {"monochrome", true, 255, TPixelFormat::pf1bit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto g = Gradient(TglGradientDir::fgdHorizontal, clBlack, clBlack, c.steps);
        g->SetActive(c.active);
        auto b = FilledBitmap(4, 4, clWhite);
        // The format is changed after the white fill and before the drawing, because it is the
        // format of the target that the drawing has to refuse.
        b->SetPixelFormat(c.format);
        DrawGradient(*g, b->Canvas(), {0, 0, 4, 4}, 1, TPenStyle::psSolid);
        EXPECT_EQ(Dump(*b), "....\n....\n....\n....\n");
    }
}

// ---- property objects ----

TEST(GradientProperties, StepsAndPercentAreClamped) {
    struct Case {
        int32_t given, steps;
    };
    TGradient g;
    for (const Case& c :
         {Case{300, 255}, Case{256, 255}, Case{255, 255}, Case{2, 2}, Case{0, 1}, Case{-5, 1}}) {
        g.SetSteps(c.given);
        EXPECT_EQ(g.Steps(), c.steps) << c.given;
    }
    g.SetPercentFilling(150);
    EXPECT_EQ(g.PercentFilling(), 100);
    g.SetPercentFilling(-1);
    EXPECT_EQ(g.PercentFilling(), 0);
}

TEST(GradientProperties, DefaultsAndNotifications) {
    TGradient g;
    EXPECT_EQ(g.FromColor(), 0x808080u);
    EXPECT_EQ(g.ToColor(), 0u);
    EXPECT_FALSE(g.Active());
    EXPECT_EQ(g.Steps(), 255);
    EXPECT_EQ(g.PercentFilling(), 100);
    int calls = 0;
    g.OnChange = [&](TObject*) { ++calls; };
    g.SetFromColor(0x808080);  // unchanged
    EXPECT_EQ(calls, 0);
    // The new orientation is stored even though no handler is called, so a gradient activated
    // later uses it.
    g.SetOrientation(TglGradientDir::fgdVertical);  // inactive: no notification
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(g.Orientation(), TglGradientDir::fgdVertical);
    // Activation notifies once, and the change of orientation, now that the gradient is active, a
    // second time.
    g.SetActive(true);
    g.SetOrientation(TglGradientDir::fgdRectangle);
    EXPECT_EQ(calls, 2);
    g.SetBrushStyle(TBrushStyle::bsSolid);  // every assignment notifies
    EXPECT_EQ(calls, 3);
    g.SetFromColor(clBtnFace);
    // The system colour stays stored as such, and RGBFromColor gives the resolved value.
    EXPECT_EQ(g.RGBFromColor(), ColorToRGB(clBtnFace));
    EXPECT_EQ(calls, 4);
}

TEST(BevelProperties, DefaultsSidesBitsAndAssign) {
    TglExtBevel a;
    EXPECT_TRUE(a.Active());
    EXPECT_EQ(a.Inner(), TCut::bvNone);
    EXPECT_EQ(a.Outer(), TCut::bvNone);
    EXPECT_EQ(a.Sides().ToMask(), 15u);  // left 1, top 2, right 4, bottom 8
    EXPECT_EQ(a.BevelPenWidth(), 1);
    TglExtBevel b;
    b.SetOuter(TCut::bvRaised);
    b.SetBold(true);
    b.SetBevelPenWidth(3);
    b.SetSides(TglSides{TglSide::fsdTop});
    int calls = 0;
    // The handler is attached to the target alone, after the source is set up, so the count covers
    // nothing but the assignment.
    a.OnChange = [&](TObject*) { ++calls; };
    a.Assign(&b);
    EXPECT_EQ(a.Outer(), TCut::bvRaised);
    EXPECT_TRUE(a.Bold());
    EXPECT_EQ(a.BevelPenWidth(), 3);
    EXPECT_EQ(a.Sides().ToMask(), 2u);
    // Four matches the properties in which the source differs from the defaults: outer cut, bold,
    // pen width and sides. Assigning therefore notifies per changed property, not once for the
    // whole.
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(MinInt(3, -2), -2);
    EXPECT_EQ(Blanks(3), "   ");
    // A negative count gives an empty string, so callers may pass a computed difference without
    // checking its sign.
    EXPECT_EQ(Blanks(-1), "");
}

}  // namespace
}  // namespace bevel_test
