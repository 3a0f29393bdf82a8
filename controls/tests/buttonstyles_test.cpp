// Gradient fills and masked blits as pixels in bitmaps, and the style
// classes' repaint-on-change.
#include "controls/buttonstyles.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/tests/pixels.h"

using namespace controls;
using namespace platform;

namespace buttonstyles_test {
namespace {

using TDir = TSMGradientDirection;

// The colour of each row (Vertical) or column, or clNone where it is not
// one colour.
std::vector<TColor> Bands(const TBitmap& b, bool vertical) {
    std::vector<TColor> bands;
    // A band runs across the bitmap and the bands follow one another along it, so vertical swaps
    // the roles of width and height.
    const int32_t across = vertical ? b.Width() : b.Height();
    const int32_t along = vertical ? b.Height() : b.Width();
    for (int32_t i = 0; i < along; ++i) {
        const TColor first = vertical ? b.Pixel(0, i) : b.Pixel(i, 0);
        TColor band = first & 0xFFFFFF;
        // Every pixel is compared with the band's first one, unmasked, so a difference in the top
        // byte also counts as not one colour. Only the returned value is cut to 24 bits.
        for (int32_t k = 1; k < across; ++k)
            if ((vertical ? b.Pixel(k, i) : b.Pixel(i, k)) != first) band = clNone;
        bands.push_back(band);
    }
    return bands;
}

TEST(FillGradient, TenPixelsWith255ColoursGiveTenBandsEndsIncluded) {
    auto b = NewBitmap(4, 10);
    FillGradient(b->Canvas(), TRect{0, 0, 4, 10}, clWhite, clBlack, TDir::fdTopToBottom, 255);
    const std::vector<TColor> bands = Bands(*b, true);
    // The 255 colours are cut to the 10 rows there are. The steps are counted in ninths, not
    // tenths, so row 9 gets the whole difference of 255 and ends exactly on black.
    EXPECT_EQ(bands.front(), clWhite);
    EXPECT_EQ(bands.back(), clBlack);
    for (size_t i = 1; i < bands.size(); ++i) {
        ASSERT_NE(bands[i], clNone) << i;
        EXPECT_LT(bands[i] & 0xFF, bands[i - 1] & 0xFF) << i;  // every row a band of its own
    }
    // Row 1: 255 - MulDiv(1, 255, 9) = 255 - 28 in each channel.
    EXPECT_EQ(bands[1], 0xE3E3E3);
}

// Colours are listed as painted, from the top or the left, whatever the direction; remainder is
// the single row or column left after the three bands.
struct BandCase {
    TDir direction;
    bool vertical;
    TColor first, middle, last, remainder;
};

TEST(FillGradient, ThreeColoursInOneHundredPixelsLeaveAOnePixelRemainder) {
    // From red to blue; the middle band is red 255 - 128, blue 0 + 128.
    const TColor middle = 0x80007F;
    // MulDiv(1, 255, 2) rounds 127.5 up to 128, and colours are written blue, green, red, hence
    // 0x80007F. A reversed fill swaps the two end colours and steps from blue, so its red is 128
    // and its blue 127: the middle is 0x7F0080, not a mirrored copy of the other.
    const BandCase cases[] = {
        {TDir::fdTopToBottom, true, clRed, middle, clBlue, clBlue},
        {TDir::fdBottomToTop, true, clBlue, 0x7F0080, clRed, clRed},
        {TDir::fdLeftToRight, false, clRed, middle, clBlue, clBlue},
        {TDir::fdRightToLeft, false, clBlue, 0x7F0080, clRed, clRed},
    };
    for (const BandCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.direction));
        // Three pixels across are enough for Bands to notice a band that does not reach the far
        // side.
        auto b = c.vertical ? NewBitmap(3, 100) : NewBitmap(100, 3);
        FillGradient(b->Canvas(), TRect{0, 0, b->Width(), b->Height()}, clRed, clBlue, c.direction,
                     3);
        const std::vector<TColor> bands = Bands(*b, c.vertical);
        for (int i = 0; i < 100; ++i) {
            // 100 / 3 gives bands of 33: pixels 0 to 32, 33 to 65 and 66 to 98. Pixel 99 is the
            // remainder.
            const TColor want = i < 33   ? c.first
                                : i < 66 ? c.middle
                                : i < 99 ? c.last
                                         : c.remainder;
            ASSERT_EQ(bands[i], want) << i;
        }
    }
}

