// Embedded objects: content size of their picture, painting clipped, placed
// and tiled into a rectangle, colour blending and turning bitmaps.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/graphics/graphics.h"
#include "platform/system/graphtypes.h"
#include "richtext/model/object.h"
#include "richtext/model/pagesetup.h"
#include "richtext/model/startup.h"
#include "richtext/model/tests/bitmap_doubles.h"
#include "richtext/model/tests/doc_doubles.h"

namespace richtext {
namespace objpaint_test {
namespace {

using platform::TBitmap;
using platform::TColor;
using platform::TRect;

using testing::Filled;
using testing::kBlue;
using testing::kRed;
using testing::kWhite;
using testing::PaintedArea;

TEST(ObjectContent, ContentSizeComesFromThePictureAndTheAvailablePage) {
    // The twip figures below rest on 96 pixels per inch, where a pixel is 1440 / 96 = 15 twips. At
    // another resolution they would all be off, so the test stops here instead of reporting each
    // one.
    ASSERT_EQ(ScreenResolution(), 96);
    testing::TEditFixture fx;
    TLXOObject obj(&fx.doc);
    // Starting from -1 shows that the call writes both values even when there is no picture;
    // variables that began as 0 would hide a call that writes nothing.
    int32_t w = -1, h = -1;
    obj.GetContentSize(w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);

    std::unique_ptr<TBitmap> picture = Filled(1000, 100, kRed);
    obj.SetGraphic(picture.get());
    TTextHeader* page = fx.doc.Header();
    page->SetPageWidth(11000);
    page->SetLeftMargin(1000);
    page->SetRightMargin(1000);
    page->SetPageHeight(20000);
    page->SetTopMargin(1000);
    page->SetBottomMargin(1000);
    obj.GetContentSize(w, h);
    // The picture is 1000 x 15 = 15000 twips wide, but the page leaves 11000 - 1000 - 1000 = 9000.
    // Width is cut to 9000 and height follows in proportion: 1500 x 9000 / 15000 = 900, far below
    // the 18000 available.
    EXPECT_EQ(w, 9000);
    EXPECT_EQ(h, 900);

    // Without document the page does not limit.
    TLXOObject loose(nullptr);
    loose.SetGraphic(picture.get());
    EXPECT_EQ(loose.GetContentWidth(), 15000);
    EXPECT_EQ(loose.GetContentHeight(), 1500);
    loose.ClearContents();
    EXPECT_EQ(loose.GetGraphic(), nullptr);
    EXPECT_EQ(loose.GetContentWidth(), 0);
}

TEST(ObjectContent, RotationIsKeptWithinATurnAndReported) {
    // Each row depends on the angle the row before it left behind. 720 is reported because it
    // takes 270 to 0, while -720 is not because the angle is 0 already. The smallest int32_t
    // leaves a remainder of -128 after whole turns, and -128 + 360 = 232.
    struct Case {
        int32_t set;
        int32_t rotation;
        bool reported;
    };
    // Applied in order to one object that starts at 0.
    const Case kCases[] = {{-90, 270, true}, {720, 0, true},  {0, 0, false},
                           {-720, 0, false}, {450, 90, true}, {-2147483647 - 1, 232, true}};
    testing::TEditFixture fx;
    TLXOObject obj(&fx.doc);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.set);
        // Cleared for each row, so that the comparison below sees just the codes sent by this one
        // call.
        fx.engine.Codes.clear();
        obj.SetRotation(c.set);
        EXPECT_EQ(obj.Rotation(), c.rotation);
        EXPECT_EQ(fx.engine.Codes,
                  c.reported ? std::vector<int32_t>{1000} : std::vector<int32_t>{});
    }
}

TEST(ObjectPaint, PaintClippedPlacesThePictureByItsFlags) {
    // The rectangle is 50 x 40 pixels and the picture 20 x 20. Flag 16 centres across, 10 + (50 -
    // 20) / 2 = 25, and 128 centres down, 10 + (40 - 20) / 2 = 20. Flag 32 alone goes to the
    // bottom right corner, with 128 to the middle of the right edge. 4 stretches the width and 8
    // the height. 2 keeps the proportions: the smaller factor, 40 / 20 = 2, gives 40 x 40. The
    // last row is 100 pixels wide and is cut at 60.
    struct Case {
        int32_t flags;
        int32_t widthTW;
        TRect painted;
    };
    // A 20 x 20 pixel picture (300 twips at 96) into (10,10)-(60,50).
    const Case kCases[] = {
        {0, 300, {10, 10, 30, 30}},        {32, 300, {40, 30, 60, 50}},
        {16, 300, {25, 10, 45, 30}},       {16 | 128, 300, {25, 20, 45, 40}},
        {32 | 128, 300, {40, 20, 60, 40}}, {4, 300, {10, 10, 60, 30}},
        {8, 300, {10, 10, 30, 50}},        {4 | 8, 300, {10, 10, 60, 50}},
        {2, 300, {10, 10, 50, 50}},        {0, 1500, {10, 10, 60, 30}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::Message() << "flags " << c.flags << " width " << c.widthTW);
        std::unique_ptr<TBitmap> canvas = Filled(100, 100, kWhite);
        // Only 2 x 2 pixels, so a painted area of 20 x 20 can come from WidthTW and HeightTW alone
        // and not from the bitmap's own size.
        std::unique_ptr<TBitmap> red = Filled(2, 2, kRed);
        TLXOObject obj(nullptr);
        obj.SetGraphic(red.get());
        obj.WidthTW = c.widthTW;
        obj.HeightTW = 300;
        obj.PaintClipped(&canvas->Canvas(), TRect{10, 10, 60, 50}, 96, 96, 0, c.flags);
        EXPECT_EQ(PaintedArea(*canvas), c.painted);
        // Clipping must not outlive the call: whatever is painted on this canvas next would
        // otherwise be cut to the object's rectangle.
        EXPECT_EQ(canvas->Canvas().SaveDepth(), 0);
        EXPECT_FALSE(canvas->Canvas().HasClip());
        EXPECT_EQ(obj.CanvasResX, 96);
    }
}

TEST(ObjectPaint, TilesStartAtMultiplesOfTheirSize) {
    std::unique_ptr<TBitmap> canvas = Filled(100, 100, kWhite);
    // Red top-left quarter, blue elsewhere: each 20 x 20 tile shows a red
    // 10 x 10 corner.
    std::unique_ptr<TBitmap> tile = Filled(2, 2, kBlue);
    tile->SetPixel(0, 0, kRed);
    TLXOObject obj(nullptr);
    obj.SetGraphic(tile.get());
    // 300 twips at 96 per inch are 20 pixels, so the tile grid has its lines at 0, 20, 40 and so
    // on, and the rectangle's corner at 15 falls inside a tile.
    obj.WidthTW = 300;
    obj.HeightTW = 300;
    obj.PaintClipped(&canvas->Canvas(), TRect{15, 15, 55, 45}, 96, 96, 0, 1);
    EXPECT_EQ(PaintedArea(*canvas), (TRect{15, 15, 55, 45}));
    struct Probe {
        int32_t x, y;
        TColor color;
    };
    // At (15,15) the offset within its tile is 15, past the red corner, so it is blue; a grid
    // starting at the rectangle would make it red. (20,20) and (40,40) start new tiles, and
    // (29,29) is the last red pixel before blue at 30. (14,14) lies in the same tile as (15,15)
    // but outside the rectangle, and stays white.
    const Probe kProbes[] = {{15, 15, kBlue}, {20, 20, kRed},  {29, 29, kRed},  {30, 30, kBlue},
                             {40, 40, kRed},  {54, 44, kBlue}, {14, 14, kWhite}};
    for (const Probe& p : kProbes) {
        SCOPED_TRACE(::testing::Message() << p.x << "," << p.y);
        EXPECT_EQ(canvas->Pixel(p.x, p.y), p.color);
    }
}

TEST(ObjectPaint, BlendColorMixesEachChannel) {
    struct Case {
        TColor a, b;
        uint8_t weight;
        TColor expected;
    };
    // Weight 0 yields the first colour and 255 the second. The third row has equal colours that
    // differ in the top byte, and the first one's byte is kept. In the last row the channels come
    // to 0x40 and 0xBE, 64 and 190, so the two shares need not add up to 255.
    const Case kCases[] = {
        {0x000000, 0xFFFFFF, 0, 0x000000},         {0x000000, 0xFFFFFF, 255, 0xFFFFFF},
        {0x01123456, 0x00123456, 100, 0x01123456}, {0x000000, 0x0000FF, 128, 0x000080},
        {0x0000FF, 0xFF0000, 64, 0x4000BE},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.a << " " << c.b << " " << int(c.weight));
        EXPECT_EQ(BlendColor(c.a, c.b, c.weight), c.expected);
    }
}

