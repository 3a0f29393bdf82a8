// Paragraph line painting: one line record of a page with its background and
// shading, bullet or number, characters, end marks, selection and the
// editing aids drawn beside it.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/graphics/graphics.h"
#include "richtext/layout/borders.h"
#include "richtext/layout/enginepaint.h"
#include "richtext/layout/pages.h"
#include "richtext/layout/paintcontext.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/attrstack.h"
#include "richtext/model/charattrs.h"
#include "richtext/model/cursor.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/helpers.h"
#include "richtext/model/labeldef.h"
#include "richtext/model/object.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"

namespace richtext {

namespace {

using M = TLXOPaintMode;
using platform::TBrushStyle;
using platform::TPenStyle;

// Colours hold red in the lowest byte, then green, then blue, so 0x0000FF is red and 0xFF0000 is
// blue. IsDark unpacks them in that order.
constexpr platform::TColor kWhite = 0xFFFFFF;
constexpr platform::TColor kGrey = 0x808080;
constexpr platform::TColor kRed = 0x0000FF;
constexpr platform::TColor kBlue = 0xFF0000;
constexpr platform::TColor kGreyBackground = 0xE0E0E0;
// Paragraph state bits read here beyond those the model names.
constexpr int32_t kParPrepareForPaint = 33;
constexpr int32_t kParOutlineCollapsed = 25;
constexpr int32_t kParArtifact = 31;
// Comment markers of PDF artifacts.
constexpr uint32_t kMarkerArtifactStart = 604;
constexpr uint32_t kMarkerArtifactEnd = 605;
// Paragraph types of table rows.
constexpr uint8_t kTypeRow = 7;
// Line-end marks.
constexpr char16_t kParagraphMark = 0xB6;
constexpr char16_t kPageBreakSign = 0xAC;
constexpr char16_t kCellEndMark = 0xA4;
constexpr char16_t kSoftBreakArrow = 0xC3;

// Limits a 64-bit coordinate to half the 32-bit range, so that the sum of two clamped values still
// fits: 1073741823 twice is 2147483646, just below INT32_MAX.
int32_t Clamp32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2));
}

// A palette colour; an index outside the palette (or without properties)
// gives Default.
platform::TColor PaletteColor(TParagraph* par, int32_t index, platform::TColor defaultColor) {
    TLXORTFProps* props = par->Props();
    // Index 0 and below mean that no colour is set. A palette entry that is itself clNone also
    // falls back to the default, so callers get a colour they can fill or write with, as long as
    // their default is one.
    if (!props || index <= 0) return defaultColor;
    const platform::TColor c = props->GetColor(index);
    return c == platform::clNone ? defaultColor : c;
}

// Tells near-black from other colours. Red may reach 16 while green and blue must stay below it:
// 0x0F0F10 (red 16, green 15, blue 15) is dark, 0x101010 is not.
bool IsDark(platform::TColor c) {
    const int32_t r = c & 0xFF;
    const int32_t g = (c >> 8) & 0xFF;
    const int32_t b = (c >> 16) & 0xFF;
    return b < 16 && g < 16 && r <= 16;
}

// The selection of Par as [start, end) (end INT32_MAX: to the end); false
// when nothing of it is selected.
bool SelectionIn(TLXORTFDataCursor* cursor, TParagraph* par, int32_t& start, int32_t& end) {
    // Callers must go by the return value and not by the range: a selection that starts and ends
    // at position 5 of the same paragraph leaves start and end at 5 and returns false.
    start = 0;
    end = 0;
    if (!cursor || !cursor->HasSelection(true)) return false;
    if (par->HasState(kParSelected)) {
        end = INT32_MAX;
        return true;
    }
    // A selection made backwards has its anchor behind its end, so the two are swapped here to get
    // the first and second end in document order.
    TParagraph* firstPar = cursor->Reversed ? cursor->EndPar : cursor->AnchorPar;
    const int32_t firstPos = cursor->Reversed ? cursor->EndPos : cursor->AnchorPos;
    TParagraph* secondPar = cursor->Reversed ? cursor->AnchorPar : cursor->EndPar;
    const int32_t secondPos = cursor->Reversed ? cursor->AnchorPos : cursor->EndPos;
    bool any = false;
    // From position 4 of one paragraph to position 7 of a later one, the first gives [4,
    // INT32_MAX) and the later one [0, 7); within one paragraph it is [4, 7). A paragraph between
    // the two matches neither end and counts as selected only through kParSelected above.
    end = INT32_MAX;
    if (par == firstPar) {
        start = firstPos;
        any = true;
    }
    if (par == secondPar) {
        end = secondPos;
        any = true;
    }
    if (!any) end = 0;
    return any && end > start;
}

// The number of a font table index realised on the canvas, or false when
// the index names no font.
bool NumberFontName(TLXORTFEnginePaint& engine, TParagraph* par, int32_t index, std::string& name) {
    TLXORTFProps* props = par->Props();
    if (!props || index <= 0) return false;
    name = props->GetFontName(index);
    if (name.empty()) return false;
    name = engine.SubstituteFontName(name);
    return true;
}

}  // namespace

// The parts of one line paint that run in order; kept apart so that the
// clean-up of PaintParagraphLines runs whatever a step raises.
class TLXOLinePainter {
  public:
    // Dereferences the canvas and takes the paragraph from the context's line, so both must be set
    // beforehand; PaintParagraphLines checks them. L, LineNo and LastLine get their values only in
    // Paint.
    TLXOLinePainter(TLXORTFEnginePaint& engine, TLXOPagePaintContext& ctx, TLXOVirtPage* page,
                    int32_t lineIndex)
        : E(engine),
          C(ctx),
          Canvas(*ctx.Canvas),
          Page(page),
          Par(ctx.Line.Par),
          LineIndex(lineIndex) {}

    void Paint();

