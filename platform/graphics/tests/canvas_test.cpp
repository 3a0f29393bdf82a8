// The whole canvas as the fixed backend draws it into bitmaps: fills, frames,
// lines without their last pixel, shapes, clipping, mapping, rotation,
// inversion, XOR, text blocks, gradients, tiles and paths.
#include <gtest/gtest.h>

#include <array>

#include "platform/graphics/fixed/fixed.h"
#include "platform/graphics/tests/pixels.h"

using namespace platform;

namespace canvas_test {
namespace {

// A canvas operation drawn on a fresh white bitmap.
struct PixelCase {
    // Names the case in the failure trace, since the cases of one table share a single expectation
    // line.
    const char* what;
    int32_t width;
    int32_t height;
    // A plain function pointer, so the lambdas given here cannot capture; a case that needs
    // another bitmap makes it inside its own body.
    void (*draw)(TCanvas& c);
    // The expected dump: one letter per pixel and a line break after each row, the last one
    // included. A dot is white, the colour the bitmap starts with, so a dot also means "not
    // drawn".
    const char* pixels;
};

// Gives each case its own bitmap and therefore its own canvas, so a pen, clip or mapping set by
// one case cannot reach the next. A mismatch is reported without stopping, and the remaining cases
// still run.
void RunCases(const PixelCase* cases, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const PixelCase& k = cases[i];
        SCOPED_TRACE(k.what);
        auto b = NewBitmap(k.width, k.height);
        k.draw(b->Canvas());
        EXPECT_EQ(Dump(*b), k.pixels);
    }
}

void RedBrush(TCanvas& c) {
    c.Brush().Color = clRed;
}

TEST(FixedCanvas, ABitmapsCanvasTellsTheColourDepthOfItsFormat) {
    struct Case {
        TPixelFormat format;
        int32_t bits;
    };
    for (const Case& c : {Case{TPixelFormat::pfDevice, 32}, Case{TPixelFormat::pf1bit, 1},
                          Case{TPixelFormat::pf24bit, 24}, Case{TPixelFormat::pf32bit, 32}}) {
        auto b = NewBitmap(2, 2);
        b->SetPixelFormat(c.format);
        EXPECT_EQ(b->Canvas().BitsPerPixel(), c.bits) << static_cast<int>(c.format);
    }
    // A canvas without a bitmap has no pixel format to take the depth from; it is expected to
    // answer 32, as a pfDevice bitmap does.
    TFixedCanvas screen(96, 96);
    EXPECT_EQ(screen.BitsPerPixel(), 32);
}

}  // namespace

TEST(FixedCanvas, FillsAndFramesCoverTheRectangleWithoutItsRightAndBottomEdge) {
    const PixelCase kCases[] = {
        {"fill", 5, 4,
         [](TCanvas& c) {
             RedBrush(c);
             // Right and bottom are exclusive: {1, 1, 4, 3} covers columns 1 to 3 and rows 1 to 2,
             // six pixels.
             c.FillRect({1, 1, 4, 3});
         },
         ".....\n.RRR.\n.RRR.\n.....\n"},
        {"fill with a clear brush draws nothing", 3, 2,
         [](TCanvas& c) {
             c.Brush().Style = TBrushStyle::bsClear;
             c.FillRect({0, 0, 3, 2});
         },
         "...\n...\n"},
        {"frame in the brush colour", 5, 4,
         [](TCanvas& c) {
             RedBrush(c);
             // The frame is one pixel wide, takes its colour from the brush rather than the pen,
             // and leaves the inside as it was.
             c.FrameRect({0, 0, 5, 4});
         },
         "RRRRR\nR...R\nR...R\nRRRRR\n"},
        {"rectangle: pen frame, brush inside", 5, 5,
         [](TCanvas& c) {
             c.Pen().Color = clBlue;
             c.Brush().Color = clRed;
             // The pen's ring lies inside the rectangle: of the 4 x 4 pixels the outer ones are
             // blue and only the inner 2 x 2 are left to the brush. Column 4 and row 4 stay white.
             c.Rectangle({0, 0, 4, 4});
         },
         "BBBB.\nBRRB.\nBRRB.\nBBBB.\n.....\n"},
        {"rectangle with a clear pen fills all of it", 4, 3,
         [](TCanvas& c) {
             c.Pen().Style = TPenStyle::psClear;
             RedBrush(c);
             // Without a pen no ring is kept back, so the brush reaches all 3 x 2 pixels instead
             // of only those inside a frame.
             c.Rectangle({0, 0, 3, 2});
         },
         "RRR.\nRRR.\n....\n"},
        {"one-pixel rectangle", 3, 3,
         [](TCanvas& c) {
             c.Pen().Color = clBlue;
             // One pixel has no inside, so the pen takes it.
             c.Rectangle({1, 1, 2, 2});
         },
         "...\n.B.\n...\n"},
        {"flipped rectangle covers the same pixels", 5, 4,
         [](TCanvas& c) {
             RedBrush(c);
             // Left is greater than right and top greater than bottom; the edges are put in order
             // first, giving {1, 1, 4, 3} and the same picture as the first case.
             c.FillRect({4, 3, 1, 1});
         },
         ".....\n.RRR.\n.RRR.\n.....\n"},
        {"hatched brushes", 9, 3,
         [](TCanvas& c) {
             c.Brush().Color = clBlack;
             c.Brush().Style = TBrushStyle::bsVertical;
             // Vertical hatch lines repeat every 8 pixels, here at columns 0 and 8.
             c.FillRect({0, 0, 9, 1});
             c.Brush().Style = TBrushStyle::bsFDiagonal;
             // The diagonal passes through pixels whose column equals their row, modulo 8. It is
             // counted from the bitmap's corner and not from the rectangle's: row 1 starts the
             // fill, yet its black pixel is at column 1, not 0.
             c.FillRect({0, 1, 9, 3});
         },
         "K.......K\n.K.......\n..K......\n"},
    };
    RunCases(kCases, std::size(kCases));
}

