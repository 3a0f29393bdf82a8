// Text runs, decorations and tabs: the character loop of one line, which
// cuts the characters into runs of one look and outputs each with one text
// call, and the underlines, strike-outs, spelling waves, tab fills and the
// hyphen that span or end runs.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>

#include "platform/graphics/graphics.h"
#include "richtext/layout/borders.h"
#include "richtext/layout/enginepaint.h"
#include "richtext/layout/pages.h"
#include "richtext/layout/paintcontext.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/charattrs.h"
#include "richtext/model/document.h"
#include "richtext/model/helpers.h"
#include "richtext/model/pagesetup.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"

namespace richtext {

namespace {

using M = TLXOPaintMode;
using platform::TBrushStyle;
using platform::TPenStyle;

constexpr platform::TColor kGrey = 0x808080;
constexpr platform::TColor kWhite = 0xFFFFFF;
// Attribute word masks of the run loop: with spelling marks shown the two
// mark bits take part in the look.
constexpr uint32_t kLookMaskSpelling = 0x7CFFFFFFu;
// Bits 0x0C000000 are the difference to the mask above. Both masks leave bit 31 out, and a masked
// word is compared as a 64-bit value that is not negative, so the PrevWord value -1 can match no
// word.
constexpr uint32_t kLookMask = 0x70FFFFFFu;
constexpr int32_t kJustified = 3;

// Wave tables, one step per pixel unit in x, scaled by it in y.
constexpr int32_t kWave[12] = {0, -1, -2, -2, -2, -1, 0, 1, 2, 2, 2, 1};
// One period of this wave is 4 steps. It is repeated three times so that it shares the 12-step
// index of DrawWave with the other tables.
constexpr int32_t kSmallWave[12] = {0, -1, -1, 0, 0, -1, -1, 0, 0, -1, -1, 0};
constexpr int32_t kHeavyWave[12] = {0, -2, -4, -4, -4, -2, 0, 2, 4, 4, 4, 2};

// The limits are half the 32-bit range, so two clamped values can still be added or subtracted
// once without overflow.
int32_t Clamp32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2));
}

// Neutral punctuation drawn one by one inside right-to-left stretches.
bool IsNeutralPunctuation(char16_t c) {
    // RunRightToLeft tests the stored character here, before its conversion from the code page. A
    // character found in this list goes to DrawSingle and does not join a run.
    switch (c) {
        case 0x21:
        case 0x22:
        case 0x24:
        case 0x27:
        case 0x28:
        case 0x29:
        case 0x2C:
        case 0x2E:
        case 0x2F:
        case 0x3B:
        case 0x3C:
        case 0x3E:
        case 0x3F:
        case 0x40:
        case 0x5B:
        case 0x5C:
        case 0x5D:
        case 0x60:
        case 0x7B:
        case 0x7D:
        case 0xA7:
        case 0xAB:
        case 0xB4:
        case 0xBB:
            return true;
        default:
            return false;
    }
}

// The mapping is its own inverse: applied twice it gives the first character back. DrawSingle
// mirrors by itself, so its caller must pass the character unmirrored.
char16_t MirrorBracket(char16_t c) {
    switch (c) {
        case u'(':
            return u')';
        case u')':
            return u'(';
        case u'[':
            return u']';
        case u']':
            return u'[';
        case u'{':
            return u'}';
        case u'}':
            return u'{';
        default:
            return c;
    }
}

// Arabic and Hebrew combining characters keep an advance of 0.
bool IsCombining(char16_t c) {
    // The ranges are U+060C to U+0650 and U+05B0 to U+05F4, ends included. They are Unicode
    // values, so the character must have been converted from the code page before this test.
    return (c >= 1548 && c <= 1616) || (c >= 1456 && c <= 1524);
}

// A wave from X0 towards X1 around Base.
void DrawWave(platform::TCanvas& canvas, int32_t x0, int32_t x1, int32_t base, int32_t u,
              const int32_t (&table)[12]) {
    // The first stroke is 2 * u long, the later ones u. With x0 = 10, x1 = 14 and u = 1 the points
    // are at x = 10, 12 and 13, at heights table[0], table[1] and table[2]. A stretch of 2 * u or
    // less gets no stroke at all.
    canvas.MoveTo(x0, Clamp32(static_cast<int64_t>(base) + u * table[0]));
    int32_t i = 1;
    // The unit must be at least 1 or the loop would not end; RunPixelUnit sees to that. The 64-bit
    // x cannot wrap when x1 lies near the 32-bit limit.
    for (int64_t x = static_cast<int64_t>(x0) + 2 * u; x < x1; x += u) {
        canvas.LineTo(static_cast<int32_t>(x), Clamp32(static_cast<int64_t>(base) + u * table[i]));
        i = (i + 1) % 12;
    }
}

void Line(platform::TCanvas& canvas, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    canvas.MoveTo(x0, y0);
    canvas.LineTo(x1, y1);
}

// Twips of a distance in device units of Resolution, rounded.
int32_t ToTwips(int64_t device, int32_t resolution) {
    // Without a resolution the distance counts as 0, which also keeps the division below from
    // dividing by zero.
    if (resolution <= 0) return 0;
    const int64_t v = device * 1440;
    // Half the divisor is added with the sign of the value, so halves round away from zero on both
    // sides. For 48 units at 96 per inch: 48 * 1440 = 69120, plus 48, divided by 96 gives 720
    // twips, half an inch.
    return Clamp32((v + (v >= 0 ? resolution / 2 : -(resolution / 2))) / resolution);
}

}  // namespace

// The pixel unit of the run routines: one screen pixel in layout units, at
// least 1.
static int32_t RunPixelUnit(TLXORTFEnginePaint& engine) {
    // An engine without a screen resolution counts as 96 per inch. A layout of 600 per inch then
    // gives 600 / 96 = 6 units for a pixel; a layout coarser than the screen would give 0 and is
    // raised to 1.
    const int32_t screen = engine.ScreenRes > 0 ? engine.ScreenRes : 96;
    return std::max(1, engine.GetLayoutResX() / screen);
}

// Fills with whatever brush the canvas holds at the moment, so the caller sets the brush first.
// Without a context or canvas the call does nothing.
void TLXORTFEnginePaint::FillContextRect(const platform::TRect& rect) {
    if (PaintContext && PaintContext->Canvas) PaintContext->Canvas->FillRect(rect);
}

void TLXORTFEnginePaint::SetContextTextColor(platform::TColor color) {
    if (!PaintContext || !PaintContext->Canvas) return;
    // White is exempt from the all-black mode. NewLook makes the same test again after it has
    // selected the character's font, since that can bring a colour of its own.
    if (PaintContext->Has(M::lxopAllFontsAreBlack) && color != kWhite) color = 0;
    PaintContext->Canvas->Font().SetColor(color);
}

// The lock object lives until the function returns and so covers the TextWidth call. An empty text
// is answered before the lock is taken.
int32_t TLXORTFEnginePaint::MeasureWideText(platform::TCanvas& canvas, const std::u16string& text) {
    if (text.empty()) return 0;
    TLXOMeasureLockScope lock(*this);
    return canvas.TextWidth(text);
}