  private:
    bool Desktop() const { return C.Has(M::lxopInPaintDesktop); }
    // The resolution of the page wins when it has one, else the layout resolution of the engine.
    // The markers below take their sizes from it as fractions of an inch.
    int32_t PageResX() const { return Page && Page->ResX > 0 ? Page->ResX : E.GetLayoutResX(); }
    int32_t PageResY() const { return Page && Page->ResY > 0 ? Page->ResY : E.GetLayoutResY(); }
    bool InCell() const { return Par->HasState(kParCell) || Par->Cell() != nullptr; }
    void RemeasureForPage();
    void Background();
    void BackgroundPicture();
    void SectionMarker();
    void ParagraphBorders();
    void OutlineTag();
    void DefaultFont();
    void NumberText();
    void EndMark();
    void ActiveRowInversion();
    void InversionSelection();
    void RowIndicator();
    void ParNames();

    TLXORTFEnginePaint& E;
    TLXOPagePaintContext& C;
    platform::TCanvas& Canvas;
    TLXOVirtPage* Page;
    TParagraph* Par;
    int32_t LineIndex;
    // A copy of the context's line taken at the start of Paint; the steps read this copy, not
    // C.Line.
    TLXOPageLine L;
    int32_t LineNo = 0;
    bool LastLine = false;
};

// Fills the ground of the line with the first case that applies: the tint of the current table,
// row or cell, then the selection colour, then the paragraph's shading. It also leaves
// C.ParBackRect for the borders and the inversion, and C.ParBackColor for the choice of the text
// colour in Paint, so it must run before them.
void TLXOLinePainter::Background() {
    // 10: the border box narrows the background.
    int32_t fg = 0;
    int32_t bg = 0;
    bool shaded = false;
    if (!C.Has(M::lxopNoParShading)) shaded = Par->FindShadingColors(fg, bg);
    C.ParBackColor = kWhite;
    int32_t left = L.X;
    int32_t width = L.Width;
    int32_t indentLeft = 0;
    int32_t indentRight = 0;
    if (Par->GetBorderBoxIndents(indentLeft, indentRight)) {
        const int32_t resX = E.GetLayoutResX();
        indentLeft = TwipsToDevice(indentLeft, resX);
        indentRight = TwipsToDevice(indentRight, resX);
        left = Clamp32(static_cast<int64_t>(L.X) + indentLeft);
        // Indents wider than the line give an empty box and not a negative width: a width of 100
        // with indents of 60 and 60 becomes 0.
        width =
            Clamp32(std::max<int64_t>(0, static_cast<int64_t>(L.Width) - indentLeft - indentRight));
    }
    const int32_t bottom = L.Y + L.Height;
    C.ParBackRect = platform::TRect{left, L.Y, left + width, bottom + L.Below};
    // 11: stale selection marks. The cells of a cell selection of the block
    // keep theirs, not only the anchor cell.
    TLXORTFDataCursor* cursor = C.Cursor;
    // This changes the state of the paragraph itself, not just the picture. It has to come before
    // the test of kParSelected below, or a leftover mark would still be painted as a selection.
    if (Par->HasState(kParCellSelected)) {
        const bool held = cursor && cursor->HasSelection(false) &&
                          cursor->GetBlock() == Par->Block() &&
                          (cursor->AnchorPar == Par || cursor->CellSelCount > 0);
        if (!held) {
            Par->State().Exclude(kParCellSelected);
            Par->State().Exclude(kParSelected);
        }
    }
    // 12.
    platform::TBrush& brush = Canvas.Brush();
    // Fills the whole background box, including the space below the line, and records the colour,
    // so that a dark selection colour also turns uncoloured text white later in Paint.
    const auto highlight = [&](platform::TColor color) {
        brush.Style = TBrushStyle::bsSolid;
        brush.Color = color;
        C.ParBackColor = color;
        Canvas.FillRect(C.ParBackRect);
        C.WholeParHighlighted = true;
    };
    const TLXOViewOptionsEx viewEx = E.GetViewOptionsEx();
    // Each of these three options switches off the whole-paragraph selection colour below, also
    // for paragraphs outside the table, row or cell that holds the caret.
    const bool currentOptions = viewEx.Contains(TLXOViewOptionEx::lxoShowCurrentTableAsSelected) ||
                                viewEx.Contains(TLXOViewOptionEx::lxoShowCurrentRowAsSelected) ||
                                viewEx.Contains(TLXOViewOptionEx::lxoShowCurrentCellAsSelected);
    TParagraph* cell = Par->Cell();
    TParagraph* caret = cursor ? cursor->GetActivePar() : nullptr;
    bool current = false;
    // The caret may stand outside a table, so caretCell can be null and is tested before its table
    // or row is asked for. The last comparison needs no such test, because cell is known not to be
    // null here.
    if (C.Has(M::lxopShowSelection) && cell && caret) {
        TParagraph* caretCell = caret->Cell();
        if (viewEx.Contains(TLXOViewOptionEx::lxoShowCurrentTableAsSelected) && caretCell &&
            caretCell->Table() == cell->Table())
            current = true;
        if (viewEx.Contains(TLXOViewOptionEx::lxoShowCurrentRowAsSelected) && caretCell &&
            caretCell->Row() == cell->Row())
            current = true;
        if (viewEx.Contains(TLXOViewOptionEx::lxoShowCurrentCellAsSelected) && caretCell == cell)
            current = true;
    }
    if (current) {
        highlight(TintColor(E.GetSelectionColor(), E.TintPercentage));
        return;
    }
    if (viewEx.Contains(TLXOViewOptionEx::lxoDontExtendSelectionToRightMargin)) return;
    if (Par->HasState(kParSelected) && C.Has(M::lxopShowSelection) && !currentOptions) {
        // In inversion mode only the flag is set. InversionSelection inverts the pixels after the
        // text has been drawn, so a coloured ground here would be inverted as well.
        if (C.InversionMode) {
            C.WholeParHighlighted = true;
            return;
        }
        platform::TColor color = E.GetSelectionColor();
        // The selection colour is weakened only for selected cells and only for a percentage from
        // 1 to 99; with 0 or 100 it is used at full strength.
        if (Par->HasState(kParCellSelected) && E.TintPercentage >= 1 && E.TintPercentage <= 99)
            color = TintColor(color, E.TintPercentage);
        highlight(color);
        return;
    }
    if (C.CellHookTookOver) return;
    int32_t shadingType = Par->GetAttr(AttrCode::ShadingType, 0);
    const int32_t shadingValue = Par->GetAttr(AttrCode::ShadingValue, 0);
    if (bg == fg && !shaded) bg = 0;
    const bool overridden = C.ParColorOverride != platform::clNone;
    // A colour set by the line event must show even on a paragraph whose shading type is 2, which
    // would otherwise leave below without filling.
    if (overridden) shadingType = 0;
    // Nothing is filled for this type, and C.ParBackColor stays white, so the text keeps its
    // default colour.
    if (shadingType == 2) {
        brush.Style = TBrushStyle::bsClear;
        return;
    }
    // The foreground index wins over the background index, and with neither the fill starts from
    // white. Tint and grey output then change the colour in that order, and the override comes
    // last, so it is painted exactly as the event gave it. In grey output any colour but white
    // becomes the same light grey.
    if (fg > 0 || bg > 0 || overridden || C.Has(M::lxopPaintAllCellBackground)) {
        platform::TColor color = kWhite;
        if (fg > 0)
            color = PaletteColor(Par, fg, kWhite);
        else if (bg > 0)
            color = PaletteColor(Par, bg, kWhite);
        if (shadingValue != 0) color = TintColor(color, shadingValue);
        if (C.Gray && color != kWhite) color = kGreyBackground;
        if (overridden) color = C.ParColorOverride;
        brush.Style = TBrushStyle::bsSolid;
        brush.Color = color;
        C.ParBackColor = color;
        Canvas.FillRect(C.ParBackRect);
    } else if (shadingValue != 0) {
        // A shading value without any colour is a tint of black. This fill ends at the bottom of
        // the line and leaves out the space below it, unlike the fill above.
        const platform::TColor color = TintColor(0, shadingValue);
        brush.Style = TBrushStyle::bsSolid;
        brush.Color = color;
        C.ParBackColor = color;
        Canvas.FillRect(platform::TRect{C.ParBackRect.Left, L.Y, C.ParBackRect.Right, bottom});
    }
}

