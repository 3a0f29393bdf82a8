// Border lines of every kind, object frames, patterned lines, gradients,
// tiled and shaded backgrounds and the metafile comment records.
#include "richtext/layout/borders.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/system/sysutils.h"
#include "richtext/model/helpers.h"

namespace richtext {

using platform::TCanvas;
using platform::TColor;
using platform::TPoint;
using platform::TRect;

namespace {

// Puts the brush colour and style back when it goes out of scope.
class TBrushKeeper {
  public:
    // Reads the brush at construction, so the keeper must be declared before the first change to
    // it. It holds a reference, so the canvas has to outlive it.
    explicit TBrushKeeper(TCanvas& canvas)
        : FCanvas(canvas), FColor(canvas.Brush().Color), FStyle(canvas.Brush().Style) {}
    ~TBrushKeeper() {
        FCanvas.Brush().Color = FColor;
        FCanvas.Brush().Style = FStyle;
    }
    // A copy would put the same old values back a second time, possibly over changes made after
    // the first one ended.
    TBrushKeeper(const TBrushKeeper&) = delete;
    TBrushKeeper& operator=(const TBrushKeeper&) = delete;

  private:
    TCanvas& FCanvas;
    TColor FColor;
    platform::TBrushStyle FStyle;
};

// Puts the pen's colour, width and style back when it goes out of scope.
class TPenKeeper {
  public:
    explicit TPenKeeper(TCanvas& canvas)
        : FCanvas(canvas),
          FColor(canvas.Pen().Color),
          FWidth(canvas.Pen().Width),
          FStyle(canvas.Pen().Style) {}
    ~TPenKeeper() {
        FCanvas.Pen().Color = FColor;
        FCanvas.Pen().Width = FWidth;
        FCanvas.Pen().Style = FStyle;
    }
    TPenKeeper(const TPenKeeper&) = delete;
    TPenKeeper& operator=(const TPenKeeper&) = delete;

  private:
    TCanvas& FCanvas;
    TColor FColor;
    int32_t FWidth;
    platform::TPenStyle FStyle;
};

// Right and Bottom are exclusive, and an empty or inverted rectangle draws nothing, so callers may
// pass strips that have shrunk to zero. The brush stays solid in the given colour afterwards;
// callers that must not leak this hold a TBrushKeeper.
void FillSolid(TCanvas& canvas, const TRect& rect, TColor color) {
    if (rect.Right <= rect.Left || rect.Bottom <= rect.Top) return;
    canvas.Brush().Style = platform::TBrushStyle::bsSolid;
    canvas.Brush().Color = color;
    canvas.FillRect(rect);
}

void Line(TCanvas& canvas, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    canvas.MoveTo(x1, y1);
    canvas.LineTo(x2, y2);
}

// The columns (Horizontal) or rows k of Rect, 0 <= k < n, that can show
// within the canvas's clip (one unit of slack for the mapping's rounding):
// loops over a huge rectangle stop at what is visible.
void VisibleSteps(TCanvas& canvas, const TRect& rect, bool horizontal, int32_t n, int32_t& first,
                  int32_t& last) {
    // Both ends are offsets from the rectangle's own start. With Left = -1000, n = 5000 and a clip
    // from 0 to 800, first is 999 and last is 1801, so about 800 steps run instead of 5000. A
    // rectangle wholly outside the clip gives first equal to last, and the callers' loops do
    // nothing.
    const TRect clip = canvas.ClipRect();
    const int64_t start = horizontal ? rect.Left : rect.Top;
    const int64_t lo = (horizontal ? clip.Left : clip.Top) - 1 - start;
    const int64_t hi = (horizontal ? clip.Right : clip.Bottom) + 1 - start;
    // The clamp needs n to be zero or more, because its lower bound may not exceed its upper one.
    first = static_cast<int32_t>(std::clamp<int64_t>(lo, 0, n));
    last = static_cast<int32_t>(std::clamp<int64_t>(hi, 0, n));
}

// Twips as device units of a resolution, clamped to what a page can hold.
int32_t TwipsToDevice(int32_t twips, int32_t resolution) {
    // There are 1440 twips to the inch, so 15 twips are 1 unit at 96 dpi and 6 at 600 dpi. Small
    // widths can round to 0; callers that need something visible raise the result themselves.
    if (twips <= 0 || resolution <= 0) return 0;
    return platform::MulDiv(std::min(twips, 1 << 20), resolution, 1440);
}

// The strip of one side of a border box. The box covers the pixels x ..
// right and y .. bottom; a strip lies inside it along its side.
struct TBorderStrip {
    TCanvas& Canvas;
    int32_t Side;
    int32_t Left, Top, Right, Bottom;  // the box, inclusive pixels
    int32_t Thickness;
    TColor Color;
    // Read for the bottom side alone: there a set flag lets the inner line of DoubleLine run to
    // that end even if the neighbour is multi-line.
    bool LeftEnd, RightEnd;                             // bottom side: ends of the box
    bool LeftMulti, TopMulti, RightMulti, BottomMulti;  // neighbours