// Takes the blanks at the end of the line off the pending underline. It acts once the current
// position has reached the last character and the character there is a blank or control character.
// Each call subtracts again from EndX, so EndX has to be set anew before it, as NewLook does.
void TLXORTFEnginePaint::TrimUnderlineEnd() {
    TLXOPagePaintContext* ctx = PaintContext;
    if (!ctx || !ctx->Par || ctx->Underline.Kind == 0) return;
    TParagraph* par = ctx->Par;
    const int32_t last = std::min(ctx->LastPos, par->Count() - 1);
    if (ctx->CurrentPos < last || last < 0) return;
    const char16_t* text = par->Text();
    if (text[std::min(ctx->CurrentPos, last)] > 32) return;
    const auto& metrics = par->Metrics();
    // Walks back from the last character to the first one above 32. With two closing blanks of
    // width 5 an EndX of 100 becomes 90. The line's first character is never taken off, so a line
    // of blanks keeps that much underline.
    for (int32_t p = last; p > ctx->FirstPos && text[p] <= 32; --p) {
        if (static_cast<size_t>(p) >= metrics.size()) break;
        ctx->Underline.EndX = Clamp32(static_cast<int64_t>(ctx->Underline.EndX) - metrics[p].Width);
    }
}

void TLXORTFEnginePaint::FlushUnderline() {
    TLXOPagePaintContext* ctx = PaintContext;
    if (!ctx || !ctx->Canvas || ctx->Underline.Kind == 0) return;
    // The record is copied and its kind cleared before anything else, so an underline is output
    // once at most, and it is also dropped when the mode suppresses all text.
    TLXOPendingUnderline ul = ctx->Underline;
    ctx->Underline.Kind = 0;
    if (ctx->Has(M::lxopNoTextAtAll)) return;
    platform::TCanvas& canvas = *ctx->Canvas;
    platform::TPen& pen = canvas.Pen();
    pen.Color = ctx->Gray ? kGrey : ul.Color;
    const int32_t u = RunPixelUnit(*this);
    const int32_t unit = GetLayoutResX();
    // Printer and PDF output share one path for the dotted and dashed kinds: they go through
    // DrawPatternLine with a pen of u units, because the width of a cosmetic pen does not follow
    // the layout resolution.
    const bool printer = ctx->Has(M::lxopOutputToPrinter) || ctx->Has(M::lxopInPaintForwPDF);
    const int32_t y = ul.Y;
    const int32_t x0 = ul.StartX;
    const int32_t x1 = ul.EndX;
    auto pattern = [&](int32_t width, int32_t lineY, int32_t kind, int32_t divisor) {
        pen.Style = TPenStyle::psSolid;
        pen.Width = width;
        DrawPatternLine(canvas, unit, platform::TPoint{x0, lineY}, kind, divisor,
                        platform::TPoint{x1, lineY});
    };
    auto styled = [&](TPenStyle style, int32_t kind, int32_t divisor) {
        if (printer) {
            pattern(u, y + u, kind, divisor);
            return;
        }
        // A styled pen is cosmetic: one screen pixel, which is u at zoom 1.
        pen.Style = style;
        pen.Width = 0;
        Line(canvas, x0, y + u, x1, y + u);
    };
    auto solid = [&](int32_t width, int32_t lineY) {
        pen.Style = TPenStyle::psSolid;
        pen.Width = width;
        Line(canvas, x0, lineY, x1, lineY);
    };
    auto wave = [&](const int32_t(&table)[12], int32_t base) {
        pen.Style = TPenStyle::psSolid;
        pen.Width = 0;
        DrawWave(canvas, x0, x1, base, u, table);
    };
    // The thick patterned kinds 10 to 14: pattern kind and divisor.
    static constexpr int32_t kThick[5][2] = {{1, 40}, {0, 8}, {2, 16}, {2, 20}, {0, 5}};
    // All offsets count downwards from the baseline y in pixel units, so the distances keep their
    // proportion at each resolution.
    switch (ul.Kind) {
        case 2:
            styled(TPenStyle::psDot, 1, 40);
            break;
        case 3:
            styled(TPenStyle::psDash, 0, 8);
            break;
        case 4:
            styled(TPenStyle::psDashDot, 2, 16);
            break;
        case 5:
            styled(TPenStyle::psDashDotDot, 2, 20);
            break;
        case 6:
            // The two lines are u thick with centres 2 * u apart, which leaves a gap of one u
            // between them.
            solid(u, y + u);
            solid(u, y + 3 * u);
            break;
        case 7:
            wave(kHeavyWave, y + 5 * u);
            break;
        case 8:
            pattern(u, y + u, 0, 5);
            break;
        case 9:
            solid(2 * u, y + 2 * u);
            break;
        case 10:
        case 11:
        case 12:
        case 13:
        case 14:
            // The table row is the kind less 10: kind 12 takes row 2, pattern 2 with divisor 16,
            // the same pattern as kind 4 but with a pen of 2 * u. In the same way 10, 11, 13 and
            // 14 are the thick forms of 2, 3, 5 and 8.
            pattern(2 * u, y + 2 * u, kThick[ul.Kind - 10][0], kThick[ul.Kind - 10][1]);
            break;
        case 15:
            wave(kWave, y + 3 * u);
            wave(kWave, y + 5 * u);
            break;
        case 17:
            wave(kWave, y + 3 * u);
            break;
        case 18:
            wave(kSmallWave, y + 3 * u);
            break;
        default: {
            // Single, word and any unknown kind.
            int32_t width = u;
            // The option for fine underlines wins over the font size. Otherwise a large font gets
            // a thicker line: a Size of 2400 at a resolution of 600 gives 2400 * 600 / 86400 = 16
            // units.
            if (GetViewOptions().Contains(TLXOViewOption::lxoDrawFineUnderlines))
                width = 0;
            else if (ctx->Extra.Size >= 1500)
                width = Clamp32(static_cast<int64_t>(ctx->Extra.Size) * GetLayoutResY() / 86400);
            // The line's own width is added to the offset, so a thick line moves down and does not
            // grow up into the letters.
            solid(width, y + width + u);
            break;
        }
    }
    // The styled kinds leave a dotted or dashed pen behind. The style is set back for later users
    // of the canvas; colour and width stay as they were set here.
    pen.Style = TPenStyle::psSolid;
}

void TLXORTFEnginePaint::FlushStrikeOut() {
    TLXOPagePaintContext* ctx = PaintContext;
    if (!ctx || !ctx->Canvas || ctx->StrikeOut.Kind == 0) return;
    const TLXOPendingStrikeOut so = ctx->StrikeOut;
    // Cleared before drawing, so a second flush finds nothing pending and draws nothing.
    ctx->StrikeOut.Kind = 0;
    platform::TCanvas& canvas = *ctx->Canvas;
    canvas.Pen().Color = canvas.Font().Color();
    canvas.Pen().Width = ScreenRes > 0 ? GetLayoutResX() / ScreenRes : 1;
    canvas.Pen().Style = TPenStyle::psSolid;
    Line(canvas, so.StartX, so.Y, so.EndX, so.Y);
    if (so.Kind == 2) {
        // The second line of a double strike-out lies a thirtieth of the vertical resolution above
        // the first, 20 units at 600.
        const int32_t y2 = so.Y - GetLayoutResY() / 30;
        Line(canvas, so.StartX, y2, so.EndX, y2);
    }
}