void TLXOLinePainter::BackgroundPicture() {
    // 13: the paragraph's picture, else its named style's, over the line.
    TLXOObject* picture = Par->EmbeddedObject();
    TLXOTextStyle* style = picture ? nullptr : Par->GetNamedStyle();
    if (!picture && style) picture = style->EmbeddedObject();
    if (!picture) return;
    // The display mode must come from whichever of the two supplied the picture. The style is
    // looked up only when the paragraph has no picture of its own, so a non-null style here is the
    // source.
    TLXOTextStyle* holder = style ? style : Par;
    const int32_t mode = holder->GetAttr(AttrCode::BGBitMapMode, 0);
    // The picture covers the full width of the line, not the box narrowed by the border indents
    // that the colour fill uses.
    const platform::TRect rect{L.X, L.Y, L.X + L.Width, L.Y + L.Height + L.Below};
    picture->PaintClipped(&Canvas, rect, E.GetLayoutResX(), E.GetLayoutResY(), LineIndex, mode);
}

// Draws a down arrow with a line to its right at the first line of a section. Positions count from
// x 0 and not from the line's left edge. With 600 dots per inch n is 60: the shaft runs at x 60
// from y to y + 90, the arrow's legs end at x 28 and 90, and the line is solid to x 120 and dotted
// to 300.
void TLXOLinePainter::SectionMarker() {
    if (!C.Has(M::lxopShowSelection)) return;
    if (E.GetViewOptions().Contains(TLXOViewOption::lxoDontDrawSectionMarker)) return;
    if (C.Document && C.Document->LabelDef() && C.Document->LabelDef()->GetActive()) return;
    if (LineNo != 0 || !Par->HasState(kParSectionStart) || (L.Flags & kLineBox)) return;
    const int32_t n = PageResX() / 10;
    const int32_t y = L.Y;
    platform::TPen& pen = Canvas.Pen();
    pen.Style = TPenStyle::psSolid;
    pen.Width = 1;
    pen.Color = static_cast<int32_t>(static_cast<uint32_t>(Par->SectionID)) == E.CurrentSectionID
                    ? kRed
                    : 0;
    const int32_t tip = y + 3 * n / 2;
    Canvas.MoveTo(n, y);
    Canvas.LineTo(n, tip);
    Canvas.LineTo(n - n / 2 - 2, tip - n / 2);
    Canvas.MoveTo(n, tip);
    Canvas.LineTo(n + n / 2, tip - n / 2);
    Canvas.MoveTo(n, y);
    Canvas.LineTo(2 * n, y);
    pen.Style = TPenStyle::psDot;
    Canvas.LineTo(5 * n, y);
    pen.Style = TPenStyle::psSolid;
    // The area that reacts to the mouse is registered only while painting the desktop, and it
    // spans the same 5 * n by tip box as the marker.
    if (Desktop() && Page)
        Page->AddHoverRect(platform::TRect{n, y, 5 * n, tip}, &E, 3,
                           static_cast<int32_t>(Par->SectionID));
}

void TLXOLinePainter::ParagraphBorders() {
    if ((L.Flags & kLineBox) || Par->ParType() == kTypeRow || C.CellHookTookOver || InCell())
        return;
    if (C.Has(M::lxopNoParLines)) return;
    TLXOBorderInfo borders;
    Par->GetBorders(borders, false, true);
    if (borders.Enabled == 0) return;
    // The box record: the line narrowed to its border box.
    TLXOPageLine box = L;
    // The line record holds 16-bit values, where a plain cast would wrap: -5 would become 65531
    // and 65536 would become 0. The box comes from C.ParBackRect, so Background must have run for
    // this line.
    box.X = static_cast<uint16_t>(std::clamp(C.ParBackRect.Left, 0, 65535));
    box.Width =
        static_cast<uint16_t>(std::clamp(C.ParBackRect.Right - C.ParBackRect.Left, 0, 65535));
    E.PaintParagraphBorders(Canvas, Par, false, Page, C.Gray, C.PaintModes, box, borders, LineNo);
}

