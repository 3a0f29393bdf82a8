// Drawing surfaces: fonts, pens and brushes, the abstract canvas with text
// measuring and drawing, bitmaps, and the choice of drawing backend.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

class TGraphic;
class TBitmap;

// A drawing surface with its font, pen and brush (owned by the canvas) and a
// pen position. Coordinates are logical pixels: a logical point (X, Y) lands
// on the device pixel (X + Origin.X, Y + Origin.Y), and only device pixels
// inside the clip rectangle are changed. Text is 16-bit. Not thread-safe.
class TCanvas : public TPersistent {
  public:
    TCanvas() = default;
    std::string ClassName() const override { return "TCanvas"; }

    // Where logical (0, 0) lies on the device; (0, 0) at first.
    TPoint Origin() const { return FOrigin; }
    void SetOrigin(TPoint origin) { FOrigin = origin; }
    // The clip rectangle in logical coordinates; without clipping, the
    // device's whole area (HasClip false).
    TRect ClipRect() const;
    bool HasClip() const { return FHasClip; }
    // Narrows the clip to Rect (logical) intersected with the current clip.
    void IntersectClipRect(const TRect& rect);
    // Pushes font, pen, brush, origin and clip; answers the new depth (1 for
    // the first save).
    int32_t SaveState();
    // Pops back to the state saved at Level (as SaveState answered it), or
    // -Level saves back from the top when Level is negative; false when no
    // such save exists (nothing changes).
    bool RestoreState(int32_t level);
    int32_t SaveDepth() const { return static_cast<int32_t>(FSaved.size()); }

    // Draws a graphic stretched into Rect (logical), or at (X, Y) in its own
    // size.
    void StretchDraw(const TRect& rect, TGraphic& graphic);
    void Draw(int32_t x, int32_t y, TGraphic& graphic);
    // Copies Source's pixels from SourceRect stretched into Rect (logical),
    // each destination pixel taking its nearest source pixel. The base
    // draws nothing (a surface without pixels).
    virtual void StretchBitmap(const TRect& rect, TBitmap& source, const TRect& sourceRect);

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
    // The clip rectangle in device pixels (meaningful when HasClip).
    const TRect& DeviceClip() const { return FDeviceClip; }
    // A logical rectangle in device pixels (coordinates held within 2^30).
    TRect ToDevice(const TRect& rect) const;
    // Whether a device pixel lies inside the clip.
    bool InClip(int32_t x, int32_t y) const {
        return !FHasClip || (x >= FDeviceClip.Left && x < FDeviceClip.Right &&
                             y >= FDeviceClip.Top && y < FDeviceClip.Bottom);
    }

  private:
    struct TSavedState {
        TFont Font;
        TPen Pen;
        TBrush Brush;
        TPoint Origin;
        bool HasClip;
        TRect DeviceClip;
    };
    TFont FFont;
    TPen FPen;
    TBrush FBrush;
    TPoint FPenPos;
    TPoint FOrigin;
    bool FHasClip = false;
    TRect FDeviceClip;
    std::vector<TSavedState> FSaved;
};

// A picture that draws itself into a canvas: a bitmap or a recorded drawing.
// Owned by whoever made it (a picture owns the graphic it holds).
class TGraphic : public TPersistent {
  public:
    std::string ClassName() const override { return "TGraphic"; }
    virtual int32_t Width() const = 0;
    virtual int32_t Height() const = 0;
    bool Empty() const { return Width() <= 0 || Height() <= 0; }
    // A new graphic of the same class with the same content.
    virtual std::unique_ptr<TGraphic> Clone() const = 0;
    // Draws the graphic stretched into Rect (logical) of Canvas.
    virtual void Draw(TCanvas& canvas, const TRect& rect) = 0;
};

// Pixel formats of a bitmap. Pixels are held as 32-bit colour values
// (0x00BBGGRR) whatever the format; pf32bit keeps the top byte of what is
// set, the others clear it, pf1bit keeps only black and white.
enum class TPixelFormat : uint8_t { pfDevice = 0, pf1bit = 1, pf24bit = 6, pf32bit = 7 };

// A bitmap with a canvas that draws on it. A new or grown area is white.
class TBitmap : public TGraphic {
  public:
    std::string ClassName() const override { return "TBitmap"; }
    virtual void SetSize(int32_t width, int32_t height) = 0;
    // pf1bit.
    bool Monochrome() const { return PixelFormat() == TPixelFormat::pf1bit; }
    void SetMonochrome(bool value);
    virtual TPixelFormat PixelFormat() const = 0;
    // Converts the pixels to the format (pf1bit: a colour whose channel sum
    // is below 384 becomes black, others white).
    virtual void SetPixelFormat(TPixelFormat value) = 0;
    virtual TCanvas& Canvas() = 0;
    // The colour of a pixel; clNone outside the bitmap.
    virtual TColor Pixel(int32_t x, int32_t y) const = 0;
    virtual void SetPixel(int32_t x, int32_t y, TColor color) = 0;
    // The Width pixels of a row (0-based, below Height) as 32-bit values;
    // writing through it bypasses the format's conversion.
    virtual uint32_t* ScanLine(int32_t row) = 0;

