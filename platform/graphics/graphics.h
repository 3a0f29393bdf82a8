// Drawing surfaces: fonts, pens and brushes, the abstract canvas with text
// measuring and drawing, bitmaps, and the choice of drawing backend.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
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

// Metrics of a realised font, in its pixels. Height = Ascent + Descent;
// InternalLeading is the part of Height above the character height (a font
// asked for with a negative height has |height| = Height - InternalLeading);
// ExternalLeading is the gap the font asks for between lines. Charset is the
// character set the font was realised with (SYMBOL_CHARSET for a symbol font).
struct TTextMetric {
    int32_t Height = 0;
    int32_t Ascent = 0;
    int32_t Descent = 0;
    int32_t InternalLeading = 0;
    int32_t ExternalLeading = 0;
    int32_t AveCharWidth = 0;
    int32_t MaxCharWidth = 0;
    TFontCharset Charset = DEFAULT_CHARSET;
    bool Symbol() const { return Charset == SYMBOL_CHARSET; }
    bool operator==(const TTextMetric&) const = default;
};

// A point with fractional coordinates (outlines, rotation).
struct TPointF {
    double X = 0;
    double Y = 0;
    bool operator==(const TPointF&) const = default;
};

// A closed figure of an outline.
using TFigure = std::vector<TPointF>;

// A font realised from its record (name, height in pixels, style, charset)
// by a backend: its metrics and advances in whole pixels of that height. A
// negative height asks for that character height, a positive one for that
// cell height (Height of the metrics). Every answer depends only on the
// record, never on the machine. Not thread-safe; made by
// TGraphicsBackend::CreateFont or a canvas, owned by the caller.
class TDeviceFont {
  public:
    explicit TDeviceFont(const TFontData& data) : FData(data) {}
    virtual ~TDeviceFont() = default;
    TDeviceFont(const TDeviceFont&) = delete;
    TDeviceFont& operator=(const TDeviceFont&) = delete;

    const TFontData& Data() const { return FData; }
    virtual TTextMetric Metrics() = 0;
    // The advance of one 16-bit character (0 for one the font cannot show
    // and that has no fallback).
    virtual int32_t CharAdvance(char16_t c) = 0;
    // The advances of the 256 byte codes in a code page (the bytes read as
    // characters of that code page; a symbol font reads byte b as its own
    // symbol b whatever the code page). A byte the code page does not
    // define measures as U+FFFD does.
    virtual void CodePageAdvances(uint32_t codePage, std::array<int32_t, 256>& advances);
    // The cumulative advances of a run: Extents[i] is the distance from the
    // run's start to the end of character i. Without kerning it is the sum of
    // CharAdvance; with kerning pairs of the font adjust it.
    virtual void RunExtents(std::u16string_view text, bool kerning,
                            std::vector<int32_t>& extents) = 0;
    // Appends the glyph outlines of a run to Figures: coordinates in pixels
    // from the left end of the run's baseline (y grows downwards), each
    // character placed at the sum of the advances before it (Advances, one
    // per character, when given, else the font's own).
    virtual void AppendOutline(std::u16string_view text, std::span<const int32_t> advances,
                               std::vector<TFigure>& figures) = 0;

  private:
    TFontData FData;
};

class TGraphic;
class TBitmap;

// What a canvas draws on.
enum class TCanvasKind : uint8_t { ckScreen = 0, ckPrinter = 1, ckPDF = 2, ckRecording = 3 };

// Mapping modes (the values of the old device contexts): text maps one
// logical unit to one device pixel; anisotropic scales each axis by its
// viewport extent over its window extent.
enum class TMapMode : uint8_t { mmText = 1, mmAnisotropic = 8 };

// Where the y of text output lies: the top of the character cell, its
// bottom, or the baseline (the values of the old device contexts).
enum class TTextAlign : uint8_t { taTop = 0, taBottom = 8, taBaseline = 24 };

// Whether text output fills its character cells with the background colour.
enum class TBkMode : uint8_t { bkTransparent = 1, bkOpaque = 2 };

// How polygons and paths decide which pixels are inside.
enum class TPolyFillMode : uint8_t { pfAlternate = 1, pfWinding = 2 };