// Writes the tag of the paragraph to the left of its first line, in outline mode only. A third
// sibling index of a tag p gives "<p3>" without children, "- <p3>" when open and "+ <p3>" when
// collapsed. Paragraphs that hold text get a tag only inside a cell.
void TLXOLinePainter::OutlineTag() {
    if (!C.Document || !C.Document->HasFormatOption(TLXOFormatOption::lxofXMLOutlineMode)) return;
    if (LineNo != 0 || (Par->Count() > 0 && !Par->HasState(kParCell))) return;
    std::string text = "<";
    if (Par->HasChildren()) text = Par->HasState(kParOutlineCollapsed) ? "+ <" : "- <";
    text += Par->GetTagName() + std::to_string(Par->SiblingIndex()) + ">";
    Canvas.Font().SetName("Courier New");
    Canvas.Font().SetStyle({});
    Canvas.Font().SetHeight(-(E.GetLayoutResX() / 8));
    // The y computed below is the top of the text, centred in the line's height, so the alignment
    // is switched for this one output. It must go back to baseline, which the other text outputs
    // count on.
    Canvas.SetTextAlign(platform::TTextAlign::taTop);
    const std::u16string wide(text.begin(), text.end());
    const platform::TSize size = Canvas.TextExtent(wide);
    Canvas.TextOut(L.X - size.cx, L.Y + (L.Height - size.cy) / 2, wide);
    Canvas.SetTextAlign(platform::TTextAlign::taBaseline);
}

// Sets the document's default font on the canvas, or the engine's default name when the document
// names none. Sizes are hundredths of a point, so the starting value 1000 is 10 points. A size of
// 1100 at 600 dots per inch gives 600 * 11 / 72 = 91.67, rounded to a height of -92.
void TLXOLinePainter::DefaultFont() {
    TLXOCharAttrEntry entry;
    std::string name;
    int32_t size = 1000;
    if (C.Document) {
        C.Document->GetDefaultCharEntry(entry);
        int32_t font = 0;
        if (entry.Has(AttrCode::CharFont)) font = entry.Slot(AttrCode::CharFont);
        if (Par->Props() && font > 0) name = Par->Props()->GetFontName(font);
        if (entry.Has(AttrCode::CharFontSize)) size = entry.Slot(AttrCode::CharFontSize);
    }
    name = name.empty() ? E.DefaultFontName : E.SubstituteFontName(name);
    Canvas.Font().SetName(name);
    Canvas.Font().SetHeight(-static_cast<int32_t>(std::lround(PageResY() * (size / 100.0) / 72.0)));
}

// Draws the bullet or number left of the text on the first line of a list paragraph. It starts
// from the font of the first visible character, lays the list style's font, colour and size over
// it, and selects the character font again at the end. C.TextX is not moved, so the characters
// start where they would without a number.
void TLXOLinePainter::NumberText() {
    if (LineNo != 0 || Par->ListNumber <= 0) return;
    const int32_t count = Par->Count();
    int32_t first = 0;
    const auto& metrics = Par->Metrics();
    // Leading characters of zero width do not decide the number's look. When all of them have zero
    // width, the first one is used. The metrics can be shorter than the text, hence the second
    // bound.
    while (first < count && static_cast<size_t>(first) < metrics.size() &&
           metrics[first].Width == 0)
        ++first;
    if (first >= count) first = 0;
    const bool hot = !C.NoHotRange && C.HotStart <= 0 && C.HotEnd > 0;
    const char16_t c0 = count > 0 ? Par->Text()[first] : u' ';
    // A record of its own keeps this first font selection out of C.Extra, which is filled by the
    // selection at the end of the method.
    TLXOPaintExtraParams extra;
    E.SelectCharFont(Par, first, c0, true, false, C.AttrStack, extra, !Desktop(), hot, Canvas);
    if (C.Has(M::lxopAllFontsAreBlack) && Canvas.Font().Color() != kWhite)
        Canvas.Font().SetColor(0);
    TLXOTextStyle* style = nullptr;
    std::u16string text;
    E.GetNumberText(Par, style, text);
    int32_t indent = 0;
    bool indentSet = false;
    if (style) {
        // With this format option the number's look comes from the style's number attributes,
        // otherwise from the style's character attributes. The same choice is made for font,
        // colour and size, so the three must stay in step.
        const bool byStyles =
            C.Document &&
            C.Document->HasFormatOption(TLXOFormatOptionEx::lxofNumberingControlledByStyles);
        std::string name;
        if (NumberFontName(E, Par,
                           style->GetAttr(byStyles ? AttrCode::NumberFONT : AttrCode::CharFont, 0),
                           name)) {
            Canvas.Font().SetName(name);
            if (TLXORTFProps::IsSymbolFontName(name)) {
                Canvas.Font().SetCharset(2);
                Canvas.Font().SetStyle({});
            } else {
                Canvas.Font().SetCharset(1);
                if (text == u"\x2022") Canvas.Font().SetStyle({});
            }
        }
        const int32_t colorIndex =
            style->GetAttr(byStyles ? AttrCode::NumberFONTColor : AttrCode::CharColor, 0);
        if (colorIndex > 0) E.SetContextTextColor(PaletteColor(Par, colorIndex, 0));
        const int32_t size =
            style->GetAttr(byStyles ? AttrCode::NumberFONTSIZE : AttrCode::CharFontSize, 0);
        if (size > 0) {
            const int32_t res = E.GetLayoutResY();
            Canvas.Font().SetHeight(-static_cast<int32_t>(std::lround(size / 100.0 * res / 72.0)));
        }
        int32_t twips = 0;
        const int32_t ownFirst = Par->GetAttr(AttrCode::IndentFirst, 0);
        const int32_t styleFirst = style->GetAttr(AttrCode::IndentFirst, 0);
        const int32_t styleLeft = style->GetAttr(AttrCode::IndentLeft, 0);
        const int32_t numberIndent = style->GetAttr(AttrCode::NumberINDENT, 0);
        // The hanging distance is the first of these that is set: the paragraph's own negative
        // first indent, the style's negative first indent, the style's left indent, the size of
        // the number indent. An own first indent of -360 gives 360 twips whatever the style says.
        // INT32_MIN has no positive counterpart in 32 bits, so such values are capped at INT32_MAX
        // / 2.
        if (ownFirst < 0)
            twips = -static_cast<int64_t>(ownFirst) > INT32_MAX / 2 ? INT32_MAX / 2 : -ownFirst;
        else if (styleFirst < 0)
            twips = -static_cast<int64_t>(styleFirst) > INT32_MAX / 2 ? INT32_MAX / 2 : -styleFirst;
        else if (styleLeft > 0)
            twips = styleLeft;
        else if (numberIndent != 0)
            twips = numberIndent == INT32_MIN ? INT32_MAX / 2 : std::abs(numberIndent);
        if (twips != 0) {
            indent = TwipsToDevice(twips, PageResX());
            indentSet = true;
        }
    }
    // Without a hanging distance the number takes its own width plus a space, so that it ends one
    // space before the text.
    if (!indentSet) indent = E.MeasureWideText(Canvas, text + u" ");
    if (!text.empty()) {
        const int32_t alignment = Par->GetAttr(AttrCode::Alignment, 0);
        int32_t x = C.TextX - indent;
        // In centred and right-aligned lines the offset of the first character is held in its
        // advance and not in C.TextX, so it has to be added for the number to stand next to the
        // text.
        if ((alignment == 1 || alignment == 2) && count > 0 && !metrics.empty())
            x = Clamp32(static_cast<int64_t>(C.TextX) + metrics[0].Advance - indent);
        // A clear brush keeps the output from painting a box over the shading behind the number;
        // the old style is put back afterwards.
        const platform::TBrushStyle oldStyle = Canvas.Brush().Style;
        Canvas.Brush().Style = TBrushStyle::bsClear;
        Canvas.TextOut(x, C.BaselineY, text);
        Canvas.Brush().Style = oldStyle;
    }
    Canvas.Font().SetCharset(1);
    E.SelectCharFont(Par, first, c0, true, false, C.AttrStack, C.Extra, !Desktop(), hot, Canvas);
}

