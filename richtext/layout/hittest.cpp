// Hit testing of the painting engine: a page point to a paragraph position,
// a resize handle, a table border, a picture or a header and footer block;
// caret placement after a click or drag, the hot text under the mouse and
// scrolling a position into view.
#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/system/sysutils.h"
#include "richtext/editor/rtfcontrol.h"
#include "richtext/layout/enginepaint.h"
#include "richtext/layout/pages.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/cursor.h"
#include "richtext/model/document.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"

namespace richtext {

namespace {

// The hit flag of each resize handle, clockwise from the top-left corner.
constexpr uint16_t kHandleCodes[9] = {0, 1, 256, 2, 128, 10, 256, 9, 128};

// A null block answers false, so the result also tells that the block exists.
bool IsHeaderOrFooter(const TLXORTFDataBlock* block) {
    return block && (block->Kind() == TLXOPagePropertyKind::lxoIsHeader ||
                     block->Kind() == TLXOPagePropertyKind::lxoIsFooter);
}

// Paragraphs whose lines are not plain text: code, tags, comments and the
// report bands.
bool IsSpecialType(const TParagraph* par) {
    // The report bands are tested as a range, so a type code placed between the group and the
    // footer counts as a band too.
    const uint8_t t = par->ParType();
    return t == kParTypeCode || t == kParTypeTag || t == kParTypeComment ||
           (t >= kParTypeReportGroup && t <= kParTypeReportFooter);
}

// Tabs and non-breaking spaces do not count as blanks, which matters where HitInLine steps back
// over one.
bool IsBlank(char16_t c) {
    return c == u' ';
}

// The picture in front of the text under the point: on the page of the
// placed block Other (BlockPage, at X - Dx, Y - Dy) first, then on Page,
// where a picture of Other itself does not count.
TLXOVirtPageImage* FrontImageAt(TLXORTFEngineBasis* engine, TLXOVirtPage* page,
                                TLXOVirtPage* blockPage, const TLXORTFDataBlock* other, int32_t x,
                                int32_t y, int32_t dx, int32_t dy, TLXOPageHoverRects*& hover) {
    TLXOVirtPageImage* image = nullptr;
    if (!blockPage) {
        page->HitTestObjects(engine, x, y, image, hover, 1);
        return image;
    }
    // The block's page has its own origin, so the placement offset is taken off first: with dx 500
    // and dy 300 the page point 620, 350 becomes 120, 50.
    blockPage->HitTestObjects(engine, x - dx, y - dy, image, hover, 1);
    // A hover area found in the block is enough to end the search, even without a picture.
    if (!image && !hover) {
        page->HitTestObjects(engine, x, y, image, hover, 1);
        // The block's own search has already missed at this point, so a picture of that block
        // reported by the page is dropped.
        if (image && image->TextObj && image->TextObj->Paragraph() &&
            image->TextObj->Paragraph()->Block() == other)
            image = nullptr;
    }
    return image;
}

}  // namespace

// Takes screen pixels and compares them in layout units: at 96 dpi on screen and 600 in the
// layout, x 48 becomes 300. ScreenRes must be above zero, which HitTest checks before the call.
bool TLXORTFEnginePaint::HitPlacedObjectAt(int32_t x, int32_t y) {
    const int32_t lx = platform::MulDiv(x, GetLayoutResX(), ScreenRes);
    const int32_t ly = platform::MulDiv(y, GetLayoutResY(), ScreenRes);
    for (int32_t i = 0; i < PlacedObjectCount(); ++i) {
        const TLXODrawRect& r = PlacedObjects(i);
        // Left and top edges belong to the rectangle, right and bottom edges do not, so two
        // objects that touch do not both claim the shared edge. Where objects overlap, the first
        // in the list wins.
        if (r.Object && r.Rect.Left <= lx && lx < r.Rect.Right && r.Rect.Top <= ly &&
            ly < r.Rect.Bottom) {
            // HitTest answers false after this hit, so a caller learns of it from HitPlacedObject
            // and not from the result.
            HitPlacedObject = r.Object;
            return true;
        }
    }
    return false;
}

// Looks for a table border at a point given in p's own coordinates. On a miss block, par, pos and
// hitFlags keep their values, so HitTest can go on to the text lines with its outputs still
// cleared.
bool TLXORTFEnginePaint::HitTableBorder(TLXOVirtPage* p, int32_t px, int32_t py, uint32_t modes,
                                        int32_t entry, TLXORTFDataBlock*& block, TParagraph*& par,
                                        int32_t& pos, uint16_t& hitFlags) {
    int32_t code = 0;
    const int32_t i = p->FindTableBorderAt(px, py, code, true, modes);
    TLXOPageLine rec;
    if (i < 0 || code == 0 || !p->GetLine(i, rec) || !rec.Par) return false;
    // The added bit is reported in hitFlags and, unless 0x800 is set, also moves the position from
    // 0 to the end of the row, as for a hit on the row's bottom.
    if (EditOptionsEx.Contains(TLXOEditOptionEx::lxoIgnoreSingleCellSelection) &&
        (code & kBorderCorner))
        code |= kBorderRowBottom;
    hitFlags = static_cast<uint16_t>(code);
    par = rec.Par;
    // A row-bottom hit lands at the end of the paragraph's last child, or at the paragraph's own
    // end when it has no children. Other codes, and those with 0x800, give position 0 of the
    // paragraph itself.
    if ((code & kBorderRowBottom) && !(code & 0x800)) {
        if (par->HasChildren()) par = par->LastChild();
        pos = par->Count();
    } else {
        pos = 0;
    }
    block = par->Block();
    // The line index counts within p, which may be the page of a placed block, while entry names
    // the desktop page on which that block is shown.
    HitBorderLine = i;
    HitBorderEntry = entry;
    return true;
}

// Turns an x on the line's page into a character position. Flags are added to hitFlags, so the
// special-line bit HitTest has set before the call survives.
void TLXORTFEnginePaint::HitInLine(const TLXOPageLine& rec, int64_t px, bool exactSearch,
                                   int32_t& pos, uint16_t& hitFlags) {
    TParagraph* par = rec.Par;
    const int32_t count = par->Count();
    const char16_t* text = par->Text();
    // Boxes, group ends and line numbers beyond the paragraph's current lines have no measurable
    // text. They give the paragraph's end and leave PastLineEnd as the caller set it.
    if (rec.IsBox() || (rec.Flags & kLineGroupClose) || rec.LineNo >= par->Lines().size()) {
        pos = count;
        return;
    }
    const TLXOParLine& line = par->Lines()[rec.LineNo];
    // The clamp keeps start within 0 to count, and the test of start against count below comes
    // before text[start] is read.
    const int32_t start = std::clamp(line.StartPos, 0, count);
    // Distance from the start of the line's text: px 900 with X 200 and offset 100 gives 600, and
    // a point left of the text gives a negative value. 64 bits keep the subtraction from
    // overflowing.
    const int64_t rel = px - rec.X - rec.TextOffset;
    // An empty line, or one that holds just a line break, has no character to measure, so the
    // caret goes to its start and the point counts as past the end.
    if (start >= count || text[start] == 10) {
        pos = start;
        PastLineEnd = true;
    } else {
        bool exact = false;
        pos = std::clamp(par->PosFromX(rec.LineNo, Clamp32(rel), exact), 0, count);
        // A character hit lies inside the text; a miss right of the line's
        // start lies past its end.
        if (exact) hitFlags |= kHitInText;
        PastLineEnd = !exact && rel > 0;
        // Right of a line break: onto the break.
        if (pos > start && text[pos - 1] == 10) --pos;
    }
    // Despite its name, exactSearch is set when the point lay on no line and HitTest took one from
    // its second search. The side flags below are therefore given just for such points.
    if (!exactSearch) return;
    if (rel > 0) {
        hitFlags |= kHitRightOfText;
        // Steps back so that the caret stays on the line it was aimed at. In "ab cd" wrapped after
        // the blank, position 3 has a single blank before it and letters on both sides, so it
        // becomes 2. A run of several blanks is left alone.
        if (pos > 0) {
            if (text[pos - 1] == 10)
                --pos;
            else if (pos >= 2 && pos < count && IsBlank(text[pos - 1]) && !IsBlank(text[pos - 2]) &&
                     !IsBlank(text[pos]))
                --pos;
        }
        // A position at a wrap is both the end of one line and the start of the next.
        // MoveCaretToHit passes this mark to the cursor so that the caret shows at the line's end.
        FHitCaretAtLineEnd = true;
    } else {
        hitFlags |= kHitLeftOfText;
    }
}

// Finds the text position in a placed block from a point already relative to that block. When no
// line is found, or the line is a box, the outputs stay as they were.
void TLXORTFEnginePaint::HitPlacedBlockText(TLXOVirtPage* atPage, TLXORTFDataBlock* at, int32_t bx,
                                            int32_t by, TLXORTFDataBlock*& block, TParagraph*& par,
                                            int32_t& pos) {
    const int32_t i = atPage->FindLineAt(bx, by, true);
    TLXOPageLine r;
    if (i < 0 || !atPage->GetLine(i, r) || !r.Par || r.IsBox()) return;
    par = r.Par;
    block = at;
    bool exact = false;
    pos = std::clamp(
        par->PosFromX(r.LineNo, Clamp32(static_cast<int64_t>(bx) - r.X - r.TextOffset), exact), 0,
        par->Count());
}

// The order of the steps is the order of precedence: placed objects, resize handles, front
// pictures, table borders, text lines, then pictures behind the text. The result is true when a
// paragraph was found; after false, obj, handle, hover or HitPlacedObject may still hold a hit, so
// callers interested in those must read them as well.
bool TLXORTFEnginePaint::HitTest(int32_t entry, int32_t x, int32_t y, TLXORTFDataBlock*& block,
                                 TParagraph*& par, int32_t& pos, uint16_t& hitFlags,
                                 TLXOTextObj*& obj, int32_t& handle, TLXOPageHoverRects*& hover,
                                 bool inTwips, int32_t flags) {
    // 1.
    block = nullptr;
    par = nullptr;
    pos = 0;
    hitFlags = 0;
    obj = nullptr;
    handle = 0;
    hover = nullptr;
    // These members are results too. Clearing them before the first return keeps an early exit
    // from leaving the answers of the previous call behind.
    PastLineEnd = false;
    BelowAllLines = false;
    HitPlacedObject = nullptr;
    FHitCaretAtLineEnd = false;
    TLXORTFDataBlock* shown = GetDisplayedBlock();
    TLXORTFDataCursor* cursor = HasRTFData() ? GetRTFData()->Cursor() : nullptr;
    // The cursor's block when it is not the displayed one, such as a header being edited; null
    // when the caret is in the displayed block or there is no cursor.
    TLXORTFDataBlock* other = cursor && cursor->Block != shown ? cursor->Block : nullptr;
    // Taken now because other is replaced or cleared below, while step 11 still has to know where
    // the caret was.
    const bool caretInShown = !other;
    // 2: the embedded objects that painted themselves on the screen.
    if (entry < 0 && (flags & kHitPlacedObjects) && ScreenRes > 0 && HitPlacedObjectAt(x, y))
        return false;
    // 3.
    TLXODesktopPage e;
    TLXOVirtPage* page = nullptr;
    if (entry < 0 || !shown || !GetPageInfo(entry, e, page)) return false;
    // 4.
    if (inTwips) {
        // There are 1440 twips to an inch: at a page resolution of 600, x 720 becomes 300.
        x = platform::MulDiv(x, page->ResX, 1440);
        y = platform::MulDiv(y, page->ResY, 1440);
    }
    // 6 (before the placed blocks are looked up, so that they are found at
    // the page point the painter drew them at).
    if (!(flags & kHitNoMarginCorrection)) {
        // Must follow the twips conversion, because the hidden margins are added in the page's
        // layout units.
        x = Clamp32(static_cast<int64_t>(x) + HiddenLeft(e, *page));
        y = Clamp32(static_cast<int64_t>(y) + HiddenTop(e, *page));
    }
    // 5: a placed block under the point replaces the cursor's block.
    TLXOVirtPage* blockPage = nullptr;
    int32_t dx = 0, dy = 0;
    // Without kHitPlacedBlocks the cursor's block is searched just while DragSelectStep runs;
    // otherwise the displayed page alone is searched for lines.
    if ((other || (flags & kHitPlacedBlocks)) && (FDragStepRunning || (flags & kHitPlacedBlocks))) {
        // PlacedBlockAt turns the point it is given into one relative to the block found, so it
        // works on copies and x and y stay page coordinates.
        int32_t bx = x, by = y;
        TLXORTFDataBlock* at = page->PlacedBlockAt(bx, by);
        // During a drag another block takes over just when both are headers or footers, for
        // example from the header to the footer of a page.
        if (at && ((flags & kHitPlacedBlocks) || (IsHeaderOrFooter(other) && IsHeaderOrFooter(at))))
            other = at;
        if (other && page->PlacedBlockOffset(other, dx, dy))
            blockPage = other->GetPage(0);
        else
            other = nullptr;
        // From here on the four values agree: either blockPage and other name the placed block and
        // dx, dy its offset, or both are null and the offset is zero, so the later subtractions of
        // dx and dy need no test.
        if (!blockPage) {
            other = nullptr;
            dx = dy = 0;
        }
    } else {
        other = nullptr;
    }
    // 7: the resize handles of the selected object.
    if (SizerPageEntry == entry) {
        // Handles count from 1, so that 0 can mean no handle; the first entries of SizerRects and
        // kHandleCodes are placeholders.
        for (int32_t h = 1; h <= 8; ++h) {
            const platform::TRect& r = SizerRects[static_cast<size_t>(h)];
            // All four edges count as inside, and where handles overlap the lower number wins. The
            // hit ends the test with par still null, so the text beneath a handle is not reported.
            if (r.Left <= x && x <= r.Right && r.Top <= y && y <= r.Bottom) {
                obj = cursor ? cursor->GetSelectedObject() : nullptr;
                handle = h;
                hitFlags = kHandleCodes[h];
                return false;
            }
        }
    }
    // 8: pictures in front of the text.
    if (TLXOVirtPageImage* image = FrontImageAt(this, page, blockPage, other, x, y, dx, dy, hover))
        obj = image->TextObj;
    // 9: table borders.
    TLXOVirtPage* searchPage = blockPage ? blockPage : page;
    uint32_t modes = 0;
    if (EditOptions.Contains(TLXOEditOption::lxoTableResizing)) modes |= kTableResizing;
    if (EditOptions.Contains(TLXOEditOption::lxoTableColumnResizing)) modes |= kTableColumnResizing;
    if (EditOptions.Contains(TLXOEditOption::lxoTableRowResizing)) modes |= kTableRowResizing;
    // Steps 9 and 11 share this call. It captures by reference, so a hit fills the outputs of
    // HitTest directly.
    auto tableBorder = [&](TLXOVirtPage* p, int32_t px, int32_t py) {
        return HitTableBorder(p, px, py, modes, entry, block, par, pos, hitFlags);
    };
    // Borders come before the line search, so text close to a border does not hide it. A front
    // picture found above stays in obj.
    if (tableBorder(searchPage, x - dx, y - dy)) return true;
    // 10: the line under the point.
    int32_t li = searchPage->FindLineAt(x - dx, y - dy, false);
    // Read straight after the first search, before the second one runs. DragSelectStep uses it to
    // choose between the last and the first text of a page.
    BelowAllLines = searchPage->BelowAllLines;
    // The point lies on no line of the placed block, so the page's own lines are tried. When one
    // is found the block is forgotten as a whole, since a leftover offset would shift the x
    // computed in step 12.
    if (li < 0 && blockPage) {
        const int32_t i = page->FindLineAt(x, y, true);
        if (i >= 0) {
            li = i;
            searchPage = page;
            blockPage = nullptr;
            other = nullptr;
            dx = dy = 0;
        }
    }
    bool exactSearch = false;
    // Second search, with the last argument true, for a point that lies on no line. PastLineEnd is
    // preset for lines HitInLine does not measure.
    if (li < 0) {
        li = searchPage->FindLineAt(x - dx, y - dy, true);
        PastLineEnd = true;
        exactSearch = true;
    }
    TLXOPageLine rec;
    if (li < 0 || !searchPage->GetLine(li, rec) || !rec.Par) {
        // 11: a block placed at the point.
        int32_t bx = x, by = y;
        TLXORTFDataBlock* at = page->PlacedBlockAt(bx, by);
        TLXOVirtPage* atPage = at ? at->GetPage(0) : nullptr;
        if (atPage && caretInShown) {
            // With the caret in the displayed block a placed block offers
            // only its pictures and table borders; its text is entered
            // with flag bit 1.
            TLXOVirtPageImage* img = nullptr;
            TLXOPageHoverRects* h = nullptr;
            atPage->HitTestObjects(this, bx, by, img, h, 1);
            // The picture or hover area of the placed block replaces one found earlier on the
            // page; a miss keeps the earlier one.
            if (img) obj = img->TextObj;
            if (h) hover = h;
            if (tableBorder(atPage, bx, by)) return true;
        } else if (atPage) {
            HitPlacedBlockText(atPage, at, bx, by, block, par, pos);
        }
    } else {
        // 12.
        const int64_t px = static_cast<int64_t>(x) - dx;
        if (IsSpecialType(rec.Par) || rec.IsBox()) hitFlags |= kHitSpecialLine;
        // HitInLine sets PastLineEnd afresh for lines it measures, so this matters for boxes and
        // group ends: with X 200, a point at 205 is not past the end, one at 210 leaves the mark
        // as it was.
        if (px < static_cast<int64_t>(rec.X) + 10) PastLineEnd = false;
        par = rec.Par;
        block = par->Block();
        HitInLine(rec, px, exactSearch, pos, hitFlags);
        // 13.
        if (!obj) obj = par->ObjectAt(pos);
    }
    // 14: pictures behind the text, beside it or where no text is.
    if (!obj && (PastLineEnd || !par)) {
        TLXOVirtPageImage* behind = nullptr;
        TLXOPageHoverRects* h = nullptr;
        // Searches the displayed page at the page point, even when the line came from a placed
        // block.
        page->HitTestObjects(this, x, y, behind, h, 2);
        // The picture replaces the text position, so the call answers false with obj set. hitFlags
        // keep what the line gave.
        if (behind) {
            obj = behind->TextObj;
            par = nullptr;
            pos = 0;
            block = nullptr;
        }
    }
    return par != nullptr;
}

// Text positions alone, from a point in twips: with flags 0 neither placed objects nor placed
// blocks outside a drag are tried. Hits on handles and pictures are dropped, so false can also
// mean that one of those was hit.
bool TLXORTFEnginePaint::HitTwips(int32_t entry, int32_t x, int32_t y, TParagraph*& par,
                                  int32_t& pos, uint16_t& hitFlags) {
    TLXORTFDataBlock* block = nullptr;
    TLXOTextObj* obj = nullptr;
    int32_t handle = 0;
    TLXOPageHoverRects* hover = nullptr;
    return HitTest(entry, x, y, block, par, pos, hitFlags, obj, handle, hover, true, 0) && par;
}

// Moves the caret to a position found by a hit test. It relies on FHitCaretAtLineEnd from the
// latest HitTest, so no other hit test may run in between.
bool TLXORTFEnginePaint::MoveCaretToHit(TParagraph* par, int32_t pos, uint16_t hitFlags,
                                        bool stayInBlock) {
    TLXORTFDataCursor* cursor = HasRTFData() ? GetRTFData()->Cursor() : nullptr;
    if (!cursor || !par || !par->Block()) return false;
    TLXORTFDataBlock* target = par->Block();
    const bool blockChange = target != cursor->Block;
    if (blockChange) {
        // Without a handler the change is allowed. The handler is asked before the read-only and
        // stayInBlock tests, so it may be called for a move that is then refused.
        bool allow = true;
        if (OnLeaveRTFDataBlock) OnLeaveRTFDataBlock(this, target, allow);
        if (!allow || (target->Readonly && !IsBodyKind(target)) || stayInBlock) return false;
    }
    // The merged-cell zone never shows the caret at a line end.
    cursor->CaretAtLineEnd = FHitCaretAtLineEnd && !(hitFlags & kBorderCorner);
    // Recorded before MoveTo, while CaretPar is still the paragraph being left.
    if (blockChange && EditOptions.Contains(TLXOEditOption::lxoActivateUndo) && cursor->CaretPar)
        GetRTFData()->AddUndo(cursor->CaretPar, 1, 0, nullptr, false);
    // With an Alt key held the edit-field rules do not redirect the caret.
    const bool free = AltKeyDown && AltKeyDown();
    // The edit-field rules have to be switched on again on both ways out, hence the catch that
    // rethrows.
    if (free) cursor->DisableForms();
    try {
        cursor->MoveTo(par, pos, true, true);
    } catch (...) {
        if (free) cursor->EnableForms();
        throw;
    }
    if (free) cursor->EnableForms();
    cursor->ReadCPAttr();
    if (blockChange) Repaint();
    return true;
}

// WindowToPage turns x and y in place from window pixels into the twips HitTwips expects. False
// means the caret was not moved.
bool TLXORTFEnginePaint::PointToCaret(int32_t x, int32_t y, bool stayInBlock) {
    const int32_t entry = WindowToPage(x, y, false, false);
    if (entry < 0) return false;
    PlacedSearchEntry = entry;
    TParagraph* par = nullptr;
    int32_t pos = 0;
    uint16_t hitFlags = 0;
    if (!HitTwips(entry, x, y, par, pos, hitFlags)) return false;
    // MoveCaretToHit tests for read-only blocks just when the block changes; here such a block is
    // refused even if the caret is already in it.
    if (par->Block() && par->Block()->Readonly && !IsBodyKind(par->Block())) return false;
    return MoveCaretToHit(par, pos, hitFlags, stayInBlock);
}

// One step of a drag selection; x and y are twips on the page of entry. A call made while a step
// is running is refused, and the same flag lets HitTest search the cursor's placed block.
bool TLXORTFEnginePaint::DragSelectStep(int32_t entry, int32_t x, int32_t y, bool stayInBlock) {
    if (FDragStepRunning) return false;
    FDragStepRunning = true;
    // Clears the flag on each way out, including an exception from MoveTo; left set, it would
    // block all later steps.
    struct TGuard {
        bool& Flag;
        ~TGuard() { Flag = false; }
    } guard{FDragStepRunning};
    // 1.
    TLXODesktopPage e;
    TLXOVirtPage* page = nullptr;
    if (!GetPageInfo(entry, e, page)) return false;
    PlacedSearchEntry = entry;
    const long double scale = ZoomFactor * ScreenRes;
    // Keeps x from passing the page's right edge: a page 816 pixels wide at 96 dpi and zoom 1
    // gives a limit of 12240 twips. The test avoids dividing by a zero scale.
    if (scale > 0) x = std::min(x, Round32((e.Right - e.Left) / scale * 1440));
    TParagraph* par = nullptr;
    int32_t pos = 0;
    uint16_t hitFlags = 0;
    // The result is not needed, since par stays null when no text was hit.
    HitTwips(entry, x, y, par, pos, hitFlags);
    // 2: no paragraph: the header above the top margin, the footer below
    // the bottom margin, else the page's last or first text.
    if (!par && ScreenRes > 0) {
        // Margins are brought to twips to match y: 96 pixels at 96 dpi are 1440. A y exactly on a
        // margin belongs to the body.
        const int32_t top = platform::MulDiv(e.MarginTopPx, 1440, ScreenRes);
        const int32_t bottom = e.HeightTw - platform::MulDiv(e.MarginBottomPx, 1440, ScreenRes);
        TLXORTFDataBlock* special = y < top      ? PageHeaderFooter(1, entry)
                                    : y > bottom ? PageHeaderFooter(2, entry)
                                                 : nullptr;
        if (special) {
            par = special->GetFirstPar();
            pos = 0;
        } else if (BelowAllLines) {
            PageLastTextPos(entry, par, pos);
        } else {
            PageFirstTextPos(entry, par, pos);
        }
        // A table paragraph is a container, so the caret goes into its first cell. Should par
        // still be null, MoveCaretToHit refuses it.
        if (par && par->ParType() == kParTypeTable) {
            par = par->FirstCell();
            pos = 0;
        }
    }
    // 3.
    return MoveCaretToHit(par, pos, hitFlags, stayInBlock);
}

// Records the hot range in the cursor, or clears it when first is null. True means a range is set
// or was just cleared; false means there is no cursor or there was nothing to clear.
bool TLXORTFEnginePaint::SetHotText(TParagraph* first, TParagraph* last, int32_t p3, int32_t p2,
                                    int32_t p1) {
    TLXORTFDataCursor* cursor = HasRTFData() ? GetRTFData()->Cursor() : nullptr;
    if (!cursor) return false;
    // A missing last makes the range one paragraph, with p2 at its end. This has to come before
    // the comparison below, or the same range would look new each time.
    if (first && !last) {
        last = first;
        p2 = first->Count();
    }
    const bool recorded = cursor->HotFirstPar != nullptr;
    if (!recorded && !first) return false;
    // Asking again for the recorded range changes nothing and raises no event, so repeated calls
    // while the mouse stays on it cost little.
    if (first == cursor->HotFirstPar && last == cursor->HotLastPar && p3 == cursor->HotState[0] &&
        p2 == cursor->HotState[1] && p1 == cursor->HotState[2])
        return true;
    platform::TObject* sender = GetEditor();
    if (!sender) sender = this;
    if (first) {
        // Paragraphs of the former range keep their old number; a range is told apart by comparing
        // with the one in HotState[3].
        const int32_t id = cursor->NewHotID();
        cursor->HotFirstPar = first;
        cursor->HotLastPar = last;
        cursor->HotState[0] = p3;
        cursor->HotState[1] = p2;
        cursor->HotState[2] = p1;
        cursor->HotState[3] = id;
        // Every paragraph of the range, in document order, carries its
        // number (a last paragraph before the first ends the walk at the
        // block's end).
        for (TParagraph* p = first; p; p = p->NextPar()) {
            p->HotID = id;
            if (p == last) break;
        }
        // Raised after the cursor and the paragraphs are updated, so a handler sees the new range.
        // Going straight from one range to another raises this event without OnDeactivateHotStyle.
        if (OnActivatingHotStyle) OnActivatingHotStyle(sender, first, p3);
    } else {
        cursor->HotFirstPar = nullptr;
        cursor->HotLastPar = nullptr;
        std::fill(std::begin(cursor->HotState), std::end(cursor->HotState), 0);
        if (OnDeactivateHotStyle) OnDeactivateHotStyle(sender);
    }
    return true;
}

// Scrolls just as far as needed to show a position of the cursor's block, and answers true when
// the scroll position really changed. False thus also covers a position already in view.
bool TLXORTFEnginePaint::ScrollToPosition(TParagraph* par, int32_t pos, TLXOTextObj* obj,
                                          int32_t margin, bool centre) {
    TLXORTFDataCursor* cursor = HasRTFData() ? GetRTFData()->Cursor() : nullptr;
    if (!cursor || !par || par->Block() != cursor->Block) return false;
    int32_t entry = -1, x = 0, y = 0;
    bool placed = false;
    // A positioned picture of the displayed block: its own place.
    if (obj && obj->Paragraph() && obj->Paragraph()->Block() == GetDisplayedBlock() &&
        (obj->HasMode(TLXOTextObjMode::lxomAnchorPar) ||
         obj->HasMode(TLXOTextObjMode::lxomAnchorPage))) {
        int32_t w = 0, h = 0;
        if (GetObjectScreenRect(obj, x, y, w, h, entry)) {
            // The object's rectangle is relative to the window; adding the scroll offsets makes it
            // comparable with sx and sy below.
            x = Clamp32(static_cast<int64_t>(x) + HorzScrollPos());
            y = Clamp32(static_cast<int64_t>(y) + VertScrollPos());
            placed = true;
        }
    }
    if (!placed) {
        if (!PositionToWindow(par->Block(), par, pos, entry, x, y, 0)) return false;
        // The space before a paragraph is not part of its first line's text.
        if (par->LineCount() > 0 && par->LineOfPos(pos, false) == 0) {
            // The attribute is in twips: 240 at 96 dpi and zoom 1 moves y down by 16 pixels, to
            // the text itself.
            const int32_t before = par->GetAttr(AttrCode::SpaceBefore, 0);
            y = Clamp32(static_cast<int64_t>(y) +
                        Round32(static_cast<long double>(before) / 1440 * ScreenRes * ZoomFactor));
        }
    }
    const int32_t sx = HorzScrollPos();
    const int32_t sy = VertScrollPos();
    // 64-bit sizes keep the sums and products below from overflowing; the results are clamped when
    // they are set.
    const int64_t H = ClientHeight;
    const int64_t W = ClientWidth;
    int64_t newY = sy;
    if (centre) {
        newY = static_cast<int64_t>(y) - margin;
    } else if (y < sy) {
        newY = static_cast<int64_t>(y) - 10;
    } else if (EditOptionsEx.Contains(TLXOEditOptionEx::lxoScrollLineWise)) {
        // This height stands in when the paragraph has changed since its metrics were made, or
        // when pos is at the end, where there is no character.
        int32_t charPx = 16;
        if (!par->HasState(kParChanged) && pos >= 0 &&
            pos < static_cast<int32_t>(par->Metrics().size())) {
            const int32_t resY = GetLayoutResY();
            if (resY > 0)
                charPx = platform::MulDiv(par->Metrics()[static_cast<size_t>(pos)].Height,
                                          ScreenRes, resY);
        }
        // A character 20 pixels high gives 22, or 33 at zoom 1.5. With a window height of 600 and
        // y 1000, the new position 433 puts the line's bottom at the window's bottom.
        const int64_t h = Round32(static_cast<long double>(std::max(16, charPx + 2)) * ZoomFactor);
        if (y > sy + H - h) newY = y + h - H;
    } else {
        const int64_t limit = static_cast<int32_t>(LayoutMode) > 2 ? Round32(ZoomFactor * 16) : 32;
        // The target lands margin pixels below the window's top: y 1000 with margin 400 scrolls to
        // 600.
        if (y > sy + H - limit) newY = static_cast<int64_t>(y) - margin;
    }
    int64_t newX = sx;
    // Left of the window, 10 pixels of room are kept. Near the right edge the target goes to two
    // thirds of the width: x 1200 with width 900 scrolls to 600.
    if (x < sx)
        newX = static_cast<int64_t>(x) - 10;
    else if (x > sx + W - 32)
        newX = static_cast<int64_t>(x) - W * 2 / 3;
    if (newY != sy) SetVertScrollPos(Clamp32(newY));
    if (newX != sx) SetHorzScrollPos(Clamp32(newX));
    // The positions are read back, because a scroll setter may settle on another value than the
    // one asked for.
    const bool changed = HorzScrollPos() != sx || VertScrollPos() != sy;
    if (changed) Repaint();
    return changed;
}

// Brings the caret into view unless KeepScroll holds the view still. The margin of two thirds of
// the window's height leaves more text above the caret than below it.
bool TLXORTFEnginePaint::PlaceCaret() {
    TLXORTFDataCursor* cursor = HasRTFData() ? GetRTFData()->Cursor() : nullptr;
    if (KeepScroll || !cursor || !cursor->CaretPar) return false;
    return ScrollToPosition(cursor->CaretPar, cursor->CaretPos, cursor->GetSelectedObject(),
                            ClientHeight * 2 / 3, false);
}

}  // namespace richtext
