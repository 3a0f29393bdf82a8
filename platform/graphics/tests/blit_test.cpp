// Raster operations between bitmaps: stretched combining copies, the mask
// of one colour, and a canvas's pixels taken into a bitmap.
#include "platform/graphics/blit.h"

#include <gtest/gtest.h>

#include "platform/graphics/tests/pixels.h"

using namespace platform;

namespace blit_test {
namespace {

TEST(Blit, CombineEachPixelWithItsStretchedSource) {
    auto dest = FilledBitmap(2, 1, 0x00F0F0);
    auto source = NewBitmap(1, 1);
    source->SetPixel(0, 0, 0x0F0FF0);
    StretchBlt(*dest, TRect{0, 0, 1, 1}, *source, TRect{0, 0, 1, 1}, TRasterOp::roSrcAnd);
    StretchBlt(*dest, TRect{1, 0, 2, 1}, *source, TRect{0, 0, 1, 1}, TRasterOp::roSrcPaint);
    EXPECT_EQ(dest->Pixel(0, 0), 0x0000F0);
    EXPECT_EQ(dest->Pixel(1, 0), 0x0FFFF0);
    StretchBlt(*dest, TRect{0, 0, 2, 1}, *source, TRect{0, 0, 1, 1}, TRasterOp::roNotSrcCopy);
    EXPECT_EQ(dest->Pixel(0, 0), 0xF0F00F);
    EXPECT_EQ(dest->Pixel(1, 0), 0xF0F00F);
    // Rectangles reaching outside either bitmap change only what lies inside
    // and has a source pixel.
    StretchBlt(*dest, TRect{-3, 0, 5, 1}, *source, TRect{-1, 0, 1, 1}, TRasterOp::roSrcCopy);
    EXPECT_EQ(dest->Pixel(0, 0), 0xF0F00F);
    EXPECT_EQ(dest->Pixel(1, 0), 0x0F0FF0);
    // Stretching by the nearest pixel: the 2 x 2 quad doubled.
    auto quad = Quad();
    auto big = NewBitmap(4, 4);
    StretchBlt(*big, TRect{0, 0, 4, 4}, *quad, TRect{0, 0, 2, 2}, TRasterOp::roSrcCopy);
    EXPECT_EQ(Dump(*big), "RRBB\nRRBB\nGGKK\nGGKK\n");
    // Empty rectangles do nothing.
    StretchBlt(*big, TRect{0, 0, 0, 4}, *quad, TRect{0, 0, 2, 2}, TRasterOp::roNotSrcCopy);
    StretchBlt(*big, TRect{0, 0, 4, 4}, *quad, TRect{1, 1, 1, 2}, TRasterOp::roNotSrcCopy);
    EXPECT_EQ(Dump(*big), "RRBB\nRRBB\nGGKK\nGGKK\n");
}

TEST(Blit, MaskOfOneColourAndCanvasPixels) {
    auto quad = Quad();
    auto mask = NewBitmap(1, 1);
    MaskFromColor(*quad, clBlue, *mask);
    EXPECT_TRUE(mask->Monochrome());
    EXPECT_EQ(Dump(*mask), "K.\nKK\n");
    auto canvasSource = FilledBitmap(3, 3, clYellow);
    canvasSource->SetPixel(2, 2, clRed);
    auto copy = NewBitmap(1, 1);
    CopyFromCanvas(canvasSource->Canvas(), TRect{1, 1, 4, 4}, *copy);
    EXPECT_EQ(Dump(*copy), "YYK\nYRK\nKKK\n");  // outside the device: black
}

}  // namespace
}  // namespace blit_test