// Draws the mark behind the last line of a paragraph, or behind a line that ends in a line feed,
// at C.TextX. It therefore has to follow the painting of the characters. In a placed block the
// marks appear only while the cursor is in that block.
void TLXOLinePainter::EndMark() {
    if (!C.Has(M::lxopShowSymbolsOptional)) return;
    if (C.InPlacedBlock && (!C.Cursor || C.Cursor->GetBlock() != Par->Block())) return;
    const TLXOViewOptions view = E.GetViewOptions();
    const int32_t count = Par->Count();
    const int32_t lastPos = Par->LineEndPos(LineNo);
    const bool lineFeedEnd = lastPos >= 0 && lastPos < count && Par->Text()[lastPos] == 10;
    const bool softMark = view.Contains(TLXOViewOption::lxoShowNL) && lineFeedEnd && !LastLine;
    if (!LastLine && !softMark) return;
    // The mark's colours.
    bool selected = false;
    // The mark counts as selected only when the selection runs on past the paragraph, which
    // SelectionIn reports as INT32_MAX. With five characters, [2, 5) covers the last character but
    // not the mark, while [2, INT32_MAX) and [5, INT32_MAX) include it.
    if (!C.InversionMode && !C.NothingSelected) {
        const bool endsHere = C.SelEnd != INT32_MAX;
        if (C.SelStart == count && !endsHere) selected = true;
        if (lastPos >= C.SelStart && lastPos < C.SelEnd && !endsHere) selected = true;
    }
    const platform::TBrush savedBrush = Canvas.Brush();
    if (selected) {
        Canvas.Brush().Style = TBrushStyle::bsSolid;
        Canvas.Brush().Color = E.GetSelectionColor();
        Canvas.Font().SetColor(E.GetSelectionMode());
    } else {
        Canvas.Brush().Style = TBrushStyle::bsClear;
    }
    Canvas.Font().SetCharset(0);
    Canvas.Font().SetName(E.DefaultFontName);
    std::u16string mark;
    // The order of the cases matters: a soft break comes first, then the cell mark, then the
    // paragraph mark with the page break sign, and the plain paragraph mark last. Testing
    // lxoShowCR alone earlier would hide the page break sign whenever both options are on.
    if (softMark) {
        Canvas.Font().SetName("Wingdings");
        Canvas.Font().SetCharset(2);
        Canvas.Font().SetHeight(Canvas.Font().Height() * 2 / 3);
        mark = std::u16string(1, kSoftBreakArrow);
    } else if (view.Contains(TLXOViewOption::lxoShowCR) && InCell()) {
        mark = std::u16string(1, kCellEndMark);
    } else if (view.Contains(TLXOViewOption::lxoShowFF) && Par->NextPar() &&
               Par->NextPar()->HasState(kParPageBreak)) {
        mark = std::u16string{kParagraphMark, kPageBreakSign};
    } else if (view.Contains(TLXOViewOption::lxoShowCR)) {
        mark = std::u16string(1, kParagraphMark);
    } else if (view.Contains(TLXOViewOption::lxoShowCRButNotInCells) && !InCell()) {
        mark = std::u16string(1, kParagraphMark);
    }
    if (!mark.empty()) {
        // Grey output replaces the selection's text colour too, so this follows the choice of
        // colours above.
        if (C.Gray) Canvas.Font().SetColor(kGrey);
        if (selected) E.SelectionPainted = true;
        Canvas.TextOut(C.TextX, C.BaselineY, mark);
    }
    Canvas.Brush() = savedBrush;
    // The end-of-document line.
    if (view.Contains(TLXOViewOption::lxoNoEndOfDocumentLine) &&
        E.LayoutMode < TLXOLayoutMode::lxolayPageGap && !C.Gray && Desktop() && !Par->NextPar() &&
        E.GetCursorBlock() == Par->Block() && Page) {
        Canvas.Pen().Color = 0;
        Canvas.Pen().Style = TPenStyle::psSolid;
        // The line is a fortieth of an inch thick and one inch long: 15 by 600 units at 600 dots
        // per inch. The pen goes back to width 1 so that later strokes are not this thick.
        Canvas.Pen().Width = E.GetLayoutResX() / 40;
        const int32_t y = L.Y + L.Height + 10;
        Canvas.MoveTo(Page->DevLeft, y);
        Canvas.LineTo(Page->DevLeft + PageResX(), y);
        Canvas.Pen().Width = 1;
    }
}