    bool Vertical() const { return Side == kSideLeft || Side == kSideRight; }

    // A band of Thickness at Offset from the outer edge (inward), running
    // from Start to End along the side (inclusive pixels).
    void Band(int32_t offset, int32_t thickness, int32_t start, int32_t end) const {
        // Turns inclusive pixels into the exclusive rectangle FillSolid expects, hence each + 1.
        // On the right side with Right = 100, offset 0 and thickness 3 give 98 to 101, that is
        // pixels 98 to 100; offsets grow towards the inside on all four sides.
        if (thickness <= 0 || end < start) return;
        TRect r;
        switch (Side) {
            case kSideLeft:
                r = {Left + offset, start, Left + offset + thickness, end + 1};
                break;
            case kSideTop:
                r = {start, Top + offset, end + 1, Top + offset + thickness};
                break;
            case kSideRight:
                r = {Right - offset - thickness + 1, start, Right - offset + 1, end + 1};
                break;
            default:
                r = {start, Bottom - offset - thickness + 1, end + 1, Bottom - offset + 1};
                break;
        }
        FillSolid(Canvas, r, Color);
    }
    int32_t Start() const { return Vertical() ? Top : Left; }
    int32_t End() const { return Vertical() ? Bottom : Right; }

    void Fill() const { Band(0, Thickness, Start(), End()); }

