// The fixed-metric drawing backend: deterministic text metrics for headless
// layout and tests, reference canvases and bitmaps held in memory.
#pragma once

#include <vector>

#include "platform/graphics/graphics.h"

namespace platform {

// Text metrics of the fixed backend, from the font alone. The em is
// |Font.Height| (at least 1). Ascent = ceil(em * 4 / 5), Descent = em -
// Ascent, Height = em, no internal leading. A character's advance is
// max(1, (em * t + 5) / 10) with t tenths of the em: 3 for the blank and
// the narrow characters f i j l r t I . , ; : ! | ' ` ( ) [ ] { }, 8 for
// m w M W @, 6 for the other capitals A-Z, 5 for everything else; bold adds
// one tenth. Characters below 32 advance 0. AveCharWidth is the advance of
// "x", MaxCharWidth that of "W".
struct TFixedMetrics {
    static int32_t Em(const TFont& font);
    static int32_t CharWidth(const TFont& font, char16_t c);
    static TTextMetric TextMetrics(const TFont& font);
};

// A canvas that measures with the fixed metrics at a given resolution and
// draws nowhere: drawing only moves the pen position.
class TFixedCanvas : public TCanvas {
  public:
    TFixedCanvas(int32_t pixelsPerInchX, int32_t pixelsPerInchY);
    int32_t PixelsPerInchX() const override { return FPixelsPerInchX; }
    int32_t PixelsPerInchY() const override { return FPixelsPerInchY; }
    TTextMetric GetTextMetrics() override { return TFixedMetrics::TextMetrics(Font()); }
    int32_t CharWidth(char16_t c) override { return TFixedMetrics::CharWidth(Font(), c); }
    void TextOut(int32_t x, int32_t y, std::u16string_view text) override;
    void LineTo(int32_t x, int32_t y) override { SetPenPos({x, y}); }
    void Rectangle(const TRect&) override {}
    void FillRect(const TRect&) override {}

  private:
    int32_t FPixelsPerInchX;
    int32_t FPixelsPerInchY;
};

class TFixedBitmap;

// The canvas of a fixed bitmap, at the screen resolution: fills, frames,
// lines and stretched bitmaps are set into the bitmap's pixels, through the
// origin and clipped to the clip rectangle and the bitmap; TextOut fills the
// text cell with the brush (glyphs are not rasterised).
class TFixedBitmapCanvas : public TFixedCanvas {
  public:
    explicit TFixedBitmapCanvas(TFixedBitmap& bitmap);
    void TextOut(int32_t x, int32_t y, std::u16string_view text) override;
    void LineTo(int32_t x, int32_t y) override;
    void Rectangle(const TRect& rect) override;
    void FillRect(const TRect& rect) override;
    void StretchBitmap(const TRect& rect, TBitmap& source, const TRect& sourceRect) override;

  private:
    // Rect (logical) within the clip and the bitmap, in device pixels.
    TRect Visible(const TRect& rect) const;
    void Fill(const TRect& rect, TColor color);
    TFixedBitmap& FBitmap;
};

// A bitmap held in memory as one 32-bit value per pixel. A monochrome
// (pf1bit) bitmap keeps only black and white (a colour whose channel sum is
// below 384 is black).
class TFixedBitmap : public TBitmap {
  public:
    TFixedBitmap();
    int32_t Width() const override { return FWidth; }
    int32_t Height() const override { return FHeight; }
    void SetSize(int32_t width, int32_t height) override;
    TPixelFormat PixelFormat() const override { return FPixelFormat; }
    void SetPixelFormat(TPixelFormat value) override;
    TCanvas& Canvas() override { return FCanvas; }
    TColor Pixel(int32_t x, int32_t y) const override;
    void SetPixel(int32_t x, int32_t y, TColor color) override;
    uint32_t* ScanLine(int32_t row) override;

  private:
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    TPixelFormat FPixelFormat = TPixelFormat::pfDevice;
    std::vector<uint32_t> FPixels;
    TFixedBitmapCanvas FCanvas;
};

class TFixedGraphicsBackend : public TGraphicsBackend {
  public:
    std::unique_ptr<TBitmap> CreateBitmap() override { return std::make_unique<TFixedBitmap>(); }
    std::unique_ptr<TCanvas> CreateReferenceCanvas(int32_t pixelsPerInchX,
                                                   int32_t pixelsPerInchY) override {
        return std::make_unique<TFixedCanvas>(pixelsPerInchX, pixelsPerInchY);
    }
};

}  // namespace platform