// Inverts this line when its table row holds the caret. Each line of the row does so for itself,
// on top of its finished text. The exception for protection looks at this paragraph's cell, so one
// protected cell stays as it is while its neighbours are inverted.
void TLXOLinePainter::ActiveRowInversion() {
    const TLXOViewOptionsEx viewEx = E.GetViewOptionsEx();
    if (!Desktop() || !viewEx.Contains(TLXOViewOptionEx::lxoInvertActiveRow)) return;
    TParagraph* caret = C.Cursor ? C.Cursor->GetActivePar() : nullptr;
    TParagraph* row = Par->Row();
    if (!caret || !row || caret->Row() != row) return;
    if (viewEx.Contains(TLXOViewOptionEx::lxoInvertActiveRowExceptForProtected)) {
        TParagraph* cell = Par->Cell();
        if (cell && cell->GetAttrInherited(AttrCode::ParProtected, 0) != 0) return;
    }
    Canvas.InvertRect(platform::TRect{L.X, L.Y, L.X + L.Width, L.Y + L.Height + L.Below});
}

// Shows the selection in inversion mode by inverting pixels that are already painted, so it must
// run after the characters. A wholly highlighted paragraph is inverted in one piece, otherwise
// each selected character is inverted separately.
void TLXOLinePainter::InversionSelection() {
    if (!C.InversionMode) return;
    if (C.WholeParHighlighted) {
        Canvas.InvertRect(
            platform::TRect{C.ParBackRect.Left, L.Y, C.ParBackRect.Right, L.Y + L.Height});
        return;
    }
    if (C.NothingSelected || C.SelEnd <= 0) return;
    const int32_t first = C.FirstPos;
    const int32_t last = C.LastPos;
    const auto& metrics = Par->Metrics();
    if (first < 0 || last < first || static_cast<size_t>(last) >= metrics.size()) return;
    const int32_t textStart = L.X + L.TextOffset;
    if (C.RightToLeft) {
        // Here the x of a character cannot be found by adding up the ones before it, so each
        // position is asked from the paragraph. A width can come back negative, hence the absolute
        // value.
        for (int32_t p = first; p <= last; ++p) {
            if (p < C.SelStart || p >= C.SelEnd) continue;
            int32_t x = 0;
            int32_t w = 0;
            int32_t h = 0;
            if (!Par->GetCharXPos(p, x, w, h)) continue;
            Canvas.InvertRect(
                platform::TRect{textStart + x, L.Y, textStart + x + std::abs(w), L.Y + L.Height});
        }
        return;
    }
    // An advance is the distance from the character before. With textStart 100 and advances 5, 10,
    // 12 and 11, the four characters start at 105, 115, 127 and 138. The first box is [105, 115)
    // and the second [115, 127); the last two characters use their own widths, while x still moves
    // on by the advance.
    int64_t x = static_cast<int64_t>(textStart) + metrics[first].Advance;
    for (int32_t p = first; p <= last; ++p) {
        const int32_t advance = p < last ? metrics[p + 1].Advance : metrics[p].Width;
        const int32_t cellWidth = p >= last - 1 ? metrics[p].Width : advance;
        if (p >= C.SelStart && p < C.SelEnd)
            Canvas.InvertRect(
                platform::TRect{Clamp32(x), L.Y, Clamp32(x + cellWidth), L.Y + L.Height});
        x += advance;
    }
}

// Draws a circle with a cross in it, a tenth of an inch wide, at the lower left of a table row's
// line. The brush is cleared for the circle, which would otherwise fill over the cross drawn just
// before.
void TLXOLinePainter::RowIndicator() {
    if (Par->ParType() != kTypeRow || (L.Flags & kLineBox)) return;
    if (!C.Has(M::lxopShowTableRowIndicator) || C.InPlacedBlock) return;
    const int32_t n = PageResX() / 10;
    const int32_t top = L.Y + L.Height - n;
    const int32_t bottom = L.Y + L.Height;
    Canvas.Pen().Width = 0;
    Canvas.MoveTo(L.X, top);
    Canvas.LineTo(L.X + n, bottom);
    Canvas.MoveTo(L.X + n, top);
    Canvas.LineTo(L.X, bottom);
    const platform::TBrushStyle old = Canvas.Brush().Style;
    Canvas.Brush().Style = TBrushStyle::bsClear;
    Canvas.Ellipse(platform::TRect{L.X, top, L.X + n, bottom});
    Canvas.Brush().Style = old;
}