    // Two parallel strips: the one nearer the top or left First thick, the
    // other Second thick, Gap between them. The inner one is shortened at
    // ends that meet a multi-line neighbour so that the lines form a corner.
    void DoubleLine(int32_t first, int32_t gap, int32_t second) const {
        // Callers compute the gap by subtraction, which goes negative for very thin borders;
        // raised to 0, the two lines then touch instead of overlapping.
        first = std::max(first, 0);
        gap = std::max(gap, 0);
        second = std::max(second, 0);
        // On the right and bottom sides the outer edge is the one farther from the top left, so
        // the outer line there takes the second thickness. This keeps first nearest the top or
        // left on every side.
        const bool topLeft = Side == kSideLeft || Side == kSideTop;
        const int32_t outer = topLeft ? first : second;
        const int32_t inner = topLeft ? second : first;
        Band(0, outer, Start(), End());
        // With lines of 1 and a gap of 3 the cut is 4. Next to a multi-line top side, the inner
        // line of the left side then starts at Top + 4, the row where the inner line of that top
        // side lies.
        const int32_t cut = first + gap;
        int32_t start = Start();
        int32_t end = End();
        switch (Side) {
            case kSideLeft:
            case kSideRight:
                if (TopMulti) start += cut;
                // One more than at the top: vertical sides stop a pixel short of the bottom side's
                // inner line. With a cut of 4 they end at Bottom - 5, while that line lies on
                // Bottom - 4 and fills the corner itself.
                if (BottomMulti) end -= cut + 1;
                break;
            case kSideTop:
                if (LeftMulti) start += cut;
                if (RightMulti) end -= cut;
                break;
            default:
                if (LeftMulti && !LeftEnd) start += cut;
                if (RightMulti && !RightEnd) end -= cut;
                break;
        }
        // If the cuts use up the whole side, end falls below start and Band draws nothing.
        Band(outer + gap, inner, start, end);
    }
};

}  // namespace

// Works by exclusion: a kind not listed here counts as multi-line, including the shadow kind and
// numbers DrawBorderLine has no case for. A new single-line kind must therefore be added to this
// list.
bool IsMultiLineBorder(int32_t kind) {
    return kind != kBorderSingle && kind != kBorderNone && kind != kBorderDotted &&
           kind != kBorderDashed && kind != kBorderHairline;
}

// Draws one side of a box per call. Thin single and dotted borders are drawn with the pen; the
// others become filled strips through TBorderStrip, measured inward from the box edge. The Multi
// flags tell whether the neighbouring sides are multi-line and so shape the corners. The brush is
// restored on return, but changes to the pen's colour and width stay with the caller.
void DrawBorderLine(TCanvas& canvas, bool hairline, int32_t kind, bool rightEnd, bool leftEnd,
                    bool leftMulti, bool topMulti, bool rightMulti, bool bottomMulti, int32_t side,
                    int32_t height, int32_t width, int32_t y, int32_t x, TColor color, int32_t resY,
                    int32_t resX, int32_t widthTwips) {
    // The range test relies on left being the lowest and bottom the highest side constant. After
    // it, the default branches of the side switches can stand for the bottom.
    if (kind == kBorderNone || side < kSideLeft || side > kSideBottom) return;
    widthTwips = std::max(widthTwips, 0);
    const int32_t right = x + width;
    const int32_t bottom = y + height;
    TBrushKeeper brush(canvas);

    // The pen path takes its width from resX for all four sides, whereas the strips below use the
    // resolution across the side. Except for dotted borders the pen style is not set here, so the
    // caller's style applies.
    if ((kind == kBorderSingle || kind == kBorderDotted) && widthTwips <= 15) {
        canvas.Pen().Width = hairline ? 0 : TwipsToDevice(widthTwips, resX);
        canvas.Pen().Color = color;
        if (kind == kBorderDotted) canvas.Pen().Style = platform::TPenStyle::psDot;
        switch (side) {
            case kSideLeft:
                Line(canvas, x, y, x, bottom);
                break;
            case kSideTop:
                Line(canvas, x, y, right, y);
                break;
            case kSideRight:
                Line(canvas, right, y, right, bottom);
                break;
            default:
                Line(canvas, x, bottom, right, bottom);
                break;
        }
        if (kind == kBorderDotted) canvas.Pen().Style = platform::TPenStyle::psSolid;
        return;
    }

    const bool vertical = side == kSideLeft || side == kSideRight;
    // A vertical side is thick in the horizontal direction, hence resX for it and resY for the
    // others. The minimum of 1 keeps a border from vanishing at low resolutions.
    const int32_t o =
        std::max(1, TwipsToDevice(MinBorderWidth(kind, widthTwips), vertical ? resX : resY));
    // Filled by position. The two end flags come in as right, left but are stored as left, right;
    // swapping these neighbouring bools would compile without complaint.
    const TBorderStrip strip{canvas,    side,     x,          y,          right,
                             bottom,    o,        color,      leftEnd,    rightEnd,
                             leftMulti, topMulti, rightMulti, bottomMulti};
    // The thicker line r is a third of the strip, the thinner t a fifth, and u the gap that
    // remains between them. A thickness of 15 gives 5, 3 and 7. Below 6 both lines are 1 unit and
    // look alike, and a gap between them needs a thickness of at least 3.
    const int32_t r = std::max(1, o / 3);
    const int32_t t = std::max(1, o / 5);
    const int32_t u = o - r - t;
    switch (kind) {
        case kBorderSingle: {
            strip.Fill();
            canvas.Pen().Width = 0;
            canvas.Pen().Color = color;
            // The centre line sits on the middle pixel of the strip: with a thickness of 5, mid is
            // 2 and the line runs on the third pixel from the edge, counted inward on every side.
            const int32_t mid = o / 2;
            switch (side) {
                case kSideLeft:
                    Line(canvas, x + mid, y, x + mid, bottom);
                    break;
                case kSideTop:
                    Line(canvas, x, y + mid, right, y + mid);
                    break;
                case kSideRight:
                    Line(canvas, right - mid, y, right - mid, bottom);
                    break;
                default:
                    Line(canvas, x, bottom - mid, right, bottom - mid);
                    break;
            }
            break;
        }
        case kBorderThick:
            strip.DoubleLine(r, o - 2 * r, r);
            break;
        case kBorderShadow: {
            // Top and left get only half the thickness, while right and bottom are filled in full
            // and carry the shadow. With a thickness of 1, half is 0 and FillSolid drops the empty
            // shadow rectangles.
            const int32_t half = o / 2;
            if (side == kSideTop || side == kSideLeft) {
                strip.Band(0, std::max(1, half), strip.Start(), strip.End());
            } else if (side == kSideBottom) {
                strip.Fill();
                // The shadow lies outside the box, so the space below it must be free. With half =
                // 2 it covers 4 rows from bottom + 1 and is shifted 2 units to the right.
                FillSolid(canvas, {x + half, bottom + 1, right + half + 1, bottom + 1 + 2 * half},
                          platform::clBtnShadow);
            } else {
                strip.Fill();
                // Beside a multi-line top side the shadow starts lower, leaving the upper right
                // corner without one. It begins on column right itself, so it must be painted
                // after the strip or the strip would cover that column.
                const int32_t top = topMulti ? y + 2 * half : y;
                FillSolid(canvas, {right, top, right + half, bottom + 1}, platform::clBtnShadow);
            }
            break;
        }
        case kBorderDouble:
        case 13:
        case 16:
        case 19:
        case 22:
            strip.DoubleLine(t, o - 2 * t, t);
            break;
        case 14:
            strip.DoubleLine(r, o - 2 * t, t);
            break;
        // These kinds put the thin line nearer the top or left and the thick one after it; kind 20
        // below is the reverse. At a thickness of 15 that is 3, 7, 5 against 5, 7, 3.
        case 15:
        case 17:
        case 18:
        case 21:
            strip.DoubleLine(t, u, r);
            break;
        case 20:
            strip.DoubleLine(r, u, t);
            break;
        // Kinds without a case of their own end here as one solid strip.
        default:
            strip.Fill();
            break;
    }
}

// The frame value is a set of bits: 0x02 adds one point of line width, 0x04 two, so both give
// three; 0x01 alone draws a frame with pen width 0, and 0x08 adds the shadow. The pen and brush
// are not restored: the brush ends up clear if a frame was drawn, and the pen width is 0 on
// return.
void DrawObjectFrame(TCanvas& canvas, int32_t x, int32_t y, bool outer, TColor color,
                     int32_t resolution, int32_t frame, int32_t height, int32_t width) {
    int32_t points = 0;
    if (frame & 0x02) points += 1;
    if (frame & 0x04) points += 2;
    // A point is 1/72 inch, so three points at 96 dpi are 4 units.
    const int32_t w = points > 0 && resolution > 0 ? platform::MulDiv(resolution, points, 72) : 0;
    const int32_t right = x + width;
    const int32_t bottom = y + height;
    const int32_t h = w / 2;
    // Drawn before the frame so that the frame lies on top where they meet. The path starts w
    // below the top and ends w right of the left edge, which leaves those two corners free and
    // gives the look of a raised object.
    if (frame & 0x08) {
        const int32_t d = outer ? w : -h;
        canvas.Pen().Style = platform::TPenStyle::psSolid;
        canvas.Pen().Color = platform::clBtnShadow;
        canvas.Pen().Width = w;
        canvas.MoveTo(right + d, y + w);
        canvas.LineTo(right + d, bottom + d);
        canvas.LineTo(x + w, bottom + d);
    }
    if (frame & 0x07) {
        // Moves the rectangle by half the pen, since the pen is centred on its path. With w = 4 an
        // outer frame runs from x - 2 to right + 1, an inner one from x + 2 to right - 3. An outer
        // frame of width 0 still moves out by 1, or it would cover the object's edge.
        const int32_t f = outer ? (w == 0 ? 1 : h) : -h;
        canvas.Pen().Style = platform::TPenStyle::psSolid;
        canvas.Pen().Color = color;
        canvas.Pen().Width = w;
        canvas.Brush().Style = platform::TBrushStyle::bsClear;
        canvas.Rectangle({x - f, y - f, right + f - 1, bottom + f - 1});
    }
    canvas.Pen().Width = 0;
}

void DrawRectOutline(TCanvas& canvas, int32_t x, int32_t y, TColor color, int32_t penWidth,
                     int32_t width, int32_t height) {
    TPenKeeper pen(canvas);
    // Only the style of the brush changes here, so it is kept by hand. The clear style leaves what
    // is inside the outline untouched.
    const platform::TBrushStyle brushStyle = canvas.Brush().Style;
    canvas.Pen().Style = platform::TPenStyle::psSolid;
    canvas.Pen().Color = color;
    canvas.Pen().Width = penWidth;
    canvas.Brush().Style = platform::TBrushStyle::bsClear;
    canvas.Rectangle({x, y, x + width, y + height});
    canvas.Brush().Style = brushStyle;
}

// Kind 1 draws dots, kind 2 dashes and dots in turn, any other kind dashes. The line is always
// horizontal or vertical: from (0, 0) to (100, 10) it runs along y = 0. Colour and width are the
// caller's; the pen style is solid on return.
void DrawPatternLine(TCanvas& canvas, int32_t unit, TPoint from, int32_t kind, int32_t divisor,
                     TPoint to) {
    canvas.Pen().Style = platform::TPenStyle::psSolid;
    if (divisor <= 0) divisor = 1;
    // At least 2, so the loop below always advances. A unit of 600 with divisor 20 gives steps of
    // 30 and gaps of 2 steps: for kind 2 a dash covers 0 to 30, a dot follows at 90 and the next
    // dash starts at 180. Dots of kind 1 ignore gapSteps and stand one step apart.
    const int32_t step = std::max(2, unit / divisor);
    const int32_t gapSteps = divisor < 17 ? 1 : divisor <= 32 ? 2 : 3;
    // Along the longer axis; the other coordinate stays.
    const bool horizontal = std::abs(to.X - from.X) >= std::abs(to.Y - from.Y);
    const int32_t a = horizontal ? from.X : from.Y;
    const int32_t b = horizontal ? to.X : to.Y;
    // Positions are counted as distances from the start, so a line drawn right to left or upwards
    // has its pattern begin at from as well.
    const int32_t dir = b >= a ? 1 : -1;
    const int64_t length = static_cast<int64_t>(b - a) * dir;
    auto point = [&](int64_t along) {
        const int32_t v = static_cast<int32_t>(a + dir * along);
        return horizontal ? TPoint{v, from.Y} : TPoint{from.X, v};
    };
    auto segment = [&](int64_t s, int64_t e) {
        // The last dash is cut at the end of the line, and one that would start exactly there is
        // dropped.
        e = std::min(e, length);
        if (e <= s) return;
        const TPoint p = point(s);
        const TPoint q = point(e);
        canvas.MoveTo(p.X, p.Y);
        canvas.LineTo(q.X, q.Y);
    };
    auto dot = [&](int64_t s) {
        if (s > length) return;
        const TPoint p = point(s);
        canvas.MoveTo(p.X, p.Y);
        // A dot is a line one unit long in the running direction, so one placed exactly at the end
        // reaches a unit past it.
        canvas.LineTo(horizontal ? p.X + dir : p.X, horizontal ? p.Y : p.Y + dir);
    };
    int64_t pos = 0;
    bool dash = true;
    while (pos <= length) {
        if (kind == 1) {
            dot(pos);
            pos += step;
        } else if (kind == 2 && !dash) {
            dot(pos);
            pos += static_cast<int64_t>(step) * (1 + gapSteps);
            dash = true;
        } else {
            segment(pos, pos + step);
            pos += static_cast<int64_t>(step) * (1 + gapSteps);
            dash = false;
        }
    }
    canvas.Pen().Style = platform::TPenStyle::psSolid;
}

// Paints one strip per unit with a mix that depends on the distance from the rectangle's start,
// not from the clip. Repainting a part therefore gives the same colours as painting the whole.
void DrawGradient(TCanvas& canvas, const TRect& rect, TColor color1, bool horizontal,
                  TColor color2) {
    // System colours must become plain RGB values first, because the loop below splits them into
    // bytes.
    const TColor c1 = platform::ColorToRGB(color1);
    const TColor c2 = platform::ColorToRGB(color2);
    const int32_t n = horizontal ? rect.Right - rect.Left : rect.Bottom - rect.Top;
    const int32_t divisor = n == 0 ? 1 : n;
    TBrushKeeper brush(canvas);
    int32_t first = 0, last = 0;
    VisibleSteps(canvas, rect, horizontal, n, first, last);
    for (int32_t k = first; k < last; ++k) {
        TColor mixed = 0;
        for (int32_t shift = 0; shift <= 16; shift += 8) {
            const int64_t from = (c1 >> shift) & 0xFF;
            const int64_t to = (c2 >> shift) & 0xFF;
            // From 0 to 255 over 100 units, step 50 gives 127 and the last step, 99, gives 252:
            // the second colour is approached but not reached. The 64-bit product leaves room for
            // long ramps.
            const int64_t channel = from + k * (to - from) / divisor;
            mixed |= static_cast<TColor>(channel << shift);
        }
        const TRect strip = horizontal
                                ? TRect{rect.Left + k, rect.Top, rect.Left + k + 1, rect.Bottom}
                                : TRect{rect.Left, rect.Top + k, rect.Right, rect.Top + k + 1};
        FillSolid(canvas, strip, mixed);
    }
}

void TileGraphic(TCanvas& canvas, const TRect& rect, platform::TGraphic* graphic, double scale) {
    if (!graphic || rect.Right <= rect.Left || rect.Bottom <= rect.Top) return;
    // Within one percent of full size the graphic is drawn unstretched. A scale that is not a
    // number fails this test and then the size test below, which is why that one is written with a
    // negation.
    const bool ownSize = std::fabs(scale - 1.0) <= 0.01;
    const double w = ownSize ? graphic->Width() : graphic->Width() * scale;
    const double h = ownSize ? graphic->Height() : graphic->Height() * scale;
    // A copy narrower or lower than one unit cannot advance the tiling.
    if (!(w >= 1.0) || !(h >= 1.0)) return;
    // The cap keeps the rounded size within the range of a 32-bit integer before the cast.
    const int32_t tileW = static_cast<int32_t>(std::min(std::round(w), 1.0e9));
    const int32_t tileH = static_cast<int32_t>(std::min(std::round(h), 1.0e9));
    // Only the copies that reach into the clip are drawn.
    int32_t firstX = 0, lastX = 0, firstY = 0, lastY = 0;
    VisibleSteps(canvas, rect, true, rect.Right - rect.Left, firstX, lastX);
    VisibleSteps(canvas, rect, false, rect.Bottom - rect.Top, firstY, lastY);
    canvas.SaveState();
    try {
        // The copies at the right and bottom edges are drawn whole; this clip cuts them off at the
        // rectangle.
        canvas.IntersectClipRect(rect);
        // Starts at the tile that contains the first visible unit: with firstY = 250 and a height
        // of 100 that is offset 200. The pattern thus stays tied to the rectangle's corner however
        // the clip moves.
        for (int64_t ty = rect.Top + firstY / tileH * int64_t{tileH}; ty < rect.Top + lastY;
             ty += tileH)
            for (int64_t tx = rect.Left + firstX / tileW * int64_t{tileW}; tx < rect.Left + lastX;
                 tx += tileW) {
                const int32_t cx = static_cast<int32_t>(tx);
                const int32_t cy = static_cast<int32_t>(ty);
                if (ownSize)
                    canvas.Draw(cx, cy, *graphic);
                else
                    canvas.StretchDraw({cx, cy, cx + tileW, cy + tileH}, *graphic);
            }
    } catch (...) {
        // The saved state must be popped on failure too, or the narrowed clip would stay in force
        // for all later drawing.
        canvas.RestoreState(-1);
        throw;
    }
    canvas.RestoreState(-1);
}

void TileBitmapAligned(TCanvas& canvas, platform::TBitmap& bitmap, const TRect& area) {
    if (bitmap.Empty()) return;
    // The origin passed is that of the canvas, not the area's corner as in TileGraphic, so the
    // pattern does not depend on where the area begins.
    canvas.TileBitmap(area, bitmap, {0, 0});
}

// A graphic takes precedence over the grey ramp, and depth, reverse, mirror and horizontal matter
// only without one. The colour is used just for metafiles, and the tile flag just for bitmaps. The
// brush is not restored.
void DrawShadedBackground(TCanvas& canvas, const TRect& rect, int32_t depth, bool reverse,
                          TColor color, bool tile, platform::TGraphic* graphic, bool mirror,
                          bool horizontal) {
    if (graphic) {
        if (dynamic_cast<platform::TMetafile*>(graphic)) {
            // A metafile need not paint its whole rectangle, so the colour goes under it first.
            FillSolid(canvas, rect, color);
            canvas.StretchDraw(rect, *graphic);
        } else if (auto* bitmap = dynamic_cast<platform::TBitmap*>(graphic); bitmap && tile) {
            TileBitmapAligned(canvas, *bitmap, rect);
        } else {
            canvas.StretchDraw(rect, *graphic);
        }
        return;
    }
    const int32_t n = horizontal ? rect.Right - rect.Left : rect.Bottom - rect.Top;
    if (n <= 0) return;
    // A mirrored ramp runs its full depth over half the length; the minimum of 1 avoids a division
    // by zero when n is 1.
    const int32_t rampLength = mirror ? std::max(1, n / 2) : n;
    int32_t first = 0, last = 0;
    VisibleSteps(canvas, rect, horizontal, n, first, last);
    for (int32_t k = first; k < last; ++k) {
        int32_t i = reverse ? n - 1 - k : k;
        // With n = 10 the steps 5 to 9 become 4 to 0, so the ramp goes in and back out. As the
        // result is symmetric, reverse has no effect on a mirrored ramp.
        if (mirror && i >= n / 2) i = n - 1 - i;
        // The grey starts at 192 and falls by up to depth: step 9 of 10 with depth 100 gives 102.
        // A negative depth brightens instead, and the clamp keeps either case within a byte.
        const double level = 192.0 - std::round(static_cast<double>(i) / rampLength * depth);
        const int32_t grey = static_cast<int32_t>(std::clamp(level, 0.0, 255.0));
        const TRect strip = horizontal
                                ? TRect{rect.Left + k, rect.Top, rect.Left + k + 1, rect.Bottom}
                                : TRect{rect.Left, rect.Top + k, rect.Right, rect.Top + k + 1};
        // Copies the grey into all three colour bytes: 112 is 0x70 and becomes 0x707070.
        FillSolid(canvas, strip, grey * 0x010101);
    }
}

// ---- Metafile comment records ----

namespace {

// Writes the lowest byte first whatever the machine's own byte order, so 0x01020304 is stored as
// 04 03 02 01.
void PutInt(std::vector<uint8_t>& out, uint32_t v) {
    for (int32_t i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Tag, signature and rectangle: the head of every record.
std::vector<uint8_t> MarkerHead(uint32_t tag, const TRect& rect) {
    // The head is six 32-bit values, 24 bytes; negative coordinates are stored in two's
    // complement.
    std::vector<uint8_t> out;
    PutInt(out, tag);
    PutInt(out, kMetaMarkerSignature);
    PutInt(out, static_cast<uint32_t>(rect.Left));
    PutInt(out, static_cast<uint32_t>(rect.Top));
    PutInt(out, static_cast<uint32_t>(rect.Right));
    PutInt(out, static_cast<uint32_t>(rect.Bottom));
    return out;
}

void Append(std::vector<uint8_t>& out, const void* data, size_t n) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    out.insert(out.end(), bytes, bytes + n);
}

}  // namespace

void WriteMetaMarker(TCanvas& canvas, uint32_t tag, const TRect& rect, const std::string& text) {
    std::string_view body = text;
    // Drops one enclosing pair of quotes. The size test keeps a single quote character from being
    // taken as both ends of a pair.
    if (body.size() >= 2 && body.front() == '"' && body.back() == '"')
        body = body.substr(1, body.size() - 2);
    std::vector<uint8_t> out = MarkerHead(tag, rect);
    // The length is that of the stripped text, and no terminator follows, so a reader has to rely
    // on it.
    PutInt(out, static_cast<uint32_t>(body.size()));
    Append(out, body.data(), body.size());
    canvas.Comment(tag, out);
}

void WriteMetaMarkerEx(TCanvas& canvas, uint32_t tag, const TRect& rect, const std::string& name,
                       int32_t value, const std::string& text) {
    std::vector<uint8_t> out = MarkerHead(tag, rect);
    // The 32 counts the fixed part before the text: four integers of 4 bytes and the name field of
    // 16. It must change together with them.
    PutInt(out, static_cast<uint32_t>(text.size() + 32));
    PutInt(out, 0);  // object references: meaningless outside this process
    PutInt(out, 0);
    PutInt(out, static_cast<uint32_t>(value));
    PutInt(out, 0);
    char field[16] = {};
    // Names are cut after 11 bytes, so the zeroed field keeps at least five zero bytes at its end.
    std::memcpy(field, name.data(), std::min<size_t>(name.size(), 11));
    // The field is written at its full 16 bytes even for a short name, which makes the text start
    // at a fixed place, byte 60 of the record.
    Append(out, field, sizeof field);
    Append(out, text.data(), text.size());
    canvas.Comment(tag, out);
}

// Same layout as WriteMetaMarker, but the bytes go in unchanged. An empty span gives a record of
// 28 bytes with length 0.
void WriteMetaMarkerData(TCanvas& canvas, uint32_t tag, const TRect& rect,
                         std::span<const uint8_t> data) {
    std::vector<uint8_t> out = MarkerHead(tag, rect);
    PutInt(out, static_cast<uint32_t>(data.size()));
    Append(out, data.data(), data.size());
    canvas.Comment(tag, out);
}

// ---- 3-D frames ----

void Draw3DFrame(TCanvas& canvas, const TRect& box, TColor a, TColor b, int32_t widthTwips,
                 int32_t resY) {
    TPenKeeper pen(canvas);
    TBrushKeeper brush(canvas);
    const int32_t left = box.Left, top = box.Top, right = box.Right, bottom = box.Bottom;
    // The thin frame is one continuous path: colour a covers the top and left edges, then b goes
    // on from the bottom left corner without a new MoveTo, so the order of these calls matters.
    if (widthTwips <= 1) {
        canvas.Pen().Style = platform::TPenStyle::psSolid;
        canvas.Pen().Width = 0;
        canvas.Pen().Color = a;
        canvas.MoveTo(right - 1, top);
        canvas.LineTo(left, top);
        canvas.LineTo(left, bottom - 1);
        canvas.Pen().Color = b;
        canvas.LineTo(right - 1, bottom - 1);
        canvas.LineTo(right - 1, top);
        return;
    }
    const int32_t n = std::max(0, TwipsToDevice(widthTwips, resY) - 1);
    // Without an outline each polygon covers only its own area, and the border between the two
    // colours stays on the corner diagonals.
    canvas.Pen().Style = platform::TPenStyle::psClear;
    canvas.Brush().Style = platform::TBrushStyle::bsSolid;
    canvas.Brush().Color = a;
    // An L-shaped band of width n along the top and left. Its slanted ends, from (left, bottom) to
    // (left + n, bottom - n) and from (right, top) to (right - n, top + n), are shared with the
    // second polygon, so both must use the same n.
    const TPoint topLeft[] = {{left, top},         {left, bottom},       {left + n, bottom - n},
                              {left + n, top + n}, {right - n, top + n}, {right, top}};
    canvas.Polygon(topLeft);
    canvas.Brush().Color = b;
    const TPoint bottomRight[] = {
        {right, top},           {right, bottom},         {left, bottom},
        {left + n, bottom - n}, {right - n, bottom - n}, {right - n, top + n}};
    canvas.Polygon(bottomRight);
}

}  // namespace richtext
