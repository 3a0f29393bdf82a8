// The Qt backend's canvases: the same drawing through the fixed and the Qt
// backend sets the same pixels, text lands where measuring says, PDF files
// read back with Poppler's tools, and the backend installs itself.
#include "platform/graphics/qt/qtcanvas.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "platform/graphics/fixed/fixed.h"

using namespace platform;

namespace {

using TScript = std::function<void(TCanvas&)>;

// Draws Script on a white 48 × 36 bitmap of each backend and compares every
// pixel; answers the number of pixels that differ (0: the same picture).
int32_t DifferingPixels(const TScript& script, std::string& firstDifference) {
    TFixedBitmap fixed;
    TQtBitmap qt;
    // Both bitmaps are new for each call, so pens, clips and mappings left by one script cannot
    // reach the next.
    for (TBitmap* b : {static_cast<TBitmap*>(&fixed), static_cast<TBitmap*>(&qt)}) {
        b->SetSize(48, 36);
        script(b->Canvas());
    }
    int32_t differing = 0;
    for (int32_t y = 0; y < 36; ++y)
        for (int32_t x = 0; x < 48; ++x)
            if (fixed.Pixel(x, y) != qt.Pixel(x, y)) {
                // Every differing pixel counts, but just the first one in reading order is
                // described, which is enough to find the place.
                if (differing++ == 0) {
                    char text[96];
                    std::snprintf(text, sizeof text, "(%d, %d): fixed %06X, Qt %06X", x, y,
                                  fixed.Pixel(x, y), qt.Pixel(x, y));
                    firstDifference = text;
                }
            }
    return differing;
}

// Sets the style as well as the colour, since a script may have left a hatched or clear brush
// behind.
void Solid(TCanvas& c, TColor colour) {
    c.Brush().Style = TBrushStyle::bsSolid;
    c.Brush().Color = colour;
}

}  // namespace