TEST(FixedCanvas, LinesLeaveOutTheirLastPixel) {
    const PixelCase kCases[] = {
        {"horizontal", 5, 1,
         [](TCanvas& c) {
             c.MoveTo(0, 0);
             c.LineTo(4, 0);
         },
         "KKKK.\n"},
        {"right to left", 5, 1,
         [](TCanvas& c) {
             c.MoveTo(4, 0);
             // Which end is left out depends on the direction: pixels 4, 3, 2 and 1 are set and 0,
             // the target, is not. Drawing the same two points the other way round would leave out
             // pixel 4.
             c.LineTo(0, 0);
         },
         ".KKKK\n"},
        {"vertical", 1, 3,
         [](TCanvas& c) {
             c.MoveTo(0, 0);
             c.LineTo(0, 2);
         },
         "K\nK\n.\n"},
        {"shallow", 5, 3,
         [](TCanvas& c) {
             c.MoveTo(0, 0);
             // The line rises half a pixel per column, and halves go to the further row: columns 0
             // to 3 lie at 0, 0.5, 1 and 1.5, so they land on rows 0, 1, 1 and 2. The target (4,
             // 2) is left out.
             c.LineTo(4, 2);
         },
         "K....\n.KK..\n...K.\n"},
        {"steep", 3, 5,
         [](TCanvas& c) {
             c.MoveTo(0, 0);
             // The shallow case with x and y exchanged, stepping along y. Its picture is the other
             // one mirrored on the diagonal, so both directions must round halves alike.
             c.LineTo(2, 4);
         },
         "K..\n.K.\n.K.\n..K\n...\n"},
        {"a point to itself", 2, 1,
         [](TCanvas& c) {
             c.MoveTo(1, 0);
             // The only pixel of this line is also its last one, so nothing is drawn.
             c.LineTo(1, 0);
         },
         "..\n"},
        {"polyline joins and leaves out only its last point", 4, 3,
         [](TCanvas& c) {
             const TPoint points[] = {{0, 0}, {3, 0}, {3, 2}, {0, 2}};
             // Each segment leaves out its end, but the next one starts there and sets it, so the
             // corners (3, 0) and (3, 2) are drawn once. Only (0, 2), with no segment after it,
             // stays white.
             c.Polyline(points);
         },
         "KKKK\n...K\n.KKK\n"},
        {"pen width 2 sets squares", 5, 3,
         [](TCanvas& c) {
             c.Pen().Width = 2;
             c.MoveTo(0, 0);
             // Each of the pixels 0, 1 and 2 becomes a 2 x 2 square whose extra column and row
             // fall to the right and below. Together they cover columns 0 to 3 of rows 0 and 1, so
             // a wide pen reaches past the left-out end point.
             c.LineTo(3, 0);
         },
         "KKKK.\nKKKK.\n.....\n"},
        {"pen width 3 is centred", 6, 3,
         [](TCanvas& c) {
             c.Pen().Width = 3;
             c.MoveTo(1, 1);
             // The line's own pixels are 1 and 2; a 3 x 3 square centred on each covers columns 0
             // to 3 and rows 0 to 2.
             c.LineTo(3, 1);
         },
         "KKKK..\nKKKK..\nKKKK..\n"},
        {"dotted: 3 on 3 off", 14, 1,
         [](TCanvas& c) {
             c.Pen().Style = TPenStyle::psDot;
             c.MoveTo(0, 0);
             c.LineTo(14, 0);
         },
         "KKK...KKK...KK\n"},
        {"dash-dot-dot pattern goes on across the segments", 16, 2,
         [](TCanvas& c) {
             c.Pen().Style = TPenStyle::psDashDotDot;
             const TPoint points[] = {{0, 0}, {8, 0}, {8, 1}, {0, 1}};
             // The pattern is 9 on, 3 off, 3 on, 3 off. Row 0 uses up the first 9 steps, columns 0
             // to 8. Going back along row 1, columns 8 to 6 are the gap, 5 to 3 the first dot and
             // 2 to 1 belong to the next gap. If the pattern began anew at each point, (8, 1)
             // would be black.
             c.Polyline(points);
         },
         "KKKKKKKKK.......\n"
         "...KKK..........\n"},
        {"clear pen", 3, 1,
         [](TCanvas& c) {
             c.Pen().Style = TPenStyle::psClear;
             c.MoveTo(0, 0);
             c.LineTo(3, 0);
         },
         "...\n"},
    };
    RunCases(kCases, std::size(kCases));
}

