// Bevels, banded gradients and the property objects that describe them.
#include "controls/bevel.h"

#include <algorithm>
#include <memory>

#include "platform/system/sysutils.h"

using namespace platform;

namespace controls {

namespace {

// Takes one byte out of a colour: shift 0, 8 or 16 selects the channel, so Channel(0x123456, 8) is
// 0x34, or 52. The result is signed so that BandColor can subtract two channels and get a negative
// difference.
int32_t Channel(TColor c, int shift) {
    return static_cast<int32_t>((c >> shift) & 0xFF);
}

// A line from (X1, Y1) to (X2, Y2), its end left out.
void Line(TCanvas& Canvas, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
    Canvas.MoveTo(X1, Y1);
    Canvas.LineTo(X2, Y2);
}

// The three pens of a bevel.
struct TBevelPens {
    TColor DarkShadow = cl3DDkShadow;
    TColor Highlight = clBtnHighlight;
    TColor Shadow = clBtnShadow;
};

// Draws one cut on Rect and answers the rectangle that remains.
TRect DrawCut(TCanvas& Canvas, const TRect& Rect, TglSides Sides, bool Bold, TglBevelCut Cut) {
    // An absent cut takes no room, so the inner cut of DrawBevel then starts on the same rectangle
    // as the outer one.
    if (Cut == TglBevelCut::bvNone) return Rect;
    // R and B are coordinates that get drawn on, not the edges just past the rectangle. As Line
    // leaves its end out, a line must run to R + 1 or B + 1 to include the corner pixel.
    const int32_t L = Rect.Left, T = Rect.Top, R = Rect.Right, B = Rect.Bottom;
    const bool left = Sides.Contains(TglSide::fsdLeft), top = Sides.Contains(TglSide::fsdTop),
               right = Sides.Contains(TglSide::fsdRight),
               bottom = Sides.Contains(TglSide::fsdBottom);
    TRect rest = Rect;
    const TBevelPens pens;
    // Changes only the colour; width and style stay as the caller set them on the canvas.
    const auto pen = [&](TColor color) { Canvas.Pen().Color = color; };
    switch (Cut) {
        case TglBevelCut::bvLowered:
            if (left) {
                if (Bold) {
                    pen(pens.DarkShadow);
                    Line(Canvas, L, T, L, B);
                    pen(pens.Shadow);
                    // The inner line starts one pixel further in and down, which leaves row T to
                    // the outer line. With a bottom side it ends at B - 1, because row B belongs
                    // to the highlight line; without one it goes on through row B.
                    Line(Canvas, L + 1, T + 1, L + 1, bottom ? B : B + 1);
                    rest.Left += 2;
                } else {
                    pen(pens.Shadow);
                    Line(Canvas, L, T, L, B);
                    rest.Left += 1;
                }
            }
            if (top) {
                if (Bold) {
                    pen(pens.DarkShadow);
                    Line(Canvas, L, T, R, T);
                    pen(pens.Shadow);
                    // Starts at L + 1 so that the dark line in column L stays whole, and the two
                    // shadow lines meet in the corner at (L + 1, T + 1).
                    Line(Canvas, L + 1, T + 1, R, T + 1);
                    rest.Top += 2;
                } else {
                    pen(pens.Shadow);
                    Line(Canvas, L, T, R, T);
                    rest.Top += 1;
                }
            }
            // The lit sides of a lowered cut are one line wide even with Bold. A bold cut of all
            // sides on 0, 0, 99, 49 therefore leaves 2, 2, 98, 48.
            pen(pens.Highlight);
            if (right) {
                Line(Canvas, R, T, R, B);
                rest.Right -= 1;
            }
            if (bottom) {
                // Runs to R + 1 because the right line stopped at B - 1; this line draws the
                // corner pixel (R, B).
                Line(Canvas, L, B, R + 1, B);
                rest.Bottom -= 1;
            }
            break;
        case TglBevelCut::bvRaised:
            pen(pens.Highlight);
            if (left) {
                // Reaches down through row B. If there is a bottom side, its line is drawn later
                // and covers the corner pixel (L, B), so the order of the sides decides the
                // colours of the corners.
                Line(Canvas, L, T, L, B + 1);
                rest.Left += 1;
            }
            if (top) {
                Line(Canvas, L, T, R, T);
                rest.Top += 1;
            }
            if (right) {
                if (Bold) {
                    pen(pens.DarkShadow);
                    // Covers column R including both corners; the top line ended at R - 1 and the
                    // bottom line will too.
                    Line(Canvas, R, T, R, B + 1);
                    pen(pens.Shadow);
                    Line(Canvas, R - 1, T + 1, R - 1, B + 1);
                    rest.Right -= 2;
                } else {
                    pen(pens.Shadow);
                    Line(Canvas, R, T, R, B + 1);
                    rest.Right -= 1;
                }
            }
            if (bottom) {
                if (Bold) {
                    pen(pens.DarkShadow);
                    Line(Canvas, L, B, R, B);
                    pen(pens.Shadow);
                    // Begins one pixel in when there is a left side, so that the highlight in
                    // column L is not painted over in row B - 1. Without a left side the line
                    // takes the full width.
                    Line(Canvas, left ? L + 1 : L, B - 1, R, B - 1);
                    rest.Bottom -= 2;
                } else {
                    pen(pens.Shadow);
                    Line(Canvas, L, B, R, B);
                    rest.Bottom -= 1;
                }
            }
            break;
        case TglBevelCut::bvSpace:
            // One colour for all four sides; Bold makes no difference to this cut.
            pen(pens.Shadow);
            if (left) {
                Line(Canvas, L, T, L, B);
                rest.Left += 1;
            }
            if (top) {
                Line(Canvas, L, T, R, T);
                rest.Top += 1;
            }
            if (right) {
                Line(Canvas, R, T, R, B);
                rest.Right -= 1;
            }
            if (bottom) {
                Line(Canvas, L, B, R + 1, B);
                rest.Bottom -= 1;
            }
            break;
        case TglBevelCut::bvNone:
            break;
    }
    return rest;
}

// The colour of band I of N from From to To (RGB values).
TColor BandColor(TColor From, TColor To, int32_t I, int32_t N) {
    // Interpolates each of the three colour bytes on its own. Band 0 gets exactly From and band N
    // - 1 exactly To: for a channel going from 0 to 255 in 6 bands, band 2 gets 2 * 255 / 5 = 102.
    TColor color = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int32_t delta = Channel(To, shift) - Channel(From, shift);
        // A single band has no distance to divide by, so it keeps From instead of dividing by
        // zero.
        const int32_t step = N > 1 ? MulDiv(I, delta, N - 1) : 0;
        color |= static_cast<TColor>(std::clamp(Channel(From, shift) + step, 0, 255)) << shift;
    }
    return color;
}

// Draws the bands of one non-convergent direction on Rect.
void DrawBands(TCanvas& Canvas, const TRect& Rect, TglGradientDir Dir, TColor From, TColor To,
               int32_t Steps, int32_t Percent, TBrushStyle Style, bool Reverse, int32_t PenWidth,
               TPenStyle PenStyle) {
    int32_t w = Rect.Width(), h = Rect.Height();
    if (w <= 0 || h <= 0) return;
    // The number of bands is limited by the pixels available in the direction of travel, so that
    // no band is asked to be thinner than a pixel: 255 steps on a height of 10 become 10 bands.
    int32_t n = Steps;
    switch (Dir) {
        case TglGradientDir::fgdHorizontal:
            n = std::min(n, h);
            break;
        case TglGradientDir::fgdVertical:
            n = std::min(n, w);
            break;
        case TglGradientDir::fgdLeftBias:
        case TglGradientDir::fgdRightBias:
            n = std::min(n, w + h);
            break;
        default:
            // Nested rectangles move in from both sides at once, so only half of each dimension is
            // available. A width or height of 1 halves to 0, and the check below then returns
            // without drawing.
            w /= 2;
            h /= 2;
            n = std::min({n, w, h});
            break;
    }
    if (n <= 0) return;
    // Relies on the order of TBrushStyle: bsHorizontal and the styles after it are kept, while all
    // earlier ones are drawn as solid.
    const bool hatched = Style >= TBrushStyle::bsHorizontal;
    Canvas.Brush().Style = hatched ? Style : TBrushStyle::bsSolid;
    Canvas.Pen().Width = PenWidth;
    Canvas.Pen().Style = PenStyle;
    const bool bias = Dir == TglGradientDir::fgdLeftBias || Dir == TglGradientDir::fgdRightBias;
    if (bias) {
        // Lines that leave a corner of the rectangle stay inside it.
        Canvas.SaveState();
        // Must come after SaveState, so that the RestoreState at the end also removes this
        // clipping from the caller's canvas.
        Canvas.IntersectClipRect(Rect);
    }
    const int32_t span = w + h;  // the diagonal lines of the biases
    int32_t pos = 0;             // how far the lines' ends have moved along the edges
    for (int32_t i = 0; i < n; ++i) {
        const TColor color = BandColor(From, To, i, n);
        // The band's share of the length, counted from the far edge when reversed.
        const int32_t k = Reverse ? n - 1 - i : i;
        // Gives the offset at which band index begins. One band's end is computed by the same
        // expression as its neighbour's start, so rounding can leave neither gaps nor overlaps: a
        // length of 100 in 4 bands is cut at 0, 25, 50, 75 and 100.
        const auto part = [&](int32_t length, int32_t index) { return MulDiv(index, length, n); };
        switch (Dir) {
            case TglGradientDir::fgdHorizontal:
                // The colour follows i while the place follows k. With 4 bands and Reverse, the
                // first pass paints From at k = 3, the far edge.
                Canvas.Brush().Color = color;
                Canvas.FillRect(
                    {Rect.Left, Rect.Top + part(h, k), Rect.Right, Rect.Top + part(h, k + 1)});
                break;
            case TglGradientDir::fgdVertical:
                Canvas.Brush().Color = color;
                Canvas.FillRect(
                    {Rect.Left + part(w, k), Rect.Top, Rect.Left + part(w, k + 1), Rect.Bottom});
                break;
            case TglGradientDir::fgdRectangle: {
                Canvas.Brush().Color = color;
                // Each pass paints a smaller rectangle over the previous one, so the order from
                // outside to inside matters. For a width of 100 and 5 bands, dx is 0, 10, 20, 30
                // and 40, which leaves a middle 20 pixels wide.
                const int32_t dy = part(h, i), dx = part(w, i);
                Canvas.FillRect({Rect.Left + dx, Rect.Top + dy, Rect.Right - dx, Rect.Bottom - dy});
                break;
            }
            default: {
                Canvas.Pen().Color = color;
                // Taking the difference of two offsets spreads the rounding, so the lines of all
                // bands add up to span. A span of 300 in 100 bands gives 3 lines to each band.
                const int32_t lines = part(span, i + 1) - part(span, i);
                for (int32_t l = 0; l < lines; ++l, pos += PenWidth) {
                    // Line p joins the pixels p steps from the corner: one end
                    // runs along the top row and down the far column, the
                    // other down the near column and along the bottom row.
                    const int32_t p = std::min(pos, w + h - 2);
                    // Whatever part of p exceeds the row or column turns the corner. On a 4 by 3
                    // rectangle, p = 4 gives alongTop 3 and downFar 1, downNear 2 and alongBottom
                    // 2, so the line joins (3, 1) and (2, 2). The last possible p is w + h - 2 =
                    // 5, the opposite corner, which is why p is limited to it.
                    const int32_t alongTop = std::min(p, w - 1), downFar = p - alongTop;
                    const int32_t downNear = std::min(p, h - 1), alongBottom = p - downNear;
                    // One step past the near end, so that its pixel is drawn too.
                    if (Dir == TglGradientDir::fgdLeftBias)
                        Line(Canvas, Rect.Left + alongTop, Rect.Top + downFar,
                             Rect.Left + alongBottom - 1, Rect.Top + downNear + 1);
                    else
                        Line(Canvas, Rect.Right - 1 - alongTop, Rect.Top + downFar,
                             Rect.Right - alongBottom, Rect.Top + downNear + 1);
                }
                break;
            }
        }
        // Tested after the band is drawn, so the band that first passes the limit is still
        // painted: with 100 bands and 50 percent, the loop ends after i = 51. At 100 percent it
        // never stops early, since i / n stays below 1.
        if (static_cast<double>(i) / n * 100 > Percent) break;
    }
    if (bias) Canvas.RestoreState(-1);
}

}  // namespace

