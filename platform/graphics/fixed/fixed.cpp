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

void TFixedBitmapCanvas::Fill(const TRect& rect, TColor color) {
    int32_t left = std::max(rect.Left, 0), top = std::max(rect.Top, 0);
    int32_t right = std::min(rect.Right, FBitmap.Width()),
            bottom = std::min(rect.Bottom, FBitmap.Height());
    for (int32_t y = top; y < bottom; ++y)
        for (int32_t x = left; x < right; ++x) FBitmap.SetPixel(x, y, color);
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
    while (!(x0 == x && y0 == y)) {
        if (x0 >= 0 && y0 >= 0 && x0 < FBitmap.Width() && y0 < FBitmap.Height())
            FBitmap.SetPixel(static_cast<int32_t>(x0), static_cast<int32_t>(y0), Pen().Color);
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
    std::vector<TColor> pixels(static_cast<size_t>(width) * static_cast<size_t>(height), clWhite);
    for (int32_t y = 0; y < std::min(height, FHeight); ++y)
        for (int32_t x = 0; x < std::min(width, FWidth); ++x)
            pixels[static_cast<size_t>(y) * width + x] =
                FPixels[static_cast<size_t>(y) * FWidth + x];
    FPixels = std::move(pixels);
    FWidth = width;
    FHeight = height;
}

void TFixedBitmap::SetMonochrome(bool value) {
    FMonochrome = value;
    if (value)
        for (TColor& c : FPixels)
            c = (((c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF)) < 384) ? clBlack : clWhite;
}

TColor TFixedBitmap::Pixel(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= FWidth || y >= FHeight) return clNone;
    return FPixels[static_cast<size_t>(y) * FWidth + x];
}

void TFixedBitmap::SetPixel(int32_t x, int32_t y, TColor color) {
    if (x < 0 || y < 0 || x >= FWidth || y >= FHeight) return;
    color = ColorToRGB(color) & 0xFFFFFF;
    if (FMonochrome)
        color = (((color & 0xFF) + ((color >> 8) & 0xFF) + ((color >> 16) & 0xFF)) < 384) ? clBlack
                                                                                          : clWhite;
    FPixels[static_cast<size_t>(y) * FWidth + x] = color;
}

}  // namespace platform