// The caller chooses the colour from the mark's kind, and must read that kind before the call
// because it is cleared here. NewLook passes 255 for kind 1 and 0x8000 for other kinds.
void TLXORTFEnginePaint::FlushSpellMark(platform::TColor color) {
    TLXOPagePaintContext* ctx = PaintContext;
    if (!ctx || !ctx->Canvas || ctx->SpellMark.Kind == 0) return;
    const TLXOPendingSpellMark mark = ctx->SpellMark;
    ctx->SpellMark.Kind = 0;
    platform::TCanvas& canvas = *ctx->Canvas;
    canvas.Pen().Color = color;
    canvas.Pen().Width = 0;
    canvas.Pen().Style = TPenStyle::psSolid;
    const int32_t u = RunPixelUnit(*this);
    const bool small = GetViewOptions().Contains(TLXOViewOption::lxoTraditionalMisspellMarkers);
    // The wave's middle lies 2 * u below the baseline. The tables rise by at most 2 steps, so its
    // crests touch the baseline and do not cross it.
    DrawWave(canvas, mark.StartX, mark.EndX, mark.Y + 2 * u, u, small ? kSmallWave : kWave);
}

namespace {

// Makes the run's characters ready for output: each one converted from the
// ANSI code page, a character of no width (but a combining one) written as
// a blank. Returns the run's width.
int64_t ConvertRunChars(TLXOPendingRun& run, int32_t n) {
    int64_t total = 0;
    for (int32_t i = 0; i < n; ++i) {
        char16_t c = Cp1252ToUnicode(run.Chars[i]);
        // The test runs on the converted character, as IsCombining expects Unicode values. The
        // advance stays 0, so the blank does not shift the characters after it.
        if (run.Advances[i] == 0 && !IsCombining(c)) c = u' ';
        run.Output[i] = c;
        total += run.Advances[i];
    }
    // The sum is kept in 64 bits. FlushTextRun takes 0 to mean that there is nothing to draw.
    return total;
}

// Applies the look's case to the run; small capitals whose first character
// changed are drawn at 85 % of the font height.
void ApplyRunCase(TLXOPendingRun& run, int32_t n, const TLXOPaintExtraParams& extra,
                  platform::TCanvas& canvas) {
    if (extra.CaseMode != 1 && extra.CaseMode != 2 && extra.CaseMode != 3) return;
    bool firstChanged = false;
    for (int32_t i = 0; i < n; ++i) {
        const char16_t c = ChangeCharCase(run.Output[i], extra.CaseMode != 3);
        // Has to stand before the assignment below, which overwrites the character it compares
        // with.
        if (i == 0) firstChanged = c != run.Output[0];
        run.Output[i] = c;
    }
    // The first character decides for the whole run. That is enough because NewLook sets PrevWord
    // to -1 for case mode 2, so the next character starts a new look and with it a new run. The
    // height keeps its sign: -40 becomes -34.
    if (extra.CaseMode == 2 && firstChanged) {
        canvas.Font().SetName(extra.FontName);
        canvas.Font().SetHeight(Clamp32(static_cast<int64_t>(extra.FontHeight) * 85 / 100));
    }
}

// Paints the cells of the run's selected characters in the selection
// colour (to the line's right end where the selection goes on), from x.
void PaintSelectedCells(TLXORTFEnginePaint& engine, TLXOPagePaintContext& ctx, TParagraph* linePar,
                        int32_t x, int32_t n) {
    platform::TCanvas& canvas = *ctx.Canvas;
    const TLXOPendingRun& run = ctx.Run;
    const int32_t firstPos = run.FirstPos;
    // The brush is copied whole and put back after the loop, as the selection colour must not leak
    // into the look that is being painted.
    const platform::TBrush saved = canvas.Brush();
    canvas.Brush().Style = TBrushStyle::bsSolid;
    canvas.Brush().Color = engine.GetSelectionColor();
    const bool extend =
        !engine.GetViewOptionsEx().Contains(TLXOViewOptionEx::lxoDontExtendSelectionToRightMargin);
    int64_t cx = x;
    bool any = false;
    for (int32_t i = 0; i < n; ++i) {
        // Counts positions upwards from the first character, which holds for left-to-right lines;
        // FlushTextRun does not call this for others. With a selection from 3 up to 5, a run from
        // position 2 at x = 100 and advances of 10, the cells are 110 to 120 and 120 to 130.
        const int32_t pos = firstPos + i;
        const int64_t next = cx + run.Advances[i];
        if (pos >= ctx.SelStart && pos < ctx.SelEnd) {
            int64_t cellRight = next;
            // A selection over the line's last character is drawn out to the right end of the
            // line. The maximum keeps a character that already reaches past that end from being
            // cut.
            if (extend && pos == ctx.LastPos) cellRight = std::max<int64_t>(next, ctx.LineRight);
            if (extend && pos == linePar->Count() - 1 && ctx.SelEnd == INT32_MAX)
                cellRight = std::max<int64_t>(cellRight, ctx.LineRight);
            // The cell takes the height of the line and not of the font, so selected runs of
            // different sizes form one even bar.
            canvas.FillRect(platform::TRect{Clamp32(cx), ctx.Line.Y, Clamp32(cellRight),
                                            ctx.Line.Y + ctx.Line.Height});
            any = true;
        }
        cx = next;
    }
    canvas.Brush() = saved;
    // The brush just restored may be solid. It is made clear so that the text output that follows
    // does not fill over the cells.
    if (any) {
        engine.SelectionPainted = true;
        canvas.Brush().Style = TBrushStyle::bsClear;
    }
}

// The text of a run with the hot effect of its look, at x, y in Rect; U is
// the effects' offset. Opaque draws the look's back colour behind it.
void OutputRun(platform::TCanvas& canvas, const TLXOPaintExtraParams& extra,
               const platform::TRect& rect, std::u16string_view text,
               std::span<const int32_t> advances, int32_t x, int32_t y, int32_t u, bool opaque,
               bool cellSelection, platform::TColor textColor) {
    const int32_t n = static_cast<int32_t>(text.size());
    // Every text call of a run goes through this function, so each one sets either the back colour
    // or the transparent mode itself and does not depend on what the call before it left.
    const auto output = [&](int32_t ox, int32_t oy, bool withOpaque) {
        platform::TTextOutOptions options;
        if (withOpaque) {
            options.Include(platform::TTextOutOption::toOpaque);
            canvas.SetBkColor(extra.BackColor);
        } else {
            // Backgrounds and selection cells are already painted.
            canvas.SetBkMode(platform::TBkMode::bkTransparent);
        }
        canvas.ExtTextOut(ox, oy, options, rect, text, advances);
    };
    switch (extra.HotEffect) {
        case TLXOTextEffect::lxoeffTextColor:
            canvas.Brush().Style = TBrushStyle::bsSolid;
            canvas.Brush().Color = kWhite;
            canvas.SetBkMode(platform::TBkMode::bkTransparent);
            canvas.Font().SetColor(extra.HotEffectColor);
            output(x, y, false);
            break;
        // The copy in the effect colour comes first as a shadow, and the text goes over it, moved
        // up and left by u. Only the first call may be opaque: a second filled background would
        // erase the shadow.
        case TLXOTextEffect::lxoeffPopup:
            canvas.Font().SetColor(extra.HotEffectColor);
            output(x, y, opaque);
            canvas.SetBkMode(platform::TBkMode::bkTransparent);
            canvas.Font().SetColor(textColor);
            output(x - u, y - u, false);
            break;
        // Four copies in the effect colour, one in place and three moved by u to the left, up and
        // down, form the rim. The white copy in place must come last to hollow out the letters.
        // The font colour is then set back for the caller.
        case TLXOTextEffect::lxoeffOutline:
            canvas.Font().SetColor(extra.HotEffectColor);
            output(x, y, opaque);
            canvas.SetBkMode(platform::TBkMode::bkTransparent);
            output(x - u, y, false);
            output(x, y - u, false);
            output(x, y + u, false);
            canvas.Font().SetColor(kWhite);
            output(x, y, false);
            canvas.Font().SetColor(textColor);
            break;
        default:
            // The length is tested before text[0] is read, so an empty view is not indexed.
            if (opaque && n == 1 && text[0] == u' ') {
                const platform::TBrush saved = canvas.Brush();
                canvas.Brush().Style = TBrushStyle::bsSolid;
                canvas.Brush().Color = extra.BackColor;
                canvas.FillRect(
                    platform::TRect{rect.Left, rect.Top, Clamp32(rect.Right + 100L), rect.Bottom});
                canvas.Brush() = saved;
            }
            if (cellSelection) canvas.SetBkMode(platform::TBkMode::bkTransparent);
            output(x, y, opaque);
            break;
    }
}

// The formatting marks of blanks and hard blanks of the run, from x on the
// baseline y (fonts FontHeight high).
void MarkRunSpaces(const TLXORTFEnginePaint& engine, TLXOPagePaintContext& ctx, int32_t n,
                   int32_t x, int32_t y, int32_t fontHeight) {
    platform::TCanvas& canvas = *ctx.Canvas;
    const TLXOPendingRun& run = ctx.Run;
    const bool spc = engine.GetViewOptions().Contains(TLXOViewOption::lxoShowSPC);
    const bool hard = engine.GetViewOptions().Contains(TLXOViewOption::lxoShowHardSPC);
    // With neither option set there is nothing to mark, and the loop over the run is saved.
    if (!spc && !hard) return;
    int64_t cx = x;
    for (int32_t i = 0; i < n; ++i) {
        const char16_t c = run.Output[i];
        // The dot stands in the middle of the blank's advance, a third of the font height above
        // the baseline: at x = 100 with an advance of 12, baseline 200 and height 30, it lies at
        // 106, 190.
        if ((spc && c == u' ') || (hard && c == 160))
            canvas.SetPixel(Clamp32(cx + run.Advances[i] / 2), y - fontHeight / 3,
                            canvas.Font().Color());
        cx += run.Advances[i];
    }
}

}  // namespace

