// The fixed-metric drawing backend.
#include "platform/graphics/fixed/fixed.h"

#include <algorithm>
#include <cstdlib>

namespace platform {

namespace {

int32_t Tenths(char16_t c) {
    static const std::u16string_view kNarrow = u" fijlrtI.,;:!|'`()[]{}";
    static const std::u16string_view kWide = u"mwMW@";
    if (kNarrow.find(c) != std::u16string_view::npos) return 3;
    if (kWide.find(c) != std::u16string_view::npos) return 8;
    if (c >= u'A' && c <= u'Z') return 6;
    return 5;
}

}  // namespace

// ---- TFixedMetrics ----

int32_t TFixedMetrics::Em(const TFont& font) {
    int32_t h = font.Height();
    if (h < 0) h = h == INT32_MIN ? INT32_MAX : -h;
    return std::max(1, h);
}

int32_t TFixedMetrics::CharWidth(const TFont& font, char16_t c) {
    if (c < 32) return 0;
    int64_t tenths = Tenths(c) + (font.Style().Contains(TFontStyle::fsBold) ? 1 : 0);
    int64_t w = (static_cast<int64_t>(Em(font)) * tenths + 5) / 10;
    return static_cast<int32_t>(std::clamp<int64_t>(w, 1, INT32_MAX));
}

TTextMetric TFixedMetrics::TextMetrics(const TFont& font) {
    int32_t em = Em(font);
    TTextMetric m;
    m.Height = em;
    m.Ascent = static_cast<int32_t>((static_cast<int64_t>(em) * 4 + 4) / 5);
    m.Descent = em - m.Ascent;
    m.InternalLeading = 0;
    m.AveCharWidth = CharWidth(font, u'x');
    m.MaxCharWidth = CharWidth(font, u'W');
    return m;
}

// ---- TFixedCanvas ----

TFixedCanvas::TFixedCanvas(int32_t pixelsPerInchX, int32_t pixelsPerInchY)
    : FPixelsPerInchX(pixelsPerInchX > 0 ? pixelsPerInchX : 96),
      FPixelsPerInchY(pixelsPerInchY > 0 ? pixelsPerInchY : 96) {
    Font().SetPixelsPerInch(FPixelsPerInchY);
}

void TFixedCanvas::TextOut(int32_t x, int32_t y, std::u16string_view text) {
    SetPenPos({x + TextWidth(text), y});
}

// ---- TFixedBitmapCanvas ----

TFixedBitmapCanvas::TFixedBitmapCanvas(TFixedBitmap& bitmap)
    : TFixedCanvas(ScreenPixelsPerInch(), ScreenPixelsPerInch()), FBitmap(bitmap) {}

TRect TFixedBitmapCanvas::Visible(const TRect& rect) const {
    TRect d = ToDevice(rect);
    d.Left = std::max(d.Left, 0);
    d.Top = std::max(d.Top, 0);
    d.Right = std::min(d.Right, FBitmap.Width());
    d.Bottom = std::min(d.Bottom, FBitmap.Height());
    if (HasClip()) {
        d.Left = std::max(d.Left, DeviceClip().Left);
        d.Top = std::max(d.Top, DeviceClip().Top);
        d.Right = std::min(d.Right, DeviceClip().Right);
        d.Bottom = std::min(d.Bottom, DeviceClip().Bottom);
    }
    return d;
}

void TFixedBitmapCanvas::Fill(const TRect& rect, TColor color) {
    TRect d = Visible(rect);
    for (int32_t y = d.Top; y < d.Bottom; ++y)
        for (int32_t x = d.Left; x < d.Right; ++x) FBitmap.SetPixel(x, y, color);
}

void TFixedBitmapCanvas::StretchBitmap(const TRect& rect, TBitmap& source,
                                       const TRect& sourceRect) {
    if (rect.IsEmpty() || sourceRect.IsEmpty()) return;
    // Drawing a bitmap onto itself reads from a copy.
    std::unique_ptr<TGraphic> copy;
    TBitmap* from = &source;
    if (&source == &FBitmap) {
        copy = source.Clone();
        from = static_cast<TBitmap*>(copy.get());
    }
    const TRect dest = ToDevice(rect);
    const TRect d = Visible(rect);
    const int64_t dw = dest.Width(), dh = dest.Height();
    const int64_t sw = sourceRect.Width(), sh = sourceRect.Height();
    const bool raw = FBitmap.PixelFormat() == TPixelFormat::pf32bit;
    for (int32_t y = d.Top; y < d.Bottom; ++y) {
        int64_t sy = sourceRect.Top + (y - int64_t{dest.Top}) * sh / dh;
        if (sy < 0 || sy >= from->Height()) continue;
        const uint32_t* row = from->ScanLine(static_cast<int32_t>(sy));
        for (int32_t x = d.Left; x < d.Right; ++x) {
            int64_t sx = sourceRect.Left + (x - int64_t{dest.Left}) * sw / dw;
            if (sx < 0 || sx >= from->Width()) continue;
            uint32_t v = row[sx];
            if (raw)
                FBitmap.ScanLine(y)[x] = v;
            else
                FBitmap.SetPixel(x, y, static_cast<TColor>(v & 0xFFFFFF));
        }
    }
}

void TFixedBitmapCanvas::TextOut(int32_t x, int32_t y, std::u16string_view text) {
    TSize size = TextExtent(text);
    if (Brush().Style != TBrushStyle::bsClear)
        Fill({x, y, x + size.cx, y + size.cy}, Brush().Color);
    SetPenPos({x + size.cx, y});
}

void TFixedBitmapCanvas::LineTo(int32_t x, int32_t y) {
    TPoint from = PenPos();
    SetPenPos({x, y});
    if (Pen().Style == TPenStyle::psClear) return;
    // Bresenham's line, leaving out the end point.
    int64_t x0 = from.X, y0 = from.Y;
    int64_t dx = std::llabs(static_cast<int64_t>(x) - x0),
            dy = -std::llabs(static_cast<int64_t>(y) - y0);
    int64_t sx = x0 < x ? 1 : -1, sy = y0 < y ? 1 : -1;
    int64_t err = dx + dy;
    const TPoint o = Origin();
    while (!(x0 == x && y0 == y)) {
        int64_t px = x0 + o.X, py = y0 + o.Y;
        if (px >= 0 && py >= 0 && px < FBitmap.Width() && py < FBitmap.Height() &&
            InClip(static_cast<int32_t>(px), static_cast<int32_t>(py)))
            FBitmap.SetPixel(static_cast<int32_t>(px), static_cast<int32_t>(py), Pen().Color);
        int64_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

void TFixedBitmapCanvas::Rectangle(const TRect& rect) {
    if (rect.IsEmpty()) return;
    if (Brush().Style != TBrushStyle::bsClear) Fill(rect, Brush().Color);
    if (Pen().Style == TPenStyle::psClear) return;
    TColor c = Pen().Color;
    Fill({rect.Left, rect.Top, rect.Right, rect.Top + 1}, c);
    Fill({rect.Left, rect.Bottom - 1, rect.Right, rect.Bottom}, c);
    Fill({rect.Left, rect.Top, rect.Left + 1, rect.Bottom}, c);
    Fill({rect.Right - 1, rect.Top, rect.Right, rect.Bottom}, c);
}

void TFixedBitmapCanvas::FillRect(const TRect& rect) {
    if (Brush().Style != TBrushStyle::bsClear) Fill(rect, Brush().Color);
}

// ---- TFixedBitmap ----

TFixedBitmap::TFixedBitmap() : FCanvas(*this) {}

void TFixedBitmap::SetSize(int32_t width, int32_t height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height), clWhite);
    for (int32_t y = 0; y < std::min(height, FHeight); ++y)
        for (int32_t x = 0; x < std::min(width, FWidth); ++x)
            pixels[static_cast<size_t>(y) * width + x] =
                FPixels[static_cast<size_t>(y) * FWidth + x];
    FPixels = std::move(pixels);
    FWidth = width;
    FHeight = height;
}

namespace {

// A pixel value as a bitmap of the format keeps it.
uint32_t InFormat(uint32_t v, TPixelFormat format) {
    if (format == TPixelFormat::pf32bit) return v;
    v &= 0xFFFFFF;
    if (format == TPixelFormat::pf1bit)
        v = ((v & 0xFF) + ((v >> 8) & 0xFF) + ((v >> 16) & 0xFF)) < 384 ? clBlack : clWhite;
    return v;
}

}  // namespace

void TFixedBitmap::SetPixelFormat(TPixelFormat value) {
    FPixelFormat = value;
    for (uint32_t& v : FPixels) v = InFormat(v, value);
}

TColor TFixedBitmap::Pixel(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= FWidth || y >= FHeight) return clNone;
    return static_cast<TColor>(FPixels[static_cast<size_t>(y) * FWidth + x]);
}

void TFixedBitmap::SetPixel(int32_t x, int32_t y, TColor color) {
    if (x < 0 || y < 0 || x >= FWidth || y >= FHeight) return;
    FPixels[static_cast<size_t>(y) * FWidth + x] =
        InFormat(static_cast<uint32_t>(ColorToRGB(color)) & 0xFFFFFF, FPixelFormat);
}

uint32_t* TFixedBitmap::ScanLine(int32_t row) {
    if (row < 0 || row >= FHeight) throw Exception("Scan line index out of range");
    return FPixels.data() + static_cast<size_t>(row) * FWidth;
}

}  // namespace platform