// How a stretched bitmap takes its pixels: the nearest source pixel, or a
// smoothed mix of the source pixels it covers.
enum class TStretchMode : uint8_t { smNearest = 0, smSmooth = 1 };

// Options of ExtTextOut: fill the given rectangle with the background colour
// first; clip the text to that rectangle.
enum class TTextOutOption : uint8_t { toOpaque = 1, toClipped = 2 };
using TTextOutOptions = TSet<TTextOutOption, 8>;

// Options of TextRect: centred horizontally, centred vertically (else at the
// top), cut with "..." at its end when it is wider than the rectangle.
enum class TTextRectOption : uint8_t { trCenter = 0, trVerticalCenter = 1, trEndEllipsis = 2 };
using TTextRectOptions = TSet<TTextRectOption, 8>;

// Changing a device pixel: set it, or exclusive-or its RGB value.
enum class TPixelMode : uint8_t { pmSet = 0, pmXor = 1 };

// The clip of a canvas in device pixels: a set of disjoint rectangles.
class TClipRegion {
  public:
    TClipRegion() = default;
    // The pixels of Rect (none when it is empty).
    explicit TClipRegion(const TRect& rect);
    const std::vector<TRect>& Rects() const { return FRects; }
    bool Empty() const { return FRects.empty(); }
    bool Contains(int32_t x, int32_t y) const;
    // The smallest rectangle holding the region ({0, 0, 0, 0} when empty).
    TRect Bounds() const;
    void Intersect(const TRect& rect);
    void Exclude(const TRect& rect);
    bool operator==(const TClipRegion&) const = default;

  private:
    std::vector<TRect> FRects;
};

// A pen and a brush as they reach the device: colours resolved to RGB, the
// pen's width in device pixels (1 to 65536). A pen of style psClear or a
// brush of style bsClear draws nothing.
struct TDevicePen {
    TColor Color = clBlack;
    int32_t Width = 1;
    TPenStyle Style = TPenStyle::psSolid;
    bool Cosmetic = false;  // width 0 asked: one pixel whatever the mapping
    bool Visible() const { return Style != TPenStyle::psClear; }
    bool operator==(const TDevicePen&) const = default;
};

struct TDeviceBrush {
    TColor Color = clWhite;
    TBrushStyle Style = TBrushStyle::bsSolid;
    bool Visible() const { return Style != TBrushStyle::bsClear; }
    bool operator==(const TDeviceBrush&) const = default;
};

// The rotation of a canvas as the device sees it: the device picture turns
// by Angle degrees clockwise (y grows downwards) about Centre.
struct TDeviceRotation {
    double Angle = 0;
    TPointF Centre;
    bool Active() const { return Angle != 0; }
    TPointF Apply(TPointF p) const;
    // The smallest rectangle of whole pixels holding Rect turned.
    TRect Box(const TRect& rect) const;
    bool operator==(const TDeviceRotation&) const = default;
};

// One text output as the device draws it. Origin is the left end of the
// baseline; Positions holds, per character, its distance from Origin along
// the baseline, and last the distance of the run's end (one more entry than
// characters); the font's Height is in device pixels. With Opaque,
// OpaqueRect is filled with BackColor before the glyphs; with Clipped,
// nothing outside ClipRect is drawn. The rotation turns all of it (the
// rectangles too) about its centre.
struct TDeviceText {
    TPoint Origin;
    std::u16string Text;
    std::vector<int32_t> Positions;
    TFontData Font;
    TColor Color = clBlack;
    bool Opaque = false;
    TRect OpaqueRect;
    TColor BackColor = clWhite;
    bool Clipped = false;
    TRect ClipRect;
    TDeviceRotation Rotation;
};

// One bitmap stretched into a device rectangle (before the rotation).
struct TDeviceImage {
    TRect Dest;
    TBitmap* Source = nullptr;
    TRect SourceRect;
    TStretchMode Mode = TStretchMode::smNearest;
    TDeviceRotation Rotation;
};