TEST(FixedCanvas, ClipIntersectsExcludesAndResets) {
    const PixelCase kCases[] = {
        {"intersect", 5, 3,
         [](TCanvas& c) {
             RedBrush(c);
             c.IntersectClipRect({1, 0, 4, 3});
             // A second intersection narrows the first instead of replacing it: {1, 0, 4, 3} with
             // {0, 1, 9, 9} leaves {1, 1, 4, 3}.
             c.IntersectClipRect({0, 1, 9, 9});
             c.FillRect({0, 0, 5, 3});
         },
         ".....\n.RRR.\n.RRR.\n"},
        {"exclude leaves a hole", 5, 3,
         [](TCanvas& c) {
             RedBrush(c);
             // With no clip set before, the exclusion starts from the whole bitmap and not from an
             // empty region; otherwise nothing at all would be drawn.
             c.ExcludeClipRect({1, 1, 4, 2});
             c.FillRect({0, 0, 5, 3});
         },
         "RRRRR\nR...R\nRRRRR\n"},
        {"lines are clipped too", 5, 3,
         [](TCanvas& c) {
             // Takes out column 2 over the full height, which splits the line's pixels 0 to 4 into
             // two pairs.
             c.ExcludeClipRect({2, 0, 3, 3});
             c.MoveTo(0, 1);
             c.LineTo(5, 1);
         },
         ".....\nKK.KK\n.....\n"},
        {"an empty intersection clips everything", 3, 1,
         [](TCanvas& c) {
             RedBrush(c);
             c.IntersectClipRect({0, 0, 1, 1});
             // The two rectangles do not meet, so the clip is empty. An empty clip has to stay
             // different from no clip, or this fill would cover the whole row.
             c.IntersectClipRect({2, 0, 3, 1});
             c.FillRect({0, 0, 3, 1});
         },
         "...\n"},
        {"reset", 3, 1,
         [](TCanvas& c) {
             RedBrush(c);
             c.IntersectClipRect({0, 0, 1, 1});
             c.ResetClip();
             c.FillRect({0, 0, 3, 1});
         },
         "RRR\n"},
        {"restore brings the clip back", 3, 1,
         [](TCanvas& c) {
             RedBrush(c);
             c.IntersectClipRect({0, 0, 2, 1});
             // The saved state holds the first clip. Restoring drops the later exclusion but keeps
             // the intersection, so column 2 stays white.
             const int32_t level = c.SaveState();
             c.ExcludeClipRect({0, 0, 1, 1});
             c.RestoreState(level);
             c.FillRect({0, 0, 3, 1});
         },
         "RR.\n"},
    };
    RunCases(kCases, std::size(kCases));

    auto b = NewBitmap(4, 4);
    TCanvas& c = b->Canvas();
    // The clip calls below and the answers are both in logical coordinates, so the moved origin
    // must cancel out again in what ClipRect returns.
    c.SetOrigin({1, 1});
    c.IntersectClipRect({0, 0, 2, 2});
    c.ExcludeClipRect({0, 0, 1, 1});
    // Cutting one corner out of the 2 x 2 square leaves an L shape. Its bounding box is still the
    // full square, while the region itself needs two rectangles.
    EXPECT_EQ(c.ClipRect(), (TRect{0, 0, 2, 2}));
    EXPECT_EQ(c.ClipRegion().Rects().size(), 2u);
}