// Outputs the pending run of the context and empties it. The run carries its own start, baseline,
// characters and advances; the two positions passed in are not used. It must be called before the
// font, the colours or the direction change, since the run is drawn with the canvas as it stands.
void TLXORTFEnginePaint::FlushTextRun(TParagraph* par, int32_t first, int32_t last) {
    (void)first;
    (void)last;
    TLXOPagePaintContext* ctx = PaintContext;
    if (!ctx || !ctx->Canvas) return;
    TLXOPendingRun& run = ctx->Run;
    const int32_t n = std::clamp(run.Length, 0, kMaxRunLength);
    // Emptied before the early returns below, so a run that is not drawn is dropped and does not
    // join the next one.
    run.Length = 0;
    if (n == 0) return;
    platform::TCanvas& canvas = *ctx->Canvas;
    const TLXOPaintExtraParams& extra = ctx->Extra;
    // 2: conversion for output.
    const int64_t total = ConvertRunChars(run, n);
    if (total == 0 || ctx->Has(M::lxopNoTextAtAll)) return;
    // 3: case.
    ApplyRunCase(run, n, extra, canvas);
    // Both views point into the run's own buffers and hold n entries each, one advance for each
    // character. They stay valid because nothing is appended to the run before this function ends.
    const std::u16string_view text(run.Output.data(), static_cast<size_t>(n));
    const std::span<const int32_t> advances(run.Advances.data(), static_cast<size_t>(n));
    // 1: outlined text is recorded as a path.
    const bool outlined = extra.Effect != 0;
    // Read after the case step and before the effects, which change the font colour and need this
    // value to return to the text's own colour.
    const platform::TColor textColor = canvas.Font().Color();
    if (outlined) {
        canvas.Pen().Width = ctx->PixelUnit;
        canvas.Pen().Style = TPenStyle::psSolid;
        canvas.Pen().Color = textColor;
        canvas.BeginPath();
    }
    // 4: the baseline.
    const int32_t fontHeight = std::abs(extra.FontHeight);
    int32_t y = run.BaselineY;
    // The y axis points down, so superscript subtracts and subscript adds. With a font height of
    // 40 the baseline moves up by 20 or down by 13.
    if (extra.Superscript)
        y -= fontHeight / 2;
    else if (extra.Subscript)
        y += fontHeight / 3;
    // 5: the output rectangle.
    const int32_t x = run.StartX;
    const int32_t right = Clamp32(x + total);
    TParagraph* linePar = ctx->Par ? ctx->Par : par;
    const TLXOCharMetric* m0 = nullptr;
    const int32_t firstPos = run.FirstPos;
    if (linePar && firstPos >= 0 && static_cast<size_t>(firstPos) < linePar->Metrics().size())
        m0 = &linePar->Metrics()[firstPos];
    // The rectangle takes its height from the metrics of the run's first position. Where that
    // position has no metrics, the box of the whole line is used.
    const int32_t top = m0 ? y - m0->Ascent : ctx->Line.Y;
    const int32_t bottom = m0 ? top + m0->Height : ctx->Line.Y + ctx->Line.Height;
    platform::TRect rect{x, top, right, bottom};
    // Inside a selection that has its own colours the look's back colour must not be painted, or
    // it would cover the selection colour.
    const bool opaque = extra.BackColorSet && !ctx->ColorSelection;
    // Read after the early returns, so those have nothing to restore. The output below switches
    // the mode, and the last line of the function puts it back.
    const platform::TBkMode oldBkMode = canvas.BkMode();
    // 6: selected characters of left-to-right lines while selected text
    // keeps its own colour.
    const bool cellSelection = !ctx->InversionMode && !ctx->RightToLeft &&
                               GetSelectionMode() == 0 && !extra.BackColorSet &&
                               !ctx->NothingSelected && !ctx->WholeParHighlighted;
    // Painted before the text so that the letters stand on the cells. The condition complements
    // the one in SelectionColours: right-to-left lines, a selection text colour or a look with a
    // back colour are handled there by splitting the run at the selection's edges.
    if (cellSelection && linePar) PaintSelectedCells(*this, *ctx, linePar, x, n);
    // 7: the output.
    OutputRun(canvas, extra, rect, text, advances, x, y, RunPixelUnit(*this), opaque, cellSelection,
              textColor);
    // 8: formatting marks of spaces.
    if (ctx->Has(M::lxopShowSymbolsOptional) && !ctx->InPlacedBlock)
        MarkRunSpaces(*this, *ctx, n, x, y, fontHeight);
    // 9: the outline's path.
    if (outlined) {
        // The path has to be closed before it can be stroked. The pen is set once more because the
        // steps in between share the same canvas.
        canvas.EndPath();
        canvas.Pen().Width = ctx->PixelUnit;
        canvas.Pen().Color = textColor;
        canvas.StrokePath();
    }
    canvas.SetBkMode(oldBkMode);
}