// A drawing surface. It holds the whole drawing state (font, pen, brush,
// text and background colours and modes, the mapping, the rotation, the clip
// and the pen position), maps logical coordinates to device pixels, and
// hands each drawing call to its backend as a device operation with device
// coordinates (the protected Device* members). Not thread-safe.
//
// Mapping. A logical point (x, y) maps to the device point
//   x' = (x - WindowOrg.X) * ViewportExt.cx / WindowExt.cx + ViewportOrg.X
// (y likewise) in mmAnisotropic, and x' = x - WindowOrg.X + ViewportOrg.X in
// mmText; the quotient is rounded to nearest, halves away from zero, as
// MulDiv does. Origin is the viewport origin. The rotation then turns the
// device picture about the mapped rotation centre; while it is active,
// rectangles, ellipses and round rectangles reach the device as polygons.
//
// Pixel rules (every backend draws them so where it draws pixels):
// - A rectangle (L, T, R, B) covers the pixels L..R-1 and T..B-1; a mapped
//   rectangle is normalised first, so flipped extents cover the same pixels.
// - FillRect fills with the brush; FrameRect draws a one-pixel frame in the
//   brush colour on the rectangle's outermost pixels; Rectangle fills with the
//   brush and draws its frame with the pen as the closed line through the
//   corner pixels (L, T), (R - 1, T), (R - 1, B - 1), (L, B - 1).
// - Lines: LineTo and each segment of Polyline run from point to point by
//   Bresenham's rule and leave out their end point: with n = max(|dx|, |dy|)
//   pixels, pixel k (0 <= k < n) steps k along the longer axis (x when
//   |dx| >= |dy|) and floor((2 * m * k + n) / (2 * n)) along the other, m
//   being the other axis's |d|. A
//   pen of width w > 1 sets the w x w square whose top-left pixel is (x -
//   (w - 1) / 2, y - (w - 1) / 2) at every line pixel. Pen width 0 is the
//   cosmetic pen: one device pixel whatever the mapping; a width n > 0 is
//   scaled by the horizontal mapping (at least 1 pixel). Dash styles repeat
//   a pattern of device pixels along the line pixels, continuing from
//   segment to segment of one call: psDash 18 on 6 off, psDot 3 on 3 off,
//   psDashDot 9 on 6 off 3 on 6 off, psDashDotDot 9 on 3 off 3 on 3 off 3 on
//   3 off.
// - Polygons, ellipses, round rectangles and filled paths cover the pixels
//   whose centres (x + 0.5, y + 0.5) lie inside (polygon edges run through
//   the device points, the alternate or winding rule deciding); the ellipse
//   of (L, T, R, B) has its centre at the rectangle's middle and the radii
//   half its width and height, a round rectangle's corners are quarters of
//   an ellipse of the given width and height. Their pen outline: a polygon's
//   closing line through its points; for ellipses and round rectangles the
//   inside pixels that are not inside the same shape shrunk by w on every
//   side, drawn solid whatever the dash style.
// - Hatched brushes set only the pixels of their pattern, aligned to the
//   device's (0, 0): bsHorizontal rows y mod 8 = 0, bsVertical columns x mod
//   8 = 0, bsFDiagonal (x - y) mod 8 = 0, bsBDiagonal (x + y) mod 8 = 0,
//   bsCross and bsDiagCross both of their pair.
// - InvertRect and the XOR pixel mode exclusive-or the RGB value (inversion
//   with 0xFFFFFF); a pixel read outside the device is clNone.
// - A stretched bitmap (smNearest) gives the destination pixel (x, y) of
//   the device rectangle (L, T, R, B) the source pixel (SL + floor((x - L) *
//   sw / (R - L)), ST + floor((y - T) * sh / (B - T))) of the source
//   rectangle (SL, ST) sw by sh. A gradient strip k of n takes each channel
//   From + k * (To - From) / n, the quotient cut towards zero.
// - Text draws its background rectangle (when opaque) by the fill rule; each
//   character stands at its position, the logical advances mapped; glyph
//   pixels are the backend's own.
// - Only pixels inside the clip region and the device change.
class TCanvas : public TPersistent {
  public:
    TCanvas() = default;
    std::string ClassName() const override { return "TCanvas"; }

    // ---- the device ----
    virtual TCanvasKind Kind() const = 0;
    virtual int32_t PixelsPerInchX() const = 0;
    virtual int32_t PixelsPerInchY() const = 0;
    // The colour depth of the device: 1 for a monochrome bitmap, 24 for a
    // bitmap without its top byte, 32 for every other device.
    virtual int32_t BitsPerPixel() const { return 32; }

