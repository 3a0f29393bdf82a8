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

// The canvas of a fixed bitmap, at the screen resolution: fills, frames and
// lines are set into the bitmap's pixels, clipped to it; TextOut fills the
// text cell with the brush (glyphs are not rasterised).
class TFixedBitmapCanvas : public TFixedCanvas {
  public:
    explicit TFixedBitmapCanvas(TFixedBitmap& bitmap);
    void TextOut(int32_t x, int32_t y, std::u16string_view text) override;
    void LineTo(int32_t x, int32_t y) override;
    void Rectangle(const TRect& rect) override;
    void FillRect(const TRect& rect) override;

  private:
    void Fill(const TRect& rect, TColor color);
    TFixedBitmap& FBitmap;
};

// A bitmap held in memory as one colour per pixel. A monochrome bitmap keeps
// only black and white (a colour whose channel sum is below 384 is black).
class TFixedBitmap : public TBitmap {
  public:
    TFixedBitmap();
    int32_t Width() const override { return FWidth; }
    int32_t Height() const override { return FHeight; }
    void SetSize(int32_t width, int32_t height) override;
    bool Monochrome() const override { return FMonochrome; }
    void SetMonochrome(bool value) override;
    TCanvas& Canvas() override { return FCanvas; }
    TColor Pixel(int32_t x, int32_t y) const override;
    void SetPixel(int32_t x, int32_t y, TColor color) override;

  private:
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    bool FMonochrome = false;
    std::vector<TColor> FPixels;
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