TglSides AllSides() {
    return TglSides{TglSide::fsdLeft, TglSide::fsdTop, TglSide::fsdRight, TglSide::fsdBottom};
}

int32_t MinInt(int32_t A, int32_t B) {
    return A < B ? A : B;
}

std::string Blanks(int32_t N) {
    // The test also protects the cast: a negative N turned into size_t would ask for an enormous
    // string.
    return N > 0 ? std::string(static_cast<size_t>(N), ' ') : std::string();
}

void DrawBevel(TCanvas& Canvas, const TRect& Rect, TglSides Sides, TRect& InnerRect,
               bool Transparent, TColor FillColor, bool Bold, TglBevelCut Outer,
               TglBevelCut Inner) {
    // The cuts count one pixel per line, so a pen of width 0 is raised to 1 first.
    if (Canvas.Pen().Width == 0) Canvas.Pen().Width = 1;
    TRect rest = DrawCut(Canvas, Rect, Sides, Bold, Outer);
    // The inner cut starts from what the outer one left, so the two nest without overlapping.
    rest = DrawCut(Canvas, rest, Sides, Bold, Inner);
    if (!Transparent) {
        Canvas.Brush().Style = TBrushStyle::bsSolid;
        Canvas.Brush().Color = FillColor;
        // FillRect leaves out its right and bottom edges, while rest.Right and rest.Bottom still
        // have to be painted, hence the added 1.
        Canvas.FillRect({rest.Left, rest.Top, rest.Right + 1, rest.Bottom + 1});
    }
    // Assigned last, after Rect has been read for the final time, so a caller may pass the same
    // rectangle as both Rect and InnerRect.
    InnerRect = rest;
}

