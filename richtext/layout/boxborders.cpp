// The border painter that decides which sides of a paragraph or cell box
// are drawn, and the cell background hook of the page-less layout.
#include <algorithm>

#include "richtext/layout/borders.h"
#include "richtext/layout/enginepaint.h"
#include "richtext/layout/pageline.h"
#include "richtext/layout/pages.h"
#include "richtext/layout/paintcontext.h"
#include "richtext/model/attrholder.h"
#include "richtext/model/helpers.h"
#include "richtext/model/paragraph.h"

namespace richtext {

using platform::TCanvas;
using platform::TColor;
using platform::TRect;

namespace {

// Each side bit is 1 shifted by the side's kSide index (kSideBottom is 3, kBottom is 8), and they
// are tested against Enabled of the border info. kPresent lies outside the four, so clearing sides
// leaves it set; without it PaintParagraphBorders draws nothing unless gridlines are shown.
constexpr uint16_t kLeft = 1, kTop = 2, kRight = 4, kBottom = 8, kPresent = 0x200;

bool InDesktop(const TLXOPaintModes& modes) {
    return modes.Contains(TLXOPaintMode::lxopInPaintDesktop);
}

// Layout modes 0-2 show one long column: boxes run on from page to page.
bool SingleColumn(const TLXORTFEnginePaint& engine) {
    return static_cast<int32_t>(engine.LayoutMode) <= 2;
}

bool IsCell(const TParagraph* par) {
    return par && par->State().Has(kParCell);
}

// A null paragraph counts as one without the attribute, so neighbours can be passed unchecked.
int32_t BorderFlagsOf(const TParagraph* par) {
    return par ? par->GetAttr(AttrCode::BorderFlags, 0) : 0;
}

// The return value of GetBorders is ignored, so callers must go by the Enabled bits; a null
// paragraph gives the default info.
TLXOBorderInfo BordersOf(const TParagraph* par) {
    TLXOBorderInfo info;
    if (par) par->GetBorders(info, false, true);
    return info;
}

// Side Index of A and side Index of B are equal lines.
bool SameBorder(const TLXOBorderInfo& a, int32_t i, const TLXOBorderInfo& b, int32_t j) {
    return a.Types[i] == b.Types[j] && a.Widths[i] == b.Widths[j] && a.Colors[i] == b.Colors[j];
}

void CopySide(TLXOBorderInfo& to, int32_t i, const TLXOBorderInfo& from, int32_t j) {
    to.Types[i] = from.Types[j];
    to.Widths[i] = from.Widths[j];
    to.Colors[i] = from.Colors[j];
}

// A paragraph's border kind of one side: its own code, else BorderType.
int32_t SideKind(const TParagraph* par, uint8_t code) {
    int32_t kind = 0;
    if (par->FindAttr(code, kind)) return kind;
    return par->GetAttr(AttrCode::BorderType, 0);
}

// The width of a whole box: its all-sides width, else its widest side.
int32_t OverallWidth(const TParagraph* par, const TLXOBorderInfo& borders) {
    int32_t width = 0;
    // The all-sides width wins even where a single side is wider; the widest side counts only when
    // that attribute is absent.
    if (par && par->FindAttr(AttrCode::BorderWidth, width)) return width;
    for (int32_t side = 0; side < 4; ++side) width = std::max(width, borders.Widths[side]);
    return width;
}

// Narrower than IsMultiLineBorder, which also accepts shadow and the kinds above hairline.
bool IsDoubleOrThick(int32_t kind) {
    return kind == kBorderThick || kind == kBorderDouble;
}

// The sides of a border box and whether each is drawn across the lines of
// a multi-line border (N...).
struct TBoxSides {
    // Carries the Enabled bits through, kPresent included, so the caller can replace its own copy
    // with it.
    uint16_t Sides = 0;
    bool NLeft = false, NTop = false, NRight = false, NBottom = false;
};

// The sides a cell box draws: a right edge equal to the next cell's left
// edge is drawn by that cell; at a page end the next cell's top closes the
// cell; a bottom equal to the top of the cell below is drawn by that cell;
// the last cell of a vertical merge gives its owner its bottom.
TBoxSides CellBoxSides(const TLXOPageLine& line, TLXOBorderInfo& borders, uint16_t sides,
                       bool bottomCut, bool desktop, bool runOn, bool singleColumn,
                       TLXOVirtPage* page) {
    TParagraph* cell = line.Par;
    // A right edge equal to the next cell's left edge is drawn by that cell.
    if (TParagraph* next = cell->Next()) {
        const TLXOBorderInfo nb = BordersOf(next);
        // A double bottom keeps the right edge here even when the next cell draws the same line.
        if ((nb.Enabled & kLeft) && SameBorder(nb, kSideLeft, borders, kSideRight) &&
            borders.Types[kSideBottom] != kBorderDouble)
            sides &= static_cast<uint16_t>(~kRight);
    }
    // Remembers that the bottom was borrowed from the next cell, so the test against the cell
    // below does not take it away again.
    bool addedBottom = false;
    const bool pageEnd = (line.Flags & kLinePageEnd) != 0;
    // The last condition is the opposite of runOn as the caller computes it: only layouts whose
    // boxes end with the page need a closing line.
    if (pageEnd && !(sides & kBottom) && !bottomCut && (!desktop || !singleColumn)) {
        if (TParagraph* next = cell->NextCellInColumn()) {
            const TLXOBorderInfo nb = BordersOf(next);
            if (nb.Enabled & kTop) {
                // The line the next cell draws on top closes this page's part.
                if (borders.Types[kSideBottom] == 0 && borders.Widths[kSideBottom] == 0 &&
                    borders.Colors[kSideBottom] == 0)
                    CopySide(borders, kSideBottom, nb, kSideTop);
                // Borders belongs to the caller, so a side copied into it is what gets drawn
                // later. A bottom that already has a kind, width or colour keeps its own values
                // and is merely switched on.
                sides |= kBottom;
                addedBottom = true;
            }
        }
    }
    // At a page end the cell below can close this one only when boxes run on, so otherwise the
    // bottom stays as it is.
    if (!addedBottom && !bottomCut && (!pageEnd || runOn)) {
        TParagraph* below = cell->CellBelowByPosition();
        if (below && !below->State().Has(kParVMergeCont)) {
            // The bottom is given up only if the cell below really draws the line: its top is
            // enabled and equal, and it has a line on this page. A kind of 0 (single) is not
            // handed over, and without a page the bottom stays. If the cell below continues a
            // vertical merge, neither branch applies and the bottom is unchanged.
            const TLXOBorderInfo bb = BordersOf(below);
            if ((bb.Enabled & kTop) && bb.Types[kSideTop] > 0 &&
                SameBorder(bb, kSideTop, borders, kSideBottom) && page &&
                page->FindParLine(below, 0) >= 0)
                sides &= static_cast<uint16_t>(~kBottom);
        } else if (!below) {
            if (TParagraph* last = cell->LastMergedCellBelow()) {
                const TLXOBorderInfo lb = BordersOf(last);
                if (lb.Enabled & kBottom) {
                    CopySide(borders, kSideBottom, lb, kSideBottom);
                    sides |= kBottom;
                } else {
                    sides &= static_cast<uint16_t>(~kBottom);
                }
            }
        }
    }
    // Both flags must be set: a box continued at the start of a flow has already drawn its top
    // when boxes run on.
    const uint32_t continued = kLineFlowStart | kLineContinuedBox;
    if ((line.Flags & continued) == continued && runOn) sides &= static_cast<uint16_t>(~kTop);
    // The four flags are set whatever the border kinds are; the caller clears those of sides that
    // are not drawn.
    return {sides, true, true, true, true};
}

// The sides a paragraph's line draws: a box joined with its neighbours
// draws its top on its first line and its bottom on its last.
TBoxSides ParagraphBoxSides(TParagraph* par, const TLXOPageLine& line, int32_t lineNo,
                            uint16_t sides, bool runOn) {
    bool nLeft = false, nTop = false, nRight = false, nBottom = false;
    const int32_t flags = BorderFlagsOf(par);
    const bool lastLine = lineNo >= par->LineCount() - 1;
    // A line at a page end skips this block and keeps its bottom, which closes the box on that
    // page.
    if (!(line.Flags & kLinePageEnd)) {
        if (!lastLine) {
            // Lines inside the paragraph never close the box.
            sides &= static_cast<uint16_t>(~kBottom);
        } else if (!(flags & (kBorderFlagOwnBox | kBorderFlagBoxEnd)) && !IsCell(par) &&
                   par->Next() && (BorderFlagsOf(par->Next()) & ~kBorderFlagBoxEnd) == flags) {
            sides &= static_cast<uint16_t>(~kBottom);
        }
    }
    // A line that starts a flow keeps its top even in mid-paragraph, so the box opens again there,
    // except when boxes run on.
    if (!(line.Flags & kLineFlowStart)) {
        if (lineNo != 0) {
            sides &= static_cast<uint16_t>(~kTop);
        } else if (!IsCell(par) && par->Prev()) {
            // Mirrors the bottom test above, and the two must agree or a joint gets two lines or
            // none. With flags F followed by F plus the box end flag, the first drops its bottom
            // and the second its top. With the end flag on the first instead, both lines are
            // drawn.
            const int32_t prevFlags = BorderFlagsOf(par->Prev());
            if (!(prevFlags & kBorderFlagOwnBox) && prevFlags == (flags & ~kBorderFlagBoxEnd))
                sides &= static_cast<uint16_t>(~kTop);
        }
    } else if (runOn && lineNo != 0) {
        sides &= static_cast<uint16_t>(~kTop);
    }
    nLeft = IsMultiLineBorder(SideKind(par, AttrCode::BorderTypeL));
    nRight = IsMultiLineBorder(SideKind(par, AttrCode::BorderTypeR));
    // A top reopened at a flow start on a later line is drawn, but does not count as multi-line
    // for its neighbours.
    nTop = lineNo == 0 && (sides & kTop) && IsMultiLineBorder(SideKind(par, AttrCode::BorderTypeT));
    nBottom =
        lastLine && (sides & kBottom) && IsMultiLineBorder(SideKind(par, AttrCode::BorderTypeB));
    return {sides, nLeft, nTop, nRight, nBottom};
}

}  // namespace

void TLXORTFEnginePaint::PaintParagraphBorders(TCanvas& canvas, TParagraph* par, bool cellMode,
                                               TLXOVirtPage* page, bool grey, TLXOPaintModes modes,
                                               const TLXOPageLine& line, TLXOBorderInfo& borders,
                                               int32_t lineNo) {
    const bool desktop = InDesktop(modes);
    const bool runOn = desktop && SingleColumn(*this);
    const int32_t x = line.X;
    const int32_t y = line.Y;
    const int32_t width = line.Width;
    const int32_t boxHeight = line.Height + line.Below;
    TParagraph* linePar = line.Par;
    // Works on a copy of the bits. With cellMode off and no paragraph, as CellPaintHook calls it,
    // no neighbour rules apply and the multi-line flags stay false.
    uint16_t sides = borders.Enabled;
    bool nLeft = false, nTop = false, nRight = false, nBottom = false;

    // The box goes on on the next page of a single-column display.
    bool bottomCut = false;
    if (runOn && BorderPageHeight > 0 && y + boxHeight > BorderPageHeight && page &&
        !page->IsLastPage()) {
        // In a cell only the last row is cut; a row with another one after it keeps its bottom.
        // For example, with a page height of 15000, a box at 14800 that is 300 high ends at 15100
        // and is cut.
        const TParagraph* row = cellMode && linePar ? linePar->Row() : nullptr;
        if (!cellMode || !row || !row->Next()) bottomCut = true;
    }
    if (bottomCut) sides &= static_cast<uint16_t>(~kBottom);

    if (cellMode && linePar) {
        const TBoxSides box = CellBoxSides(line, borders, sides, bottomCut, desktop, runOn,
                                           SingleColumn(*this), page);
        sides = box.Sides;
        nLeft = box.NLeft, nTop = box.NTop, nRight = box.NRight, nBottom = box.NBottom;
    } else if (par) {
        const TBoxSides box = ParagraphBoxSides(par, line, lineNo, sides, runOn);
        sides = box.Sides;
        nLeft = box.NLeft, nTop = box.NTop, nRight = box.NRight, nBottom = box.NBottom;
    }
    // DrawBorderLine shortens inner lines for a multi-line neighbour, so a side that is not drawn
    // must not count as one, or a gap would be left at the corner.
    if (!(sides & kLeft)) nLeft = false;
    if (!(sides & kTop)) nTop = false;
    if (!(sides & kRight)) nRight = false;
    if (!(sides & kBottom)) nBottom = false;

    if (IsCell(linePar)) {
        const TLXOHideTableBordersMode hide = HideTableBorders;
        const bool hidden = hide == TLXOHideTableBordersMode::lxoHideAlways ||
                            (desktop ? hide == TLXOHideTableBordersMode::lxoHideOnScreen
                                     : hide == TLXOHideTableBordersMode::lxoHideOnPrinter);
        if (hidden) {
            // This clears kPresent too, so a cell with hidden borders goes on only to draw
            // gridlines.
            sides = 0;
            nLeft = nTop = nRight = nBottom = false;
        }
    }
    const bool grid = modes.Contains(TLXOPaintMode::lxopShowGridlines) && IsCell(linePar);
    if (!grid && !(sides & kPresent)) return;

    const TColor automatic = grey ? 0x808080 : 0;
    auto colorOf = [&](int32_t side) {
        const TColor c = GetPaletteColor(borders.Colors[side], automatic);
        // An index beyond the palette has no colour: draw it automatic.
        return c == platform::clNone ? automatic : c;
    };
    // The page's own resolution comes first; the layout's serves when there is no page or its
    // value is not positive.
    const int32_t resX = page && page->ResX > 0 ? page->ResX : GetLayoutResX();
    const int32_t resY = page && page->ResY > 0 ? page->ResY : GetLayoutResY();
    const int32_t right = x + width;
    const int32_t bottom = y + boxHeight;
    // Gridlines stand in for sides that are not drawn, and leave the pen solid, at width 0 and in
    // the grid colour.
    auto gridLine = [&](int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        canvas.Pen().Style = platform::TPenStyle::psSolid;
        canvas.Pen().Width = 0;
        canvas.Pen().Color = GridLineColor;
        canvas.MoveTo(x1, y1);
        canvas.LineTo(x2, y2);
    };
    auto side = [&](int32_t s, int32_t height, bool rightEnd, bool leftEnd) {
        DrawBorderLine(canvas, desktop, borders.Types[s], rightEnd, leftEnd, nLeft, nTop, nRight,
                       nBottom, s, height, width, y, x, colorOf(s), resY, resX, borders.Widths[s]);
    };

    if (sides & kTop)
        side(kSideTop, boxHeight, false, false);
    else if (grid && (linePar || (line.Flags & kLineFlowStart)))
        gridLine(x, y, right, y);
    if (sides & kLeft)
        side(kSideLeft, boxHeight, false, false);
    else if (grid)
        gridLine(x, y, x, bottom);
    if (sides & kRight) {
        side(kSideRight, boxHeight, false, false);
    } else if (grid) {
        // No right gridline is drawn beside a cell that continues a vertical merge.
        const TParagraph* next = linePar ? linePar->Next() : nullptr;
        if (!(next && next->State().Has(kParVMergeCont))) gridLine(right, y, right, bottom);
    }
    if (sides & kBottom) {
        // A point in vertical units, at most 5: resolution 96 gives 1, 1440 gives 20 and so 5. A
        // bottom border whose width is not above this is drawn that much higher, inside the box; a
        // wider one uses the full height.
        const int32_t g = std::min(resY / 72, 5);
        const int32_t height = borders.Widths[kSideBottom] > g ? boxHeight : boxHeight - g;
        bool rightEnd = false, leftEnd = false;
        if (IsDoubleOrThick(borders.Types[kSideBottom])) {
            // A set end flag keeps the inner line of the bottom at full length there, since the
            // adjoining side has no double or thick strip to meet it.
            rightEnd = !IsDoubleOrThick(borders.Types[kSideRight]);
            leftEnd = !IsDoubleOrThick(borders.Types[kSideLeft]);
        }
        side(kSideBottom, height, rightEnd, leftEnd);
    } else if (grid && !bottomCut) {
        gridLine(x, bottom, right, bottom);
    }
}

// ---- The cell background hook ----

namespace {

// A function-local static is initialised on first use, so the hook can be set or read even during
// static initialisation. The reference lets the setter write to it.
TLXOCellPaintHook& HookSlot() {
    static TLXOCellPaintHook hook = nullptr;
    return hook;
}

}  // namespace

TLXOCellPaintHook CellBackgroundHook() {
    return HookSlot();
}

void SetCellBackgroundHook(TLXOCellPaintHook hook) {
    HookSlot() = hook;
}

void PaintParagraphBackground(TLXORTFEnginePaint& engine, TCanvas& canvas, TParagraph* par,
                              const TRect& box, TLXOPaintModes modes) {
    if (!par) return;
    const bool all = modes.Contains(TLXOPaintMode::lxopPaintAllCellBackground);
    int32_t type = par->GetAttr(AttrCode::ShadingType, 0);
    int32_t value = 0;
    const bool hasValue = par->FindAttr(AttrCode::ShadingValue, value);
    // Type 2 means no fill only while the shading value is absent or 0; with any other value it is
    // treated as type 0.
    if (type == 2 && hasValue && value != 0) type = 0;
    if (type == 2) {
        canvas.Brush().Style = platform::TBrushStyle::bsClear;
        // When all backgrounds are wanted, type 2 is still filled below.
        if (!all) return;
    }
    int32_t fgIndex = 0, bgIndex = 0;
    const bool found = par->FindShadingColors(fgIndex, bgIndex);
    const bool anySet = found && (fgIndex > 0 || bgIndex > 0);
    if (!anySet && !all) return;
    auto palette = [&](int32_t index) {
        // Unset indexes and those without a palette colour become white, so painting all
        // backgrounds without any colours starts from white.
        if (index <= 0) return platform::clWhite;
        const TColor c = engine.GetPaletteColor(index, platform::clWhite);
        return c == platform::clNone ? platform::clWhite : c;
    };
    const TColor fg = palette(fgIndex);
    const TColor bg = palette(bgIndex);
    // The foreground is the base unless it is white: with foreground index 0 and a background
    // colour set, the background is used. Type 0 with value 0 takes the plain background even when
    // a foreground exists.
    const TColor base = fg == platform::clWhite ? bg : fg;
    TColor fill;
    if (hasValue)
        fill = type == 0 && value == 0 ? bg : TintColor(base, value);
    else
        fill = base;
    canvas.Brush().Style = platform::TBrushStyle::bsSolid;
    canvas.Brush().Color = fill;
    canvas.FillRect(box);
    canvas.Brush().Style = platform::TBrushStyle::bsClear;
}

void CellPaintHook(TLXORTFEnginePaint* engine, TCanvas& canvas, TLXORTFDataCollection* document,
                   uint8_t& result, const TLXOPageLine& line, TLXOPaintModes modes,
                   TLXOVirtPage* page) {
    (void)document;
    // The pass must be read before result is overwritten with the answer.
    const bool passC = (result & 4) != 0;
    result = 1;
    if (!engine) return;
    TParagraph* par = line.Par;
    const TRect box{line.X, line.Y, line.X + line.Width, line.Y + line.Height + line.Below};
    const int32_t resY = engine->GetLayoutResY();
    auto frameOrBorders = [&](TColor a, TColor b) {
        TLXOBorderInfo borders;
        if (par) par->GetBorders(borders, false, true);
        // Only a box with all four sides gets the 3-D frame, which has one width for the whole
        // box. Any other is drawn side by side with a null paragraph, so no side is dropped in
        // favour of a neighbour.
        if ((borders.Enabled & (kLeft | kTop | kRight | kBottom)) ==
            (kLeft | kTop | kRight | kBottom))
            Draw3DFrame(canvas, box, a, b, OverallWidth(par, borders), resY);
        else
            engine->PaintParagraphBorders(canvas, nullptr, false, page, false, modes, line, borders,
                                          0);
    };
    // Boxes get the light colour at top and left, cells below the reverse, so boxes look raised
    // and cells sunken.
    if ((line.Flags & kLineWebBox) && !(line.Flags & kLineCellFlag)) {
        if (!passC)
            PaintParagraphBackground(*engine, canvas, par, box, modes);
        else
            frameOrBorders(platform::clBtnFace, platform::clBtnShadow);
        return;
    }
    if (line.Flags & kLineCellFlag) {
        // Cells continuing a merge paint nothing in either pass and leave the brush untouched.
        if (par && (par->State().Has(kParHMergeCont) || par->State().Has(kParVMergeCont))) return;
        if (!passC)
            PaintParagraphBackground(*engine, canvas, par, box, modes);
        else
            frameOrBorders(platform::clBtnShadow, platform::clBtnFace);
        canvas.Brush().Color = engine->PaperColor;
        canvas.Brush().Style = platform::TBrushStyle::bsClear;
        return;
    }
    // Ordinary paragraphs are finished in pass A, with the background first so that the fill does
    // not cover the border lines.
    if (!par || passC) return;
    PaintParagraphBackground(*engine, canvas, par, box, modes);
    TLXOBorderInfo borders;
    if (par->GetBorders(borders, false, true))
        engine->PaintParagraphBorders(canvas, nullptr, false, page, false, modes, line, borders, 0);
}

}  // namespace richtext
