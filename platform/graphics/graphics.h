// Drawing surfaces: fonts, pens and brushes, the abstract canvas with text
// measuring and drawing, bitmaps, and the choice of drawing backend.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/system/classes.h"
#include "platform/system/graphtypes.h"

namespace platform {

// A font of a canvas: the font record, its colour and the resolution its
// Height is given in. Size (points) and Height (pixels) are two views of one
// value: Size = -Height * 72 / PixelsPerInch, rounded. OnChange follows
// every change.
class TFont : public TPersistent {
  public:
    TFont();
    std::string ClassName() const override { return "TFont"; }
    void Assign(const TPersistent* source) override;

    const std::string& Name() const { return FData.Name; }
    void SetName(const std::string& value);
    int32_t Height() const { return FData.Height; }
    void SetHeight(int32_t value);
    int32_t Size() const;
    void SetSize(int32_t points);
    TFontStyles Style() const { return FData.Style; }
    void SetStyle(TFontStyles value);
    TFontPitch Pitch() const { return FData.Pitch; }
    void SetPitch(TFontPitch value);
    TFontCharset Charset() const { return FData.Charset; }
    void SetCharset(TFontCharset value);
    TColor Color() const { return FColor; }
    void SetColor(TColor value);
    int32_t PixelsPerInch() const { return FPixelsPerInch; }
    // Changes the resolution Size is measured in; Height stays.
    void SetPixelsPerInch(int32_t value);
    const TFontData& Data() const { return FData; }
    void SetData(const TFontData& value);

    TNotifyEvent OnChange;

  private:
    void Changed();
    TFontData FData;
    TColor FColor = clWindowText;
    int32_t FPixelsPerInch;
};

enum class TPenStyle : uint8_t {
    psSolid = 0,
    psDash = 1,
    psDot = 2,
    psDashDot = 3,
    psDashDotDot = 4,
    psClear = 5,
    psInsideFrame = 6,
};

class TPen : public TPersistent {
  public:
    std::string ClassName() const override { return "TPen"; }
    void Assign(const TPersistent* source) override;
    TColor Color = clBlack;
    int32_t Width = 1;
    TPenStyle Style = TPenStyle::psSolid;
};

enum class TBrushStyle : uint8_t {
    bsSolid = 0,
    bsClear = 1,
    bsHorizontal = 2,
    bsVertical = 3,
    bsFDiagonal = 4,
    bsBDiagonal = 5,
    bsCross = 6,
    bsDiagCross = 7,
};

class TBrush : public TPersistent {
  public:
    std::string ClassName() const override { return "TBrush"; }
    void Assign(const TPersistent* source) override;
    TColor Color = clWhite;
    TBrushStyle Style = TBrushStyle::bsSolid;
};

// Metrics of the canvas's current font, in device pixels.
struct TTextMetric {
    int32_t Height = 0;  // Ascent + Descent
    int32_t Ascent = 0;
    int32_t Descent = 0;
    int32_t InternalLeading = 0;
    int32_t AveCharWidth = 0;
    int32_t MaxCharWidth = 0;
};

// A drawing surface with its font, pen and brush (owned by the canvas) and a
// pen position. Coordinates are device pixels. Text is 16-bit. Not
// thread-safe.
class TCanvas : public TPersistent {
  public:
    TCanvas() = default;
    std::string ClassName() const override { return "TCanvas"; }

    TFont& Font() { return FFont; }
    TPen& Pen() { return FPen; }
    TBrush& Brush() { return FBrush; }
    TPoint PenPos() const { return FPenPos; }

    // Device resolution.
    virtual int32_t PixelsPerInchX() const = 0;
    virtual int32_t PixelsPerInchY() const = 0;

    // Measuring with the current font.
    virtual TTextMetric GetTextMetrics() = 0;
    // Advance of one character.
    virtual int32_t CharWidth(char16_t c) = 0;
    // Width: the sum of the advances; height: the font's Height.
    virtual TSize TextExtent(std::u16string_view text);
    int32_t TextWidth(std::u16string_view text) { return TextExtent(text).cx; }
    int32_t TextHeight(std::u16string_view text) { return TextExtent(text).cy; }

    // Drawing. TextOut draws with its top-left corner at (X, Y), filling the
    // text's cell with the brush unless the brush is clear, and moves the pen
    // position to the end of the text.
    virtual void TextOut(int32_t x, int32_t y, std::u16string_view text) = 0;
    void MoveTo(int32_t x, int32_t y) { FPenPos = {x, y}; }
    // A line from the pen position to (X, Y), without its end point.
    virtual void LineTo(int32_t x, int32_t y) = 0;
    // Frames with the pen and fills the inside with the brush.
    virtual void Rectangle(const TRect& rect) = 0;
    // Fills with the brush, no frame.
    virtual void FillRect(const TRect& rect) = 0;

  protected:
    void SetPenPos(TPoint p) { FPenPos = p; }

  private:
    TFont FFont;
    TPen FPen;
    TBrush FBrush;
    TPoint FPenPos;
};

// A bitmap with a canvas that draws on it. Pixels are colours; a new or grown
// area is white.
class TBitmap : public TPersistent {
  public:
    std::string ClassName() const override { return "TBitmap"; }
    virtual int32_t Width() const = 0;
    virtual int32_t Height() const = 0;
    virtual void SetSize(int32_t width, int32_t height) = 0;
    virtual bool Monochrome() const = 0;
    virtual void SetMonochrome(bool value) = 0;
    virtual TCanvas& Canvas() = 0;
    // The colour of a pixel; clNone outside the bitmap.
    virtual TColor Pixel(int32_t x, int32_t y) const = 0;
    virtual void SetPixel(int32_t x, int32_t y, TColor color) = 0;
};

// The factory of the drawing objects that code above the platform creates
// without knowing the backend.
class TGraphicsBackend {
  public:
    virtual ~TGraphicsBackend() = default;
    virtual std::unique_ptr<TBitmap> CreateBitmap() = 0;
    // A canvas that measures as the given device does and draws nowhere.
    virtual std::unique_ptr<TCanvas> CreateReferenceCanvas(int32_t pixelsPerInchX,
                                                           int32_t pixelsPerInchY) = 0;
};

// The current backend: the fixed-metric one unless another was installed.
// Install before any drawing object is made (start-up); not thread-safe.
TGraphicsBackend& GraphicsBackend();
// Installs a backend the caller keeps alive; nullptr restores the default.
void SetGraphicsBackend(TGraphicsBackend* backend);

}  // namespace platform