void DrawGradient(const TGradient& Gradient, TCanvas& Canvas, const TRect& Rect, int32_t PenWidth,
                  TPenStyle PenStyle) {
    if (!Gradient.Active() || Gradient.Steps() == 1 || Canvas.BitsPerPixel() < 16) return;
    if (Rect.Width() <= 0 || Rect.Height() <= 0) return;
    PenWidth = std::max(PenWidth, 1);
    std::unique_ptr<TBitmap> buffer;
    TCanvas* target = &Canvas;
    TRect area = Rect;
    if (Gradient.BufferedDraw()) {
        buffer = GraphicsBackend().CreateBitmap();
        buffer->SetSize(Rect.Width(), Rect.Height());
        buffer->Canvas().SetMapMode(Canvas.MapMode());
        // The bitmap has its own origin, so the bands are laid out from 0, 0 there; the original
        // position is used again only when the bitmap is copied at the end.
        area = TRect{0, 0, Rect.Width(), Rect.Height()};
        target = &buffer->Canvas();
    }
    // Keeps the three colour bytes only, the range that BandColor works through.
    const TColor from = Gradient.RGBFromColor() & 0xFFFFFF, to = Gradient.RGBToColor() & 0xFFFFFF;
    const auto bands = [&](const TRect& r, TglGradientDir dir, TColor a, TColor b) {
        DrawBands(*target, r, dir, a, b, Gradient.Steps(), Gradient.PercentFilling(),
                  Gradient.BrushStyle(), Gradient.Reverse(), PenWidth, PenStyle);
    };
    switch (Gradient.Orientation()) {
        case TglGradientDir::fgdHorzConvergent: {
            // The convergent directions are two plain gradients, the second with its colours
            // exchanged, so To lies in the middle and From at both edges. An odd height gives the
            // extra row to the second half: 101 splits into 50 and 51. Each half gets the full
            // number of steps, again limited by its own size.
            const int32_t middle = area.Top + area.Height() / 2;
            bands({area.Left, area.Top, area.Right, middle}, TglGradientDir::fgdHorizontal, from,
                  to);
            bands({area.Left, middle, area.Right, area.Bottom}, TglGradientDir::fgdHorizontal, to,
                  from);
            break;
        }
        case TglGradientDir::fgdVertConvergent: {
            const int32_t middle = area.Left + area.Width() / 2;
            bands({area.Left, area.Top, middle, area.Bottom}, TglGradientDir::fgdVertical, from,
                  to);
            bands({middle, area.Top, area.Right, area.Bottom}, TglGradientDir::fgdVertical, to,
                  from);
            break;
        }
        default:
            bands(area, Gradient.Orientation(), from, to);
            break;
    }
    if (buffer) Canvas.Draw(Rect.Left, Rect.Top, *buffer);
}