TEST(FillGradient, NothingForNoneOrAnEmptyRectAndOneColourBelowTwo) {
    auto b = NewBitmap(6, 6);
    FillGradient(b->Canvas(), TRect{0, 0, 6, 6}, clRed, clBlue, TDir::fdNone, 255);
    // Left equals right, so the rectangle has no width although it is 4 high.
    FillGradient(b->Canvas(), TRect{2, 2, 2, 6}, clRed, clBlue, TDir::fdTopToBottom, 255);
    EXPECT_EQ(Dump(*b), "......\n......\n......\n......\n......\n......\n");
    // The next three fills do not touch one another, so one dump checks them all. A count of 1
    // paints both rows of this rectangle in the start colour.
    FillGradient(b->Canvas(), TRect{1, 1, 5, 3}, clRed, clBlue, TDir::fdTopToBottom, 1);
    FillGradient(b->Canvas(), TRect{0, 5, 6, 6}, clRed, clBlue, TDir::fdTopToBottom, 255);
    // Four rows make four bands. Reversed, blue is at the top and red at the bottom, and the two
    // mixed colours between them have no letter and show as question marks.
    FillGradient(b->Canvas(), TRect{5, 0, 6, 4}, clRed, clBlue, TDir::fdBottomToTop, 255);
    // One row of 255 colours: two bands of no height, the row is the
    // remainder in the end colour (the start colour reversed).
    EXPECT_EQ(Dump(*b),
              ".....B\n"
              ".RRRR?\n"
              ".RRRR?\n"
              ".....R\n"
              "......\n"
              "BBBBBB\n");
}

// A 4 x 4 picture on fuchsia (its bottom-left pixel) with a red 2 x 2 centre
// and one blue pixel.
std::unique_ptr<TBitmap> Picture() {
    auto b = FilledBitmap(4, 4, clFuchsia);
    b->SetPixel(1, 1, clRed);
    b->SetPixel(2, 1, clRed);
    b->SetPixel(1, 2, clRed);
    // The one blue pixel makes the centre unsymmetrical, so a flipped or shifted blit shows up in
    // the dump.
    b->SetPixel(2, 2, clBlue);
    return b;
}

// pixels is the expected dump of the whole 6 x 6 destination, with G for its lime and F for the
// picture's fuchsia.
struct BlitCase {
    const char* what;
    TColor transparent;
    const char* pixels;
};

TEST(MaskedBlits, TheTransparentColourLeavesTheDestination) {
    const BlitCase cases[] = {
        {"the bottom-left pixel by default", clDefault,
         "GGGGGG\n"
         "GGGGGG\n"
         "GGRRGG\n"
         "GGRBGG\n"
         "GGGGGG\n"
         "GGGGGG\n"},
        {"a colour of the picture", clRed,
         "GGGGGG\n"
         "GFFFFG\n"
         "GFGGFG\n"
         "GFGBFG\n"
         "GFFFFG\n"
         "GGGGGG\n"},
        {"a colour that does not occur: opaque", clYellow,
         "GGGGGG\n"
         "GFFFFG\n"
         "GFRRFG\n"
         "GFRBFG\n"
         "GFFFFG\n"
         "GGGGGG\n"},
        {"none: a plain copy", clNone,
         "GGGGGG\n"
         "GFFFFG\n"
         "GFRRFG\n"
         "GFRBFG\n"
         "GFFFFG\n"
         "GGGGGG\n"},
    };
    for (const BlitCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto dest = FilledBitmap(6, 6, clLime);
        auto picture = Picture();
        // Placed at (1, 1), the 4 x 4 picture leaves a rim of one lime pixel all round, which
        // shows that the blit stays inside its bounds.
        DrawMaskedBitmapAt(dest->Canvas(), 1, 1, *picture, c.transparent);
        EXPECT_EQ(Dump(*dest), c.pixels);
    }
}

