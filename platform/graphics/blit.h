// Raster operations between bitmaps: a stretched copy that combines each
// destination pixel with its source pixel, the mask of one colour, and a
// canvas's pixels taken into a bitmap. What masked (transparent) blits are
// made of.
#pragma once

#include <cstdint>

#include "platform/graphics/graphics.h"

namespace platform {

// How a source pixel S combines with the destination pixel D (RGB values;
// a monochrome bitmap's pixels are black 0 and white 0xFFFFFF):
// roSrcCopy S, roSrcAnd S and D, roSrcPaint S or D, roNotSrcCopy not S.
enum class TRasterOp : uint8_t { roSrcCopy = 0, roSrcAnd = 1, roSrcPaint = 2, roNotSrcCopy = 3 };

// Combines the pixels of SourceRect of Source, stretched by the nearest
// pixel rule of TCanvas, into DestRect of Dest. Pixels outside either
// bitmap are left out; an empty rectangle does nothing.
void StretchBlt(TBitmap& Dest, const TRect& DestRect, const TBitmap& Source,
                const TRect& SourceRect, TRasterOp Op);

// Mask := a monochrome bitmap of Source's size, white where Source's pixel
// has the RGB value of Background and black elsewhere.
void MaskFromColor(const TBitmap& Source, TColor Background, TBitmap& Mask);

// Bitmap := the pixels of a logical rectangle of Canvas (sized to it); a
// pixel outside the device is black.
void CopyFromCanvas(TCanvas& Canvas, const TRect& Rect, TBitmap& Bitmap);

}  // namespace platform