// ---- property objects ----

void TTwainColors::Assign(const TPersistent* Source) {
    const auto* other = dynamic_cast<const TTwainColors*>(Source);
    // A null source or one of another class ends up here, and the base class decides what happens.
    if (!other) return TPersistent::Assign(Source);
    // Copies through the setters, so the RGB values are worked out anew and OnChange fires for
    // each colour that differs.
    SetFromColor(other->FFromColor);
    SetToColor(other->FToColor);
}

void TTwainColors::SetFromColor(TColor Value) {
    // Resolved before Store, so an OnChange handler already finds the matching RGB value. It is
    // also refreshed when Value is unchanged, in which case Store returns without notifying.
    FRGBFromColor = ColorToRGB(Value);
    Store(FFromColor, Value);
}

void TTwainColors::SetToColor(TColor Value) {
    FRGBToColor = ColorToRGB(Value);
    Store(FToColor, Value);
}

void TCustomGradient::Assign(const TPersistent* Source) {
    TTwainColors::Assign(Source);
    // A source that is only a TTwainColors passes on its two colours and leaves the other settings
    // alone.
    if (const auto* other = dynamic_cast<const TCustomGradient*>(Source)) {
        // Comes before SetOrientation, which looks at FActive to decide whether to notify and so
        // goes by the copied state.
        SetActive(other->FActive);
        SetBufferedDraw(other->FBufferedDraw);
        SetOrientation(other->FOrientation);
        SetSteps(other->FSteps);
        SetPercentFilling(other->FPercentFilling);
        SetBrushStyle(other->FBrushStyle);
    }
}