TEST(FixedCanvas, TheMappingScalesAndMovesWhatIsDrawn) {
    const PixelCase kCases[] = {
        {"anisotropic: ten logical units to one pixel", 5, 3,
         [](TCanvas& c) {
             RedBrush(c);
             c.SetMapMode(TMapMode::mmAnisotropic);
             c.SetWindowExt({10, 10});
             c.SetViewportExt({1, 1});
             // Divided by ten this is {1, 1, 4, 2}: columns 1 to 3 of row 1.
             c.FillRect({10, 10, 40, 20});
         },
         ".....\n.RRR.\n.....\n"},
        {"window and viewport origins", 5, 3,
         [](TCanvas& c) {
             RedBrush(c);
             c.SetWindowOrg({100, 100});
             c.SetViewportOrg({1, 1});
             // The window origin is subtracted and the viewport origin added: 100 becomes 1, 102
             // becomes 3 and 101 becomes 2, so columns 1 and 2 of row 1 are filled.
             c.FillRect({100, 100, 102, 101});
         },
         ".....\n.RR..\n.....\n"},
        {"rounding to nearest, halves away from zero", 5, 1,
         [](TCanvas& c) {
             RedBrush(c);
             c.SetMapMode(TMapMode::mmAnisotropic);
             c.SetWindowExt({2, 1});
             c.SetViewportExt({1, 1});
             c.FillRect({1, 0, 5, 1});  // 0.5 -> 1, 2.5 -> 3
         },
         ".RR..\n"},
        {"a flipped y axis", 3, 4,
         [](TCanvas& c) {
             RedBrush(c);
             c.SetMapMode(TMapMode::mmAnisotropic);
             c.SetWindowExt({1, 1});
             c.SetViewportExt({1, -1});
             c.SetViewportOrg({0, 4});
             // y maps to 4 - y, so top 0 becomes 4 and bottom 1 becomes 3. The mapped edges come
             // out in reverse order and must be sorted before filling, as for a flipped rectangle.
             c.FillRect({0, 0, 2, 1});  // the bottom row
         },
         "...\n...\n...\nRR.\n"},
        {"text mode ignores the extents", 3, 1,
         [](TCanvas& c) {
             RedBrush(c);
             c.SetWindowExt({10, 10});
             // Were the window extent of 10 applied in text mode, the width of 2 would shrink to
             // 0.2 and round to nothing.
             c.FillRect({0, 0, 2, 1});
         },
         "RR.\n"},
        {"pen widths scale, width 0 stays one pixel", 6, 4,
         [](TCanvas& c) {
             c.SetMapMode(TMapMode::mmAnisotropic);
             c.SetWindowExt({1, 1});
             c.SetViewportExt({2, 2});
             // One logical unit is two pixels here. The line runs over device pixels 0 to 3 and
             // the pen is two wide, which gives columns 0 to 4 in rows 0 and 1.
             c.Pen().Width = 1;
             c.MoveTo(0, 0);
             c.LineTo(2, 0);
             // Width 0 is not scaled. This line lies on device row 2 and sets columns 0 to 5, one
             // pixel high.
             c.Pen().Width = 0;
             c.MoveTo(0, 1);
             c.LineTo(3, 1);
         },
         "KKKKK.\nKKKKK.\nKKKKKK\n......\n"},
    };
    RunCases(kCases, std::size(kCases));

    auto b = NewBitmap(1, 1);
    TCanvas& c = b->Canvas();
    c.SetMapMode(TMapMode::mmAnisotropic);
    c.SetWindowExt({600, 600});
    c.SetViewportExt({96, 96});
    c.SetViewportOrg({10, 20});
    // 600 * 96 / 600 + 10 = 106 and 300 * 96 / 600 + 20 = 68. The next line must lead back to the
    // same logical point.
    EXPECT_EQ(c.LogicalToDevice(TPoint{600, 300}), (TPoint{106, 68}));
    EXPECT_EQ(c.DeviceToLogical({106, 68}), (TPoint{600, 300}));
    // A zero window extent would be a divisor in the mapping. The call is dropped as a whole: the
    // valid height of 5 is not taken either.
    c.SetWindowExt({0, 5});  // refused
    EXPECT_EQ(c.WindowExt(), (TSize{600, 600}));
}

// Both operations work on the bits of the colour value, so doing the same one twice brings back
// the first picture.
TEST(FixedCanvas, InversionAndXorFlipTheRgbValue) {
    auto b = NewBitmap(4, 2);
    TCanvas& c = b->Canvas();
    RedBrush(c);
    c.FillRect({0, 0, 2, 2});
    c.InvertRect({1, 0, 3, 1});
    // Red inverted is aqua, white inverted is black.
    EXPECT_EQ(Dump(*b), "RAK.\nRR..\n");
    c.InvertRect({1, 0, 3, 1});
    EXPECT_EQ(Dump(*b), "RR..\nRR..\n");
    // White 0xFFFFFF with 0x00FFFF gives 0xFF0000, which is blue in this byte order; the second
    // call gives white again.
    c.XorPixel(3, 1, 0x00FFFF);
    EXPECT_EQ(b->Pixel(3, 1), 0xFF0000);
    c.XorPixel(3, 1, 0x00FFFF);
    EXPECT_EQ(b->Pixel(3, 1), clWhite);
    c.SetPixel(2, 1, clLime);
    EXPECT_EQ(c.Pixel(2, 1), clLime);
    // A pixel outside the bitmap reads as clNone instead of failing.
    EXPECT_EQ(c.Pixel(9, 9), clNone);
    c.IntersectClipRect({0, 0, 1, 1});
    c.SetPixel(3, 0, clBlack);  // outside the clip
    // The clip holds back writing but not reading: the pixel still reports its colour, and that is
    // the white it had before.
    EXPECT_EQ(c.Pixel(3, 0), clWhite);
}