    // From another bitmap: size, format and pixels.
    void Assign(const TPersistent* source) override;
    std::unique_ptr<TGraphic> Clone() const override;
    void Draw(TCanvas& canvas, const TRect& rect) override;
};

// A recorded drawing of a given size (pixels): the drawing operations made on
// a TMetafileCanvas, played back scaled into any rectangle.
class TMetafile : public TGraphic {
  public:
    TMetafile() = default;
    TMetafile(const TMetafile& other);
    TMetafile& operator=(const TMetafile& other);
    std::string ClassName() const override { return "TMetafile"; }
    int32_t Width() const override { return FWidth; }
    int32_t Height() const override { return FHeight; }
    void SetSize(int32_t width, int32_t height);
    std::unique_ptr<TGraphic> Clone() const override;
    // Plays the records back: coordinates, pen widths and font heights scale
    // by Rect's size over the metafile's; the target's state is kept.
    void Draw(TCanvas& canvas, const TRect& rect) override;
    void Assign(const TPersistent* source) override;
    // The number of recorded operations.
    int32_t RecordCount() const { return static_cast<int32_t>(FRecords.size()); }
    void Clear() { FRecords.clear(); }

  private:
    friend class TMetafileCanvas;
    enum class TRecordKind : uint8_t { rkLine, rkRectangle, rkFillRect, rkText, rkBitmap };
    struct TRecord {
        TRecordKind Kind;
        TRect Rect;  // line: from (Left, Top) to (Right, Bottom)
        TPen Pen;
        TBrush Brush;
        TFontData Font;
        TColor FontColor = clBlack;
        std::u16string Text;
        std::shared_ptr<TGraphic> Bitmap;  // a copy, shared by copies of the metafile
        TRect SourceRect;
        bool HasClip = false;
        TRect Clip;
    };
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    std::vector<TRecord> FRecords;
};

// A canvas that records what is drawn on it into a metafile, measuring as a
// reference canvas of the current backend at the screen resolution.
// Coordinates are recorded in device pixels of the metafile (origin and clip
// applied).
class TMetafileCanvas : public TCanvas {
  public:
    explicit TMetafileCanvas(TMetafile& metafile);
    int32_t PixelsPerInchX() const override { return FReference->PixelsPerInchX(); }
    int32_t PixelsPerInchY() const override { return FReference->PixelsPerInchY(); }
    TTextMetric GetTextMetrics() override;
    int32_t CharWidth(char16_t c) override;
    void TextOut(int32_t x, int32_t y, std::u16string_view text) override;
    void LineTo(int32_t x, int32_t y) override;
    void Rectangle(const TRect& rect) override;
    void FillRect(const TRect& rect) override;
    void StretchBitmap(const TRect& rect, TBitmap& source, const TRect& sourceRect) override;

  private:
    TMetafile::TRecord& Add(TMetafile::TRecordKind kind, const TRect& rect);
    TMetafile& FMetafile;
    std::unique_ptr<TCanvas> FReference;
};

// Holds one graphic (a bitmap or a metafile), owning it.
class TPicture : public TPersistent {
  public:
    std::string ClassName() const override { return "TPicture"; }
    // The held graphic; nullptr when empty.
    TGraphic* Graphic() const { return FGraphic.get(); }
    // Holds a copy of Graphic; nullptr empties the picture.
    void SetGraphic(const TGraphic* graphic);
    // Takes Graphic itself.
    void TakeGraphic(std::unique_ptr<TGraphic> graphic) { FGraphic = std::move(graphic); }
    // The held bitmap or metafile; nullptr when the graphic is another kind.
    TBitmap* Bitmap() const { return dynamic_cast<TBitmap*>(FGraphic.get()); }
    TMetafile* Metafile() const { return dynamic_cast<TMetafile*>(FGraphic.get()); }
    int32_t Width() const { return FGraphic ? FGraphic->Width() : 0; }
    int32_t Height() const { return FGraphic ? FGraphic->Height() : 0; }
    // From a picture (its graphic copied) or a graphic.
    void Assign(const TPersistent* source) override;

  private:
    std::unique_ptr<TGraphic> FGraphic;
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
