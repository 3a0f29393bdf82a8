// The fixed-metric backend: deterministic metrics, fonts, drawing into
// bitmaps.
#include "platform/graphics/fixed/fixed.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(FixedMetrics, AdvancesFollowTheCharacterClass) {
    auto canvas = GraphicsBackend().CreateReferenceCanvas(600, 600);
    // A height in pixels, so the resolution of 600 has no part in the widths; a canvas of 96 gives
    // the same ones.
    canvas->Font().SetHeight(-20);
    struct Case {
        char16_t c;
        int32_t width;
    };
    const Case cases[] = {{u'i', 6},  {u' ', 6},  {u'W', 16},     {u'A', 12},
                          {u'a', 10}, {u'\t', 0}, {u'\x00E9', 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.c));
        EXPECT_EQ(canvas->CharWidth(c.c), c.width);
    }
    // The sum of the advances, 16 + 10 + 6 = 32, by the height of 20.
    EXPECT_EQ(canvas->TextExtent(u"Wai"), (TSize{32, 20}));
    TTextMetric m = canvas->GetTextMetrics();
    EXPECT_EQ(m.Ascent, 16);
    EXPECT_EQ(m.Descent, 4);
    EXPECT_EQ(m.MaxCharWidth, 16);
    canvas->Font().SetStyle({TFontStyle::fsBold});
    // Bold widens the same letter from 10 to 12.
    EXPECT_EQ(canvas->CharWidth(u'a'), 12);
    EXPECT_EQ(canvas->PixelsPerInchY(), 600);
}

TEST(FixedFont, SizeAndHeightAreOneValue) {
    TFont f;
    f.SetPixelsPerInch(96);
    int changes = 0;
    f.OnChange = [&](TObject*) { ++changes; };
    f.SetSize(12);
    // 12 points at 96 pixels per inch are 12 * 96 / 72 = 16 pixels; the height is stored as a
    // negative value.
    EXPECT_EQ(f.Height(), -16);
    EXPECT_EQ(f.Size(), 12);
    // Setting the size it already has must not report a change, so the count stays at 1.
    f.SetSize(12);
    EXPECT_EQ(changes, 1);
    TFont g;
    g.Assign(&f);
    EXPECT_EQ(g.Data(), f.Data());
}

TEST(FixedBitmap, FillsFramesLinesAndTextCells) {
    auto bitmap = GraphicsBackend().CreateBitmap();
    bitmap->SetSize(10, 10);
    EXPECT_EQ(bitmap->Pixel(0, 0), clWhite);
    TCanvas& c = bitmap->Canvas();
    c.Brush().Color = clRed;
    // Begins outside the bitmap; only the part from (0, 0) to (1, 1) is filled.
    c.FillRect({-5, -5, 2, 2});
    EXPECT_EQ(bitmap->Pixel(1, 1), clRed);
    EXPECT_EQ(bitmap->Pixel(2, 2), clWhite);
    c.Pen().Color = clBlue;
    c.Brush().Style = TBrushStyle::bsClear;
    c.Rectangle({4, 4, 8, 8});
    EXPECT_EQ(bitmap->Pixel(4, 7), clBlue);
    EXPECT_EQ(bitmap->Pixel(5, 5), clWhite);
    c.MoveTo(0, 9);
    c.LineTo(9, 9);
    EXPECT_EQ(bitmap->Pixel(8, 9), clBlue);
    EXPECT_EQ(bitmap->Pixel(9, 9), clWhite);  // the end point is left out
    c.Brush().Style = TBrushStyle::bsSolid;
    c.Brush().Color = clWindowText;
    c.Font().SetHeight(-4);
    c.TextOut(0, 5, u"ab");
    // Two advances of 2 move the pen position to the end of the text.
    EXPECT_EQ(c.PenPos(), (TPoint{4, 5}));
    // The bottom right pixel of the text's cell, rows 5 to 8. The brush's system colour reads back
    // as plain black.
    EXPECT_EQ(bitmap->Pixel(3, 8), clBlack);
    // Shrinking keeps the pixels that still fit.
    bitmap->SetSize(3, 3);
    EXPECT_EQ(bitmap->Pixel(1, 1), clRed);
    EXPECT_EQ(bitmap->Pixel(5, 5), clNone);
    bitmap->SetMonochrome(true);
    // Red turns to black in two colours.
    EXPECT_EQ(bitmap->Pixel(1, 1), clBlack);
}