TEST(FixedCanvas, ShapesCoverThePixelsWhoseCentresLieInside) {
    const PixelCase kCases[] = {
        {"ellipse: pen ring and brush inside", 5, 5,
         [](TCanvas& c) {
             c.Pen().Color = clBlue;
             RedBrush(c);
             // The centre is (2.5, 2.5) and the radius 2.5. Pixel (0, 0) has its centre 2 away on
             // both axes, 8 against 6.25 squared, and is outside; pixel (1, 0) gives 1 + 4 = 5 and
             // is inside. With the radius one pixel smaller, 2.25 squared, the inner 3 x 3 pixels
             // still fit and go to the brush; the rest of the shape is the pen's.
             c.Ellipse({0, 0, 5, 5});
         },
         ".BBB.\nBRRRB\nBRRRB\nBRRRB\n.BBB.\n"},
        {"round rectangle", 6, 4,
         [](TCanvas& c) {
             c.Pen().Style = TPenStyle::psClear;
             RedBrush(c);
             // The last two arguments are the full width and height of the corner ellipse, so its
             // radius is 2. Pixel (0, 0) lies 1.5 from the corner's centre on both axes, 4.5
             // against 4, and is cut; its neighbour (1, 0) gives 2.5 and stays.
             c.RoundRect({0, 0, 6, 4}, 4, 4);
         },
         ".RRRR.\nRRRRRR\nRRRRRR\n.RRRR.\n"},
        {"triangle", 5, 4,
         [](TCanvas& c) {
             c.Pen().Style = TPenStyle::psClear;
             RedBrush(c);
             const TPoint points[] = {{0, 0}, {4, 0}, {0, 4}};
             // The slanted edge is x + y = 4. Pixel (2, 0) has its centre at 2.5 + 0.5 = 3 and is
             // filled; (3, 0) lies exactly on the edge at 4 and is not. Row 3 therefore stays
             // empty.
             c.Polygon(points);
         },
         "RRR..\nRR...\nR....\n.....\n"},
        {"polygon outline closes", 4, 3,
         [](TCanvas& c) {
             c.Brush().Style = TBrushStyle::bsClear;
             const TPoint points[] = {{0, 0}, {3, 0}, {3, 2}, {0, 2}};
             // The same points as the polyline above, but the polygon adds the way back from (0,
             // 2) to (0, 0). That sets the two pixels of column 0 the polyline leaves white.
             c.Polygon(points);
         },
         "KKKK\nK..K\nKKKK\n"},
        {"overlapping rings: alternate leaves the overlap", 5, 1,
         [](TCanvas& c) {
             RedBrush(c);
             c.Pen().Style = TPenStyle::psClear;
             c.BeginPath();
             c.Rectangle({0, 0, 3, 1});
             c.Rectangle({2, 0, 5, 1});
             c.EndPath();
             // While a path is being recorded, the rectangles only add their outlines; this call
             // does the painting. Column 2 lies in both of them, and an even number of outlines
             // around a pixel counts as outside.
             c.FillPath();
         },
         "RR.RR\n"},
        {"overlapping rings: winding fills it", 5, 1,
         [](TCanvas& c) {
             RedBrush(c);
             c.SetPolyFillMode(TPolyFillMode::pfWinding);
             c.BeginPath();
             c.Rectangle({0, 0, 3, 1});
             c.Rectangle({2, 0, 5, 1});
             c.EndPath();
             // Both rectangles run round in the same direction, so column 2 is counted twice with
             // the same sign. The sum is not zero, and the pixel is inside.
             c.FillPath();
         },
         "RRRRR\n"},
        {"stroked path of lines", 4, 3,
         [](TCanvas& c) {
             c.BeginPath();
             c.MoveTo(0, 0);
             c.LineTo(3, 0);
             c.LineTo(3, 2);
             c.EndPath();
             // The path is stroked as an open line: it is not closed back to (0, 0), and its last
             // point (3, 2) is left out as in any line.
             c.StrokePath();
         },
         "KKKK\n...K\n....\n"},
        {"a path not ended draws nothing", 3, 1,
         [](TCanvas& c) {
             c.BeginPath();
             c.MoveTo(0, 0);
             c.LineTo(3, 0);
             // Without EndPath there is no finished path to stroke, and the LineTo above was
             // recorded instead of drawn, so the bitmap stays white.
             c.StrokePath();
         },
         "...\n"},
    };
    RunCases(kCases, std::size(kCases));
}

TEST(FixedCanvas, RotationTurnsAboutTheMappedCentre) {
    const PixelCase kCases[] = {
        {"a quarter turn clockwise", 5, 5,
         [](TCanvas& c) {
             RedBrush(c);
             c.SetRotation(90, {2, 2});
             // A quarter turn about (2, 2) with y pointing down takes (x, y) to (4 - y, x). {2, 0,
             // 4, 1} becomes {3, 2, 4, 4}: column 3, rows 2 and 3.
             c.FillRect({2, 0, 4, 1});
         },
         ".....\n.....\n...R.\n...R.\n.....\n"},
        {"half a turn, an image", 4, 2,
         [](TCanvas& c) {
             auto quad = Quad();
             c.SetRotation(180, {2, 1});
             // (x, y) goes to (4 - x, 2 - y), so the image lands on {0, 0, 2, 2}. Its pixels turn
             // with it: the black one from the bottom right comes to the top left.
             c.StretchDraw({2, 0, 4, 2}, *quad);
         },
         "KG..\nBR..\n"},
        {"no rotation after 0", 3, 1,
         [](TCanvas& c) {
             RedBrush(c);
             c.SetRotation(90, {0, 0});
             // An angle of 0 replaces the quarter turn instead of adding to it, so the fill is
             // back in its unrotated place.
             c.SetRotation(0, {0, 0});
             c.FillRect({0, 0, 2, 1});
         },
         "RR.\n"},
    };
    RunCases(kCases, std::size(kCases));
}