namespace {

// The run loop over one line, left to right or in stretches of one
// direction. Holds no state of its own beyond the line.
class TLineRunner {
  public:
    // Takes references into the context and the paragraph at once, so canvas and paragraph must
    // exist; PaintLineText checks both first.
    TLineRunner(TLXORTFEnginePaint& engine, TLXOPagePaintContext& ctx)
        : E(engine),
          C(ctx),
          Canvas(*ctx.Canvas),
          Par(ctx.Par),
          Text(ctx.Par->Text()),
          Metrics(ctx.Par->Metrics()) {}

    void Run();

  private:
    bool Desktop() const { return C.Has(M::lxopInPaintDesktop); }
    // There is no range check here. Run makes sure that the line's last position has metrics
    // before either loop starts.
    const TLXOCharMetric& Metric(int32_t l) const { return Metrics[static_cast<size_t>(l)]; }
    void Flush() { E.FlushTextRun(Par, C.FirstPos, C.LastPos); }
    void NewLook(int32_t l, char16_t c, uint32_t word);
    void SelectionColours(int32_t l);
    void RestoreRunBrush();
    void EndDecorations(int32_t l, int32_t right);
    void Append(int32_t l, char16_t c, int32_t advance);
    void Tab(int32_t l);
    void DrawSingle(int32_t l, char16_t c, int32_t x, bool rightToLeft);
    void PaintCharacter(int32_t l, char16_t c);
    void LineEnd();
    void RunLeftToRight();
    void RunRightToLeft();

