// Drawing helpers shared by the painters: border lines of every border kind,
// object frames, patterned lines, gradients, tiled and shaded backgrounds,
// the metafile comment records, and the cell background hook.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/graphics/graphics.h"
#include "richtext/layout/paintcontext.h"

namespace richtext {

class TLXORTFEnginePaint;
class TLXORTFDataCollection;
class TLXOVirtPage;
class TParagraph;
struct TLXOPageLine;

// Border kinds of the document model (shared with RTF).
constexpr int32_t kBorderSingle = 0;
constexpr int32_t kBorderNone = 1;
constexpr int32_t kBorderThick = 2;
constexpr int32_t kBorderShadow = 3;
constexpr int32_t kBorderDouble = 4;
constexpr int32_t kBorderDotted = 5;
constexpr int32_t kBorderDashed = 6;
constexpr int32_t kBorderHairline = 7;

// Whether a border kind is drawn with more than one line (anything but
// single, none, dotted, dashed and hairline).
bool IsMultiLineBorder(int32_t kind);

// Sides of a border box as DrawBorderLine takes them.
constexpr int32_t kSideLeft = 0;
constexpr int32_t kSideTop = 1;
constexpr int32_t kSideRight = 2;
constexpr int32_t kSideBottom = 3;

// One side of the border box (X, Y, X + Width, Y + Height). Kind 1 draws
// nothing. A single or dotted border of at most 15 twips is one line along
// the side (pen width 0 with Hairline, else the width at ResX); any other
// border is a strip of the kind's minimum width inside the box along the
// side, patterned by its kind; multi-line strips shorten their inner line
// at ends whose neighbour side (the four flags) is multi-line too, and on
// the bottom side only where the end flag (RightEnd, LeftEnd) is clear.
// Kinds beyond 28 are plain strips; negative widths count as 0. The brush
// colour and style are restored, also when drawing raises; the pen keeps
// the colour and width set here.
void DrawBorderLine(platform::TCanvas& canvas, bool hairline, int32_t kind, bool rightEnd,
                    bool leftEnd, bool leftMulti, bool topMulti, bool rightMulti, bool bottomMulti,
                    int32_t side, int32_t height, int32_t width, int32_t y, int32_t x,
                    platform::TColor color, int32_t resY, int32_t resX, int32_t widthTwips);

// An object frame with an optional shadow. Frame bits 0x02 and 0x04 give the
// pen width (1, 2 or, both, 3 points at Resolution), bit 0x08 a shadow in
// clBtnShadow, any of 0x07 the frame rectangle in Color with a clear brush,
// outside the box (Outer) or inside it. The pen width is 0 afterwards.
void DrawObjectFrame(platform::TCanvas& canvas, int32_t x, int32_t y, bool outer,
                     platform::TColor color, int32_t resolution, int32_t frame, int32_t height,
                     int32_t width);

// A rectangle outline with a clear brush; pen style, colour and width and
// the brush style are restored afterwards.
void DrawRectOutline(platform::TCanvas& canvas, int32_t x, int32_t y, platform::TColor color,
                     int32_t penWidth, int32_t width, int32_t height);

// A horizontal or vertical patterned line from From to To with the current
// pen, walked in steps of Unit / Divisor (at least 2): kind 0 dashes (a
// gap of 1, 2 or 3 steps for divisors below 17, up to 32, above), kind 1 a
// one-unit dot every step, kind 2 dashes and dots alternating. The pen is
// solid afterwards. A divisor of 0 or less counts as 1.
void DrawPatternLine(platform::TCanvas& canvas, int32_t unit, platform::TPoint from, int32_t kind,
                     int32_t divisor, platform::TPoint to);

// A linear gradient from Color1 to Color2, one column (Horizontal) or row
// at a time: channel c1 + k * (c2 - c1) / n for column k of n. The canvas
// brush is restored afterwards.
void DrawGradient(platform::TCanvas& canvas, const platform::TRect& rect, platform::TColor color1,
                  bool horizontal, platform::TColor color2);

// The graphic repeated over Rect from its top-left corner, clipped to it: at
// its own size when Scale is within 0.01 of 1, else each copy stretched to
// Scale times its size. A graphic of 0 pixels (after scaling) draws nothing.
void TileGraphic(platform::TCanvas& canvas, const platform::TRect& rect,
                 platform::TGraphic* graphic, double scale);

// The bitmap repeated over Area so that its tiles line up with the canvas's
// logical origin; an empty bitmap draws nothing.
void TileBitmapAligned(platform::TCanvas& canvas, platform::TBitmap& bitmap,
                       const platform::TRect& area);

// A picture or grey-ramp background. With a graphic: a metafile over a solid
// fill of Color, a tiled bitmap (Tile), else the graphic stretched over the
// rectangle. Without one: a grey ramp in columns (Horizontal) or rows, level
// 192 - round(i / n * Depth) (0 at least, 255 at most), run from the other
// end with Reverse, up over the first half and back down with Mirror.
void DrawShadedBackground(platform::TCanvas& canvas, const platform::TRect& rect, int32_t depth,
                          bool reverse, platform::TColor color, bool tile,
                          platform::TGraphic* graphic, bool mirror, bool horizontal);

// The signature of every comment record this engine writes.
constexpr uint32_t kMetaMarkerSignature = 120269;

// Comment records (all integers 32-bit little-endian) through the canvas's
// comment operation. A marker: tag, signature, rectangle, text length and
// the text; a text enclosed in double quotes is stored without them.
void WriteMetaMarker(platform::TCanvas& canvas, uint32_t tag, const platform::TRect& rect,
                     const std::string& text);
// A named marker: tag, signature, rectangle, text length + 32, two object
// references (written as 0: a process address has no meaning in a file),
// Value, a 0 word, Name (at most 11 characters, zero-terminated in 16
// bytes), then the text.
void WriteMetaMarkerEx(platform::TCanvas& canvas, uint32_t tag, const platform::TRect& rect,
                       const std::string& name, int32_t value, const std::string& text);
// A data marker: tag, signature, rectangle, length and the raw bytes.
void WriteMetaMarkerData(platform::TCanvas& canvas, uint32_t tag, const platform::TRect& rect,
                         std::span<const uint8_t> data);

// The cell background hook: called by the page painter for every line
// record of a page-less layout, in pass A with Result 0 and in pass C with
// Result 4. It paints paragraph and cell backgrounds (pass A) and the
// boxes' frames (pass C, 3-D frames for boxes with all four sides) and sets
// Result to 1 (pass C wanted).
using TLXOCellPaintHook = void (*)(TLXORTFEnginePaint* engine, platform::TCanvas& canvas,
                                   TLXORTFDataCollection* document, uint8_t& result,
                                   const TLXOPageLine& line, TLXOPaintModes modes,
                                   TLXOVirtPage* page);
void CellPaintHook(TLXORTFEnginePaint* engine, platform::TCanvas& canvas,
                   TLXORTFDataCollection* document, uint8_t& result, const TLXOPageLine& line,
                   TLXOPaintModes modes, TLXOVirtPage* page);

// The installed hook (nullptr when none). The layout start-up installs
// CellPaintHook and its shut-down clears it; user-interface thread only.
TLXOCellPaintHook CellBackgroundHook();
void SetCellBackgroundHook(TLXOCellPaintHook hook);

// The background of a paragraph's box (part of the hook): its shading type
// and value, its foreground and background palette colours; the brush is
// clear afterwards.
void PaintParagraphBackground(TLXORTFEnginePaint& engine, platform::TCanvas& canvas,
                              TParagraph* par, const platform::TRect& box, TLXOPaintModes modes);

// A 3-D frame round Box: colour A on the top and left, B on the bottom and
// right; one-pixel lines for a width of at most 1 twip, else two bevels of
// the width at the vertical layout resolution. Pen and brush are restored.
void Draw3DFrame(platform::TCanvas& canvas, const platform::TRect& box, platform::TColor a,
                 platform::TColor b, int32_t widthTwips, int32_t resY);

}  // namespace richtext