TEST(QtCanvasPixels, MatchTheFixedBackend) {
    struct Case {
        const char* name;
        TScript script;
    };
    const Case cases[] = {
        {"fill",
         [](TCanvas& c) {
             Solid(c, clRed);
             // This rectangle starts off the bitmap at the top left and the next ends beyond its
             // lower right corner, so both need cutting to the 48 × 36 pixels.
             c.FillRect({-5, -5, 20, 12});
             Solid(c, 0x336699);
             c.FillRect({30, 20, 60, 50});
         }},
        {"hatched fills",
         [](TCanvas& c) {
             const TBrushStyle styles[] = {TBrushStyle::bsHorizontal, TBrushStyle::bsVertical,
                                           TBrushStyle::bsFDiagonal,  TBrushStyle::bsBDiagonal,
                                           TBrushStyle::bsCross,      TBrushStyle::bsDiagCross};
             // Six strips of 8 pixels fill the width of 48 exactly, each with its own hatch.
             int32_t x = 0;
             for (TBrushStyle s : styles) {
                 c.Brush().Style = s;
                 c.Brush().Color = clBlue;
                 c.FillRect({x, 3, x + 8, 33});
                 x += 8;
             }
         }},
        {"frames and rectangles",
         [](TCanvas& c) {
             Solid(c, clGreen);
             c.FrameRect({2, 2, 20, 14});
             c.Pen().Color = clRed;
             Solid(c, clYellow);
             c.Rectangle({22, 3, 40, 20});
             // The thick frame crosses the yellow rectangle at columns 22 to 29; with a clear
             // brush the yellow inside it must survive.
             c.Brush().Style = TBrushStyle::bsClear;
             c.Pen().Width = 3;
             c.Rectangle({5, 18, 30, 33});
             // Without a pen just the filling is drawn, which shows whether both backends give the
             // outline's pixels to the same side.
             c.Pen().Style = TPenStyle::psClear;
             Solid(c, clNavy);
             c.Rectangle({40, 25, 46, 34});
         }},
        {"lines",
         [](TCanvas& c) {
             c.Pen().Color = clBlack;
             c.MoveTo(1, 1);
             c.LineTo(46, 33);
             // Each LineTo starts where the last one ended, so this also compares whether the end
             // pixel of a line is drawn.
             c.LineTo(46, 2);
             c.LineTo(3, 30);
             c.Pen().Color = clRed;
             c.Pen().Width = 3;
             c.MoveTo(5, 20);
             c.LineTo(40, 22);
             c.Pen().Width = 1;
             const TPoint zigzag[] = {{0, 34}, {10, 26}, {20, 34}, {30, 26}, {47, 34}};
             c.Polyline(zigzag);
         }},
        {"thick lines every way",
         [](TCanvas& c) {
             // Runs of a thick pen join into rectangles whichever way the
             // line is drawn; dashes keep their gaps.
             c.Pen().Color = clNavy;
             c.Pen().Width = 4;
             c.MoveTo(44, 4);
             c.LineTo(3, 4);
             c.LineTo(3, 32);
             // Goes back up over the line just drawn, so a run drawn upwards must cover the same
             // columns as one drawn downwards.
             c.LineTo(3, 12);
             c.Pen().Width = 2;
             c.MoveTo(10, 30);
             c.LineTo(45, 30);
             c.LineTo(45, 10);
             c.Pen().Width = 1;
             c.Pen().Style = TPenStyle::psDash;
             c.MoveTo(46, 20);
             c.LineTo(8, 20);
             c.MoveTo(30, 35);
             c.LineTo(30, 8);
         }},
        {"clip changed between operations",
         [](TCanvas& c) {
             Solid(c, clRed);
             const int32_t level = c.SaveState();
             c.IntersectClipRect({4, 4, 20, 20});
             c.FillRect({0, 0, 48, 36});
             // Without the restore, the next clip would be cut with the first one, {4, 4, 20, 20},
             // and nothing would be left of it.
             c.RestoreState(level);
             c.IntersectClipRect({24, 10, 44, 30});
             Solid(c, clBlue);
             c.FillRect({0, 0, 48, 36});
             // Cuts the clip in force down to {30, 10, 44, 30}, so the black line at row 20 shows
             // in columns 30 to 43.
             c.IntersectClipRect({30, 0, 48, 36});
             c.Pen().Color = clBlack;
             c.MoveTo(0, 20);
             c.LineTo(47, 20);
             c.ResetClip();
             // Row 33 lies below the former clip; the line appears in full just when the reset has
             // reached the backend's painter.
             c.MoveTo(0, 33);
             c.LineTo(47, 33);
         }},
        {"dash styles",
         [](TCanvas& c) {
             const TPenStyle styles[] = {TPenStyle::psDash, TPenStyle::psDot, TPenStyle::psDashDot,
                                         TPenStyle::psDashDotDot};
             int32_t y = 3;
             for (TPenStyle s : styles) {
                 c.Pen().Style = s;
                 // The bend shows whether the dash pattern runs on through a corner or starts
                 // again there.
                 const TPoint bent[] = {{1, y}, {30, y}, {46, y + 5}};
                 c.Polyline(bent);
                 y += 8;
             }
         }},
        {"clipping",
         [](TCanvas& c) {
             c.IntersectClipRect({5, 5, 40, 30});
             // Leaves a clip with a hole, which the fill, the slanted line and the inversion below
             // must all respect.
             c.ExcludeClipRect({15, 10, 25, 20});
             Solid(c, clRed);
             c.FillRect({0, 0, 48, 36});
             c.MoveTo(0, 0);
             c.Pen().Color = clBlue;
             c.LineTo(47, 35);
             c.InvertRect({10, 0, 20, 36});
             // This pixel lies in the hole and must stay as it was; the next one, at (6, 6), lies
             // within the clip and must change.
             c.SetPixel(16, 12, clLime);
             c.SetPixel(6, 6, clLime);
             c.ResetClip();
             Solid(c, clBlack);
             // The corner at the lower left was outside the clip and can be painted again after
             // the reset.
             c.FillRect({0, 33, 4, 36});
         }},
        {"mapping",
         [](TCanvas& c) {
             // The window of 600 units maps to 96 by 72 pixels, which is 0.16 pixels a unit across
             // and 0.12 down. The rectangle below goes from x = 0 * 0.16 + 4 = 4 to 200 * 0.16 + 4
             // = 36, and from y = 2 to 26.
             c.SetMapMode(TMapMode::mmAnisotropic);
             c.SetWindowOrg({100, 100});
             c.SetWindowExt({600, 600});
             c.SetViewportOrg({4, 2});
             c.SetViewportExt({96, 72});
             c.Pen().Color = clMaroon;
             Solid(c, clAqua);
             c.Rectangle({100, 100, 300, 300});
             c.Pen().Width = 0;  // cosmetic: one pixel
             c.MoveTo(100, 400);
             c.LineTo(400, 200);
             c.Pen().Width = 20;  // three pixels once mapped
             c.MoveTo(150, 330);
             c.LineTo(380, 330);
             c.SetWindowExt({-600, 600});  // flipped: the same pixels once normalised
             Solid(c, clPurple);
             c.FillRect({50, 400, 0, 450});
         }},
        {"inversion and pixels",
         [](TCanvas& c) {
             Solid(c, 0x123456);
             c.FillRect({0, 0, 24, 36});
             // Spans the edge of the fill at column 24, so it inverts both the colour and the
             // white beside it.
             c.InvertRect({12, 6, 36, 30});
             // Lies wholly within the first inversion; inverted twice, its pixels return to what
             // they were.
             c.InvertRect({18, 12, 30, 24});
             // On white this clears the red byte and leaves 0xFFFF00; on the filled ground the
             // next line turns 0x123456 into 0xEDCBA9.
             c.XorPixel(40, 3, 0x0000FF);
             c.XorPixel(5, 3, 0xFFFFFF);
             c.SetPixel(44, 30, clFuchsia);
             // A column left of the bitmap must be ignored and not end up in a neighbouring row.
             c.SetPixel(-1, 3, clFuchsia);
         }},
        {"polygons and ellipses",
         [](TCanvas& c) {
             c.Pen().Color = clBlack;
             Solid(c, clLime);
             // The edges of the star cross each other, so its centre depends on the fill rule. The
             // first star uses the canvas's initial rule; the second uses the winding rule, under
             // which the centre, circled twice, is filled.
             const TPoint star[] = {{24, 1}, {31, 33}, {4, 12}, {44, 12}, {17, 33}};
             c.Polygon(star);
             c.SetPolyFillMode(TPolyFillMode::pfWinding);
             const TPoint shifted[] = {{24, 3}, {29, 30}, {8, 14}, {40, 14}, {19, 30}};
             Solid(c, clRed);
             c.Polygon(shifted);
             Solid(c, clBlue);
             c.Ellipse({2, 20, 16, 34});
             c.RoundRect({30, 20, 46, 34}, 6, 6);
         }},
        {"rotation",
         [](TCanvas& c) {
             // The turning point is the middle of the 48 × 36 bitmap. Slanted edges make both
             // backends decide on partly covered pixels in the same way.
             c.SetRotation(30, {24, 18});
             c.Pen().Color = clRed;
             Solid(c, clSilver);
             c.Rectangle({8, 8, 40, 28});
             c.MoveTo(0, 18);
             c.LineTo(47, 18);
             Solid(c, clOlive);
             c.Ellipse({18, 12, 30, 24});
         }},
        {"gradient and stretched bitmap",
         [](TCanvas& c) {
             c.GradientFill({0, 0, 48, 10}, clRed, clBlue, true);
             c.GradientFill({0, 10, 10, 36}, clBlack, clWhite, false);
             // Both canvases draw from a bitmap of the fixed backend, so a difference comes from
             // the stretching and not from the source.
             TFixedBitmap source;
             source.SetSize(3, 2);
             source.SetPixel(0, 0, clRed);
             source.SetPixel(2, 1, clGreen);
             // Stretches 3 by 2 pixels to 28 by 21. As 28 is no multiple of 3, the backends must
             // also agree on which source column each target column takes; the second copy is one
             // to one.
             c.StretchBitmap({12, 12, 40, 33}, source, {0, 0, 3, 2});
             c.StretchBitmap({41, 12, 44, 14}, source, {0, 0, 3, 2});
         }},
        {"stretched bitmap in a clip",
         [](TCanvas& c) {
             // Copied row by row within each clip rectangle: one to one,
             // enlarged, and partly off the image.
             TFixedBitmap source;
             source.SetSize(4, 3);
             // Gives each of the twelve pixels its own colour, so a row or column taken wrongly
             // shows. The largest values, 0x4080C0 plus 0x000A0E, carry from no byte into the
             // next.
             for (int32_t y = 0; y < 3; ++y)
                 for (int32_t x = 0; x < 4; ++x)
                     source.SetPixel(x, y, static_cast<TColor>(0x102030 * (x + 1) + 0x000507 * y));
             c.IntersectClipRect({2, 2, 44, 32});
             c.ExcludeClipRect({10, 8, 20, 16});
             c.StretchBitmap({0, 0, 4, 3}, source, {0, 0, 4, 3});
             c.StretchBitmap({6, 4, 30, 22}, source, {0, 0, 4, 3});
             // Takes just the lower right 3 by 2 pixels of the source, while the clip cuts the
             // target at column 44 and row 32.
             c.StretchBitmap({34, 20, 60, 40}, source, {1, 1, 4, 3});
             c.ResetClip();
             // Starts two columns left of the bitmap, so the first visible column must come from
             // further inside the source.
             c.StretchBitmap({-2, 30, 10, 36}, source, {0, 0, 4, 3});
         }},
        {"stretched Qt bitmap of each format",
         [](TCanvas& c) {
             // The fixed canvas reads the Qt bitmap's scan lines, the Qt
             // canvas its image; both in the order of scan lines.
             int32_t left = 0;
             for (TPixelFormat format :
                  {TPixelFormat::pf24bit, TPixelFormat::pf32bit, TPixelFormat::pf1bit}) {
                 TQtBitmap source;
                 source.SetPixelFormat(format);
                 source.SetSize(3, 2);
                 source.SetPixel(0, 0, 0x0000C0);
                 source.SetPixel(1, 0, 0x336699);
                 source.SetPixel(2, 1, 0x203040);
                 c.StretchBitmap({left, 2, left + 15, 12}, source, {0, 0, 3, 2});
                 // Targets 15 wide at steps of 16 leave a white column between the formats, and
                 // the last ends at column 47.
                 left += 16;
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string first;
        EXPECT_EQ(DifferingPixels(c.script, first), 0) << first;
    }
}

// Drawn text stays inside the cell measuring gives it and spans its width.
TEST(QtCanvasText, DrawnPixelsLieWithinTheMeasuredRun) {
    struct Case {
        const char* name;
        int32_t height;
        std::u16string text;
    };
    const Case cases[] = {
        {"Arial", -20, u"Measured text, drawn"},
        {"Times New Roman", -32, u"Hamburgefonstiv"},
        {"Courier New", -14, u"fixed pitch 0123"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TQtBitmap bitmap;
        bitmap.SetSize(400, 60);
        TCanvas& canvas = bitmap.Canvas();
        canvas.Font().SetName(c.name);
        canvas.Font().SetHeight(c.height);
        canvas.Font().SetColor(clBlack);
        // With a clear brush just the glyphs are drawn, so every pixel that is not white belongs
        // to the text.
        canvas.Brush().Style = TBrushStyle::bsClear;
        const int32_t x = 10, y = 8;
        canvas.TextOut(x, y, c.text);
        const TSize extent = canvas.TextExtent(c.text);
        const TTextMetric m = canvas.GetTextMetrics();
        EXPECT_EQ(extent.cy, m.Height);
        // The limits start inside out, so the first dark pixel sets all four; right stays -1 if
        // there is none.
        int32_t left = INT32_MAX, right = -1, top = INT32_MAX, bottom = -1;
        for (int32_t py = 0; py < 60; ++py)
            for (int32_t px = 0; px < 400; ++px)
                if (bitmap.Pixel(px, py) != clWhite) {
                    left = std::min(left, px);
                    right = std::max(right, px);
                    top = std::min(top, py);
                    bottom = std::max(bottom, py);
                }
        // Stops here on an empty picture, whose untouched limits would make the checks below
        // meaningless.
        ASSERT_GE(right, 0) << "nothing drawn";
        // Glyphs may overhang their advance by a pixel at either end.
        EXPECT_GE(left, x - 1);
        // Leaves room for the blank that a first letter has at its left; the same is granted at
        // the right end below.
        EXPECT_LE(left, x + 3);
        EXPECT_LE(right, x + extent.cx);
        EXPECT_GE(right, x + extent.cx - 4);
        EXPECT_GE(top, y);
        EXPECT_LE(bottom, y + m.Height - 1);
        // Drawing moves the pen to the end of the measured run and keeps its height, so a
        // following TextOut can carry on from there.
        EXPECT_EQ(canvas.PenPos(), (TPoint{x + extent.cx, y}));
    }
}

TEST(QtCanvasText, OpaqueCellsFillTheMeasuredCell) {
    TQtBitmap bitmap;
    bitmap.SetSize(200, 40);
    TCanvas& canvas = bitmap.Canvas();
    canvas.Font().SetHeight(-16);
    canvas.Font().SetColor(clWhite);
    // Just the colour is set: the brush of a new canvas is solid, which makes TextOut paint the
    // cell behind the text.
    canvas.Brush().Color = clRed;
    canvas.TextOut(5, 4, u"cell");
    const TSize extent = canvas.TextExtent(u"cell");
    for (int32_t py = 0; py < 40; ++py)
        for (int32_t px = 0; px < 200; ++px) {
            const bool inside = px >= 5 && px < 5 + extent.cx && py >= 4 && py < 4 + extent.cy;
            if (inside) continue;
            ASSERT_EQ(bitmap.Pixel(px, py), clWhite) << px << "," << py;
        }
    // Two opposite corners of the cell, which the letters do not reach, show that the ground
    // covers it up to its last column and row.
    EXPECT_EQ(bitmap.Pixel(5, 4), clRed);
    EXPECT_EQ(bitmap.Pixel(5 + extent.cx - 1, 4 + extent.cy - 1), clRed);
}

TEST(QtCanvasText, UnderlineAndStrikeOutRunTheWholeRun) {
    struct Case {
        TFontStyle style;
        bool below;  // the line's rows lie below the baseline, else above it
    };
    const Case cases[] = {{TFontStyle::fsUnderline, true}, {TFontStyle::fsStrikeOut, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.below ? "underline" : "strike-out");
        TQtBitmap bitmap;
        bitmap.SetSize(300, 60);
        TCanvas& canvas = bitmap.Canvas();
        canvas.Font().SetHeight(-30);
        canvas.Font().SetStyle({c.style});
        canvas.Brush().Style = TBrushStyle::bsClear;
        // The two blanks leave a gap without ink, so a row that is dark from end to end can only
        // be the line itself.
        canvas.TextOut(10, 5, u"two  words");
        const TSize extent = canvas.TextExtent(u"two  words");
        // The text's top plus the ascent; TextOut was given the top of the cell, not the baseline.
        const int32_t baseline = 5 + canvas.GetTextMetrics().Ascent;
        // The rows dark across the whole run, the gap between the words
        // included, lie on the expected side of the baseline.
        int32_t lineRows = 0;
        for (int32_t y = 5; y < 5 + extent.cy; ++y) {
            int32_t dark = 0;
            for (int32_t x = 10; x < 10 + extent.cx; ++x)
                if ((bitmap.Pixel(x, y) & 0xFF) < 128) ++dark;
            if (dark < extent.cx) continue;
            ++lineRows;
            // Must hold both ways: a full row below the baseline is right for the underline and
            // wrong for the strike-out, and the reverse.
            EXPECT_EQ(y > baseline, c.below) << y;
        }
        EXPECT_GE(lineRows, 1);
        // The columns just before and just after the run stay white, so the line is no longer than
        // the measured width.
        EXPECT_EQ(bitmap.Pixel(9, baseline + 3), clWhite);
        EXPECT_EQ(bitmap.Pixel(10 + extent.cx, baseline + 3), clWhite);
    }
}

TEST(QtCanvasText, MadeUpItalicLeansRight) {
    // The dark pixels of "l" in a made-up italic lie further right at its top
    // than at its foot.
    TQtBitmap bitmap;
    bitmap.SetSize(60, 60);
    TCanvas& canvas = bitmap.Canvas();
    canvas.Font().SetName("Tahoma");
    canvas.Font().SetHeight(-48);
    canvas.Font().SetStyle({TFontStyle::fsItalic});
    canvas.Brush().Style = TBrushStyle::bsClear;
    canvas.TextOut(10, 2, u"l");
    const int32_t baseline = 2 + canvas.GetTextMetrics().Ascent;
    // Answers the mean column of the dark pixels in a row, or -1 for a row without any, which the
    // assertions below catch.
    auto middle = [&](int32_t y) {
        int32_t sum = 0, n = 0;
        for (int32_t x = 0; x < 60; ++x)
            if ((bitmap.Pixel(x, y) & 0xFF) < 128) {
                sum += x;
                ++n;
            }
        return n ? sum / n : -1;
    };
    const int32_t foot = middle(baseline - 2), top = middle(baseline - 30);
    ASSERT_GE(foot, 0);
    ASSERT_GE(top, 0);
    // The slant moves the top by 5.6 pixels against the foot; asking for 4 allows for smoothed
    // edges and for the whole-number mean.
    EXPECT_GE(top - foot, 4);  // 28 rows × 0.2
}

TEST(QtCanvasText, ClippedTextStaysInItsRectangle) {
    TQtBitmap bitmap;
    bitmap.SetSize(200, 40);
    TCanvas& canvas = bitmap.Canvas();
    canvas.Font().SetHeight(-20);
    // Without a ground just glyph pixels differ from white, so the count below is of ink.
    canvas.SetBkMode(TBkMode::bkTransparent);
    const TRect box{10, 0, 40, 40};
    // Eight wide letters run far past the box, which is 30 pixels wide, so the clip has something
    // to cut at the right.
    canvas.ExtTextOut(10, 5, {TTextOutOption::toClipped}, box, u"WWWWWWWW");
    int32_t inside = 0;
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 200; ++x) {
            if (bitmap.Pixel(x, y) == clWhite) continue;
            EXPECT_TRUE(x >= box.Left && x < box.Right) << x << "," << y;
            ++inside;
        }
    // Guards against a clip that hides everything, which the loop alone would accept.
    EXPECT_GT(inside, 20);
}

TEST(QtCanvasImages, BitmapsWrittenByScanLineDrawAsTheirColours) {
    // Pixels without a top byte, written through scan lines or (pf32bit)
    // set as colours, draw opaque, smooth and turned.
    for (TPixelFormat format : {TPixelFormat::pf24bit, TPixelFormat::pf32bit}) {
        SCOPED_TRACE(static_cast<int>(format));
        TQtBitmap source;
        source.SetPixelFormat(format);
        source.SetSize(2, 2);
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 2; ++x) source.ScanLine(y)[x] = 0x00996633;  // no top byte
        // SetPixel takes a platform colour, so the bytes stand in reverse to the scan-line value
        // 0x996633 above; both name the same colour.
        if (format == TPixelFormat::pf32bit) source.SetPixel(1, 1, 0x336699);
        EXPECT_EQ(source.Pixel(0, 0), 0x336699);
        TQtBitmap target;
        target.SetSize(8, 8);
        TCanvas& c = target.Canvas();
        // All four source pixels are equal, so smoothing cannot alter the colour; a different
        // result would mean that the missing top byte was taken as transparency.
        c.SetStretchMode(TStretchMode::smSmooth);
        c.StretchBitmap({0, 0, 8, 8}, source, {0, 0, 2, 2});
        EXPECT_EQ(target.Pixel(0, 0), 0x336699);
        EXPECT_EQ(target.Pixel(7, 7), 0x336699);
        TQtBitmap turned;
        turned.SetSize(8, 8);
        // A rotation about the middle makes the canvas draw the image turned, where the missing
        // top byte must not matter either.
        turned.Canvas().SetRotation(90, {4, 4});
        turned.Canvas().StretchBitmap({0, 0, 8, 8}, source, {0, 0, 2, 2});
        EXPECT_EQ(turned.Pixel(4, 4), 0x336699);
    }
    TQtBitmap target;
    target.SetSize(8, 8);
    TCanvas& c = target.Canvas();
    c.Brush().Color = 0x336699;
    c.FillRect({0, 0, 8, 8});
    // Drawn onto itself, a bitmap reads its pixels as they were.
    target.SetPixel(0, 0, clRed);
    c.SetStretchMode(TStretchMode::smNearest);
    // Source and target overlap, shifted by one column. Copying in place from left to right would
    // carry the red from column 0 on through the row; column 2 must show the old column 1 instead.
    c.StretchBitmap({1, 0, 9, 8}, target, {0, 0, 8, 8});
    EXPECT_EQ(target.Pixel(1, 0), clRed);
    EXPECT_EQ(target.Pixel(2, 0), 0x336699);
}

TEST(QtCanvasText, OutlinesLieOnTheGlyphs) {
    TQtDeviceFont font(TFontData{"Arial", -100, {}, TFontPitch::fpDefault, DEFAULT_CHARSET}, 96);
    std::vector<TFigure> figures;
    // The caller's advances place the glyphs, so the second one starts at 40 whatever the font's
    // own width is.
    const int32_t advances[] = {40, 40};
    font.AppendOutline(u"II", advances, figures);
    ASSERT_EQ(figures.size(), 2u);  // one closed stem each
    const TTextMetric m = font.Metrics();
    for (size_t i = 0; i < 2; ++i) {
        double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
        for (const TPointF& p : figures[i]) {
            left = std::min(left, p.X);
            right = std::max(right, p.X);
            top = std::min(top, p.Y);
            bottom = std::max(bottom, p.Y);
        }
        EXPECT_GE(left, 40.0 * i);
        EXPECT_LE(right, 40.0 * i + font.CharAdvance(u'I'));
        EXPECT_NEAR(bottom, 0.0, 0.5);  // standing on the baseline
        // Y grows downwards from the baseline at 0, so the top of the letter is negative: below
        // the ascent line, but above half the ascent.
        EXPECT_GT(top, -m.Ascent);
        EXPECT_LT(top, -m.Ascent / 2);
    }
    EXPECT_EQ(m.Charset, ANSI_CHARSET);
    TQtDeviceFont symbol(TFontData{"Symbol", -100, {}, TFontPitch::fpDefault, DEFAULT_CHARSET}, 96);
    // The face decides the reported set, although the record asked for the default one.
    EXPECT_EQ(symbol.Metrics().Charset, SYMBOL_CHARSET);
    std::array<int32_t, 256> advancesOfCodes;
    symbol.CodePageAdvances(1252, advancesOfCodes);
    // Code 0xE1 of code page 1252 is the character U+00E1, so both ways of asking must give one
    // advance.
    EXPECT_EQ(advancesOfCodes[0xE1], symbol.CharAdvance(u'\xE1'));
}

namespace {

// The standard output of a command.
std::string Output(const std::string& command) {
    // If the pipe cannot be opened the result stays empty, and the comparisons in the tests then
    // fail. The tests need Poppler's pdfinfo, pdftotext and pdffonts on the search path.
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// The value of a "Name:" line of pdfinfo's report, blanks trimmed.
std::string InfoField(const std::string& info, const std::string& name) {
    // The leading line break ties the name to the start of a line. That is why the caller puts one
    // before the report, whose first line would otherwise not be found.
    const size_t at = info.find("\n" + name + ":");
    if (at == std::string::npos) return "";
    // The 2 stands for the line break and the colon: for "Pages" the search for the value starts 7
    // characters after the match.
    size_t from = info.find_first_not_of(' ', at + name.size() + 2);
    const size_t to = info.find('\n', from);
    return info.substr(from, to - from);
}

}  // namespace

TEST(QtPdf, PagesAndTextReadBackWithPoppler) {
    const std::string path =
        (std::filesystem::temp_directory_path() / "qtpdf_test_pages.pdf").string();
    {
        // The document lives in this block, so it is finished and destroyed before the tools open
        // the file.
        TQtPdfDocument pdf(path, 595, 842, 600);  // A4 in points, drawn at 600 dots per inch
        TCanvas& c = pdf.Canvas();
        EXPECT_EQ(c.Kind(), TCanvasKind::ckPDF);
        EXPECT_EQ(c.PixelsPerInchY(), 600);
        c.Font().SetName("Arial");
        // Stays in force after the page change; the second page sets just another face name.
        c.Font().SetHeight(-100);
        c.Brush().Style = TBrushStyle::bsClear;
        c.TextOut(600, 600, u"First page of the manual");
        c.Pen().Width = 10;
        c.Rectangle({500, 500, 4000, 1000});
        pdf.NewPage();
        c.Font().SetName("Times New Roman");
        c.TextOut(600, 600, u"Second page, ");
        // Goes on at the pen position the first call left, and the two pieces must read back as
        // one line.
        c.TextOut(c.PenPos().X, 600, u"continued");
        // A PDF page keeps no pixels, so reading one answers clNone.
        EXPECT_EQ(c.Pixel(600, 600), clNone);
        EXPECT_EQ(pdf.PageCount(), 2);
        ASSERT_TRUE(pdf.Finish());
        // A document can be finished once; a second call reports false.
        EXPECT_FALSE(pdf.Finish());
    }
    const std::string info = "\n" + Output("pdfinfo '" + path + "'");
    EXPECT_EQ(InfoField(info, "Pages"), "2") << info;
    EXPECT_EQ(InfoField(info, "Page size"), "595 x 842 pts (A4)") << info;
    EXPECT_EQ(InfoField(info, "Creator"), "Help and manual") << info;
    // pdftotext closes each page with a form feed, so the exact match also proves that nothing
    // else is on the page.
    EXPECT_EQ(Output("pdftotext -f 1 -l 1 '" + path + "' -"), "First page of the manual\n\n\f");
    EXPECT_EQ(Output("pdftotext -f 2 -l 2 '" + path + "' -"), "Second page, continued\n\n\f");
    const std::string fonts = Output("pdffonts '" + path + "'");
    // The font table gives Liberation faces for the names Arial and Times New Roman, and the file
    // must embed or name those.
    EXPECT_NE(fonts.find("LiberationSans"), std::string::npos) << fonts;
    EXPECT_NE(fonts.find("LiberationSerif"), std::string::npos) << fonts;
    std::filesystem::remove(path);
}

TEST(QtPdf, AFileThatCannotBeWrittenFinishesFalse) {
    TQtPdfDocument pdf("/nonexistent-folder/manual.pdf", 595, 842, 72);
    pdf.Canvas().TextOut(10, 10, u"nowhere");
    // With no file to write to, drawing and asking for a page do no harm, but the page is not
    // counted and Finish reports the failure.
    pdf.NewPage();
    EXPECT_EQ(pdf.PageCount(), 1);
    EXPECT_FALSE(pdf.Finish());
}

TEST(QtBackend, InstallsItsBitmapsFontsAndCodec) {
    // Installing changes state of the whole process, so the test uninstalls the backend at its end
    // and checks that the codec is gone.
    InstallQtGraphics();
    auto bitmap = GraphicsBackend().CreateBitmap();
    EXPECT_NE(dynamic_cast<TQtBitmap*>(bitmap.get()), nullptr);
    EXPECT_NE(dynamic_cast<TQtImageCodec*>(ImageCodec()), nullptr);
    auto reference = GraphicsBackend().CreateReferenceCanvas(600, 600);
    reference->Font().SetName("Arial");
    reference->Font().SetHeight(-100);
    // Each character is rounded by itself: 66.7 and 55.6 pixels give 67 + 56 = 123, where rounding
    // their sum would give 122.
    EXPECT_EQ(reference->TextWidth(u"Aa"), 67 + 56);
    EXPECT_EQ(reference->GetTextMetrics().Height, 112);
    reference->FillRect({0, 0, 10, 10});  // draws nowhere
    EXPECT_EQ(reference->Pixel(1, 1), clNone);
    auto font = GraphicsBackend().CreateFont({"Courier New", -100, {}, TFontPitch::fpDefault, 1});
    // The face has one width of 0.6 em, so even a narrow letter takes 60 pixels at an em of 100.
    EXPECT_EQ(font->CharAdvance(u'i'), 60);
    UninstallQtGraphics();
    EXPECT_EQ(dynamic_cast<TQtBitmap*>(GraphicsBackend().CreateBitmap().get()), nullptr);
    EXPECT_EQ(ImageCodec(), nullptr);
}

TEST(QtBitmap, KeepsItsPixelsAsThePlatformsColours) {
    TQtBitmap b;
    b.SetSize(4, 3);
    EXPECT_EQ(b.Pixel(3, 2), clWhite);
    b.SetPixel(1, 1, 0x123456);
    // Scan lines hold the bytes of a colour in reverse order. The mask leaves out the top byte,
    // which is not at issue here.
    EXPECT_EQ(b.ScanLine(1)[1] & 0xFFFFFF, 0x563412u);
    b.ScanLine(2)[0] = 0x00ABCDEF;
    EXPECT_EQ(b.Pixel(0, 2), 0xEFCDAB);
    // Resizing keeps the pixels common to both sizes and makes the new columns white; row 2 is
    // gone, and reading it answers clNone.
    b.SetSize(6, 2);
    EXPECT_EQ(b.Pixel(1, 1), 0x123456);
    EXPECT_EQ(b.Pixel(5, 1), clWhite);
    EXPECT_EQ(b.Pixel(0, 2), clNone);
    b.SetMonochrome(true);
    // The dark colour becomes black and white stays white.
    EXPECT_EQ(b.Pixel(1, 1), clBlack);
    EXPECT_EQ(b.Pixel(5, 1), clWhite);
    auto copy = b.Clone();
    EXPECT_EQ(static_cast<TBitmap&>(*copy).Pixel(1, 1), clBlack);
    // Asking for a row outside the bitmap throws, where Pixel answers clNone, because a scan line
    // is memory to be written to.
    EXPECT_THROW(b.ScanLine(2), Exception);
    b.SetSize(0, 5);
    EXPECT_TRUE(b.Empty());
}

TEST(QtBitmap, KeepsTheTopByteOfPf32bitThroughFormatsAndCopies) {
    TQtBitmap b;
    b.SetPixelFormat(TPixelFormat::pf32bit);
    b.SetSize(2, 1);
    EXPECT_EQ(b.Image().format(), QImage::Format_ARGB32);
    b.ScanLine(0)[0] = 0x80112233u;
    b.SetPixel(1, 0, 0x123456);
    // The colour exchanges the three lower bytes and leaves the top one in place: 0x80112233 reads
    // as 0x80332211.
    EXPECT_EQ(static_cast<uint32_t>(b.Pixel(0, 0)), 0x80332211u);
    // SetPixel stores the top byte it is given, here 0.
    EXPECT_EQ(b.ScanLine(0)[1], 0x00563412u);
    // Copies into either backend keep the scan lines.
    TFixedBitmap fixed;
    fixed.Assign(&b);
    EXPECT_EQ(fixed.PixelFormat(), TPixelFormat::pf32bit);
    EXPECT_EQ(fixed.ScanLine(0)[0], 0x80112233u);
    EXPECT_EQ(static_cast<uint32_t>(fixed.Pixel(0, 0)), 0x80332211u);
    TQtBitmap back;
    // Goes through the other backend and back, so a top byte lost in either direction would show.
    back.Assign(&fixed);
    EXPECT_EQ(back.ScanLine(0)[0], 0x80112233u);
    EXPECT_EQ(back.ScanLine(0)[1], 0x00563412u);
    // Without the top byte the image is opaque RGB32; the colours stay.
    b.SetPixelFormat(TPixelFormat::pf24bit);
    EXPECT_EQ(b.Image().format(), QImage::Format_RGB32);
    EXPECT_EQ(b.Pixel(0, 0), 0x332211);
    EXPECT_EQ(b.Pixel(1, 0), 0x123456);
    // The former top byte 0x80 is replaced by 0xFF, while the colour below it is untouched.
    EXPECT_EQ(b.ScanLine(0)[0], 0xFF112233u);
    b.Canvas().Brush().Color = 0x0A0B0C;
    b.Canvas().FillRect({1, 0, 2, 1});
    EXPECT_EQ(b.ScanLine(0)[1], 0xFF0C0B0Au);
    b.SetPixelFormat(TPixelFormat::pf32bit);
    // Going back to pf32bit makes the opaque top byte visible as part of the colour.
    EXPECT_EQ(static_cast<uint32_t>(b.Pixel(1, 0)), 0xFF0A0B0Cu);
}
