// Gradient fills, masked blits and the style classes of the buttons.
#include "controls/buttonstyles.h"

#include <algorithm>

#include "platform/graphics/blit.h"
#include "platform/system/sysutils.h"

using namespace platform;

namespace controls {

namespace {

// Paints banded gradients and bitmaps with one transparent colour, and defines the setters of the
// gradient and button style classes. DrawMaskedBitmapAt passes a whole bitmap to DrawMaskedBitmap,
// which fills in default sizes, resolves the transparent colour and then either copies directly or
// hands over to BlitMasked. BlitMasked composes the result off screen with a mask and puts it on
// the canvas in one stretch. The style setters go through Store, which has the control repainted
// when a value really changes.
int32_t Channel(TColor c, int shift) {
    return (c >> shift) & 0xFF;
}

std::unique_ptr<TBitmap> NewBitmap(int32_t width, int32_t height) {
    std::unique_ptr<TBitmap> bitmap = GraphicsBackend().CreateBitmap();
    bitmap->SetSize(width, height);
    return bitmap;
}

}  // namespace

void FillGradient(TCanvas& Canvas, const TRect& Rect, TColor StartColor, TColor EndColor,
                  TSMGradientDirection Direction, uint8_t Colors) {
    if (Direction == TSMGradientDirection::fdNone || Rect.IsEmpty()) return;
    Canvas.Brush().Style = TBrushStyle::bsSolid;
    // A single colour has no steps to divide by, so it is handled before n - 1 becomes a divisor
    // below. This path leaves the pen alone; the brush keeps the colour set here.
    if (Colors < 2) {
        Canvas.Brush().Color = StartColor;
        Canvas.FillRect(Rect);
        return;
    }
    const TColor start = ColorToRGB(StartColor) & 0xFFFFFF, end = ColorToRGB(EndColor) & 0xFFFFFF;
    const bool reverse = Direction == TSMGradientDirection::fdBottomToTop ||
                         Direction == TSMGradientDirection::fdRightToLeft;
    const bool vertical = Direction == TSMGradientDirection::fdTopToBottom ||
                          Direction == TSMGradientDirection::fdBottomToTop;
    // Bands are laid from the top or left in every direction; a reverse direction just swaps the
    // colours, so base is the colour at the top or left end.
    const TColor base = reverse ? end : start, other = reverse ? start : end;
    int32_t delta[3];
    for (int k = 0; k < 3; ++k) delta[k] = Channel(other, 8 * k) - Channel(base, 8 * k);
    const int32_t length = vertical ? Rect.Height() : Rect.Width();
    // No more bands than pixels, but at least 2 so that n - 1 is not zero. A length of 10 with 4
    // colours gives n = 4 and bands of 2 pixels, which leaves 2 pixels for the remainder fill.
    const int32_t n = std::max(2, std::min<int32_t>(Colors, length));
    const int32_t band = length / n;
    // Band I of the length, from From to To (lengths from the start).
    const auto bandRect = [&](int32_t from, int32_t to) {
        return vertical ? TRect{Rect.Left, Rect.Top + from, Rect.Right, Rect.Top + to}
                        : TRect{Rect.Left + from, Rect.Top, Rect.Left + to, Rect.Bottom};
    };
    Canvas.Pen().Style = TPenStyle::psSolid;
    // A length of 1 gives n = 2 and a band of 0; the loop is skipped and the remainder fill paints
    // that pixel.
    if (band > 0) {
        for (int32_t i = 0; i < n; ++i) {
            TColor color = 0;
            for (int k = 0; k < 3; ++k) {
                // Band 0 gets exactly base and band n - 1 exactly other. For a channel going from
                // 255 to 221 in 3 bands, delta is -34 and the middle band gets 255 - 17 = 238.
                const int32_t value = Channel(base, 8 * k) + MulDiv(i, delta[k], n - 1);
                color |= std::clamp(value, 0, 255) << (8 * k);
            }
            Canvas.Brush().Color = color;
            Canvas.FillRect(bandRect(i * band, (i + 1) * band));
        }
    }
    if (length % n > 0) {
        Canvas.Brush().Color = reverse ? StartColor : EndColor;
        Canvas.FillRect(bandRect(n * band, length));
    }
}

void BlitMasked(TCanvas& Dest, int32_t DestX, int32_t DestY, int32_t DestWidth, int32_t DestHeight,
                const TBitmap& Source, int32_t SourceX, int32_t SourceY, int32_t SourceWidth,
                int32_t SourceHeight, TColor TransparentColor) {
    if (DestWidth < 1 || DestHeight < 1 || SourceWidth < 1 || SourceHeight < 1) return;
    const TRect sourceArea{0, 0, SourceWidth, SourceHeight};
    const TRect destArea{0, 0, DestWidth, DestHeight};
    // The source copy, the mask (white where transparent) and its inverse.
    auto copy = NewBitmap(SourceWidth, SourceHeight);
    StretchBlt(*copy, sourceArea, Source,
               TRect{SourceX, SourceY, SourceX + SourceWidth, SourceY + SourceHeight},
               TRasterOp::roSrcCopy);
    auto mask = NewBitmap(SourceWidth, SourceHeight);
    // The mask has to be taken before copy is blackened further down, because it is found by
    // comparing copy's colours with the transparent one.
    MaskFromColor(*copy, TransparentColor, *mask);
    auto inverse = NewBitmap(SourceWidth, SourceHeight);
    inverse->SetPixelFormat(TPixelFormat::pf1bit);
    StretchBlt(*inverse, sourceArea, *mask, sourceArea, TRasterOp::roNotSrcCopy);
    // Work: the destination, black where the source shows, with the source
    // (black where transparent) added.
    const TRect target{DestX, DestY, DestX + DestWidth, DestY + DestHeight};
    auto work = NewBitmap(DestWidth, DestHeight);
    CopyFromCanvas(Dest, target, *work);
    // Where the mask is white the destination pixel D survives (D and white = D); where it is
    // black the pixel becomes 0. The source is treated the opposite way, so the final OR joins D
    // with 0 or 0 with the source pixel. Mask and source are stretched between the same rectangles
    // to keep the hole and its filling aligned.
    StretchBlt(*work, destArea, *mask, sourceArea, TRasterOp::roSrcAnd);
    StretchBlt(*copy, sourceArea, *inverse, sourceArea, TRasterOp::roSrcAnd);
    StretchBlt(*work, destArea, *copy, sourceArea, TRasterOp::roSrcPaint);
    // The caller's stretch mode is put back after the copy, so this function leaves it unchanged.
    const TStretchMode mode = Dest.StretchMode();
    Dest.SetStretchMode(TStretchMode::smNearest);
    Dest.StretchBitmap(target, *work, destArea);
    Dest.SetStretchMode(mode);
}

void DrawMaskedBitmap(TCanvas& Canvas, int32_t X, int32_t Y, int32_t Width, int32_t Height,
                      int32_t SourceX, int32_t SourceY, int32_t SourceWidth, int32_t SourceHeight,
                      TBitmap& Bitmap, TColor TransparentColor) {
    if (Bitmap.Empty()) return;
    if (Width < 1) Width = Bitmap.Width();
    if (Height < 1) Height = Bitmap.Height();
    // One bad source dimension discards the whole source area, including its origin.
    if (SourceWidth < 1 || SourceHeight < 1) {
        SourceX = SourceY = 0;
        SourceWidth = Bitmap.Width();
        SourceHeight = Bitmap.Height();
    }
    if (!Bitmap.Monochrome()) Canvas.SetStretchMode(TStretchMode::smNearest);
    // clNone is a marker and not a colour to compare with, so it must be caught before the key is
    // worked out. Monochrome bitmaps take this path as well.
    if (TransparentColor == clNone) {
        Canvas.StretchBitmap(
            TRect{X, Y, X + Width, Y + Height}, Bitmap,
            TRect{SourceX, SourceY, SourceX + SourceWidth, SourceY + SourceHeight});
        return;
    }
    TColor key = TransparentColor;
    // The pixel comes from the corner of the whole bitmap, even when a smaller source area is
    // drawn.
    if (key == clDefault) key = Bitmap.Pixel(0, Bitmap.Height() - 1);
    if (Bitmap.Monochrome()) key = clWhite;
    BlitMasked(Canvas, X, Y, Width, Height, Bitmap, SourceX, SourceY, SourceWidth, SourceHeight,
               ColorToRGB(key) & 0xFFFFFF);
}

void DrawMaskedBitmapAt(TCanvas& Canvas, int32_t X, int32_t Y, TBitmap& Bitmap,
                        TColor TransparentColor) {
    DrawMaskedBitmap(Canvas, X, Y, Bitmap.Width(), Bitmap.Height(), 0, 0, Bitmap.Width(),
                     Bitmap.Height(), Bitmap, TransparentColor);
}

// ---- styles ----

void TzuvGradientDraw::Changed() {
    // A style may be created without a control; its values then change with nothing to repaint.
    if (FControl) FControl->Invalidate();
}

void TzuvGradientDraw::SetDirection(TSMGradientDirection Value) {
    Store(FDirection, Value);
}

void TzuvGradientDraw::SetColorFrom(TColor Value) {
    Store(FColorFrom, Value);
}

void TzuvGradientDraw::SetColorTo(TColor Value) {
    Store(FColorTo, Value);
}

void TzuvBaseButtonStyle::SetBorderStyle(TBorderStyle Value) {
    Store(FBorderStyle, Value);
}

void TzuvBaseButtonStyle::SetTransparent(bool Value) {
    Store(FTransparent, Value);
}

void TzuvBaseButtonStyle::SetSolidColor(TColor Value) {
    Store(FSolidColor, Value);
}

void TzuvBaseButtonStyle::SetBorderColor(TColor Value) {
    Store(FBorderColor, Value);
}

void TzuvBaseButtonStyle::SetFontColor(TColor Value) {
    Store(FFontColor, Value);
}

void TzuvButtonStyle::SetImageIndex(int32_t Value) {
    Store(FImageIndex, Value);
}

}  // namespace controls
