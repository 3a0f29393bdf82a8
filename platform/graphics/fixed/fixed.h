// The fixed-metric drawing backend: deterministic text metrics for headless
// layout and tests, reference canvases, and bitmaps held in memory that the
// whole canvas draws into.
#pragma once

#include <vector>

#include "platform/graphics/graphics.h"

namespace platform {

// Text metrics of the fixed backend, from the font record alone. The em is
// |Height| (at least 1). Ascent = ceil(em * 4 / 5), Descent = em - Ascent,
// Height = em, no internal or external leading. A character's advance is
// max(1, (em * t + 5) / 10) with t tenths of the em: 3 for the blank and
// the narrow characters f i j l r t I . , ; : ! | ' ` ( ) [ ] { }, 8 for
// m w M W @, 6 for the other capitals A-Z, 5 for everything else; bold adds
// one tenth. Characters below 32 advance 0. AveCharWidth is the advance of
// "x", MaxCharWidth that of "W". There are no kerning pairs.
struct TFixedMetrics {
    static int32_t Em(const TFontData& font);
    static int32_t CharWidth(const TFontData& font, char16_t c);
    static TTextMetric TextMetrics(const TFontData& font);
    static int32_t Em(const TFont& font) { return Em(font.Data()); }
    static int32_t CharWidth(const TFont& font, char16_t c) { return CharWidth(font.Data(), c); }
    static TTextMetric TextMetrics(const TFont& font) { return TextMetrics(font.Data()); }
};

// A font of the fixed backend. Its glyphs are blocks: a character above the
// blank with advance a at pen position x covers the columns x + 1 .. x + a -
// 2 (x .. x + a - 1 when a < 3) and the rows from the baseline - max(1,
// Ascent * 3 / 4) to the baseline - 1. An underline is the row baseline + 1
// and a strike-out the row baseline - max(1, Ascent / 3), each from the
// run's first pen position to its end. Outlines are the glyph blocks.
class TFixedFont : public TDeviceFont {
  public:
    explicit TFixedFont(const TFontData& data) : TDeviceFont(data) {}
    TTextMetric Metrics() override { return TFixedMetrics::TextMetrics(Data()); }
    int32_t CharAdvance(char16_t c) override { return TFixedMetrics::CharWidth(Data(), c); }
    void RunExtents(std::u16string_view text, bool kerning, std::vector<int32_t>& extents) override;
    void AppendOutline(std::u16string_view text, std::span<const int32_t> advances,
                       std::vector<TFigure>& figures) override;
    // The glyph block of a character whose pen position is X on the
    // baseline 0 (empty for characters up to the blank).
    TRect GlyphBox(char16_t c, int32_t x, int32_t advance);
};

// A canvas that measures with the fixed metrics at a given resolution and
// draws nowhere: drawing only moves the pen position.
class TFixedCanvas : public TCanvas {
  public:
    TFixedCanvas(int32_t pixelsPerInchX, int32_t pixelsPerInchY,
                 TCanvasKind kind = TCanvasKind::ckScreen);
    TCanvasKind Kind() const override { return FKind; }
    int32_t PixelsPerInchX() const override { return FPixelsPerInchX; }
    int32_t PixelsPerInchY() const override { return FPixelsPerInchY; }

  protected:
    std::unique_ptr<TDeviceFont> RealiseFont(const TFontData& data) override;
    void DeviceFillRect(const TRect&, const TDeviceBrush&) override {}
    void DeviceInvertRect(const TRect&) override {}
    TColor DeviceGetPixel(TPoint) override { return clNone; }
    void DeviceSetPixel(TPoint, TColor, TPixelMode) override {}
    void DevicePolyline(std::span<const TPoint>, const TDevicePen&) override {}
    void DevicePolygon(const std::vector<std::vector<TPoint>>&, const TDevicePen&,
                       const TDeviceBrush&, TPolyFillMode) override {}
    void DeviceRectangle(const TRect&, const TDevicePen&, const TDeviceBrush&) override {}
    void DeviceText(const TDeviceText&) override {}
    void DeviceStretchBitmap(const TDeviceImage&) override {}
    TRect DeviceExtent() const override { return {}; }

  private:
    int32_t FPixelsPerInchX;
    int32_t FPixelsPerInchY;
    TCanvasKind FKind;
};

class TFixedBitmap;

// The canvas of a fixed bitmap, at the screen resolution: draws every device
// operation into the bitmap's pixels by the canvas's pixel rules, clipped to
// the clip region and the bitmap. Text draws its background and the fixed
// glyph blocks (TFixedFont). A smoothed stretch gives each destination pixel
// the mean (rounded to nearest, per channel) of the source pixels its
// footprint covers, a nearest one the source pixel at floor((x - Left) * sw
// / dw) + SourceLeft (y likewise); a turned image takes, for each device
// pixel whose centre turns back into the destination, its nearest pixel.
class TFixedBitmapCanvas : public TFixedCanvas {
  public:
    explicit TFixedBitmapCanvas(TFixedBitmap& bitmap);
    int32_t BitsPerPixel() const override;

  protected:
    void DeviceFillRect(const TRect& rect, const TDeviceBrush& brush) override;
    void DeviceInvertRect(const TRect& rect) override;
    TColor DeviceGetPixel(TPoint p) override;
    void DeviceSetPixel(TPoint p, TColor color, TPixelMode mode) override;
    void DevicePolyline(std::span<const TPoint> points, const TDevicePen& pen) override;
    void DevicePolygon(const std::vector<std::vector<TPoint>>& rings, const TDevicePen& pen,
                       const TDeviceBrush& brush, TPolyFillMode mode) override;
    void DeviceRectangle(const TRect& rect, const TDevicePen& pen,
                         const TDeviceBrush& brush) override;
    void DeviceEllipse(const TRect& rect, const TDevicePen& pen,
                       const TDeviceBrush& brush) override;
    void DeviceRoundRect(const TRect& rect, TSize corner, const TDevicePen& pen,
                         const TDeviceBrush& brush) override;
    void DeviceText(const TDeviceText& text) override;
    void DeviceStretchBitmap(const TDeviceImage& image) override;
    TRect DeviceExtent() const override;

  private:
    // Rect within the bitmap, the clip box and Limit (when given).
    TRect Visible(const TRect& rect, const TRect* limit = nullptr) const;
    bool Writable(int32_t x, int32_t y, const TRect* limit = nullptr) const;
    // Fills Rect's visible pixels with the brush's pattern.
    void Fill(const TRect& rect, const TDeviceBrush& brush, const TRect* limit = nullptr);
    // Fills the pixels whose centres lie inside the rings.
    void FillRings(const std::vector<std::vector<TPointF>>& rings, const TDeviceBrush& brush,
                   TPolyFillMode mode, const TRect* limit = nullptr);
    void FillShape(const TRect& rect, TSize corner, const TDevicePen& pen,
                   const TDeviceBrush& brush);
    // A rectangle, turned by Rotation when it is active.
    void FillTurned(const TRect& rect, const TDeviceRotation& rotation, TColor color,
                    const TRect* limit);
    void Plot(int32_t x, int32_t y, TColor color);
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
    std::unique_ptr<TDeviceFont> CreateFont(const TFontData& data) override {
        return std::make_unique<TFixedFont>(data);
    }
    std::unique_ptr<TCanvas> CreateReferenceCanvas(int32_t pixelsPerInchX,
                                                   int32_t pixelsPerInchY) override {
        return std::make_unique<TFixedCanvas>(pixelsPerInchX, pixelsPerInchY);
    }
};

}  // namespace platform