// Pixels of B row by row, as hexadecimal colours separated by spaces.
std::string Dump(const TBitmap& b) {
    std::string out;
    // Room enough for the longest entry: a 32-bit value has at most eight hexadecimal digits,
    // followed by a space and the closing zero.
    char buf[16];
    for (int32_t y = 0; y < b.Height(); ++y) {
        for (int32_t x = 0; x < b.Width(); ++x) {
            std::snprintf(buf, sizeof buf, "%06X ", static_cast<unsigned>(b.Pixel(x, y)));
            out += buf;
        }
        // Ending each row with a slash puts the bitmap's shape into the text, so 3 x 1 and 1 x 3
        // pixels with the same colours give different strings.
        out += "/";
    }
    return out;
}

TEST(ObjectPaint, RotateBitmapTurnsScalesAndSizes) {
    std::unique_ptr<TBitmap> row = Filled(3, 1, 0x000001);
    row->SetPixel(1, 0, 0x000002);
    row->SetPixel(2, 0, 0x000003);
    // keptW and keptH matter for lxoKeepSize; the other two sizings start from an empty bitmap and
    // must set the size themselves. A quarter turn brings the left pixel to the top. Kept at 3 x
    // 1, that turned column meets the row in the middle pixel alone. The diagonal of 3 x 1 is
    // about 3.16, which gives a square of 3 with the row in its middle.
    struct Case {
        const char* what;
        TLXORotateSizing sizing;
        double scale, angle;
        int32_t keptW, keptH;  // destination size before
        std::string pixels;
    };
    const Case kCases[] = {
        {"unturned copy", TLXORotateSizing::lxoKeepSize, 1, 0, 3, 1, "000001 000002 000003 /"},
        {"half turn", TLXORotateSizing::lxoKeepSize, 1, 180, 3, 1, "000003 000002 000001 /"},
        {"quarter turn", TLXORotateSizing::lxoBoundingBox, 1, 90, 0, 0, "000001 /000002 /000003 /"},
        {"three quarters", TLXORotateSizing::lxoBoundingBox, 1, 270, 0, 0,
         "000003 /000002 /000001 /"},
        {"outside is background", TLXORotateSizing::lxoKeepSize, 1, 90, 3, 1,
         "00ABCD 000002 00ABCD /"},
        {"scale 0 fills", TLXORotateSizing::lxoKeepSize, 0, 0, 2, 1, "00ABCD 00ABCD /"},
        {"square of the diagonal", TLXORotateSizing::lxoDiagonal, 1, 0, 0, 0,
         "00ABCD 00ABCD 00ABCD /000001 000002 000003 /00ABCD 00ABCD 00ABCD /"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // White is neither a source colour nor the background passed below, so a pixel that
        // RotateBitmap leaves untouched would show up as FFFFFF.
        std::unique_ptr<TBitmap> dest = Filled(c.keptW, c.keptH, kWhite);
        RotateBitmap(*row, *dest, 0x00ABCD, c.sizing, c.scale, c.angle);
        EXPECT_EQ(Dump(*dest), c.pixels);
        EXPECT_EQ(dest->PixelFormat(), platform::TPixelFormat::pf32bit);
    }
    // The transparent colour is the source's bottom-left pixel.
    std::unique_ptr<TBitmap> dest = Filled(3, 1, kWhite);
    RotateBitmap(*row, *dest, kSourceTransparentColor, TLXORotateSizing::lxoKeepSize, 1, 90);
    EXPECT_EQ(Dump(*dest), "000001 000002 000001 /");
    // Doubling mixes neighbours halfway.
    std::unique_ptr<TBitmap> steps = Filled(3, 1, 0x000010);
    steps->SetPixel(1, 0, 0x000020);
    steps->SetPixel(2, 0, 0x000030);
    std::unique_ptr<TBitmap> wide = Filled(5, 1, kWhite);
    // The middles of both bitmaps coincide, so target pixel x reads the source at 1 + (x - 2) / 2:
    // 0, 0.5, 1, 1.5 and 2. Halfway between 0x10 and 0x20 is 0x18.
    RotateBitmap(*steps, *wide, 0x00ABCD, TLXORotateSizing::lxoKeepSize, 2, 0);
    EXPECT_EQ(Dump(*wide), "000010 000018 000020 000028 000030 /");
}

}  // namespace
}  // namespace objpaint_test
}  // namespace richtext