    // ---- state ----
    TFont& Font() { return FState.Font; }
    TPen& Pen() { return FState.Pen; }
    TBrush& Brush() { return FState.Brush; }
    TPoint PenPos() const { return FState.PenPos; }
    // The text colour is the font's colour.
    TColor TextColor() const { return FState.Font.Color(); }
    void SetTextColor(TColor color) { FState.Font.SetColor(color); }
    TColor BkColor() const { return FState.BkColor; }
    void SetBkColor(TColor color) { FState.BkColor = color; }
    TBkMode BkMode() const { return FState.BkMode; }
    void SetBkMode(TBkMode mode) { FState.BkMode = mode; }
    TTextAlign TextAlign() const { return FState.TextAlign; }
    void SetTextAlign(TTextAlign align) { FState.TextAlign = align; }
    TPolyFillMode PolyFillMode() const { return FState.PolyFillMode; }
    void SetPolyFillMode(TPolyFillMode mode) { FState.PolyFillMode = mode; }
    TStretchMode StretchMode() const { return FState.StretchMode; }
    void SetStretchMode(TStretchMode mode) { FState.StretchMode = mode; }

    // Pushes the whole state (font, pen, brush, colours, modes, mapping,
    // rotation, clip, pen position); answers the new depth (1 for the first
    // save).
    int32_t SaveState();
    // Pops back to the state saved at Level (as SaveState answered it), or
    // -Level saves back from the top when Level is negative; false when no
    // such save exists (nothing changes).
    bool RestoreState(int32_t level);
    int32_t SaveDepth() const { return static_cast<int32_t>(FSaved.size()); }

    // ---- mapping ----
    TMapMode MapMode() const { return FState.MapMode; }
    void SetMapMode(TMapMode mode) { FState.MapMode = mode; }
    TPoint WindowOrg() const { return FState.WindowOrg; }
    void SetWindowOrg(TPoint origin) { FState.WindowOrg = origin; }
    // Extents of 0 are refused (the extent stays).
    TSize WindowExt() const { return FState.WindowExt; }
    void SetWindowExt(TSize extent);
    TPoint ViewportOrg() const { return FState.ViewportOrg; }
    void SetViewportOrg(TPoint origin) { FState.ViewportOrg = origin; }
    TSize ViewportExt() const { return FState.ViewportExt; }
    void SetViewportExt(TSize extent);
    // The viewport origin: where logical (0, 0) lies on the device in
    // mmText with the window origin at (0, 0).
    TPoint Origin() const { return FState.ViewportOrg; }
    void SetOrigin(TPoint origin) { FState.ViewportOrg = origin; }
    // Turns what is drawn next by Angle degrees clockwise about the logical
    // point Centre (mapped when drawing); 0 ends the rotation.
    void SetRotation(double angle, TPoint centre);
    double Rotation() const { return FState.RotationAngle; }
    // A logical point, rectangle or length on the device (without the
    // rotation); and a device point back to logical (the reverse mapping).
    TPoint LogicalToDevice(TPoint p) const;
    TRect LogicalToDevice(const TRect& rect) const;
    TPoint DeviceToLogical(TPoint p) const;

    // ---- clip ----
    // The clip box in logical coordinates; without clipping, an area far
    // beyond any device (HasClip false).
    TRect ClipRect() const;
    bool HasClip() const { return FState.HasClip; }
    // Narrows the clip to Rect (logical, mapped as a rectangle; the rotation
    // does not turn it) within the current clip; removes Rect from the clip;
    // removes all clipping. The region is kept in device pixels.
    void IntersectClipRect(const TRect& rect);
    void ExcludeClipRect(const TRect& rect);
    void ResetClip();
    const TClipRegion& ClipRegion() const { return FState.Clip; }

    // ---- measuring with the current font (logical units) ----
    TTextMetric GetTextMetrics();
    int32_t CharWidth(char16_t c);
    void GetCharWidths(uint32_t codePage, std::array<int32_t, 256>& advances);
    // The cumulative advances of a run (see TDeviceFont::RunExtents).
    void GetTextExtents(std::u16string_view text, bool kerning, std::vector<int32_t>& extents);
    // Width: the sum of the advances; height: the font's Height.
    TSize TextExtent(std::u16string_view text);
    int32_t TextWidth(std::u16string_view text) { return TextExtent(text).cx; }
    int32_t TextHeight(std::u16string_view text) { return TextExtent(text).cy; }
    // The current font realised for measuring; valid until the font changes.
    TDeviceFont& CurrentFont();