void TCustomGradient::SetOrientation(TglGradientDir Value) {
    if (FOrientation == Value) return;
    FOrientation = Value;
    if (FActive) Changed();
}

void TCustomGradient::SetSteps(int32_t Value) {
    // Limited before the comparison in Store, so setting 300 when the value is already 255 counts
    // as no change.
    Store(FSteps, std::clamp(Value, 1, 255));
}

void TCustomGradient::SetPercentFilling(int32_t Value) {
    // The limit is applied while the value is still 32 bits wide; narrowing first would turn 300
    // into 44.
    Store(FPercentFilling, static_cast<uint8_t>(std::clamp(Value, 0, 100)));
}

void TCustomGradient::SetBrushStyle(TBrushStyle Value) {
    FBrushStyle = Value;
    Changed();
}

void TPointClass::Assign(const TPersistent* Source) {
    const auto* other = dynamic_cast<const TPointClass*>(Source);
    if (!other) return TPersistent::Assign(Source);
    // X and Y notify separately, so a handler called after the first sees the new X beside the old
    // Y.
    SetX(other->FX);
    SetY(other->FY);
}

void TglBevel::Assign(const TPersistent* Source) {
    const auto* other = dynamic_cast<const TglBevel*>(Source);
    if (!other) return TPersistent::Assign(Source);
    SetInner(other->FInner);
    SetOuter(other->FOuter);
    SetSides(other->FSides);
    SetBold(other->FBold);
}

void TglExtBevel::Assign(const TPersistent* Source) {
    TglBevel::Assign(Source);
    // A plain TglBevel as source has had its cuts, sides and boldness copied by the call above;
    // the pen settings, offset and active state then stay as they are.
    if (const auto* other = dynamic_cast<const TglExtBevel*>(Source)) {
        SetActive(other->FActive);
        SetBevelPenStyle(other->FBevelPenStyle);
        SetBevelPenWidth(other->FBevelPenWidth);
        SetInteriorOffset(other->FInteriorOffset);
    }
}

}  // namespace controls