TEST(FixedCanvas, TextDrawsItsCellsAndGlyphBlocks) {
    const PixelCase kCases[] = {
        {"top alignment, clear brush", 6, 10,
         [](TCanvas& c) {
             c.Font().SetHeight(-10);  // ascent 8, glyph rows 2..7
             c.Brush().Style = TBrushStyle::bsClear;
             // The advance of "a" is half the height, 5 columns. The glyph block leaves one column
             // free on each side, and with a clear brush the rest of the cell is not painted.
             c.TextOut(0, 0, u"a");
         },
         "......\n......\n.KKK..\n.KKK..\n.KKK..\n.KKK..\n.KKK..\n.KKK..\n......\n......\n"},
        {"baseline alignment with the cell in the brush colour", 6, 6,
         [](TCanvas& c) {
             c.Font().SetHeight(-5);  // ascent 4, descent 1, glyph rows 3..4 above the baseline
             c.Font().SetColor(clBlue);
             c.SetTextAlign(TTextAlign::taBaseline);
             c.Brush().Color = clYellow;
             // Baseline 5 less ascent 4 puts the top of the cell on row 1, and the descent makes
             // row 5 its last. The cells take columns 1 to 3 and 4 to 6; the bitmap ends at column
             // 5, which cuts the second one.
             c.TextOut(1, 5, u"ab");  // advances 3 and 3
         },
         "......\n.YYYYY\n.YBYYB\n.YBYYB\n.YBYYB\n.YYYYY\n"},
        {"opaque rectangle, clipped, own advances, underlined", 8, 5,
         [](TCanvas& c) {
             c.Font().SetHeight(-5);
             c.Font().SetStyle({TFontStyle::fsUnderline});
             c.SetTextAlign(TTextAlign::taBaseline);
             // Transparent mode concerns the cells behind the text. The toOpaque option still
             // fills the given rectangle in the background colour.
             c.SetBkMode(TBkMode::bkTransparent);
             c.SetBkColor(clYellow);
             // The caller's advances replace the font's own 3 and 3, and the blocks widen with
             // them: cells of 4 columns have blocks at columns 1 to 2 and 5 to 6. The text is 8
             // wide in all, so it is the clipping to the rectangle that ends the underline at
             // column 6.
             const int32_t advances[] = {4, 4};
             c.ExtTextOut(0, 3, {TTextOutOption::toOpaque, TTextOutOption::toClipped}, {0, 0, 7, 5},
                          u"ab", advances);
         },
         "YKKYYKK.\nYKKYYKK.\nYKKYYKK.\nYYYYYYY.\nKKKKKKK.\n"},
    };
    RunCases(kCases, std::size(kCases));
}

TEST(FixedCanvas, GradientsTilesAndSmoothStretching) {
    auto b = NewBitmap(3, 1);
    b->Canvas().GradientFill({0, 0, 3, 1}, clBlack, clWhite, true);
    // Strip k of 3: 255 * k / 3; the first column takes the first colour.
    EXPECT_EQ(b->Pixel(0, 0), 0x000000);
    EXPECT_EQ(b->Pixel(1, 0), 0x555555);
    EXPECT_EQ(b->Pixel(2, 0), 0xAAAAAA);
    auto v = NewBitmap(1, 2);
    v->Canvas().GradientFill({0, 0, 1, 2}, clRed, clBlue, false);
    EXPECT_EQ(v->Pixel(0, 0), clRed);
    // Strip 1 of 2 lies halfway: blue is 255 / 2 = 127 (0x7F) and red is 255 - 127 = 128 (0x80).
    // The second colour itself is not reached, as the strips are counted from 0.
    EXPECT_EQ(v->Pixel(0, 1), 0x7F0080);

    auto quad = Quad();
    auto t = NewBitmap(5, 3);
    // The shift of one column makes each row begin with the quad's second column. As the tile is
    // two wide, a shift to the left or to the right looks the same. Row 2 begins the next tile
    // downwards.
    t->Canvas().TileBitmap({0, 0, 5, 3}, *quad, {1, 0});
    EXPECT_EQ(Dump(*t), "BRBRB\nKGKGK\nBRBRB\n");
    // An empty tile has no width or height to step by, so it must be turned away before any tiling
    // starts.
    auto none = NewBitmap(0, 0);
    t->Canvas().TileBitmap({0, 0, 5, 3}, *none, {0, 0});  // draws nothing
    EXPECT_EQ(Dump(*t), "BRBRB\nKGKGK\nBRBRB\n");

    auto s = NewBitmap(1, 1);
    s->Canvas().SetStretchMode(TStretchMode::smSmooth);
    s->Canvas().StretchDraw({0, 0, 1, 1}, *quad);
    // The mean of red, blue, lime and black per channel: 255 / 4 rounded.
    EXPECT_EQ(s->Pixel(0, 0), 0x404040);
    s->Canvas().SetStretchMode(TStretchMode::smNearest);
    s->Canvas().StretchDraw({0, 0, 1, 1}, *quad);
    // In the nearest mode a single source pixel is taken, here the top left one, in place of the
    // mean.
    EXPECT_EQ(s->Pixel(0, 0), clRed);
}