    // ---- drawing (logical coordinates) ----
    void MoveTo(int32_t x, int32_t y);
    // A line from the pen position to (X, Y), without its end point; the pen
    // position moves there.
    void LineTo(int32_t x, int32_t y);
    // Lines through the points, without the last point.
    void Polyline(std::span<const TPoint> points);
    // A closed polygon filled with the brush and outlined with the pen.
    void Polygon(std::span<const TPoint> points);
    // Frames with the pen and fills the inside with the brush.
    void Rectangle(const TRect& rect);
    void RoundRect(const TRect& rect, int32_t ellipseWidth, int32_t ellipseHeight);
    void Ellipse(const TRect& rect);
    // Fills with the brush, no frame.
    void FillRect(const TRect& rect);
    // A one-pixel frame in the brush colour.
    void FrameRect(const TRect& rect);
    void InvertRect(const TRect& rect);
    // The colour of the pixel at a logical point; clNone outside the device
    // or on a device without pixels.
    TColor Pixel(int32_t x, int32_t y);
    void SetPixel(int32_t x, int32_t y, TColor color);
    // Exclusive-ors the pixel's RGB value with Mask's.
    void XorPixel(int32_t x, int32_t y, TColor mask);
    // Fills with one-pixel device columns (Horizontal) or rows from From to
    // To: a strip k of n gets each channel From + k * (To - From) / n.
    void GradientFill(const TRect& rect, TColor from, TColor to, bool horizontal);

    // Text at (X, Y) (the text alignment saying which y), filling the
    // character cells with the brush unless the brush is clear; the pen
    // position moves to the end of the text.
    void TextOut(int32_t x, int32_t y, std::u16string_view text);
    // Text at (X, Y) with the background mode's cell fill, the rectangle
    // filled with the background colour first (toOpaque) and the text
    // clipped to it (toClipped); Advances (logical, one per character; empty
    // for the font's own) place the characters. The pen position stays.
    void ExtTextOut(int32_t x, int32_t y, TTextOutOptions options, const TRect& rect,
                    std::u16string_view text, std::span<const int32_t> advances = {});
    // One line of text inside Rect, clipped to it, transparent.
    void TextRect(const TRect& rect, std::u16string_view text, TTextRectOptions options);

    // Paths. Between BeginPath and EndPath, lines, polylines, polygons,
    // rectangles, ellipses, round rectangles and text add figures to the
    // path and draw nothing (text adds its glyph outlines). StrokePath draws
    // the figures with the pen, FillPath fills them with the brush (the
    // poly fill mode deciding), StrokeAndFillPath both; each empties the
    // path. AbortPath drops it.
    void BeginPath();
    void EndPath();
    void AbortPath();
    bool InPath() const { return FPathOpen; }
    void StrokePath();
    void FillPath();
    void StrokeAndFillPath();

    // Images: a graphic stretched into Rect or at (X, Y) in its own size; a
    // bitmap's SourceRect stretched into Rect by the stretch mode; a bitmap
    // repeated over Rect with a tile's top-left corner at Origin (logical),
    // the tiles cut at Rect's edges (an empty bitmap draws nothing).
    void StretchDraw(const TRect& rect, TGraphic& graphic);
    void Draw(int32_t x, int32_t y, TGraphic& graphic);
    void StretchBitmap(const TRect& rect, TBitmap& source, const TRect& sourceRect);
    void TileBitmap(const TRect& rect, TBitmap& bitmap, TPoint origin);

    // A comment record: a tag and bytes, kept by canvases that record
    // (recording, metafile, PDF) and dropped by the others.
    void Comment(uint32_t tag, std::span<const uint8_t> data);