    TLXORTFEnginePaint& E;
    TLXOPagePaintContext& C;
    platform::TCanvas& Canvas;
    TParagraph* Par;
    const char16_t* Text;
    std::vector<TLXOCharMetric>& Metrics;
    // Run sets this and the two flags below for each line, from the spelling option and the
    // paragraph's alignment and state.
    uint32_t LookMask = kLookMask;
    bool Justified = false;
    bool SpaceEndsRun = false;
    // Whether the current run grows leftwards (right-to-left stretch).
    bool Leftwards = false;
};

// Gives the brush back after a selection. The cases stand in order of rank: text as blocks, then
// the look's back colour, then a painted paragraph background, and last a clear brush with
// transparent text.
void TLineRunner::RestoreRunBrush() {
    platform::TBrush& brush = Canvas.Brush();
    if (C.Has(M::lxopTextAsBlocks)) {
        brush.Style = TBrushStyle::bsSolid;
        brush.Color = kGrey;
    } else if (C.Extra.BackColorSet) {
        brush.Style = TBrushStyle::bsSolid;
        brush.Color = C.Extra.BackColor;
        Canvas.SetBkColor(C.Extra.BackColor);
    } else if (C.Has(M::lxopPaintAllParBackground)) {
        brush.Style = TBrushStyle::bsSolid;
        brush.Color = C.ParBackColor;
    } else {
        brush.Color = C.ParBackColor;
        brush.Style = TBrushStyle::bsClear;
        Canvas.SetBkMode(platform::TBkMode::bkTransparent);
    }
}

void TLineRunner::NewLook(int32_t l, char16_t c, uint32_t word) {
    // The pending run belongs to the old look, so it has to be output before the new font is
    // selected.
    Flush();
    if (C.TextColorOverride != platform::clNone) C.TextColor = C.TextColorOverride;
    E.SetContextTextColor(C.TextColor);
    // The hot range includes its start and excludes its end, like the selection's.
    const bool hot = !C.NoHotRange && l >= C.HotStart && l < C.HotEnd;
    E.SelectCharFont(Par, l, c, true, false, C.AttrStack, C.Extra, !Desktop(), hot, Canvas);
    if (C.Has(M::lxopAllFontsAreBlack) && Canvas.Font().Color() != kWhite)
        Canvas.Font().SetColor(0);
    TLXOPaintExtraParams& x = C.Extra;
    // Small capitals depend on the single character and not on the attribute word alone. The value
    // -1 matches no word, so the next character selects its look again.
    C.Run.PrevWord = (x.SmallCapsReduced || x.CaseMode == 2) ? -1 : static_cast<int64_t>(word);
    // A hidden character draws nothing. Leaving here keeps it from starting, ending or moving a
    // decoration.
    if (x.Hidden) return;
    if (x.HotStyle) {
        const int32_t k = x.HotStyle->StyleNumber();
        // With hot styles other than 5, 6 and 7 the look is selected again for the next character,
        // even where its attribute word is the same.
        if (k != 5 && k != 6 && k != 7) C.Run.PrevWord = -1;
    }
    const int32_t spell = C.ShowSpellMarks ? x.SpellMark : 0;
    // The value 200 counts as no underline and ends a pending one like 0 does.
    const int32_t underline = (x.Underline == 200) ? 0 : x.Underline;
    const platform::TColor ulColor =
        x.HotEffect == TLXOTextEffect::lxoeffTextColor ? x.HotEffectColor : x.UnderlineColor;
    // A pending underline goes on across looks as long as kind and colour agree, so one line spans
    // runs of different fonts. Any difference outputs the old one before a new one starts below.
    if (C.Underline.Kind != 0 && (C.Underline.Kind != underline || C.Underline.Color != ulColor))
        E.FlushUnderline();
    if (C.StrikeOut.Kind != 0 && C.StrikeOut.Kind != x.StrikeOut) E.FlushStrikeOut();
    if (C.SpellMark.Kind != 0 && C.SpellMark.Kind != spell)
        E.FlushSpellMark(C.SpellMark.Kind == 1 ? 255 : 0x8000);
    const int32_t x0 = C.TextX;
    if (spell > 0) {
        // A wave does not start on a blank, but one that is already pending runs on across it.
        if (C.SpellMark.Kind == 0 && c != u' ') {
            C.SpellMark = {spell, x0, x0, C.BaselineY};
        }
        if (C.SpellMark.Kind != 0) C.SpellMark.EndX = x0;
    }
    if (underline > 0) {
        // StartX is set when the underline begins and kept while it continues; EndX follows the
        // current character.
        if (C.Underline.Kind == 0) C.Underline = {underline, ulColor, x0, x0, C.BaselineY};
        C.Underline.EndX = x0;
        E.TrimUnderlineEnd();
    } else {
        C.Underline.Kind = 0;
    }
    if (x.StrikeOut > 0) {
        const int32_t y = C.BaselineY - std::abs(x.FontHeight) / 3;
        // The greater y, that is the lower line, wins when font sizes change under one strike-out:
        // with the baseline at 100, heights of 30 and 60 give 90 and 80, and the line stays at 90.
        if (C.StrikeOut.Kind == 0)
            C.StrikeOut = {x.StrikeOut, x0, x0, y};
        else
            C.StrikeOut.Y = std::max(C.StrikeOut.Y, y);
        C.StrikeOut.EndX = x0;
    }
}

void TLineRunner::SelectionColours(int32_t l) {
    // In inversion mode neither the colours nor the brush are changed here.
    if (C.InversionMode) return;
    const bool dontExtend =
        E.GetViewOptionsEx().Contains(TLXOViewOptionEx::lxoDontExtendSelectionToRightMargin);
    const platform::TColor selText = E.GetSelectionMode();
    if (C.WholeParHighlighted && !dontExtend) {
        Canvas.Brush().Style = TBrushStyle::bsClear;
        if (selText != 0 || C.RightToLeft) Canvas.Font().SetColor(selText);
        Canvas.Brush().Color = E.GetSelectionColor();
        return;
    }
    // SelEnd itself is not selected: a selection from 3 up to 5 covers positions 3 and 4.
    const bool selected = !C.NothingSelected && l >= C.SelStart && l < C.SelEnd;
    // Where none of these holds, the run is not split. FlushTextRun then paints the selected cells
    // behind the text, which keeps its own colour.
    const bool colours = C.RightToLeft || selText != 0 || C.Extra.BackColorSet;
    if (selected && colours) {
        // The run is cut at the selection's first character only. The colours are set for each
        // selected character all the same, because NewLook may just have put back those of the
        // look.
        if (!C.ColorSelection) Flush();
        Canvas.Brush().Style = TBrushStyle::bsSolid;
        Canvas.Brush().Color = E.GetSelectionColor();
        Canvas.Font().SetColor(selText);
        C.ColorSelection = true;
        E.SelectionPainted = true;
    } else if (C.ColorSelection) {
        // The pending run is still selected text, so it goes out before brush and font colour
        // return to the look's values.
        Flush();
        RestoreRunBrush();
        Canvas.Font().SetColor(C.TextColor);
        C.ColorSelection = false;
    }
}

void TLineRunner::EndDecorations(int32_t l, int32_t right) {
    E.EndDecorationsAt(l, right);
}

void TLineRunner::Append(int32_t l, char16_t c, int32_t advance) {
    TLXOPendingRun& run = C.Run;
    // Makes room first: the writes below use index Length, which must stay under kMaxRunLength.
    if (run.Length >= kMaxRunLength) Flush();
    C.CurrentPos = l;
    if (Leftwards) {
        // The run is kept in visual order: a new character stands left.
        std::move_backward(run.Chars.begin(), run.Chars.begin() + run.Length,
                           run.Chars.begin() + run.Length + 1);
        // Advances move together with the characters, so one index names the same character in
        // both. After a and b the arrays hold b, a; a following c gives c, b, a.
        std::move_backward(run.Advances.begin(), run.Advances.begin() + run.Length,
                           run.Advances.begin() + run.Length + 1);
        run.Chars[0] = c;
        run.Advances[0] = advance;
        // In a leftward run the start and the first position follow each new character, as the
        // newest one is the leftmost. In a rightward run both are set once, by the first
        // character.
        run.StartX = C.TextX;
        run.FirstPos = l;
    } else {
        if (run.Length == 0) {
            run.StartX = C.TextX;
            run.FirstPos = l;
        }
        run.Chars[static_cast<size_t>(run.Length)] = c;
        run.Advances[static_cast<size_t>(run.Length)] = advance;
    }
    ++run.Length;
    run.BaselineY = C.BaselineY;
}

void TLineRunner::Tab(int32_t l) {
    // The text before the tab is output first, since the fill below may change the font's colour
    // and height.
    Flush();
    const TLXOCharMetric& m = Metric(l);
    const int32_t x = C.TextX;
    const int32_t width = std::max(0, m.Width);
    const int32_t resX = E.GetLayoutResX();
    TTabKind kind = TTabKind::tkLeft;
    int32_t stop = 0;
    // Tab stops are kept in twips from the line's left end, so the tab's position is converted
    // from layout units relative to Line.X.
    const int32_t pos = ToTwips(static_cast<int64_t>(x) - C.Line.X, resX);
    const int32_t idx = Par->TabFindNext(pos + 10, ToTwips(C.Line.Width, resX), 0, kind, stop);
    uint8_t fill = 0;
    uint8_t fillColor = 0;
    // Without a stop, fill and colour stay 0 and the tab is left empty unless tab marks are shown.
    if (idx >= 0) {
        int32_t position = 0;
        TTabKind k = TTabKind::tkLeft;
        Par->TabGet(idx, position, fillColor, fill, k);
    }
    const bool selected = !C.NothingSelected && l >= C.SelStart && l < C.SelEnd &&
                          !C.InversionMode && !C.WholeParHighlighted;
    if (!C.RightToLeft) {
        if (selected) {
            const platform::TBrush saved = Canvas.Brush();
            Canvas.Brush().Style = TBrushStyle::bsSolid;
            Canvas.Brush().Color = E.GetSelectionColor();
            Canvas.FillRect(platform::TRect{x, C.Line.Y, x + width, C.Line.Y + C.Line.Height});
            // The brush is restored, but the font keeps the selection's text colour. PrevWord is
            // therefore set to -1, which makes the next character select its look again.
            Canvas.Brush() = saved;
            Canvas.Font().SetColor(E.GetSelectionMode());
            C.ColorSelection = true;
            C.Run.PrevWord = -1;
            E.SelectionPainted = true;
        } else if (Canvas.Brush().Style != TBrushStyle::bsClear) {
            const int32_t top = C.BaselineY - m.Ascent;
            Canvas.FillRect(platform::TRect{x, top, x + width, top + m.Height});
        }
    }
    platform::TColor fontColor = Canvas.Font().Color();
    // Colour index 0 stands for the text's own colour and is not looked up in the palette.
    platform::TColor fillRGB = fillColor ? E.GetPaletteColor(fillColor, fontColor) : fontColor;
    if (fill == 7) {
        Canvas.Pen().Width = 1;
        Canvas.Pen().Style = TPenStyle::psSolid;
        Canvas.Pen().Color = fillRGB;
        // The arrow's measure is 72 twips, a twentieth of an inch, or 30 units at 600. With the
        // baseline at 500 the shaft lies at 470 and the head reaches from 440 down to 500.
        const int32_t d = TwipsToDevice(72, resX);
        const int32_t b = C.BaselineY;
        Line(Canvas, x, b - d, x + width, b - d);
        const platform::TPoint head[3] = {
            {x + width - d, b - 2 * d}, {x + width, b - d}, {x + width - d, b}};
        Canvas.MoveTo(head[0].X, head[0].Y);
        Canvas.LineTo(head[1].X, head[1].Y);
        Canvas.LineTo(head[2].X, head[2].Y);
    } else if (fill >= 1 && fill <= 6) {
        // Entry 0 only fills the place, as fill is at least 1 here. Fills 1 and 2 share the dot
        // and fills 3 and 5 the hyphen; 2 is raised above the baseline and 5 is drawn with a font
        // 1.3 times as high.
        static constexpr char16_t kFill[7] = {0, u'.', u'.', u'-', u'_', u'-', u'='};
        if (fillColor) Canvas.Font().SetColor(fillRGB);
        if (fill == 5)
            Canvas.Font().SetHeight(
                Clamp32(static_cast<int64_t>(Canvas.Font().Height()) * 13 / 10));
        const std::u16string one(1, kFill[fill]);
        // Measured after the height change for fill 5, so the count fits the font that is really
        // used. A width of 0 skips the fill and avoids a division by zero.
        const int32_t w = E.MeasureWideText(Canvas, one);
        if (w > 0) {
            // Rounded down, so the fill does not outgrow the tab: a tab of 100 with characters of
            // 7 gets 14 of them.
            const int32_t n = width / w;
            if (n > 0) {
                const std::u16string fillText(static_cast<size_t>(n), kFill[fill]);
                const int32_t textWidth = E.MeasureWideText(Canvas, fillText);
                int32_t y = C.BaselineY;
                if (fill == 2)
                    y -= E.MeasureWideText(Canvas, u"a") > 0 ? Canvas.TextHeight(u"a") / 3 : 0;
                const platform::TBkMode old = Canvas.BkMode();
                Canvas.SetBkMode(platform::TBkMode::bkTransparent);
                // The fill is set against the tab's right end, less one unit, so the remainder
                // falls on the left: with x = 200, width 100 and a text of 98 it starts at 201.
                // Fills of tabs that end at one stop thus line up.
                Canvas.ExtTextOut(x + width - textWidth - 1, y, {}, platform::TRect{}, fillText);
                Canvas.SetBkMode(old);
            }
        }
        // The next character selects its own font and colour again.
        C.Run.PrevWord = -1;
    } else if (C.Has(M::lxopShowSymbolsOptional) &&
               E.GetViewOptions().Contains(TLXOViewOption::lxoShowTAB)) {
        Canvas.Pen().Color = fontColor;
        Canvas.Pen().Width = 0;
        Canvas.Pen().Style = TPenStyle::psSolid;
        // The mark is sized by the page's resolution where there is one, otherwise by the
        // layout's. At 600 the shaft lies 30 units above the baseline and the head is 20 units
        // long.
        const int32_t res = C.Page && C.Page->ResX > 0 ? C.Page->ResX : resX;
        const int32_t d1 = res / 20;
        const int32_t d2 = res / 30;
        const int32_t b = C.BaselineY;
        Line(Canvas, x, b - d1, x + width - d2, b - d1);
        Canvas.MoveTo(x + width - 2 * d2, b - d1 - d2);
        Canvas.LineTo(x + width - d2, b - d1);
        Canvas.LineTo(x + width - 2 * d2, b - d1 + d2);
    }
    // The right end includes the full width of the tab, so a pending decoration runs through it.
    EndDecorations(l, x + width);
}

void TLineRunner::DrawSingle(int32_t l, char16_t c, int32_t x, bool rightToLeft) {
    // The pending run is output before this character, which is drawn by a text call of its own
    // outside the run.
    Flush();
    c = MirrorBracket(c);
    if (c <= 32) c = u' ';
    if (!C.Has(M::lxopNoTextAtAll) && !C.Extra.Hidden && !Par->HasObjectAt(l)) {
        const std::u16string one(1, Cp1252ToUnicode(c));
        Canvas.ExtTextOut(x, C.Line.Y + C.Line.Baseline, {}, platform::TRect{}, one);
    }
    // The position is recorded even when nothing was drawn, because hidden text and objects need
    // one as well. It counts from the start of the line's text, as for the characters
    // RunRightToLeft records itself.
    Par->SetCharXPos(l, x - (C.Line.X + C.Line.TextOffset), rightToLeft);
}

// Paints one character that is not an object, at TextX. The loop calls it after NewLook and
// SelectionColours, so an override colour or the grey set here wins over the colours chosen by
// those two.
void TLineRunner::PaintCharacter(int32_t l, char16_t c) {
    // 7: characters as blocks.
    if (C.Has(M::lxopTextAsBlocks)) {
        if (c > 32) {
            // Filled in the brush colour even where a character's look made
            // the brush clear: blocks are the only trace of the text.
            const platform::TBrushStyle style = Canvas.Brush().Style;
            Canvas.Brush().Style = TBrushStyle::bsSolid;
            Canvas.FillRect(platform::TRect{C.TextX, C.BaselineY - 10, C.TextX + 10, C.BaselineY});
            Canvas.Brush().Style = style;
        }
        // Block mode ends here, so no tab fill, text or decoration is output in it.
        return;
    }
    // 8.
    if (C.TextColorOverride != platform::clNone)
        Canvas.Font().SetColor(C.TextColorOverride);
    else if (C.Gray)
        Canvas.Font().SetColor(kGrey);
    const TLXOCharMetric& m = Metric(l);
    if (c == 9) {
        Tab(l);
        return;
    }
    if (!C.Extra.Hidden) {
        char16_t out = c <= 32 ? u' ' : c;
        if (C.RightToLeft) out = MirrorBracket(out);
        // A character's Advance is the step from the one before it, so the space this one takes is
        // the Advance of the next. The last character has no next one in the line and uses its own
        // width.
        const int32_t advance = l < C.LastPos ? Metric(l + 1).Advance : m.Width;
        Append(l, out, advance);
        if (out == u' ' && SpaceEndsRun) {
            // TextX stands behind the blank only during the flush. It has to return to the blank's
            // start, because the loop adds the next character's Advance from there.
            const int32_t saved = C.TextX;
            C.TextX = Clamp32(static_cast<int64_t>(C.TextX) + m.Width);
            Flush();
            C.TextX = saved;
        } else if (C.Run.Length >= kMaxRunLength || l == C.LastPos) {
            // A full run must go out now, and so must the line's last character, as no later one
            // would trigger the output.
            Flush();
        }
    }
    EndDecorations(l, Clamp32(static_cast<int64_t>(C.TextX) + m.Width));
    if (E.SelectionPainted && l == C.SelEnd && C.Run.Length > 0) Flush();
}

void TLineRunner::RunLeftToRight() {
    const int32_t last = C.LastPos;
    for (int32_t l = C.FirstPos; l <= last; ++l) {
        const char16_t c = Text[l];
        const TLXOCharMetric& m = Metric(l);
        // 1: each word of justified text on screen by itself.
        if (Desktop() && Justified && l > C.FirstPos && Text[l - 1] == u' ' &&
            l != Par->Count() - 1 && C.Run.Length > 0)
            Flush();
        // 2.
        if (m.Advance != 0) C.TextX = Clamp32(static_cast<int64_t>(C.TextX) + m.Advance);
        C.CurrentPos = l;
        const uint32_t word = Par->WordAt(l) & LookMask;
        // 3.
        bool same = static_cast<int64_t>(word) == C.Run.PrevWord && c > 32;
        // On screen a run also ends at word delimiters, even when the look stays the same. The
        // delimiter then begins the next run at its own position.
        if (same && Desktop() && Par->IsWordDelimiterAt(l)) {
            Flush();
            if (C.Run.Length == 0) C.Run.StartX = C.TextX;
        }
        // 4.
        if (!same) NewLook(l, c, word);
        // 5.
        SelectionColours(l);
        // 6: object characters; 7-8.
        if (Par->HasObjectAt(l)) {
            // An object paints itself and does not join a run; the rest of the character steps are
            // skipped.
            E.PaintLineObject(l);
            continue;
        }
        PaintCharacter(l, c);
    }
}

void TLineRunner::RunRightToLeft() {
    const int32_t first = C.FirstPos;
    const int32_t last = C.LastPos;
    const int32_t textStart = C.Line.X + C.Line.TextOffset;
    bool rtl = Par->IsRightToLeftAt(first, true);
    // Remembers the left end of a left-to-right stretch, where the text that follows it in
    // right-to-left direction goes on.
    int32_t ltrLeft = C.TextX;
    for (int32_t l = first; l <= last; ++l) {
        const char16_t c = Text[l];
        const TLXOCharMetric& m = Metric(l);
        // Blanks and control characters take the direction in force, so they do not end a stretch
        // by themselves.
        const bool charRtl = c > 32 ? Par->IsRightToLeftAt(l, rtl) : rtl;
        if (charRtl != rtl) {
            // The old run was built for the other direction, so it is output before Leftwards
            // changes.
            Flush();
            if (!charRtl) {
                // A left-to-right stretch: drawn rightwards from its left end.
                int64_t total = 0;
                // Adds up the widths to the next blank, control character or right-to-left
                // character. With TextX = 500 and three letters of 10, TextX goes to 470 and the
                // letters stand at 470, 480 and 490. The next right-to-left character continues
                // from 470: one of width 12 stands at 458.
                for (int32_t k = l; k <= last && Text[k] > 32 && !Par->IsRightToLeftAt(k, false);
                     ++k)
                    total += Metric(k).Width;
                C.TextX = Clamp32(static_cast<int64_t>(C.TextX) - total);
                ltrLeft = C.TextX;
            } else {
                C.TextX = ltrLeft;
            }
            rtl = charRtl;
        }
        Leftwards = rtl;
        C.CurrentPos = l;
        int32_t x = C.TextX;
        // Going leftwards TextX is the right end of the free space, so the width is taken off
        // first to reach the character's left end. Going rightwards it is added after the
        // character, at the end of the loop.
        if (rtl) {
            x = Clamp32(static_cast<int64_t>(x) - m.Width);
            C.TextX = x;
        }
        const uint32_t word = Par->WordAt(l) & LookMask;
        const bool same = static_cast<int64_t>(word) == C.Run.PrevWord && c > 32;
        if (!same) NewLook(l, c, word);
        SelectionColours(l);
        if (Par->HasObjectAt(l)) {
            E.PaintLineObject(l);
            Par->SetCharXPos(l, x - textStart, rtl);
        } else if (c == 9) {
            Tab(l);
            Par->SetCharXPos(l, x - textStart, rtl);
        } else if (c <= 32 || (rtl && IsNeutralPunctuation(c))) {
            DrawSingle(l, c, x, rtl);
            EndDecorations(l, x + m.Width);
            // DrawSingle works outside the run, so the next character is made to select its look
            // again.
            C.Run.PrevWord = -1;
        } else if (!C.Extra.Hidden) {
            // Mirrored here because Append stores the character as it is to appear. In
            // right-to-left stretches it uses the character's own Width, which is also what TextX
            // moved by.
            Append(l, MirrorBracket(c), m.Width);
            Par->SetCharXPos(l, x - textStart, rtl);
            if (C.Run.Length >= kMaxRunLength || l == last) Flush();
            EndDecorations(l, x + m.Width);
        }
        if (!rtl) C.TextX = Clamp32(static_cast<int64_t>(x) + m.Width);
    }
    Flush();
    Leftwards = false;
}

void TLineRunner::LineEnd() {
    const int32_t last = C.LastPos;
    const int32_t count = Par->Count();
    // A hyphen can stand only where the paragraph goes on after this line, and the test also keeps
    // last + 1 inside the text.
    if (last >= 0 && last < count - 1) {
        const bool optional = (Par->WordAt(last + 1) & kAttrWordOptionalHyphen) != 0;
        if (optional || (C.Line.Flags & kLineHyphen)) {
            const int32_t fontHeight = std::abs(C.Extra.FontHeight);
            // TextX is still the left end of the last character, so its width leads to the place
            // of the hyphen.
            const int32_t x = C.TextX + Metric(last).Width;
            // PDF output gets a real hyphen character, while other output gets a drawn stroke.
            if (C.Has(M::lxopInPaintForwPDF)) {
                Canvas.ExtTextOut(x, C.BaselineY, {}, platform::TRect{}, u"-");
                // The last character's width is taken off again, so that TextX plus this width is
                // once more the right end of the line, now with the hyphen.
                C.TextX = x + E.MeasureWideText(Canvas, u"-") - Metric(last).Width;
            } else {
                // The stroke's length follows the font size: a size of 1200 at a resolution of 600
                // gives 1200 * 600 / 14400 = 50 units.
                const int32_t w = Clamp32(static_cast<int64_t>(Par->CharFontSizeAt(last)) *
                                          E.GetLayoutResX() / 14400);
                Canvas.Pen().Color = Canvas.Font().Color();
                Canvas.Pen().Style = TPenStyle::psSolid;
                Canvas.Pen().Width = fontHeight / 10;
                const int32_t y = C.BaselineY - fontHeight / 3;
                Line(Canvas, x + C.PixelUnit, y, x + w, y);
                C.TextX = C.TextX + w;
            }
        }
    }
    // Underlines and strike-outs do not carry over to the next line, so those still pending are
    // drawn at its end.
    E.FlushUnderline();
    E.FlushStrikeOut();
    if (count == 1 && !Metrics.empty()) C.TextX = C.TextX + Metrics[0].Width;
}

void TLineRunner::Run() {
    LookMask = C.ShowSpellMarks ? kLookMaskSpelling : kLookMask;
    const int32_t alignment = Par->GetAttrInherited(AttrCode::Alignment, 0);
    Justified = alignment == kJustified;
    SpaceEndsRun = Par->HasState(kParNoQuickWrap1) || alignment == kJustified;
    // Drops whatever an earlier line may have left in the run.
    C.Run.Length = 0;
    C.Run.BaselineY = C.BaselineY;
    const int32_t last = std::min(C.LastPos, Par->Count() - 1);
    // Written back to the context, since the flushes, the tests for the last character and LineEnd
    // all read it from there.
    C.LastPos = last;
    // An empty range or missing metrics end the line before any indexing. LineEnd is skipped too,
    // as it reads the metrics of the last position.
    if (C.FirstPos < 0 || C.FirstPos > last || static_cast<size_t>(last) >= Metrics.size()) return;
    if (C.RightToLeft)
        RunRightToLeft();
    else
        RunLeftToRight();
    // Outputs what is left when the line ends in a character that does not flush by itself, such
    // as a hidden one. The hyphen in LineEnd comes after it.
    Flush();
    LineEnd();
}

}  // namespace

// Paints the text of the context's current line and does nothing without a context, canvas or
// paragraph. The runner lives for this one call, and what has to outlast it is kept in the
// context.
void TLXORTFEnginePaint::PaintLineText() {
    TLXOPagePaintContext* ctx = PaintContext;
    if (!ctx || !ctx->Canvas || !ctx->Par) return;
    TLineRunner(*this, *ctx).Run();
}

}  // namespace richtext