TEST(FixedFont, MetricsAdvancesAndRuns) {
    TFixedFont font(TFontData{"Arial", -20, {}, TFontPitch::fpDefault, DEFAULT_CHARSET});
    const TTextMetric m = font.Metrics();
    EXPECT_EQ(m, (TTextMetric{20, 16, 4, 0, 0, 10, 16, DEFAULT_CHARSET}));
    EXPECT_FALSE(m.Symbol());
    std::vector<int32_t> extents;
    font.RunExtents(u"Wai", true, extents);
    // Extents add up from the start of the text: W ends at 16, a at 16 + 10 = 26 and i at 26 + 6 =
    // 32.
    EXPECT_EQ(extents, (std::vector<int32_t>{16, 26, 32}));
    std::array<int32_t, 256> advances{};
    // The table is indexed by the byte of the code page and not by the Unicode value; the two
    // differ for 0x99.
    font.CodePageAdvances(1252, advances);
    EXPECT_EQ(advances[9], 0);
    EXPECT_EQ(advances['W'], 16);
    EXPECT_EQ(advances[0xE9], 10);  // e acute
    EXPECT_EQ(advances[0x99], 10);  // the trade mark sign of code page 1252

    TFixedFont symbol(TFontData{"Symbol", -20, {}, TFontPitch::fpDefault, SYMBOL_CHARSET});
    EXPECT_TRUE(symbol.Metrics().Symbol());

    // Measuring through a canvas must agree with the font used directly above, at the same height
    // of -20.
    auto canvas = GraphicsBackend().CreateReferenceCanvas(96, 96);
    EXPECT_EQ(canvas->Kind(), TCanvasKind::ckScreen);
    canvas->Font().SetHeight(-20);
    canvas->GetTextExtents(u"Wai", false, extents);
    EXPECT_EQ(extents, (std::vector<int32_t>{16, 26, 32}));
    canvas->GetCharWidths(1252, advances);
    EXPECT_EQ(advances['i'], 6);
}

TEST(FixedCanvas, SaveAndRestoreCoverTheWholeState) {
    auto b = NewBitmap(2, 2);
    TCanvas& c = b->Canvas();
    // Taken while everything still has its default, so the expectations after the restore also pin
    // down the values a new canvas starts with. Each setting below is moved away from its default
    // first; a new piece of state needs both a change and a check here.
    const int32_t level = c.SaveState();
    c.SetMapMode(TMapMode::mmAnisotropic);
    c.SetWindowOrg({1, 2});
    c.SetWindowExt({3, 4});
    c.SetViewportOrg({5, 6});
    c.SetViewportExt({7, 8});
    c.SetRotation(30, {1, 1});
    c.SetBkMode(TBkMode::bkTransparent);
    c.SetBkColor(clRed);
    c.SetTextAlign(TTextAlign::taBaseline);
    c.SetPolyFillMode(TPolyFillMode::pfWinding);
    c.SetStretchMode(TStretchMode::smSmooth);
    c.SetTextColor(clBlue);
    c.MoveTo(9, 9);
    c.ExcludeClipRect({0, 0, 1, 1});
    EXPECT_TRUE(c.RestoreState(level));
    EXPECT_EQ(c.MapMode(), TMapMode::mmText);
    EXPECT_EQ(c.WindowOrg(), (TPoint{0, 0}));
    EXPECT_EQ(c.WindowExt(), (TSize{1, 1}));
    EXPECT_EQ(c.ViewportOrg(), (TPoint{0, 0}));
    EXPECT_EQ(c.ViewportExt(), (TSize{1, 1}));
    EXPECT_EQ(c.Rotation(), 0);
    EXPECT_EQ(c.BkMode(), TBkMode::bkOpaque);
    EXPECT_EQ(c.BkColor(), clWhite);
    EXPECT_EQ(c.TextAlign(), TTextAlign::taTop);
    EXPECT_EQ(c.PolyFillMode(), TPolyFillMode::pfAlternate);
    EXPECT_EQ(c.StretchMode(), TStretchMode::smNearest);
    EXPECT_EQ(c.TextColor(), clWindowText);
    EXPECT_EQ(c.PenPos(), (TPoint{0, 0}));
    EXPECT_FALSE(c.HasClip());
    // Restoring to a level uses it up, so the second attempt with the same level is refused.
    EXPECT_FALSE(c.RestoreState(level));
}

