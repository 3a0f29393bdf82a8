// Caret display of the painting engine: the rectangle of a position in
// window pixels, the caret rectangle the editor places its caret at, the
// caret mark drawn into a canvas, and the selection's attribute summary.
#include <algorithm>
#include <climits>

#include "platform/system/sysutils.h"
#include "richtext/layout/enginepaint.h"
#include "richtext/layout/pages.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/cursor.h"
#include "richtext/model/document.h"
#include "richtext/model/pagesetup.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"

namespace richtext {

namespace {

// The colour the dotted caret mark exclusive-ors its pixels with.
constexpr platform::TColor kDottedCaretMask = 0x9FFF0F;

// Alignment values of paragraphs.
constexpr int32_t kAlignCentre = 1;
constexpr int32_t kAlignRight = 2;

// The measured width of the character at Pos; 0 without metrics.
int32_t CharWidthAt(const TParagraph* par, int32_t pos) {
    // Metrics can be shorter than the text, so the index is checked against both; Count() itself,
    // the place after the last character, also gives 0. Callers take 0 as no usable width.
    if (pos < 0 || pos >= par->Count() || static_cast<size_t>(pos) >= par->Metrics().size())
        return 0;
    return par->Metrics()[static_cast<size_t>(pos)].Width;
}

}  // namespace

// Finds the desktop page entry, then the paragraph's line record on that page, builds the box in
// page units and converts it to window pixels last. A negative record or entry means it is
// searched for here. With precise set the box is that of a character or caret; without it, that of
// the whole line. A null par, or a page that cannot be resolved, gives false.
bool TLXORTFEnginePaint::CaretPosition(TParagraph* par, int32_t pos, int32_t& x, int32_t& y,
                                       int32_t& width, int32_t& height, bool precise,
                                       int32_t record, int32_t entry, bool atLineEnd) {
    // 1.
    x = y = 0;
    height = 16;
    width = 1;
    // CaretPage is a member and is reset first, so a failed lookup leaves -1 and not the page of
    // an earlier call. GetCaretRect hands it on to the cursor.
    CaretPage = -1;
    pos = std::max(pos, 0);
    if (!par) return false;
    // A row has no lines of its own: its caret stands where the row starts,
    // at the top left of its first cell's first line, that line high.
    if (par->ParType() == kParTypeRow && par->LineCount() == 0) {
        TParagraph* cell = par->FirstChild();
        if (!cell || cell->LineCount() == 0) return false;
        const bool found = CaretPosition(cell, 0, x, y, width, height, false, -1, -1, false);
        // The imprecise call above returns the width of the whole line, so the width is set back
        // to one pixel.
        width = 1;
        return found;
    }
    const int32_t n = par->Count();
    // 2: the entry, and for a placed block its own page and offset.
    TLXORTFDataBlock* placed = nullptr;
    int32_t dx = 0, dy = 0;
    const bool entryGiven = entry >= 0;
    if (!entryGiven) {
        entry = FindPageOfPos(par, pos, placed);
        if (entry < 0) return false;
        // The offset stays 0 unless the search reports a placed block. It is in page units, since
        // it is added to the record's coordinates before these are converted.
        if (placed) {
            dx = PlacedBlockX;
            dy = PlacedBlockY;
        }
    }
    TLXODesktopPage e;
    TLXOVirtPage* shownPage = nullptr;
    // Both resolutions are divisors in toPx below, so a page without positive values is refused
    // here.
    if (!GetPageInfo(entry, e, shownPage) || shownPage->ResX <= 0 || shownPage->ResY <= 0)
        return false;
    TLXOVirtPage* page = shownPage;
    // A paragraph outside the displayed block has its line looked up on the first page of its own
    // block. Resolution, window origin and page number still come from shownPage, which is why the
    // two page pointers are kept apart.
    if (par->Block() != GetDisplayedBlock()) {
        if (entryGiven && !shownPage->PlacedBlockOffset(par->Block(), dx, dy)) return false;
        page = par->Block() ? par->Block()->GetPage(0) : nullptr;
        if (!page) return false;
    }
    // Until a line record is found, the answer is the page's top left corner in the window. The
    // subtraction runs in 64 bits so that it cannot overflow before it is clamped.
    x = Clamp32(static_cast<int64_t>(e.Left) - HorzScrollPos());
    y = Clamp32(static_cast<int64_t>(e.Top) - VertScrollPos());
    CaretPage = e.PageNo - 1;
    // 3: the record of the line holding the position.
    const int32_t line = par->LineCount() == 0
                             ? -1
                             : (pos >= n ? par->LastLineIndex() : par->LineOfPos(pos, atLineEnd));
    TLXOPageLine rec;
    bool haveRecord = false;
    // A record passed in counts only if it belongs to this paragraph; if not, no search follows. A
    // paragraph without lines has line -1 and skips the search as well.
    if (record >= 0) {
        haveRecord = page->GetLine(record, rec) && rec.Par == par;
    } else if (line >= 0) {
        int32_t i = page->FindParLine(par, static_cast<uint32_t>(line));
        // A line at a page's edge may lie on the neighbouring entry.
        if (i < 0 && !entryGiven && page == shownPage)
            for (int32_t other : {entry - 1, entry + 1}) {
                TLXODesktopPage oe;
                TLXOVirtPage* op = nullptr;
                if (!GetPageInfo(other, oe, op) || op->ResX <= 0 || op->ResY <= 0) continue;
                i = op->FindParLine(par, static_cast<uint32_t>(line));
                if (i >= 0) {
                    // The neighbour is taken over as a whole: the record's coordinates belong to
                    // its page, so origin, resolution and CaretPage must change together with it.
                    entry = other;
                    e = oe;
                    page = shownPage = op;
                    x = Clamp32(static_cast<int64_t>(e.Left) - HorzScrollPos());
                    y = Clamp32(static_cast<int64_t>(e.Top) - VertScrollPos());
                    CaretPage = e.PageNo - 1;
                    break;
                }
            }
        haveRecord = i >= 0 && page->GetLine(i, rec);
    }
    // Without a record the call still succeeds, with the page corner as position and the default
    // size of 1 by 16 pixels.
    if (!haveRecord) return true;
    const int32_t r = shownPage->ResY;
    // The record's own line number comes first, as a record passed in need not be the line of pos.
    // A number beyond the paragraph's lines falls back to the line found above, or to 0 if there
    // was none.
    const int32_t li = static_cast<int32_t>(
        rec.LineNo < par->Lines().size() ? rec.LineNo : static_cast<uint32_t>(std::max(line, 0)));
    const bool hasLine = li < par->LineCount();
    const TLXOParLine parLine = hasLine ? par->Lines()[static_cast<size_t>(li)] : TLXOParLine{};
    // The paragraph's line height is preferred; the record's height stands in when that is not
    // positive.
    const int32_t lineHeight = parLine.Height > 0 ? parLine.Height : rec.Height;
    // Converts page units to pixels at the current zoom. With res 1440, ScreenRes 96 and
    // ZoomFactor 1.5, 720 units give 720 / 1440 * 96 * 1.5 = 72 pixels. The division is in
    // floating point, so rounding happens once, at the end.
    auto toPx = [this](int64_t units, int32_t res) {
        return Round32(static_cast<long double>(units) / res * ScreenRes * ZoomFactor);
    };
    // 5: x, the caret box and its top in page units.
    int64_t ux = 0;
    int64_t uy = static_cast<int64_t>(rec.Y) + dy;
    int32_t uw = 1, uh = lineHeight;
    bool unitWidth = true;  // width 1 pixel, not converted
    if (precise) {
        const int32_t align = par->GetAttrInherited(AttrCode::Alignment, 0);
        const int64_t lineLeft = static_cast<int64_t>(rec.X) + rec.TextOffset + dx;
        // A line with characters takes x from its measured positions whatever the alignment. Only
        // an empty right-aligned or centred line has to work x out from the available width.
        if (parLine.CharCount > 0 || (align != kAlignRight && align != kAlignCentre)) {
            if (pos < n) {
                // LinePosX counts from the start of the line, so the line's StartPos is taken off
                // first.
                ux = lineLeft + par->LinePosX(li, pos - parLine.StartPos);
                // A character measured with width 0 leaves the caret one pixel wide and as high as
                // the line.
                if (const int32_t w = CharWidthAt(par, pos); w > 0) {
                    uw = w;
                    uh = par->Metrics()[static_cast<size_t>(pos)].Height;
                    unitWidth = false;
                }
            } else if (par->HasState(kParRightToLeft)) {
                ux = lineLeft + par->LinePosX(li, 0);
            } else {
                // After the line's last character; a final line feed does
                // not count.
                int32_t end = std::min(parLine.StartPos + parLine.CharCount, n);
                // With StartPos 10 and CharCount 5, end is 15. If character 14 is a line feed, end
                // becomes 14 and the caret stands right after character 13.
                if (end > parLine.StartPos && par->Text()[end - 1] == 10) --end;
                ux = lineLeft;
                if (end > parLine.StartPos)
                    ux += static_cast<int64_t>(par->LinePosX(li, end - 1 - parLine.StartPos)) +
                          CharWidthAt(par, end - 1);
                // The caret after the text takes its size from the last character that has a
                // width, stepping back over those with none. In an empty paragraph k starts at -1
                // and EmptyLineHeight is used, if set.
                int32_t k = n - 1;
                while (k >= 0 && CharWidthAt(par, k) <= 0) --k;
                if (k >= 0) {
                    uw = CharWidthAt(par, k);
                    uh = par->Metrics()[static_cast<size_t>(k)].Height;
                    unitWidth = false;
                } else if (n == 0 && par->EmptyLineHeight > 0) {
                    uh = par->EmptyLineHeight;
                }
            }
        } else {
            // An empty line of a right-aligned or centred paragraph.
            const int32_t avail = parLine.AvailWidth > 0 ? parLine.AvailWidth : rec.Width;
            // With 9000 units available, a right-aligned caret stands 9000 units from the line's
            // left and a centred one 4500.
            ux = lineLeft + (align == kAlignRight ? avail : avail / 2);
        }
        // The caret's bottom sits on the baseline (not in table rows).
        if (par->ParType() != kParTypeRow && uh < rec.Baseline)
            uy = static_cast<int64_t>(rec.Y) + dy + rec.Baseline - uh;
    } else {
        // The whole line is wanted: X without the text offset, the record's height, and the larger
        // of the two known widths.
        ux = static_cast<int64_t>(rec.X) + dx;
        uh = rec.Height;
        uw = std::max<int32_t>(parLine.AvailWidth, rec.Width);
        unitWidth = false;
    }
    // 4 and 6: window pixels.
    y = Clamp32(static_cast<int64_t>(toPx(uy, r)) + e.Top + e.OriginY - VertScrollPos());
    // The page's Left and OriginX are added after the conversion because they are already in
    // pixels.
    x = Clamp32(static_cast<int64_t>(toPx(ux, shownPage->ResX)) + e.Left + e.OriginX -
                HorzScrollPos());
    // At small sizes the conversion can round to 0; 5 units at res 1440, ScreenRes 96 and zoom 1
    // do. The minimum keeps the caret one pixel high.
    height = std::max(1, toPx(uh, r));
    width = unitWidth ? 1 : std::max(1, toPx(uw, shownPage->ResX));
    return true;
}

// A null par asks for the cursor's own caret, and pos is then ignored. The result goes to the
// caller and into CaretX and CaretY, from which MovePage measures its step. A call made while
// another is running returns false and leaves the output arguments as they were.
bool TLXORTFEnginePaint::GetCaretRect(int32_t& x, int32_t& y, int32_t& width, int32_t& height,
                                      TParagraph* par, int32_t pos) {
    if (FCaretRectRunning) return false;
    FCaretRectRunning = true;
    // The destructor clears the flag on every way out, exceptions included; a flag left set would
    // block all later calls.
    struct TGuard {
        bool& flag;
        ~TGuard() { flag = false; }
    } guard{FCaretRectRunning};
    TLXORTFDataCursor* cursor = HasRTFData() ? GetRTFData()->Cursor() : nullptr;
    const bool isCaret = par == nullptr;
    bool atLineEnd = false;
    if (isCaret) {
        if (!cursor) return false;
        par = cursor->CaretPar;
        pos = cursor->CaretPos;
        atLineEnd = cursor->CaretAtLineEnd;
    }
    int32_t charWidth = 1;
    const bool found = CaretPosition(par, pos, x, y, charWidth, height, true, -1, -1, atLineEnd);
    // The caret is two pixels wide once it is higher than 7 pixels.
    width = height > 7 ? 2 : 1;
    // Overwrite mode: as wide as the character the next key replaces.
    if (cursor && !cursor->InsertMode && par && pos >= 0 && pos < par->Count()) width = charWidth;
    if (isCaret && cursor) cursor->CaretPage = CaretPage;
    // Comes after the overwrite rule on purpose of order: on a table row the caret is a square,
    // whatever width was chosen before.
    if (par && par->ParType() == kParTypeRow) width = height;
    // With no position found, the caret is shown at the document's margins, though the result
    // stays false. Margins count 1440 to the inch: 1440 at ScreenRes 96 and zoom 1 gives 96
    // pixels.
    if (!found && x == 0 && HasRTFData()) {
        TTextHeader* header = GetRTFData()->Header();
        x = Round32(static_cast<long double>(header->LeftMargin()) / 1440 * ScreenRes * ZoomFactor);
        y = Round32(static_cast<long double>(header->TopMargin()) / 1440 * ScreenRes * ZoomFactor);
    }
    CaretX = x;
    CaretY = y;
    return found;
}

// Both forms flip pixels, so painting the same rectangle a second time restores what was there;
// HideCaretMark relies on this. The dotted form touches every third pixel of the left edge: top 10
// and bottom 20 give rows 10, 13, 16 and 19.
void TLXORTFEnginePaint::PaintCaretMark(platform::TCanvas& canvas, int32_t kind,
                                        const platform::TRect& r) {
    if (kind == kCaretDotted) {
        for (int32_t py = r.Top; py < r.Bottom; py += 3)
            canvas.XorPixel(r.Left, py, kDottedCaretMask);
    } else {
        canvas.InvertRect(r);
    }
}

// The state is cleared before painting, so the mark counts as gone even if the canvas throws.
void TLXORTFEnginePaint::HideCaretMark() {
    if (!FCaretMarkShown) return;
    FCaretMarkShown = false;
    platform::TCanvas* canvas = FCaretMarkCanvas;
    FCaretMarkCanvas = nullptr;
    if (!canvas) return;
    try {
        PaintCaretMark(*canvas, FCaretMarkKind, FCaretMarkRect);
    } catch (...) {
        // The canvas may have gone away with its window: the mark is
        // forgotten either way.
    }
}

// When the canvas has been painted over, the mark's pixels are gone. Flipping them again would
// draw a mark instead of removing one, so it is just forgotten.
void TLXORTFEnginePaint::CaretMarkPaintedOver(const platform::TCanvas* canvas) {
    if (!canvas || canvas != FCaretMarkCanvas) return;
    FCaretMarkShown = false;
    FCaretMarkCanvas = nullptr;
}

// Inverted, thin and dotted carets are marks: they are remembered so they can be taken away later.
// Other kinds, apart from kCaretRemove, are filled in solid and stay. The result of GetCaretRect
// is not checked, so a caret without a position is drawn at the fallback place.
void TLXORTFEnginePaint::DrawCaret(int32_t kind, TParagraph* par, int32_t pos,
                                   platform::TCanvas* canvas, int32_t dx, int32_t dy) {
    if (kind == kCaretRemove) {
        HideCaretMark();
        return;
    }
    if (!canvas) canvas = FLastCanvas;
    int32_t x = 0, y = 0, w = 0, h = 0;
    GetCaretRect(x, y, w, h, par, pos);
    if (kind == kCaretThin || kind == kCaretDotted) w = 1;
    const platform::TRect rect{x + dx, y + dy, x + dx + w, y + dy + h};
    if (kind != kCaretInverted && kind != kCaretThin && kind != kCaretDotted) {
        // A painted caret, not remembered.
        HideCaretMark();
        if (!canvas) return;
        canvas->Brush().Style = platform::TBrushStyle::bsSolid;
        canvas->Brush().Color = 0;
        canvas->FillRect(rect);
        return;
    }
    // Painting an identical mark again would flip it off, so nothing is done.
    if (FCaretMarkShown && FCaretMarkCanvas == canvas && FCaretMarkKind == kind &&
        FCaretMarkRect == rect)
        return;
    // The old mark must go before the fields below are overwritten, as they hold the rectangle and
    // canvas needed to flip it back.
    HideCaretMark();
    if (!canvas) return;
    FCaretMarkRect = rect;
    FCaretMarkKind = kind;
    FCaretMarkCanvas = canvas;
    FCaretMarkShown = true;
    PaintCaretMark(*canvas, kind, rect);
}

// Kind 0 takes away a dotted mark but leaves an inverted or thin one standing. A null par is
// turned away because DrawCaret would take it for the cursor's caret.
void TLXORTFEnginePaint::PaintCaretPreview(int32_t kind, TParagraph* par, int32_t pos,
                                           platform::TCanvas* canvas) {
    if (kind == 0) {
        if (FCaretMarkShown && FCaretMarkKind == kCaretDotted) HideCaretMark();
        return;
    }
    if (!par) return;
    DrawCaret(kCaretDotted, par, pos, canvas, 0, 0);
}

bool TLXORTFEnginePaint::HasSelection() {
    TLXORTFDataCursor* cursor = HasRTFData() ? GetRTFData()->Cursor() : nullptr;
    return cursor && cursor->HasSelection(false);
}

// The summary is reset first, so without a selection the caller gets default values along with
// false. An attribute counts as mixed when the selection cannot give one value for it.
bool TLXORTFEnginePaint::GetSelectionAttrSummary(TLXOSelectionAttrSummary& summary) {
    summary = TLXOSelectionAttrSummary{};
    TLXORTFDataCursor* cursor = HasRTFData() ? GetRTFData()->Cursor() : nullptr;
    if (!cursor || !cursor->HasSelection(true)) return false;
    TLXOSelectedTextAttrInterface* attrs = cursor->SelectedTextAttrs();
    if (!attrs) return false;
    attrs->MarkReadNeeded();
    int32_t value = 0;
    if (attrs->GetAttr(AttrCode::CharStyleON, value))
        summary.StyleBits = static_cast<uint16_t>(value);
    // Only the success of the read matters here; value is scratch space shared by all these calls.
    // Character and paragraph attributes are read by separate calls.
    auto mixed = [&](int32_t code) { return !attrs->GetAttr(code, value); };
    auto parMixed = [&](int32_t code) { return !attrs->GetParAttr(code, value); };
    summary.FontMixed = mixed(AttrCode::CharFont);
    summary.FontSizeMixed = mixed(AttrCode::CharFontSize);
    summary.TextColorMixed = mixed(AttrCode::CharColor);
    summary.BackColorMixed = mixed(AttrCode::CharBGColor);
    summary.AlignmentMixed = parMixed(AttrCode::Alignment);
    summary.IndentFirstMixed = parMixed(AttrCode::IndentFirst);
    summary.IndentLeftMixed = parMixed(AttrCode::IndentLeft);
    summary.IndentRightMixed = parMixed(AttrCode::IndentRight);
    summary.SpaceBeforeMixed = parMixed(AttrCode::SpaceBefore);
    summary.SpaceAfterMixed = parMixed(AttrCode::SpaceAfter);
    summary.SpaceBetweenMixed = parMixed(AttrCode::SpaceBetween);
    summary.FGColorMixed = parMixed(AttrCode::FGColor);
    summary.ShadingValueMixed = parMixed(AttrCode::ShadingValue);
    summary.ParIDMixed = parMixed(AttrCode::ParID);
    summary.BorderFlagsMixed = parMixed(AttrCode::BorderFlags);
    summary.TabsMixed = attrs->DifferingTabCount() > 0;
    int32_t startPos = 0, endPos = 0;
    TParagraph* start = cursor->GetSelStart(startPos);
    TParagraph* end = cursor->GetSelEnd(endPos);
    // A selection within a single paragraph does not count, even inside a cell, unless cells
    // themselves are selected.
    summary.SpansCells = cursor->CellSelCount > 0 ||
                         (start != end && ((start && start->Cell()) || (end && end->Cell())));
    return true;
}

}  // namespace richtext