  protected:
    // ---- what a backend implements, in device pixels ----
    // A backend may draw a shape better than its default (the defaults flatten
    // ellipses and round rectangles into polygons and draw gradients as fills).
    virtual std::unique_ptr<TDeviceFont> RealiseFont(const TFontData& data) = 0;
    virtual void DeviceFillRect(const TRect& rect, const TDeviceBrush& brush) = 0;
    virtual void DeviceFrameRect(const TRect& rect, const TDeviceBrush& brush);
    virtual void DeviceInvertRect(const TRect& rect) = 0;
    virtual TColor DeviceGetPixel(TPoint p) = 0;
    virtual void DeviceSetPixel(TPoint p, TColor color, TPixelMode mode) = 0;
    virtual void DevicePolyline(std::span<const TPoint> points, const TDevicePen& pen) = 0;
    // Closed rings filled together by the fill mode, each outlined.
    virtual void DevicePolygon(const std::vector<std::vector<TPoint>>& rings, const TDevicePen& pen,
                               const TDeviceBrush& brush, TPolyFillMode mode) = 0;
    virtual void DeviceRectangle(const TRect& rect, const TDevicePen& pen,
                                 const TDeviceBrush& brush) = 0;
    virtual void DeviceEllipse(const TRect& rect, const TDevicePen& pen, const TDeviceBrush& brush);
    virtual void DeviceRoundRect(const TRect& rect, TSize corner, const TDevicePen& pen,
                                 const TDeviceBrush& brush);
    virtual void DeviceGradient(const TRect& rect, TColor from, TColor to, bool horizontal);
    virtual void DeviceText(const TDeviceText& text) = 0;
    virtual void DeviceStretchBitmap(const TDeviceImage& image) = 0;
    virtual void DeviceComment(uint32_t tag, std::span<const uint8_t> data);
    // The device's pixels (a bitmap's rectangle); by default without bound.
    // Tiling covers no more than this.
    virtual TRect DeviceExtent() const;

    // Helpers for backends.
    void SetPenPos(TPoint p) { FState.PenPos = p; }
    // Whether a device pixel lies inside the clip.
    bool InClip(int32_t x, int32_t y) const {
        return !FState.HasClip || FState.Clip.Contains(x, y);
    }
    // The clip box in device pixels (meaningful when HasClip).
    TRect DeviceClip() const { return FState.Clip.Bounds(); }
    // A logical rectangle in device pixels, normalised (without rotation).
    TRect ToDevice(const TRect& rect) const { return LogicalToDevice(rect); }
    TDeviceRotation DeviceRotationNow() const;
    TDevicePen DevicePenNow() const;
    TDeviceBrush DeviceBrushNow() const;
    // The points of an ellipse or a round rectangle's outline, flattened.
    static std::vector<TPoint> FlattenRoundRect(const TRect& rect, TSize corner);

  private:
    struct TState {
        TFont Font;
        TPen Pen;
        TBrush Brush;
        TPoint PenPos;
        TColor BkColor = clWhite;
        TBkMode BkMode = TBkMode::bkOpaque;
        TTextAlign TextAlign = TTextAlign::taTop;
        TPolyFillMode PolyFillMode = TPolyFillMode::pfAlternate;
        TStretchMode StretchMode = TStretchMode::smNearest;
        TMapMode MapMode = TMapMode::mmText;
        TPoint WindowOrg;
        TSize WindowExt{1, 1};
        TPoint ViewportOrg;
        TSize ViewportExt{1, 1};
        double RotationAngle = 0;
        TPoint RotationCentre;
        bool HasClip = false;
        TClipRegion Clip;
    };
    // A logical point on the device, the rotation applied.
    TPointF MapF(TPointF p) const;
    TPoint MapPoint(TPoint p) const;
    std::vector<TPoint> MapPoints(std::span<const TPoint> points) const;
    std::vector<TPoint> MapOutline(const std::vector<TPointF>& outline) const;
    // Whether shapes go to the device as polygons (turned, or into a path).
    bool Turned() const;
    void AddShape(std::vector<TPoint> ring);
    // A shape: turned or in a path, its outline goes on as a polygon (false);
    // else true with its device rectangle, pen and brush when it shows.
    bool ShapeOnDevice(const TRect& rect, const std::function<std::vector<TPointF>()>& outline,
                       TRect& device, TDevicePen& pen, TDeviceBrush& brush);
    void DrawPath(bool stroke, bool fill);
    void OutputText(int32_t x, int32_t y, std::u16string_view text,
                    std::span<const int32_t> advances, bool fillCells, TColor cellColor,
                    bool opaque, const TRect* rect, bool clipped);
    TDeviceFont& DeviceFontFor(const TFontData& data);
    int32_t DeviceLengthX(int32_t logical) const;