TEST(FixedCanvas, HugeCoordinatesAndExtentsStayWithinTheDevice) {
    auto b = NewBitmap(3, 3);
    TCanvas& c = b->Canvas();
    c.Brush().Color = clRed;
    // The width of this rectangle, 2^32 - 1, does not fit into 32 bits, so computing right minus
    // left in int32_t would overflow.
    c.FillRect({INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX});
    EXPECT_EQ(Dump(*b), "RRR\nRRR\nRRR\n");
    c.SetMapMode(TMapMode::mmAnisotropic);
    c.SetWindowExt({1, 1});
    // With these extents and origins x maps to (x - INT32_MIN) * INT32_MAX and y to (y -
    // INT32_MAX) * INT32_MIN. The products come close to 2^63, the limit of a signed 64-bit value.
    c.SetViewportExt({INT32_MAX, INT32_MIN});
    c.SetWindowOrg({INT32_MIN, INT32_MAX});
    c.Brush().Color = clBlue;
    c.FillRect({INT32_MIN, 0, INT32_MAX, 1});  // far away
    // The mapped bounding box has a corner at the device's (0, 0), but the curve stays far away
    // from that corner, so no pixel of the bitmap is inside.
    c.Ellipse({INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX});
    EXPECT_EQ(Dump(*b), "RRR\nRRR\nRRR\n");
    // A line from far below the device up to its top edge.
    c.Pen().Width = 0;
    // x maps to column 0. y runs from nearly 2^63 up to 0, so the end point is pixel (0, 0), which
    // is left out, and rows 1 and 2 turn black. The line has to be cut to the device before it is
    // stepped through.
    c.MoveTo(INT32_MIN, INT32_MIN);
    c.LineTo(INT32_MIN, INT32_MAX);
    EXPECT_EQ(Dump(*b), "RRR\nKRR\nKRR\n");
    c.SetMapMode(TMapMode::mmText);
    c.SetWindowOrg({0, 0});
    // A one-pixel tile over the whole plane draws only the device's tiles.
    auto dot = NewBitmap(1, 1);
    dot->SetPixel(0, 0, clLime);
    // Set after the return to text mode, so the hole is device pixel (1, 1); it keeps its red
    // under the tiles.
    c.ExcludeClipRect({1, 1, 2, 2});
    c.TileBitmap({INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, *dot, {0, 0});
    EXPECT_EQ(Dump(*b), "GGG\nGRG\nGGG\n");
}

TEST(FixedCanvas, TextInAPathAddsItsGlyphBlocks) {
    auto b = NewBitmap(8, 6);
    TCanvas& c = b->Canvas();
    c.Font().SetHeight(-5);  // ascent 4: blocks three rows high
    c.SetTextAlign(TTextAlign::taBaseline);
    c.BeginPath();
    const int32_t advances[] = {4, 4};
    c.ExtTextOut(0, 4, {}, {}, u"ab", advances);
    c.EndPath();
    c.Brush().Color = clRed;
    // The recorded blocks take the brush colour and not the font's. With baseline 4 the cells
    // begin at row 0 and their blocks fill rows 1 to 3; advances of 4 put them at columns 1 to 2
    // and 5 to 6.
    c.FillPath();
    EXPECT_EQ(Dump(*b),
              "........\n"
              ".RR..RR.\n"
              ".RR..RR.\n"
              ".RR..RR.\n"
              "........\n"
              "........\n");
}

TEST(FixedCanvas, TilesLineUpWithTheOriginThroughMappingAndRotation) {
    auto quad = Quad();
    struct Case {
        const char* what;
        void (*set)(TCanvas& c);
        const char* pixels;
    };
    const Case kCases[] = {
        {"scaled by three",
         [](TCanvas& c) {
             c.SetMapMode(TMapMode::mmAnisotropic);
             c.SetWindowExt({1, 1});
             c.SetViewportExt({3, 3});
         },
         "RRRBBB\nRRRBBB\nRRRBBB\nGGGKKK\n"},
        {"a third of a pixel per unit",
         [](TCanvas& c) {
             c.SetMapMode(TMapMode::mmAnisotropic);
             c.SetWindowExt({3, 3});
             // A whole tile is only two thirds of a pixel wide. The expected picture shows the
             // quad's top left colour everywhere and has no gaps between the tiles.
             c.SetViewportExt({1, 1});
         },
         "RRRRRR\nRRRRRR\nRRRRRR\nRRRRRR\n"},
        {"turned half round the middle",
         [](TCanvas& c) {
             // (x, y) goes to (6 - x, 4 - y). Both 6 and 4 are multiples of the tile size, so the
             // tile borders stay on even pixels while each tile is turned round within itself.
             c.SetRotation(180, {3, 2});
         },
         "KGKGKG\nBRBRBR\nKGKGKG\nBRBRBR\n"},
    };
    for (const Case& k : kCases) {
        SCOPED_TRACE(k.what);
        auto b = NewBitmap(6, 4);
        k.set(b->Canvas());
        // The area begins far outside the bitmap, but the pattern is counted from the origin (0,
        // 0) and not from the area's corner.
        b->Canvas().TileBitmap({-1000, -1000, 1000, 1000}, *quad, {0, 0});
        EXPECT_EQ(Dump(*b), k.pixels);
    }
}

TEST(FixedCanvas, TurnedTextAndTheDeviceKinds) {
    auto b = NewBitmap(6, 6);
    TCanvas& c = b->Canvas();
    c.Font().SetHeight(-5);  // "a": the glyph block [1,1,2,4] below the top at (0, 0)
    c.Brush().Style = TBrushStyle::bsClear;
    c.SetRotation(90, {3, 3});  // (x, y) turns to (6 - y, x)
    // The block's x range 1 to 2 becomes row 1, and its y range 1 to 4 becomes columns 6 - 4 = 2
    // up to 5, exclusive: three pixels side by side.
    c.TextOut(0, 0, u"a");
    EXPECT_EQ(Dump(*b), "......\n..KKK.\n......\n......\n......\n......\n");
    // A bitmap has no comment channel: comments leave it as it was.
    const uint8_t data[] = {1, 2, 3};
    c.Comment(604, data);
    EXPECT_EQ(Dump(*b), "......\n..KKK.\n......\n......\n......\n......\n");

    EXPECT_EQ(c.Kind(), TCanvasKind::ckScreen);
    EXPECT_EQ(c.PixelsPerInchX(), ScreenPixelsPerInch());
    TFixedCanvas printer(600, 300, TCanvasKind::ckPrinter);
    EXPECT_EQ(printer.Kind(), TCanvasKind::ckPrinter);
    EXPECT_EQ(printer.PixelsPerInchX(), 600);
    EXPECT_EQ(printer.PixelsPerInchY(), 300);
    // Where the two resolutions differ, the font follows the vertical one.
    EXPECT_EQ(printer.Font().PixelsPerInch(), 300);
    // A reference canvas draws nowhere and reads no pixels.
    printer.Brush().Color = clRed;
    printer.FillRect({0, 0, 10, 10});
    EXPECT_EQ(printer.Pixel(1, 1), clNone);
}

}  // namespace canvas_test