void TLXOLinePainter::ParNames() {
    if (LineNo != 0 || (L.Flags & kLineNoParName) || (L.Flags & kLineCellFlag)) return;
    const TLXOViewOptions view = E.GetViewOptions();
    const bool names = view.Contains(TLXOViewOption::lxoShowParCalcNames);
    const bool commands = view.Contains(TLXOViewOption::lxoShowParCalcCommands);
    if (!names && !commands) return;
    const int32_t resY = PageResY();
    // Writes one attribute string in 5-point type on yellow, slightly right of the line's left
    // edge; a missing or empty string draws nothing. Names go to the top of the line and commands
    // to its bottom. The font must be set before the height of the text is taken for the lower
    // position.
    const auto draw = [&](uint8_t code, platform::TColor color, bool atBottom) {
        std::u16string text;
        if (!Par->GetAttrString(code, text) || text.empty()) return;
        Canvas.Font().SetName("Tahoma");
        Canvas.Font().SetHeight(-(resY * 5 / 72));
        Canvas.Font().SetStyle({});
        Canvas.Font().SetColor(color);
        Canvas.Brush().Style = TBrushStyle::bsSolid;
        Canvas.Brush().Color = 0xFFFF;
        Canvas.SetTextAlign(platform::TTextAlign::taTop);
        const int32_t y = atBottom ? L.Y + L.Height - Canvas.TextHeight(text) : L.Y;
        Canvas.TextOut(L.X + resY / 15, y, text);
        Canvas.SetTextAlign(platform::TTextAlign::taBaseline);
    };
    if (names) draw(AttrCode::ParName, kRed, false);
    if (commands) draw(AttrCode::ParCommand, kBlue, true);
}

// Measures the paragraph anew for the page being painted and wraps its lines again. Only centred
// and right-aligned paragraphs with text objects need it. It must run before Paint reads the
// line's start and end positions, since the wrapping may move them.
void TLXOLinePainter::RemeasureForPage() {
    const int32_t alignment = Par->GetAttrInherited(AttrCode::Alignment, 0);
    if (alignment != 1 && alignment != 2) return;
    if (!Par->HasTextObjects(false, {TLXOTextObjType::lxoobjTextObject})) return;
    // The destructor clears the flag even when measuring throws; otherwise the engine would stay
    // in this state after PaintParagraphLines has swallowed the exception.
    struct TFlag {
        TLXORTFEnginePaint& E;
        ~TFlag() { E.MeasuringForPaint = false; }
    } flag{E};
    E.MeasuringForPaint = true;
    E.FieldPageIndex = C.Params.PageNo;
    E.MeasureParagraph(Par->Block(), Par, 0, INT32_MAX);
    Par->RewrapLines(true, 0, 0);
}