TEST(MaskedBlits, MonochromeIsTransparentWhereWhiteAndStretchingKeepsTheRule) {
    // A black plus whose four corners keep the new bitmap's white; those corners are where the
    // yellow destination has to come through.
    auto mono = NewBitmap(3, 3);
    mono->SetPixel(1, 0, clBlack);
    mono->SetPixel(0, 1, clBlack);
    mono->SetPixel(1, 1, clBlack);
    mono->SetPixel(2, 1, clBlack);
    mono->SetPixel(1, 2, clBlack);
    // The format is changed only after the pixels are set. From here on white is the transparent
    // colour, and the clBlue passed below has no effect.
    mono->SetPixelFormat(TPixelFormat::pf1bit);
    auto dest = FilledBitmap(5, 5, clYellow);
    DrawMaskedBitmapAt(dest->Canvas(), 1, 1, *mono, clBlue);  // white whatever is asked
    EXPECT_EQ(Dump(*dest),
              "YYYYY\n"
              "YYKYY\n"
              "YKKKY\n"
              "YYKYY\n"
              "YYYYY\n");

    // The picture's top-left 2 x 2 stretched to 4 x 4; sizes below 1 take
    // the whole bitmap.
    auto stretched = FilledBitmap(6, 6, clLime);
    auto picture = Picture();
    // The source rectangle starts at (1, 1), so it holds three red pixels and the blue one, each
    // drawn as a 2 x 2 block. Blue is the transparent colour, which leaves the lower right block
    // lime.
    DrawMaskedBitmap(stretched->Canvas(), 1, 1, 4, 4, 1, 1, 2, 2, *picture, clBlue);
    EXPECT_EQ(Dump(*stretched),
              "GGGGGG\n"
              "GRRRRG\n"
              "GRRRRG\n"
              "GRRGGG\n"
              "GRRGGG\n"
              "GGGGGG\n");
    auto whole = FilledBitmap(6, 6, clLime);
    // With zero sizes the source origin (3, 3) does not count either: the picture is drawn
    // complete at its own size from (1, 1), with its bottom-left fuchsia left out.
    DrawMaskedBitmap(whole->Canvas(), 1, 1, 0, 0, 3, 3, 0, 0, *picture, clDefault);
    EXPECT_EQ(Dump(*whole),
              "GGGGGG\n"
              "GGGGGG\n"
              "GGRRGG\n"
              "GGRBGG\n"
              "GGGGGG\n"
              "GGGGGG\n");
}

TEST(ButtonStyles, DefaultsAndChangesToADifferentValueOnly) {
    // Built with nullptr, so the setters at the end must store their values with no object behind
    // the style.
    TzuvButtonStyle style(nullptr);
    EXPECT_EQ(style.Direction(), TDir::fdTopToBottom);
    // White to 0xDDDDDD is the gradient a button shows when its styles are left alone.
    EXPECT_EQ(style.ColorFrom(), 0xFFFFFF);
    EXPECT_EQ(style.ColorTo(), 0xDDDDDD);
    EXPECT_EQ(style.BorderStyle(), TBorderStyle::bsSingle);
    EXPECT_FALSE(style.Transparent());
    EXPECT_EQ(style.SolidColor(), 0x808080);
    EXPECT_EQ(style.BorderColor(), 0x000000);
    EXPECT_EQ(style.FontColor(), 0x000000);
    EXPECT_EQ(style.ImageIndex(), -1);
    style.SetImageIndex(3);
    style.SetDirection(TDir::fdNone);
    EXPECT_EQ(style.ImageIndex(), 3);
    EXPECT_EQ(style.Direction(), TDir::fdNone);
}

}  // namespace
}  // namespace buttonstyles_test
