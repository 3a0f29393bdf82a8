// Raster operations between bitmaps.
#include "platform/graphics/blit.h"

#include <algorithm>

namespace platform {

namespace {

// The mask on each result keeps it to the three colour bytes. It matters most for roNotSrcCopy,
// where ~s also sets the top byte: 0x0000FF becomes 0xFFFF00.
TColor Combine(TColor s, TColor d, TRasterOp op) {
    switch (op) {
        case TRasterOp::roSrcAnd:
            return (s & d) & 0xFFFFFF;
        case TRasterOp::roSrcPaint:
            return (s | d) & 0xFFFFFF;
        case TRasterOp::roNotSrcCopy:
            return ~s & 0xFFFFFF;
        default:
            return s & 0xFFFFFF;
    }
}

}  // namespace

void StretchBlt(TBitmap& Dest, const TRect& DestRect, const TBitmap& Source,
                const TRect& SourceRect, TRasterOp Op) {
    // This return also keeps dw and dh from being zero in the divisions below.
    if (DestRect.IsEmpty() || SourceRect.IsEmpty()) return;
    const int64_t dw = DestRect.Width(), dh = DestRect.Height();
    const int64_t sw = SourceRect.Width(), sh = SourceRect.Height();
    // Only the loop bounds are clipped to Dest. Source positions are still measured from the
    // unclipped DestRect, so cutting off an edge does not shift the image.
    const int32_t top = std::max(DestRect.Top, 0),
                  bottom = std::min(DestRect.Bottom, Dest.Height());
    const int32_t left = std::max(DestRect.Left, 0), right = std::min(DestRect.Right, Dest.Width());
    for (int32_t y = top; y < bottom; ++y) {
        // Two source rows stretched over four give offsets 0, 0, 1, 1.
        const int64_t sy = SourceRect.Top + (y - DestRect.Top) * sh / dh;
        if (sy < 0 || sy >= Source.Height()) continue;
        for (int32_t x = left; x < right; ++x) {
            const int64_t sx = SourceRect.Left + (x - DestRect.Left) * sw / dw;
            if (sx < 0 || sx >= Source.Width()) continue;
            const TColor s = Source.Pixel(static_cast<int32_t>(sx), static_cast<int32_t>(sy));
            // The copying operations ignore D, so Dest is not read for them.
            const TColor d =
                Op == TRasterOp::roSrcCopy || Op == TRasterOp::roNotSrcCopy ? 0 : Dest.Pixel(x, y);
            Dest.SetPixel(x, y, Combine(s, d, Op));
        }
    }
}

void MaskFromColor(const TBitmap& Source, TColor Background, TBitmap& Mask) {
    const TColor key = ColorToRGB(Background) & 0xFFFFFF;
    Mask.SetSize(Source.Width(), Source.Height());
    Mask.SetPixelFormat(TPixelFormat::pf1bit);
    for (int32_t y = 0; y < Source.Height(); ++y)
        for (int32_t x = 0; x < Source.Width(); ++x)
            Mask.SetPixel(x, y, (Source.Pixel(x, y) & 0xFFFFFF) == key ? clWhite : clBlack);
}

void CopyFromCanvas(TCanvas& Canvas, const TRect& Rect, TBitmap& Bitmap) {
    // An inverted rectangle counts as empty and leaves Bitmap with zero size.
    const int32_t w = std::max(Rect.Width(), 0), h = std::max(Rect.Height(), 0);
    Bitmap.SetSize(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const TColor c = Canvas.Pixel(Rect.Left + x, Rect.Top + y);
            // clNone marks a pixel outside the device, so it must not be stored as a colour.
            Bitmap.SetPixel(x, y, c == clNone ? clBlack : c);
        }
}

}  // namespace platform