// Paints from back to front: ground and picture, section marker, tag and borders, then number and
// characters, and last the marks and inversions that work on finished pixels. On the way it fills
// the line values in the context that PaintLineText and the later steps read. Lines outside the
// band and box records leave early.
void TLXOLinePainter::Paint() {
    L = C.Line;
    LineNo = static_cast<int32_t>(L.LineNo);
    C.Par = Par;
    // 1: PDF artifacts follow the paragraph's state.
    const bool artifact = Par->HasState(kParArtifact);
    // A marker is written only where the state changes, so neighbouring artifact lines share one
    // pair. This comes before the band test, so lines that are then skipped still keep the markers
    // in step.
    if (artifact != C.ArtifactOpen) {
        C.ArtifactOpen = artifact;
        if (C.Has(M::lxopInPaintForwPDF))
            WriteMetaMarker(Canvas, artifact ? kMarkerArtifactStart : kMarkerArtifactEnd,
                            platform::TRect{}, std::string());
    }
    // 3: a centred or right footer or header line with fields is measured
    // again with this page's field texts, so that its page number stays
    // centred (or right) on every page.
    if (C.InPlacedBlock && LineNo == 0) RemeasureForPage();
    // 4: direction and positions.
    C.RightToLeft = Par->HasState(kParRightToLeft);
    C.FirstPos = Par->LineStartPos(LineNo);
    // For an empty paragraph this gives -1, and the code below takes a last position before the
    // first as a line without characters.
    C.LastPos = std::min(Par->LineEndPos(LineNo), Par->Count() - 1);
    LastLine = LineNo >= Par->LineCount() - 1;
    // 5: the band.
    const int32_t bandTop = C.Params.BandTop;
    const int32_t bandHeight = C.Params.BandHeight;
    if (bandTop != -1 && bandHeight != -1) {
        // A line that only touches the band is still painted. For a band from 1000 with height
        // 500, a line at 900 with height 100 is painted and one at 1501 is skipped. The sums are
        // made in 64 bits so that they cannot overflow.
        const int64_t bottom = static_cast<int64_t>(L.Y) + L.Height;
        if (bottom < bandTop || L.Y > static_cast<int64_t>(bandTop) + bandHeight) return;
    }
    // 6: the paragraph's preparation.
    if (Par->HasState(kParPrepareForPaint)) {
        if (E.OnPrepareParForPaint) E.OnPrepareParForPaint(E.Owner(), &E, Par, Par->Block());
        Par->State().Exclude(kParChanged);
    }
    // 7: spelling marks.
    TLXORTFDataBlock* block = Par->Block();
    C.ShowSpellMarks = block && C.SpellMarkKinds.Contains(block->Kind());
    if (Par->HasState(kParSpellPending)) E.SpellCheckParagraph(Par, true);
    // 8: the page's resolutions and the line's attribute stack.
    if (Page && Page->ResX > 0 && Page->ResY > 0 && !E.FixedResolution) {
        E.LayoutResX = Page->ResX;
        E.LayoutResY = Page->ResY;
    }
    auto stack = std::make_unique<TLXOCharAttrStack>(C.Document);
    Par->PrepareCharAttrStack(*stack, std::max(0, C.FirstPos));
    C.AttrStack = stack.get();
    // Declared after the stack and therefore destroyed before it, so the context never points to a
    // freed stack, whether Paint ends normally, returns early or throws.
    struct StackRelease {
        TLXOPagePaintContext& C;
        ~StackRelease() { C.AttrStack = nullptr; }
    } release{C};
    // 9: pending decorations.
    C.Underline.Kind = 0;
    C.StrikeOut.Kind = 0;
    C.SpellMark.Kind = 0;
    C.Run.Length = 0;
    C.Run.PrevWord = -1;
    C.ColorSelection = false;
    C.WholeParHighlighted = false;
    // 10-12.
    Background();
    BackgroundPicture();
    // 14-15.
    SectionMarker();
    OutlineTag();
    // 16: borders of paragraphs outside tables.
    ParagraphBorders();
    // 17.
    DefaultFont();
    // 19: the baseline.
    int32_t baseline = L.Baseline > L.Height ? 0 : L.Baseline;
    const auto& metrics = Par->Metrics();
    if (baseline == 0 && C.FirstPos >= 0) {
        for (int32_t p = C.FirstPos; p <= C.LastPos && static_cast<size_t>(p) < metrics.size(); ++p)
            baseline = std::max<int32_t>(baseline, metrics[p].Ascent);
    }
    C.BaselineY = L.Y + baseline;
    // 20: the text x.
    C.TextX = L.X + L.TextOffset;
    C.LineRight = L.X + L.Width;
    // Text that runs right to left starts at its right end. With x 100, offset 20, a first advance
    // of 0 and widths 10, 10 and 12, TextX becomes 152; with alignment 2 it is the right edge of
    // the line. A last position of -1 turns into a huge unsigned value and fails the size test.
    if (C.RightToLeft && C.FirstPos >= 0 && static_cast<size_t>(C.LastPos) < metrics.size() &&
        C.LastPos >= C.FirstPos) {
        int64_t x = static_cast<int64_t>(L.X) + L.TextOffset;
        if (C.LastPos > C.FirstPos) x += metrics[C.FirstPos].Advance;
        if (Par->GetAttr(AttrCode::Alignment, 0) == 2) {
            x = static_cast<int64_t>(L.X) + L.Width;
        } else {
            for (int32_t p = C.FirstPos; p <= C.LastPos; ++p) x += metrics[p].Width;
        }
        C.TextX = Clamp32(x);
    }
    // 21: the selection.
    C.NothingSelected = true;
    C.SelStart = 0;
    C.SelEnd = 0;
    if (C.Has(M::lxopShowSelection) && SelectionIn(C.Cursor, Par, C.SelStart, C.SelEnd))
        C.NothingSelected = false;
    // 22: the hot range under the mouse, when it is recorded for this
    // paragraph.
    C.NoHotRange = true;
    // The range runs from its start in the first paragraph to its end in the last one, and a
    // paragraph in between is hot from 0 to INT32_MAX. The start and end fields are left untouched
    // otherwise, so they are valid only while NoHotRange is false.
    if (C.Has(M::lxopShowHotStyles) && C.Cursor && C.Cursor->HotFirstPar &&
        Par->HotID == C.Cursor->HotState[3]) {
        C.NoHotRange = false;
        C.HotStart = Par == C.Cursor->HotFirstPar ? C.Cursor->HotState[0] : 0;
        C.HotEnd = Par == C.Cursor->HotLastPar ? C.Cursor->HotState[1] : INT32_MAX;
    }
    // 23.
    Canvas.SetTextAlign(platform::TTextAlign::taBaseline);
    // A box record (a cell's box) paints the cell's background only: its
    // characters, number and end mark belong to the cell's own line records,
    // which are painted in their turn.
    if (L.Flags & kLineBox) return;
    // 24.
    NumberText();
    // 26: dark backgrounds turn uncoloured text white.
    if (IsDark(C.ParBackColor)) {
        // This changes the engine's own default colour, not just the context; PaintParagraphLines
        // restores it, or the next line would be white as well.
        E.DefaultTextColor = kWhite;
        C.TextColor = kWhite;
    } else {
        C.TextColor = E.DefaultTextColor;
    }
    // 27: the characters.
    if (Par->HasState(kParLinesOutdated)) {
        E.Notify(1022, nullptr);
    } else {
        const int32_t first = std::max(0, C.FirstPos);
        const char16_t c = first < Par->Count() ? Par->Text()[first] : u' ';
        const bool hot = !C.NoHotRange && first >= C.HotStart && first < C.HotEnd;
        E.SelectCharFont(Par, first, c, true, false, C.AttrStack, C.Extra, !Desktop(), hot, Canvas);
        // The event's colour is applied after the font selection, so that it has the last word on
        // the colour the line starts with.
        if (C.TextColorOverride != platform::clNone) {
            C.TextColor = C.TextColorOverride;
            E.SetContextTextColor(C.TextColor);
        }
        const bool empty = Par->Count() == 0 || C.FirstPos < 0 || C.LastPos < C.FirstPos;
        // A line that begins with a line feed has no characters to draw, but its end mark is still
        // handled below.
        if (!empty && Par->Text()[C.FirstPos] != 10) {
            E.PaintLineText();
        }
    }
    // 28-33.
    EndMark();
    ActiveRowInversion();
    InversionSelection();
    E.FlushSpellMark(C.SpellMark.Kind == 2 ? 0x8000 : 255);
    RowIndicator();
    ParNames();
}

void TLXORTFEnginePaint::PaintParagraphLines(TLXOVirtPage* page, int32_t lineIndex, int32_t xOffset,
                                             int32_t yOffset) {
    (void)xOffset;
    (void)yOffset;
    TLXOPagePaintContext* ctx = PaintContext;
    if (!ctx || !ctx->Canvas || !ctx->Line.Par) return;
    platform::TCanvas& canvas = *ctx->Canvas;
    // 2: what the clean-up restores.
    const platform::TColor brushColor = canvas.Brush().Color;
    const platform::TBrushStyle brushStyle = canvas.Brush().Style;
    const platform::TColor defaultText = DefaultTextColor;
    try {
        TLXOLinePainter(*this, *ctx, page, lineIndex).Paint();
    } catch (...) {
        // A fault in one line skips the rest of it; the page goes on.
    }
    // Reached after a fault as well, since the handler above swallows the exception. Only the
    // brush's colour and style and the default text colour are put back; pen and font stay as the
    // line left them, so the next user of the canvas must set its own.
    canvas.Brush().Color = brushColor;
    canvas.Brush().Style = brushStyle;
    DefaultTextColor = defaultText;
}

}  // namespace richtext
