// Coordinate mapping of the painting engine: window points to desktop
// entries, entry twips and page device units, and paragraph positions back
// to window pixels, page twips and the entries that show them.
#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/system/sysutils.h"
#include "richtext/layout/enginepaint.h"
#include "richtext/layout/pages.h"
#include "richtext/layout/paintcontext.h"
#include "richtext/model/cursor.h"
#include "richtext/model/document.h"
#include "richtext/model/pagesetup.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"

namespace richtext {

namespace {

// The character position of a text object in its paragraph; -1 when the
// paragraph holds no character that refers to it.
int32_t PositionOfObject(const TLXOTextObj* obj) {
    TParagraph* par = obj ? obj->Paragraph() : nullptr;
    if (!par) return -1;
    const int32_t k = par->IndexOfObject(obj);
    if (k < 0) return -1;
    // The references characters hold are one higher than the object's index, so the object at
    // index 0 is looked for as 1. The first character that refers to it wins.
    for (int32_t p = 0; p < par->Count(); ++p)
        if (par->ObjRefAt(p) == k + 1) return p;
    return -1;
}

}  // namespace

// Rounds to the nearest integer, halves away from zero: 2.5 gives 3 and -2.5 gives -3. NaN is
// tested first because both range comparisons are false for it. The range tests come before
// llround so that a value too large for 32 bits ends at the limit instead of being cut off by the
// cast.
int32_t TLXORTFEnginePaint::Round32(long double v) {
    if (std::isnan(v)) return 0;
    if (v >= static_cast<long double>(INT32_MAX)) return INT32_MAX;
    if (v <= static_cast<long double>(INT32_MIN)) return INT32_MIN;
    return static_cast<int32_t>(std::llround(v));
}

// Callers add or subtract in 64 bits and pass the result here, so a sum past the 32-bit range
// stops at the limit instead of wrapping to the other sign.
int32_t TLXORTFEnginePaint::Clamp32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// A null block counts as no body, so the result of GetDisplayedBlock can be passed in untested.
bool TLXORTFEnginePaint::IsBodyKind(const TLXORTFDataBlock* block) {
    return block && (block->Kind() == TLXOPagePropertyKind::lxoIsBody ||
                     block->Kind() == TLXOPagePropertyKind::lxoIsLoadedBody);
}

// Gives the left margin the entry leaves out, in page units, and 0 when the entry shows it. The
// margin is kept in screen pixels, so 96 pixels at a ScreenRes of 96 become 600 units on a page
// with ResX 600. ZoomFactor takes no part.
int32_t TLXORTFEnginePaint::HiddenLeft(const TLXODesktopPage& e, const TLXOVirtPage& page) const {
    if (!(e.Flags & kEntryNoHorzMargins) || ScreenRes <= 0) return 0;
    return platform::MulDiv(e.MarginLeftPx, page.ResX, ScreenRes);
}

int32_t TLXORTFEnginePaint::HiddenTop(const TLXODesktopPage& e, const TLXOVirtPage& page) const {
    // The vertical margin counts as hidden only while a body block is displayed; for another kind
    // of block the flag alone changes nothing.
    if (!(e.Flags & kEntryNoVertMargins) || !IsBodyKind(GetDisplayedBlock()) || ScreenRes <= 0)
        return 0;
    return platform::MulDiv(e.MarginTopPx, page.ResY, ScreenRes);
}

// Turns page units into desktop pixels by way of inches: 300 units at a resolution of 600 are half
// an inch, which at a ScreenRes of 96 and a ZoomFactor of 1.5 makes 72 pixels, added to the
// entry's Left and OriginX. The scroll position is not subtracted; callers that need window pixels
// do that themselves. Without a usable resolution the entry's origin is returned.
int32_t TLXORTFEnginePaint::PageToDesktopX(const TLXODesktopPage& e, int32_t units,
                                           int32_t res) const {
    if (res <= 0) return e.Left + e.OriginX;
    const long double px = static_cast<long double>(units) / res * ScreenRes * ZoomFactor;
    return Clamp32(static_cast<int64_t>(Round32(px)) + e.Left + e.OriginX);
}

// Works like PageToDesktopX on the other axis. ScreenRes serves both directions, so only the page
// resolution passed in may differ.
int32_t TLXORTFEnginePaint::PageToDesktopY(const TLXODesktopPage& e, int32_t units,
                                           int32_t res) const {
    if (res <= 0) return e.Top + e.OriginY;
    const long double px = static_cast<long double>(units) / res * ScreenRes * ZoomFactor;
    return Clamp32(static_cast<int64_t>(Round32(px)) + e.Top + e.OriginY);
}

// Finds the desktop entry under a window point and rewrites x and y from window pixels to twips
// from that entry's top left corner. They are written only at the very end, so a result of -1
// leaves the caller's values as they were. AboveFirstPage is updated in either case.
int32_t TLXORTFEnginePaint::WindowToPage(int32_t& x, int32_t& y, bool nearest, bool anyX) {
    const int32_t n = GetPageCount();
    // Entries are kept in desktop coordinates, so the scroll position is added before anything is
    // compared, in 64 bits to rule out overflow.
    const int64_t X = static_cast<int64_t>(x) + HorzScrollPos();
    const int64_t Y = static_cast<int64_t>(y) + VertScrollPos();
    // 1.
    AboveFirstPage =
        n > 0 && Y < static_cast<int64_t>(DesktopPages[0].Top) + DesktopPages[0].MarginTopPx;
    // 2: single-column modes select by Y alone.
    if (static_cast<int32_t>(LayoutMode) <= 2) anyX = true;
    // 3.
    int32_t found = -1;
    for (int32_t i = 0; i < n && found < 0; ++i) {
        const TLXODesktopPage& e = DesktopPages[static_cast<size_t>(i)];
        // Top and Left belong to the entry, Bottom and Right do not, so a pixel where two entries
        // touch belongs to just one of them.
        if (e.Top <= Y && Y < e.Bottom && (anyX || (e.Left <= X && X < e.Right))) found = i;
    }
    // 4.
    if (found < 0) {
        if (!nearest || n == 0) return -1;
        if (Y < DesktopPages[0].Top) {
            found = 0;
        } else {
            // The point is level with an entry but beside it: the search runs backwards, so of
            // several entries in one row the one with the highest index is taken.
            for (int32_t i = n - 1; i >= 0 && found < 0; --i) {
                const TLXODesktopPage& e = DesktopPages[static_cast<size_t>(i)];
                if (e.Top <= Y && Y < e.Bottom) found = i;
            }
            // The point lies in a vertical gap, and the first entry that starts below it is taken.
            // With entries at 0 to 100 and 120 to 220, a Y of 110 selects the second one. A Y of
            // 230 finds none, so callers must expect -1 even when they ask for the nearest entry.
            for (int32_t i = 0; i < n && found < 0; ++i)
                if (DesktopPages[static_cast<size_t>(i)].Top > Y) found = i;
        }
        if (found < 0) return -1;
    }
    // 5.
    const TLXODesktopPage& e = DesktopPages[static_cast<size_t>(found)];
    // Screen pixels per inch at the current zoom. At a ScreenRes of 96 and a ZoomFactor of 2 the
    // scale is 192, so a point 96 pixels right of the entry's Left is half an inch in and gives
    // 720 twips.
    const long double scale = ZoomFactor * ScreenRes;
    if (scale <= 0) return -1;
    x = Round32((X - e.Left) / scale * 1440);
    y = Round32((Y - e.Top) / scale * 1440);
    return found;
}

// Works on its own copies of x and y, which WindowToPage turns into twips; the margins are
// converted to twips as well, so the comparisons are independent of the zoom. The area stays 0
// when no entry is hit.
int32_t TLXORTFEnginePaint::WindowToPageArea(int32_t x, int32_t y, int32_t& area, bool anyX) {
    area = 0;
    TLXORTFDataBlock* block = GetDisplayedBlock();
    // A displayed block that the document does not hold is rejected before any entry is looked at.
    if (block && (!HasRTFData() || !GetRTFData()->HasBlock(block))) return -1;
    const int32_t entry = WindowToPage(x, y, false, anyX);
    if (entry < 0 || ScreenRes <= 0) return entry;
    const TLXODesktopPage& e = DesktopPages[static_cast<size_t>(entry)];
    auto tw = [this](int32_t px) { return platform::MulDiv(px, 1440, ScreenRes); };
    TLXODesktopPage copy;
    TLXOVirtPage* page = nullptr;
    GetPageInfo(entry, copy, page);
    // The lower end of the used part of the page, in twips. Without a page or its resolution the
    // limit is INT32_MAX, so area 5 cannot result.
    const int32_t usedTw =
        page && page->ResY > 0 ? platform::MulDiv(page->UsedBottom, 1440, page->ResY) : INT32_MAX;
    // The first match decides, and the vertical margins are tested before the horizontal ones: a
    // point in the top left corner is area 1, not 3. Areas 5 and 6 remain for points inside all
    // four margins, below and within the used height.
    if (y < tw(e.MarginTopPx))
        area = 1;
    else if (y > e.HeightTw - tw(e.MarginBottomPx))
        area = 2;
    else if (x < tw(e.MarginLeftPx))
        area = 3;
    else if (x > e.WidthTw - tw(e.MarginRightPx))
        area = 4;
    else if (y > usedTw)
        area = 5;
    else
        area = 6;
    return entry;
}

// Like WindowToPage, but x and y come back in the device units of the page found, and the page
// itself is returned. They are rewritten only on a hit; otherwise the result is null, pageNo is 0
// and entry is -1.
TLXOVirtPage* TLXORTFEnginePaint::WindowToVirtPage(int32_t& x, int32_t& y, bool nearest,
                                                   int32_t& pageNo, int32_t& entry) {
    pageNo = 0;
    entry = -1;
    TLXORTFDataBlock* block = GetDisplayedBlock();
    const long double scale = ZoomFactor * ScreenRes;
    if (!block || scale <= 0) return nullptr;
    const int32_t n = GetPageCount();
    for (int32_t pass = 0; pass < 2; ++pass) {
        // The first pass wants an exact hit on any of the entries before the second may widen the
        // search. A YBetween of 360 twips at a ScreenRes of 96 then reaches 24 pixels above a
        // page's top.
        if (pass == 1 && !nearest) break;
        // The tolerance of the second pass: the vertical page gap above a
        // page, any x.
        const int64_t tolerance =
            pass == 0 ? 0 : std::max(0, platform::MulDiv(YBetween, ScreenRes, 1440));
        for (int32_t i = 0; i < n; ++i) {
            TLXODesktopPage e;
            TLXOVirtPage* page = nullptr;
            // Entries without a page or with a resolution of 0 are passed over, since the code
            // below divides by both resolutions.
            if (!GetPageInfo(i, e, page) || page->ResX <= 0 || page->ResY <= 0) continue;
            // Computed anew for each entry, because the margin shift added below depends on that
            // entry's flags and page.
            int64_t X = static_cast<int64_t>(x) + HorzScrollPos();
            int64_t Y = static_cast<int64_t>(y) + VertScrollPos();
            if (e.Flags & kEntryNoHorzMargins)
                X += Round32(static_cast<long double>(page->DevLeft) * ScreenRes / page->ResX *
                             ZoomFactor);
            if ((e.Flags & kEntryNoVertMargins) && IsBodyKind(block))
                Y += Round32(static_cast<long double>(page->DevTop) * ScreenRes / page->ResY *
                             ZoomFactor);
            if (!(e.Top - tolerance <= Y && Y < static_cast<int64_t>(e.Bottom) - e.OriginY))
                continue;
            // The pass is tested besides the tolerance because a YBetween of 0 makes the tolerance
            // 0 in the second pass too, and that pass must still accept any x.
            if (tolerance == 0 && pass == 0 && !(e.Left <= X && X < e.Right)) continue;
            entry = i;
            pageNo = e.PageNo;
            x = Round32((X - e.Left) / scale * page->ResX);
            y = Round32((Y - e.Top) / scale * page->ResY);
            return page;
        }
    }
    return nullptr;
}

// Goes from the window point to an entry, from there to a line of its page, and then to a
// character of that line's paragraph. On failure par is null and pos is 0, so callers need not
// clear them.
bool TLXORTFEnginePaint::PointToTextPos(int32_t x, int32_t y, TParagraph*& par, int32_t& pos,
                                        bool nearest) {
    par = nullptr;
    pos = 0;
    const int32_t entry = WindowToPage(x, y, nearest, false);
    TLXODesktopPage e;
    TLXOVirtPage* page = nullptr;
    if (entry < 0 || !GetPageInfo(entry, e, page)) return false;
    // The twips are converted to page units first, 720 twips at ResX 600 giving 300, and the
    // hidden margin is added afterwards because it is already in page units. Lines are stored with
    // the margin included, so without this step the search would be off by the margin.
    const int32_t px =
        Clamp32(static_cast<int64_t>(platform::MulDiv(x, page->ResX, 1440)) + HiddenLeft(e, *page));
    const int32_t py =
        Clamp32(static_cast<int64_t>(platform::MulDiv(y, page->ResY, 1440)) + HiddenTop(e, *page));
    const int32_t i = page->FindLineAt(px, py, false);
    TLXOPageLine line;
    if (i < 0 || !page->GetLine(i, line) || !line.Par) return false;
    par = line.Par;
    bool exact = false;
    // PosFromX counts from where the line's text starts, so both the line's X and its text offset
    // are taken off.
    const int64_t rel = static_cast<int64_t>(px) - line.X - line.TextOffset;
    pos = par->PosFromX(line.LineNo, Clamp32(rel), exact);
    // Count itself is allowed: it is the position behind the last character.
    pos = std::clamp(pos, 0, par->Count());
    return true;
}

// Returns the desktop entry that shows the position, or -1. placedBlock is set only when the
// paragraph belongs to a block other than the displayed one; the block's offset on the page is
// then left in PlacedBlockX and PlacedBlockY, which callers must read before the next search
// overwrites them.
int32_t TLXORTFEnginePaint::FindPageOfPos(TParagraph* par, int32_t pos,
                                          TLXORTFDataBlock*& placedBlock) {
    placedBlock = nullptr;
    TLXORTFDataBlock* shown = GetDisplayedBlock();
    if (!par || !shown) return -1;
    const int32_t n = GetPageCount();
    if (par->Block() == shown) {
        // Text of the displayed block has no offset; clearing both fields keeps one from an
        // earlier search from being added to it.
        PlacedBlockX = 0;
        PlacedBlockY = 0;
        // 1: a hidden paragraph without lines stands for its nearest
        // previous sibling with lines.
        if (par->LineCount() == 0 && (par->HasState(kParHidden) || par->HasState(35))) {
            TParagraph* p = par->Prev();
            while (p && p->LineCount() == 0) p = p->Prev();
            if (p) {
                par = p;
                pos = p->Count();
            }
        }
        if (par->LineCount() == 0) return -1;
        const int32_t line = par->LineOfPos(pos, false);
        const int32_t pageIndex = par->PageOfLine(line);
        // PageNo counts from 1 and pageIndex from 0, so page index 2 is looked for as PageNo 3.
        for (int32_t i = 0; i < n; ++i)
            if (DesktopPages[static_cast<size_t>(i)].PageNo == pageIndex + 1) return i;
        // Shown by another engine of the document: that engine is told.
        TLXOVirtPage* page = shown->GetPage(pageIndex);
        TLXORTFDataCollection* doc = HasRTFData() ? GetRTFData() : nullptr;
        // The engine the page refers to is called only after it was found among the document's
        // engines; until then its pointer is merely compared. The result is -1 even when it was
        // notified, as this engine has no entry for the page.
        if (page && doc && page->SetupEngine && page->SetupEngine != this)
            for (int32_t k = 0; k < doc->EngineCount(); ++k)
                if (doc->Engines(k) == page->SetupEngine) {
                    page->SetupEngine->Notify(1017, page);
                    break;
                }
        return -1;
    }
    // 2: another block is found on the pages that place it, starting at
    // the entry of the last mouse action.
    TLXORTFDataBlock* other = par->Block();
    if (!other || n == 0) return -1;
    // The remembered entry may lie beyond the present entries, so it is clamped. The search then
    // wraps around: with 4 entries and a start of 2 the order is 2, 3, 0, 1. The order matters
    // because one block can be placed on several pages, and the first hit wins.
    const int32_t start = std::clamp(PlacedSearchEntry, 0, n - 1);
    for (int32_t k = 0; k < n; ++k) {
        const int32_t i = (start + k) % n;
        TLXODesktopPage e;
        TLXOVirtPage* page = nullptr;
        int32_t dx = 0, dy = 0;
        if (GetPageInfo(i, e, page) && page->PlacedBlockOffset(other, dx, dy)) {
            PlacedBlockX = dx;
            PlacedBlockY = dy;
            placedBlock = other;
            return i;
        }
    }
    return -1;
}

// Returns the index of the position's line in the line list of the page handed back in page. For
// the displayed block that is the page the entry shows; for a placed block it is page 0 of the
// block itself, so the line's coordinates lack the block's offset and the caller has to add it.
int32_t TLXORTFEnginePaint::LineRecordOf(int32_t entry, TParagraph* par, int32_t pos,
                                         TLXOVirtPage*& page) {
    page = nullptr;
    TLXODesktopPage e;
    TLXOVirtPage* shownPage = nullptr;
    if (!par || !GetPageInfo(entry, e, shownPage)) return -1;
    page = par->Block() == GetDisplayedBlock()
               ? shownPage
               : (par->Block() ? par->Block()->GetPage(0) : nullptr);
    if (!page || par->LineCount() == 0) return -1;
    // The caret shown at a line end belongs to the line it ends.
    TLXORTFDataCursor* cursor = HasRTFData() ? GetRTFData()->Cursor() : nullptr;
    const bool atEnd =
        cursor && cursor->CaretAtLineEnd && cursor->CaretPar == par && cursor->CaretPos == pos;
    const int32_t line = par->LineOfPos(pos, atEnd);
    return page->FindParLine(par, static_cast<uint32_t>(line));
}

// The common first step of PositionToWindow, PositionToPage and InLineObjectRect: it finds the
// entry, the line record and the offset to add to the record's coordinates. shownPage is the page
// on the desktop, whose resolutions are checked here so that callers can divide by them. On false,
// entry may still hold a valid index, so only the return value counts.
bool TLXORTFEnginePaint::PositionRecord(TParagraph* par, int32_t pos, int32_t& entry,
                                        TLXOPageLine& rec, TLXOVirtPage*& shownPage, int32_t& dx,
                                        int32_t& dy) {
    shownPage = nullptr;
    dx = dy = 0;
    TLXORTFDataBlock* placed = nullptr;
    entry = FindPageOfPos(par, pos, placed);
    if (entry < 0) return false;
    TLXOVirtPage* page = nullptr;
    int32_t index = LineRecordOf(entry, par, pos, page);
    // The line may lie on the neighbouring entry (a position at a page end).
    if (index < 0 && !placed)
        for (int32_t other : {entry + 1, entry - 1}) {
            if (other < 0 || other >= GetPageCount()) continue;
            index = LineRecordOf(other, par, pos, page);
            if (index >= 0) {
                entry = other;
                break;
            }
        }
    TLXODesktopPage e;
    if (index < 0 || !page->GetLine(index, rec) || !GetPageInfo(entry, e, shownPage) ||
        shownPage->ResX <= 0 || shownPage->ResY <= 0)
        return false;
    if (placed) {
        dx = PlacedBlockX;
        dy = PlacedBlockY;
    }
    return true;
}

// Adds up block offset, line and character position in page units and only then converts to
// pixels, so rounding happens once. Without kPosWindowRelative the result is in desktop
// coordinates; with kPosLineBottom y is the lower edge of the line instead of the upper.
bool TLXORTFEnginePaint::PositionToWindow(TLXORTFDataBlock* block, TParagraph* par, int32_t pos,
                                          int32_t& entry, int32_t& x, int32_t& y, int32_t flags) {
    (void)block;
    x = 0;
    y = 0;
    TLXOPageLine rec;
    TLXOVirtPage* shownPage = nullptr;
    int32_t dx = 0, dy = 0;
    if (!PositionRecord(par, pos, entry, rec, shownPage, dx, dy)) return false;
    const TLXODesktopPage& e = DesktopPages[static_cast<size_t>(entry)];
    const TLXOParLine& line = par->Lines()[rec.LineNo < par->Lines().size() ? rec.LineNo : 0];
    // LinePosX takes an offset within the line, hence the line's StartPos is subtracted from the
    // paragraph position.
    const int64_t px = static_cast<int64_t>(dx) + rec.X + rec.TextOffset +
                       par->LinePosX(rec.LineNo, pos - line.StartPos);
    const int64_t py =
        static_cast<int64_t>(dy) + rec.Y + ((flags & kPosLineBottom) ? rec.Height : 0);
    x = PageToDesktopX(e, Clamp32(px), shownPage->ResX);
    y = PageToDesktopY(e, Clamp32(py), shownPage->ResY);
    if (flags & kPosWindowRelative) {
        x = Clamp32(static_cast<int64_t>(x) - HorzScrollPos());
        y = Clamp32(static_cast<int64_t>(y) - VertScrollPos());
    }
    return true;
}

// Gives the position in twips on the page, so zoom and scrolling have no influence. With a px of
// 900, a DevLeft of 300 and a ResX of 600, x is 1440, or 2160 if pageRelative is set.
bool TLXORTFEnginePaint::PositionToPage(TLXORTFDataBlock* block, TParagraph* par, int32_t pos,
                                        int32_t& entry, int32_t& x, int32_t& y, bool pageRelative) {
    (void)block;
    x = 0;
    y = 0;
    TLXOPageLine rec;
    TLXOVirtPage* shownPage = nullptr;
    int32_t dx = 0, dy = 0;
    if (!PositionRecord(par, pos, entry, rec, shownPage, dx, dy)) return false;
    const TLXOParLine& line = par->Lines()[rec.LineNo < par->Lines().size() ? rec.LineNo : 0];
    int64_t inLine;
    const int32_t count = par->Count();
    // The last character must have a metric and stand in this very line. If a paragraph of 5
    // characters ends in an empty line starting at 5, the last condition fails and the start of
    // that empty line is used instead.
    if (pos >= count && count > 0 && static_cast<int32_t>(par->Metrics().size()) >= count &&
        count - 1 >= line.StartPos) {
        // At the paragraph's end: the right edge of the last character.
        inLine = static_cast<int64_t>(par->LinePosX(rec.LineNo, count - 1 - line.StartPos)) +
                 par->Metrics()[static_cast<size_t>(count - 1)].Width;
    } else {
        inLine = par->LinePosX(rec.LineNo, pos - line.StartPos);
    }
    int64_t px = static_cast<int64_t>(dx) + rec.X + rec.TextOffset + inLine;
    int64_t py = static_cast<int64_t>(dy) + rec.Y;
    if (!pageRelative) {
        px -= shownPage->DevLeft;
        py -= shownPage->DevTop;
    }
    x = Round32(static_cast<long double>(px) * 1440 / shownPage->ResX);
    y = Round32(static_cast<long double>(py) * 1440 / shownPage->ResY);
    return true;
}

// Gives the whole entry in window pixels. An entry of 0 or more is used directly and par and pos
// are ignored; a negative one is looked up with FindPageOfPos, which also changes PlacedBlockX and
// PlacedBlockY. On false all four sides are 0.
bool TLXORTFEnginePaint::GetPageRect(TParagraph* par, int32_t pos, int32_t& left, int32_t& top,
                                     int32_t& right, int32_t& bottom, int32_t entry) {
    left = top = right = bottom = 0;
    if (entry < 0) {
        TLXORTFDataBlock* placed = nullptr;
        entry = FindPageOfPos(par, pos, placed);
    }
    if (entry < 0 || entry >= GetPageCount()) return false;
    const TLXODesktopPage& e = DesktopPages[static_cast<size_t>(entry)];
    left = Clamp32(static_cast<int64_t>(e.Left) - HorzScrollPos());
    right = Clamp32(static_cast<int64_t>(e.Right) - HorzScrollPos());
    top = Clamp32(static_cast<int64_t>(e.Top) - VertScrollPos());
    bottom = Clamp32(static_cast<int64_t>(e.Bottom) - VertScrollPos());
    return true;
}

bool TLXORTFEnginePaint::PageFirstTextPos(int32_t entry, TParagraph*& par, int32_t& pos) {
    par = nullptr;
    pos = 0;
    TLXODesktopPage e;
    TLXOVirtPage* page = nullptr;
    uint32_t lineNo = 0;
    if (!GetPageInfo(entry, e, page) || !page->FirstTextPos(par, lineNo) || !par) return false;
    // If the page names a line the paragraph no longer has, pos stays 0, the start of the
    // paragraph.
    if (lineNo < par->Lines().size()) pos = par->Lines()[lineNo].StartPos;
    pos = std::clamp(pos, 0, par->Count());
    return true;
}

bool TLXORTFEnginePaint::PageLastTextPos(int32_t entry, TParagraph*& par, int32_t& pos) {
    par = nullptr;
    pos = 0;
    TLXODesktopPage e;
    TLXOVirtPage* page = nullptr;
    if (!GetPageInfo(entry, e, page)) return false;
    TLXOPageLine rec;
    const int32_t i = page->LowestTextLine();
    if (i < 0 || !page->GetLine(i, rec) || !rec.Par) return false;
    par = rec.Par;
    if (rec.LineNo < par->Lines().size()) {
        const TLXOParLine& line = par->Lines()[rec.LineNo];
        pos = static_cast<int32_t>(
            std::min<int64_t>(static_cast<int64_t>(line.StartPos) + line.CharCount, par->Count()));
        // A line ended by a line break ends before it.
        if (pos > line.StartPos && pos > 0 && par->Text()[pos - 1] == 10) --pos;
    } else {
        pos = par->Count();
    }
    pos = std::clamp(pos, 0, par->Count());
    return true;
}

// pageIndex counts the pages of the displayed block, not the desktop entries. When write is set, x
// and y are input and are stored; otherwise they are output.
bool TLXORTFEnginePaint::PlacedBlockOffsetOnPage(int32_t pageIndex, TLXORTFDataBlock* block,
                                                 int32_t& x, int32_t& y, bool write) {
    TLXORTFDataBlock* shown = GetDisplayedBlock();
    TLXOVirtPage* page = shown && pageIndex >= 0 && pageIndex < shown->GetPageCount()
                             ? shown->GetPage(pageIndex)
                             : nullptr;
    if (write) return page && page->SetPlacedBlockOffset(block, x, y);
    x = 0;
    y = 0;
    if (!page || !page->PlacedBlockOffset(block, x, y)) {
        // Cleared once more because the lookup received both by reference; a failed read thus
        // gives 0 whatever it wrote.
        x = 0;
        y = 0;
        return false;
    }
    return true;
}

TLXORTFDataBlock* TLXORTFEnginePaint::PageHeaderFooter(int32_t kind, int32_t entry) {
    TLXODesktopPage e;
    TLXOVirtPage* page = nullptr;
    // Kinds other than 1 and 2 are refused before the cast to eight bits, which could otherwise
    // turn a larger number such as 257 into 1.
    if ((kind != 1 && kind != 2) || !GetPageInfo(entry, e, page)) return nullptr;
    int32_t x = 0, y = 0;
    return page->PlacedBlockOfKind(static_cast<uint8_t>(kind), x, y);
}

TLXORTFSectionProps* TLXORTFEnginePaint::PageSectionSetup(int32_t entry) {
    TLXODesktopPage e;
    TLXOVirtPage* page = nullptr;
    if (!GetPageInfo(entry, e, page) || !HasRTFData()) return nullptr;
    return GetRTFData()->GetSectionProps(page->SectionID);
}

// Looks for the object's picture record on a page and maps it to window pixels. An object without
// such a record is handed to InLineObjectRect, which measures its place in the text line instead.
bool TLXORTFEnginePaint::GetObjectScreenRect(TLXOTextObj* obj, int32_t& x, int32_t& y,
                                             int32_t& width, int32_t& height, int32_t& entry) {
    x = y = width = height = 0;
    entry = -1;
    TParagraph* par = obj ? obj->Paragraph() : nullptr;
    TLXORTFDataBlock* shown = GetDisplayedBlock();
    if (!par || !shown) return false;
    TLXOVirtPage* page = nullptr;
    int32_t dx = 0, dy = 0;
    if (par->Block() == shown) {
        // The entry showing the page the object was last placed on.
        for (int32_t pass = 0; pass < 2 && entry < 0; ++pass)
            for (int32_t i = 0; i < GetPageCount(); ++i) {
                TLXODesktopPage e;
                TLXOVirtPage* p = nullptr;
                // The first pass accepts only the page whose number the object carries; the second
                // takes any page, in case that number no longer matches.
                if (!GetPageInfo(i, e, p) || (pass == 0 && p->PageNo != obj->Page)) continue;
                if (p->FindImage(obj) >= 0) {
                    entry = i;
                    page = p;
                    break;
                }
            }
    } else {
        TLXORTFDataBlock* placed = nullptr;
        // An object no character refers to yields -1, which becomes 0, so the paragraph's start
        // decides on the entry.
        entry = FindPageOfPos(par, std::max(0, PositionOfObject(obj)), placed);
        if (entry >= 0 && placed) {
            // The picture record is on the placed block's own page 0, while entry tells where that
            // block appears on the desktop. The block's offset joins the two.
            page = placed->GetPage(0);
            // Objects positioned relative to the page keep their own place.
            if (!obj->HasMode(TLXOTextObjMode::lxomAnchorPage)) {
                dx = PlacedBlockX;
                dy = PlacedBlockY;
            }
        }
    }
    const int32_t index = page ? page->FindImage(obj) : -1;
    TLXOVirtPageImage* image = index >= 0 ? page->GetImage(index) : nullptr;
    if (!image) return InLineObjectRect(obj, x, y, width, height, entry);
    TLXODesktopPage e;
    TLXOVirtPage* shownPage = nullptr;
    if (!GetPageInfo(entry, e, shownPage) || shownPage->ResX <= 0 || shownPage->ResY <= 0) {
        entry = -1;
        return false;
    }
    x = Clamp32(static_cast<int64_t>(PageToDesktopX(e, Clamp32(static_cast<int64_t>(image->X) + dx),
                                                    shownPage->ResX)) -
                HorzScrollPos());
    y = Clamp32(static_cast<int64_t>(PageToDesktopY(e, Clamp32(static_cast<int64_t>(image->Y) + dy),
                                                    shownPage->ResY)) -
                VertScrollPos());
    // A size needs only the scale, neither origin nor scroll position: 300 units at ResX 600
    // become 96 pixels at a ScreenRes of 96 and a ZoomFactor of 2.
    width =
        Round32(static_cast<long double>(image->Width) / shownPage->ResX * ScreenRes * ZoomFactor);
    height =
        Round32(static_cast<long double>(image->Height) / shownPage->ResY * ScreenRes * ZoomFactor);
    return true;
}

// Expects a non-null object, which GetObjectScreenRect has made sure of. On false the rectangle is
// 0 and entry is -1, also when the search had already found an entry.
bool TLXORTFEnginePaint::InLineObjectRect(TLXOTextObj* obj, int32_t& x, int32_t& y, int32_t& width,
                                          int32_t& height, int32_t& entry) {
    x = y = width = height = 0;
    entry = -1;
    TParagraph* par = obj->Paragraph();
    const int32_t pos = obj->GetCharPos();
    // Only an object that takes room in its line (a field showing its text)
    // has a box; positioned objects without a picture and pair marks have
    // none.
    if (!par || obj->HasMode(TLXOTextObjMode::lxomAnchorPar) ||
        obj->HasMode(TLXOTextObjMode::lxomAnchorPage) || pos < 0 || pos >= par->Count() ||
        static_cast<size_t>(pos) >= par->Metrics().size() ||
        par->Metrics()[static_cast<size_t>(pos)].Width <= 0)
        return false;
    TLXOPageLine rec;
    TLXOVirtPage* shownPage = nullptr;
    int32_t dx = 0, dy = 0;
    // PositionRecord is called only for the entry it finds; the box itself comes from
    // CaretPosition, which needs that entry and therefore has to run second.
    if (!PositionRecord(par, pos, entry, rec, shownPage, dx, dy) ||
        !CaretPosition(par, pos, x, y, width, height, true, -1, entry, false)) {
        x = y = width = height = 0;
        entry = -1;
        return false;
    }
    return true;
}

// True for the displayed block itself and for a block placed on at least one page of the desktop.
// The offsets are fetched only because the lookup demands them.
bool TLXORTFEnginePaint::IsBlockShown(TLXORTFDataBlock* block) {
    if (!block) return false;
    if (block == GetDisplayedBlock()) return true;
    for (int32_t i = 0; i < GetPageCount(); ++i) {
        TLXODesktopPage e;
        TLXOVirtPage* page = nullptr;
        int32_t x = 0, y = 0;
        if (GetPageInfo(i, e, page) && page->PlacedBlockOffset(block, x, y)) return true;
    }
    return false;
}

}  // namespace richtext