    TState FState;
    std::vector<TState> FSaved;
    std::unique_ptr<TDeviceFont> FFont;        // CurrentFont
    std::unique_ptr<TDeviceFont> FDeviceFont;  // the font scaled by the mapping
    bool FPathOpen = false;
    bool FPathEnded = false;
    bool FFigureOpen = false;  // LineTo continues the last figure
    struct TPathFigure {
        std::vector<TPoint> Points;
        bool Closed = false;
    };
    std::vector<TPathFigure> FPath;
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

// Pixel formats of a bitmap, 32 bits a pixel whatever the format; a pixel's
// colour value is 0x00BBGGRR. pf32bit keeps the top byte of what is set,
// the others clear it, pf1bit keeps only black and white.
enum class TPixelFormat : uint8_t { pfDevice = 0, pf1bit = 1, pf24bit = 6, pf32bit = 7 };
// The bits per pixel of a format (the device's are 32).
inline int32_t PixelFormatBits(TPixelFormat format) {
    return format == TPixelFormat::pf1bit ? 1 : format == TPixelFormat::pf24bit ? 24 : 32;
}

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
    // The Width pixels of a row (0-based, below Height) as 0xAARRGGBB values
    // (scanline.h); writing through it bypasses the format's conversion.
    virtual uint32_t* ScanLine(int32_t row) = 0;

    // From another bitmap: size, format and pixels.
    void Assign(const TPersistent* source) override;
    std::unique_ptr<TGraphic> Clone() const override;
    void Draw(TCanvas& canvas, const TRect& rect) override;
};

// One drawing operation as a canvas handed it to its device, with its device
// coordinates and the state it was drawn with.
enum class TCanvasRecordKind : uint8_t {
    rkFillRect = 0,
    rkFrameRect = 1,
    rkInvertRect = 2,
    rkPixel = 3,
    rkPolyline = 4,
    rkPolygon = 5,
    rkRectangle = 6,
    rkEllipse = 7,
    rkRoundRect = 8,
    rkGradient = 9,
    rkText = 10,
    rkImage = 11,
    rkComment = 12,
};

struct TCanvasRecord {
    TCanvasRecordKind Kind = TCanvasRecordKind::rkFillRect;
    // Rectangles: the shapes, the gradient, the image's destination.
    TRect Rect;
    // Polyline: one ring; polygon: its rings; pixel: one point.
    std::vector<std::vector<TPoint>> Points;
    TSize Corner;  // round rectangle
    TDevicePen Pen;
    TDeviceBrush Brush;
    TPolyFillMode FillMode = TPolyFillMode::pfAlternate;
    TPixelMode PixelMode = TPixelMode::pmSet;
    // Pixel: its colour; gradient: from and to.
    TColor Color = clBlack;
    TColor Color2 = clBlack;
    bool Horizontal = false;
    TDeviceText Text;
    // Image: a copy of the bitmap, shared by copies of the record.
    std::shared_ptr<TGraphic> Bitmap;
    TRect SourceRect;
    TStretchMode Mode = TStretchMode::smNearest;
    TDeviceRotation Rotation;  // image
    uint32_t Tag = 0;
    std::vector<uint8_t> Data;
    bool HasClip = false;
    TClipRegion Clip;
};

// A recorded drawing of a given size (pixels): the drawing operations made on
// a TMetafileCanvas (recording.h), played back scaled into any rectangle.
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
    // The recorded operations.
    int32_t RecordCount() const { return static_cast<int32_t>(FRecords.size()); }
    const std::vector<TCanvasRecord>& Records() const { return FRecords; }
    std::vector<TCanvasRecord>& Records() { return FRecords; }
    void Clear() { FRecords.clear(); }

  private:
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    std::vector<TCanvasRecord> FRecords;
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
    // A font realised from its record (see TDeviceFont).
    virtual std::unique_ptr<TDeviceFont> CreateFont(const TFontData& data) = 0;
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
