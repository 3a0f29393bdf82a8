// Clicks of the editor: the detector that tells a single from a double
// click by watching the message queue and the primary button after a left
// mouse-up, the single-click work (links, the focus), the double-click work
// (headers and footers, report groups, and the selection of line,
// paragraph, cell, row, page, merge field or word with widening), the
// context menu, and the hooks the mouse calls: the word under the mouse
// offered to handlers, web links at a position and section links.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/system/codepage.h"
#include "platform/ui/application.h"
#include "richtext/editor/rtfedit.h"
#include "richtext/layout/enginepaint.h"
#include "richtext/layout/pages.h"
#include "richtext/model/cursor.h"
#include "richtext/model/document.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"

namespace richtext {

namespace {

using platform::TShiftStateItem;

// The detector waits at most this long, whatever the system's double-click
// time; the first part of the wait only ends on a key.
constexpr int32_t kMaxDoubleClickWait = 300;
constexpr int32_t kKeyOnlyWait = 100;
// The second press of a double click lies closer than this to the first
// release (pixels, in both directions).
constexpr int32_t kDoubleClickDistance = 2;
// Report groups fold by a double click this near the page's left edge
// (twips).
constexpr int32_t kFoldZone = 300;
// The undo caption of a word replaced by a word handler.
constexpr int32_t kUndoCaptionWord = 20;
// The character flag of detected web addresses.
constexpr uint32_t kWebLinkBit = 1u << 30;
// Style bit of hidden text.
constexpr uint16_t kHiddenStyle = 64;
constexpr uint16_t kMarginFlags =
    TLXORTFEnginePaint::kHitLeftOfText | TLXORTFEnginePaint::kHitRightOfText;

bool IsWhite(char16_t c) {
    return c == 9 || c == 10 || c == 32 || c == 160 || c == 13;
}

}  // namespace

int32_t TLXOCustomRtfEdit::DoubleClickWait() {
    return std::min(platform::Application().DoubleClickTime(), kMaxDoubleClickWait);
}

bool TLXOCustomRtfEdit::PositionAtPoint(int32_t x, int32_t y, int32_t& pos, TParagraph*& par) {
    TLXORTFDataBlock* block = nullptr;
    return HitAtPoint(x, y, block, par, pos);
}

bool TLXOCustomRtfEdit::HitAtPoint(int32_t x, int32_t y, TLXORTFDataBlock*& block, TParagraph*& par,
                                   int32_t& pos) {
    block = nullptr;
    par = nullptr;
    pos = 0;
    if (!FPaintEngine->HasRTFData()) return false;
    int32_t px = x, py = y;
    const int32_t entry = FPaintEngine->WindowToPage(px, py, false, false);
    if (entry < 0) return false;
    uint16_t flags = 0;
    TLXOTextObj* obj = nullptr;
    int32_t handle = 0;
    TLXOPageHoverRects* hover = nullptr;
    // A point beside a line (in the margin) counts for that line.
    if (FPaintEngine->HitTest(entry, px, py, block, par, pos, flags, obj, handle, hover, true, 0) &&
        par)
        return true;
    par = nullptr;
    pos = 0;
    return false;
}

// ---- The detector ----

bool TLXOCustomRtfEdit::WaitForDoubleClick(platform::TPoint& where) {
    using namespace std::chrono;
    platform::RemoveMessages(this, platform::WM_MOUSEMOVE, platform::WM_MOUSEMOVE);
    const int32_t wait = DoubleClickWait();
    const auto start = steady_clock::now();
    const auto elapsed = [&] {
        return static_cast<int32_t>(
            duration_cast<milliseconds>(steady_clock::now() - start).count());
    };
    platform::TMsg msg;
    const auto keyWaiting = [&] {
        return platform::PeekMessage(msg, nullptr, platform::WM_KEYFIRST, platform::WM_KEYLAST,
                                     false);
    };
    // At first only a key ends the wait.
    while (elapsed() < std::min(wait, kKeyOnlyWait)) {
        if (keyWaiting()) return false;
        std::this_thread::sleep_for(milliseconds(1));
    }
    bool detected = false;
    bool ending = false;
    while (elapsed() < wait) {
        // A key or a move ends the wait at the next pass; the press that
        // came with the move still counts.
        if (keyWaiting() ||
            platform::PeekMessage(msg, this, platform::WM_MOUSEMOVE, platform::WM_MOUSEMOVE, false))
            ending = true;
        // Down now, or pressed and released since the last look.
        if (platform::GetAsyncKeyState(platform::VK_LBUTTON) & 0x8001) {
            detected = true;
            break;
        }
        if (ending) break;
        std::this_thread::sleep_for(milliseconds(1));
    }
    if (!detected) return false;
    // The button is the whole screen's: a press on another window is no
    // double click here, and stays for that window.
    if (!platform::PeekMessage(msg, this, platform::WM_LBUTTONDOWN, platform::WM_LBUTTONDBLCLK,
                               false))
        return false;
    // The second press and what came with it are used up here.
    while (platform::PeekMessage(msg, this, platform::WM_MOUSEFIRST, platform::WM_MOUSELAST, true))
        if (msg.Message != platform::WM_MOUSEWHEEL)
            where = {platform::LoWord(msg.LParam), platform::HiWord(msg.LParam)};
    return true;
}

void TLXOCustomRtfEdit::Click() {
    const bool armed = FClickArmed;
    const bool gestureSelected = FGestureSelected;
    const bool inSelection = FClickInSelection;
    FClickArmed = false;
    FGestureSelected = false;
    FClickInSelection = false;
    // 1. A release without its press, and the end of a selecting gesture,
    // are no clicks.
    if (!armed || gestureSelected || FShiftSelecting || FMouseBusy) return;
    TLXORTFDataCursor* cursor = Cursor();
    const bool selectionEnabled =
        !FPaintEngine->EditOptionsEx.Contains(TLXOEditOptionEx::lxoDisableSelection);
    // 2.
    const platform::TPoint up = FLastPoint;
    FClickPoint = ClientToScreen(up);
    bool buttonUp = platform::GetAsyncKeyState(platform::VK_LBUTTON) >= 0;
    if (selectionEnabled && buttonUp && cursor && cursor->HasSelection(true) && !FHoveredObject) {
        int32_t pos = 0;
        TParagraph* par = nullptr;
        if (!inSelection && !PositionAtPoint(up.X, up.Y, pos, par)) {
            HideSelection();
            Repaint();
            buttonUp = false;
        }
    }
    // 3.
    if (FPaintEngine->LayoutMode == TLXOLayoutMode::lxoThumbNailView && FPageIndex >= 0 &&
        OnPageClick)
        OnPageClick(this, FPageIndex);
    // 4.
    platform::TPoint where = up;
    const bool detected = WaitForDoubleClick(where);
    if (Destroying()) return;
    // 5.
    const int16_t state = platform::GetAsyncKeyState(platform::VK_LBUTTON);
    if (state >= 0) buttonUp = true;
    if (!detected && inSelection) {
        // A click inside the selection that did not drag it: the caret goes
        // to the click.
        HideSelection();
        MouseToPage(up.X, up.Y);
        if (FPageIndex >= 0) FPaintEngine->DragSelectStep(FPageIndex, FPagePosX, FPagePosY, false);
        ShowCursor();
    } else if (buttonUp && selectionEnabled && !detected && cursor && cursor->HasSelection(true) &&
               !FHoveredObject && !(FHitFlags & kMarginFlags)) {
        const bool keep = (FieldOptions & 0x80) && platform::GetKeyState(platform::VK_CONTROL) < 0;
        if (!keep) {
            HideSelection();
            Repaint();
        }
    }
    // 6.
    const bool doubleClick = detected && std::abs(where.X - up.X) < kDoubleClickDistance &&
                             std::abs(where.Y - up.Y) < kDoubleClickDistance;
    // 7.
    const TLXOTextObjClickEvent& objectClick =
        doubleClick ? OnTextObjectDblClick : OnTextObjectClick;
    if (objectClick) {
        TLXOTextObj* obj = FHoveredObject;
        if (!obj) ObjectAtPoint(FLastPoint.X, FLastPoint.Y, obj);
        if (obj) {
            bool ignore = false;
            objectClick(this, obj, obj->GetObject(), ignore);
            if (ignore) {
                FSkipMouseUp = true;
                return;
            }
        }
    }
    // 8.
    if (detected) {
        if (doubleClick) DoDblClick(FPageIndex, FPagePosX, FPagePosY);
    } else if (FPaintEngine->HasRTFData()) {
        if (selectionEnabled && NowMs() >= FNoClearUntil && state >= 0 && (state & 1) && cursor &&
            !cursor->GetSelectedObject())
            HideSelection();
        if (OnPageClick) OnPageClick(this, FPageIndex);
        DoClick(FPageIndex, FPagePosX, FPagePosY);
    }
    // 9.
    if (selectionEnabled) PostUpdate(UpdateCode::Selection);
}

void TLXOCustomRtfEdit::DblClick() {
    // The detector of Click tells double clicks; the platform's own
    // notification is not fired.
}

// ---- Single and double clicks ----

namespace {

// The opening hyperlink at a window point, or the web link there; true when
// one fired HyperLinkEvent.
template <class Editor>
bool FireLinkAt(Editor& e, platform::TPoint point) {
    int32_t pos = 0;
    TParagraph* par = nullptr;
    if (TLXOTextObj* link =
            e.TextObjectAtPointEx(point.X, point.Y, pos, par, TLXOTextObjType::lxoobjHyperlink)) {
        e.DoHyperlinkClick(link);
        return true;
    }
    if (!par || !(e.OnTestForLinkEvent ||
                  e.ViewOptionsEx().Contains(TLXOViewOptionEx::lxoUnderlineWebLinks)))
        return false;
    std::string text;
    e.DoTestForLink(par, pos, text);
    if (text.empty()) return false;
    e.HyperLinkEvent(&e, text, text, 0);
    return true;
}

}  // namespace

void TLXOCustomRtfEdit::DoClick(int32_t pageNo, int32_t x, int32_t y) {
    bool ignore = false;
    if (OnClick) OnClick(this, pageNo, x, y, ignore);
    bool handled = ignore;
    if (!ignore && OneClickHyperlink && HyperLinkEvent) handled = FireLinkAt(*this, FLastPoint);
    if (!handled && !Focused() && CanFocus()) SetFocus();
}

void TLXOCustomRtfEdit::DoHyperlinkClick(TLXOTextObj* obj) {
    if (!HyperLinkEvent || !obj) return;
    const std::u16string text = obj->GetEmbeddedText();
    HyperLinkEvent(this, platform::WideToMultiByte(static_cast<uint32_t>(CodePage()), text),
                   obj->Source, 0);
}

void TLXOCustomRtfEdit::DoClickCreateHeaderFooter(TLXOPagePropertyKind kind,
                                                  TLXOPagePropertyRange& range) {
    if (OnClickCreateHeaderFooter) OnClickCreateHeaderFooter(this, kind, range);
}

void TLXOCustomRtfEdit::DoDblClick(int32_t pageNo, int32_t x, int32_t y) {
    bool ignore = false;
    if (OnDblClick) OnDblClick(this, pageNo, x, y, ignore);
    TLXORTFEnginePaint& e = *FPaintEngine;
    if (ignore || e.EditOptionsEx.Contains(TLXOEditOptionEx::lxoDisableSelection) ||
        !e.HasRTFData())
        return;
    TLXORTFDataCollection* doc = e.GetRTFData();
    // Above or below the body of a page: its header or footer, made when
    // asked for.
    if (pageNo >= 0 && (FGapRegion == 1 || FGapRegion == 2)) {
        const bool header = FGapRegion == 1;
        const TLXOPagePropertyKind kind =
            header ? TLXOPagePropertyKind::lxoIsHeader : TLXOPagePropertyKind::lxoIsFooter;
        TLXORTFDataBlock* block = e.PageHeaderFooter(header ? 1 : 2, pageNo);
        const bool create = e.EditOptionsEx.Contains(lxoDblClickCreateHeaderFooter);
        if (!block && (header || create)) {
            TLXOPagePropertyRange range = create ? TLXOPagePropertyRange::lxoraOnAllPages
                                                 : TLXOPagePropertyRange::lxoraIgnored;
            DoClickCreateHeaderFooter(kind, range);
            if (range != TLXOPagePropertyRange::lxoraIgnored)
                block = doc->GetOrAddBlock(kind, range, "");
        }
        if (block) SwitchToBlock(block);
    }
    if (HyperLinkEvent && FireLinkAt(*this, FLastPoint)) return;
    TLXORTFDataCursor* cursor = e.GetCursor();
    TParagraph* caretPar = cursor->CaretPar;
    // A report group folds by a double click at its left edge.
    if (caretPar && caretPar->ParType() == kParTypeReportGroup && FPagePosX < kFoldZone &&
        doc->OnPaintReportBand) {
        // The collapsed bit of a report group is that of a hidden row.
        caretPar->State().Set(kParHiddenRow, !caretPar->State().Has(kParHiddenRow));
        ReformatAll(false, false);
        Repaint();
        return;
    }
    if (FShiftSelecting) return;
    DoubleClickSelect(FLastPoint.X, FLastPoint.Y);
}

void TLXOCustomRtfEdit::DoubleClickSelect(int32_t x, int32_t y) {
    TLXORTFEnginePaint& e = *FPaintEngine;
    TLXORTFDataCursor* cursor = e.GetCursor();
    if (FHitFlags & kMarginFlags) {
        if (e.EditOptions.Contains(lxoSelectPageOnDblClick)) {
            e.SetSelectedPage(FPageIndex);
        } else if (GetActiveCell()) {
            if (cursor->HasSelection(true))
                SelectRow();
            else
                SelectCurrentCell();
        } else {
            TParagraph* par = cursor->CaretPar;
            int32_t aPos = 0, ePos = 0;
            TParagraph* a = cursor->GetSelStart(aPos);
            TParagraph* b = cursor->GetSelEnd(ePos);
            if (par && cursor->HasSelection(true) && a == par && b == par)
                cursor->SelectParagraph(par);
            else
                cursor->SelectLine();
        }
        Invalidate();
        return;
    }
    // A merge field is selected as an object.
    if (!e.ProtectedProp.Contains(TProtectPropItem::ppAllExceptForEditFields) &&
        !(FieldOptions & 0x10)) {
        TLXOTextObj* field = nullptr;
        if (FHoveredObject && FHoveredObject->Type == TLXOTextObjType::lxoobjMergeField)
            field = FHoveredObject->HasMode(TLXOTextObjMode::lxomClosing)
                        ? FHoveredObject->FindOpening()
                        : FHoveredObject;
        if (!field) field = MergeFieldAtCP(false);
        if (field) {
            cursor->HideSelection();
            cursor->SelectObject(field);
            Invalidate();
            return;
        }
    }
    // The word under the mouse (the caret's when the mouse is on no text),
    // widened by a repeated double click.
    int32_t pos = cursor->CaretPos;
    TParagraph* par = cursor->CaretPar;
    int32_t hitPos = 0;
    TParagraph* hitPar = nullptr;
    if (PositionAtPoint(x, y, hitPos, hitPar) && hitPar->Block() == cursor->GetBlock()) {
        par = hitPar;
        pos = hitPos;
    }
    if (!par) return;
    cursor->SelectWordAt(par, pos, true);
    Invalidate();
}

void TLXOCustomRtfEdit::SwitchToBlock(TLXORTFDataBlock* block) {
    TLXORTFEnginePaint& e = *FPaintEngine;
    if (!block || block == GetActiveBlock()) return;
    bool allowed = block->Kind() == TLXOPagePropertyKind::lxoIsBody ||
                   !FPaintEngine->EditOptionsEx.Contains(lxoDisableEditOfNonBodyDataBlocks);
    DoLeaveRTFDataBlock(block, allowed);
    if (!allowed) return;
    TLXORTFDataBlock* shown = e.GetDisplayedBlock();
    const TLXOLayoutMode layout = e.LayoutMode;
    const bool pageLayout = layout == TLXOLayoutMode::lxolayFullLayout ||
                            layout == TLXOLayoutMode::lxoDualPageView ||
                            layout == TLXOLayoutMode::lxoThumbNailView;
    TLXORTFDataCursor* cursor = e.GetCursor();
    if (!shown || shown->Kind() != TLXOPagePropertyKind::lxoIsBody || !pageLayout) {
        e.SetDisplayedBlock(block);
        cursor->SetBlock(block);
        Invalidate();
    } else {
        cursor->SetBlock(block);
    }
    if (TParagraph* first = block->GetFirstPar()) cursor->MoveTo(first, 0, false, true);
    ShowCursor();
}

bool TLXOCustomRtfEdit::IsBodyOnlyEditing() {
    TLXORTFDataCursor* cursor = FPaintEngine->GetCursor();
    return (FPaintEngine->EditOptionsEx.Contains(lxoDisableEditOfNonBodyDataBlocks) ||
            FPaintEngine->LayoutMode == TLXOLayoutMode::lxolayLayout) &&
           cursor && cursor->Block && cursor->Block->Kind() == TLXOPagePropertyKind::lxoIsBody;
}

bool TLXOCustomRtfEdit::DoSectionLinkClick(TLXOPageHoverRects* link) {
    if (!FPaintEngine->EditOptionsEx.Contains(lxoTriggerOpenDialogForSectionProps) || !link ||
        link->Mode != 3)
        return false;
    // The section the mark starts (a page may hold several).
    TLXORTFSectionProps* section = FPaintEngine->HasRTFData()
                                       ? GetDataCollection()->GetSectionProps(link->SectionID)
                                       : nullptr;
    if (!section) return false;
    FSectionForDialog = section;
    return OpenDialog(TLXOCustomRtfEditDialog::lxodiaSectionPageSetup);
}

// ---- Words and links under the mouse ----

void TLXOCustomRtfEdit::DoTestForLink(TParagraph* par, int32_t posInPar, std::string& linkText) {
    linkText.clear();
    if (!par || posInPar < 0 || posInPar >= par->Count()) return;
    const int32_t count = par->Count();
    const std::vector<uint32_t>& words = par->Words();
    int32_t from = posInPar, to = posInPar;
    if (FPaintEngine->GetViewOptionsEx().Contains(TLXOViewOptionEx::lxoUnderlineWebLinks) &&
        (words[static_cast<size_t>(posInPar)] & kWebLinkBit)) {
        while (from > 0 && (words[static_cast<size_t>(from - 1)] & kWebLinkBit)) --from;
        while (to < count && (words[static_cast<size_t>(to)] & kWebLinkBit)) ++to;
    } else if (OnTestForLinkEvent) {
        const char16_t* text = par->Text();
        if (IsWhite(text[posInPar])) return;
        while (from > 0 && !IsWhite(text[from - 1])) --from;
        while (to < count && !IsWhite(text[to])) ++to;
        int32_t len = to - from;
        bool isLink = false;
        OnTestForLinkEvent(this, par, from, len, isLink);
        if (!isLink || from < 0 || len <= 0 || from > count - len) return;
        to = from + len;
    } else {
        return;
    }
    linkText = platform::WideToMultiByte(static_cast<uint32_t>(CodePage()),
                                         par->GetSubText(from, to - from));
}

bool TLXOCustomRtfEdit::DoMouseDownWord(TParagraph* par, int32_t posInPar, int32_t x, int32_t y,
                                        platform::TShiftState shift,
                                        platform::TMouseButton button) {
    if (!OnMouseDownWord && !MouseDownWordHook) return true;
    if (!par || posInPar < 0 || posInPar >= par->Count() || par->IsWordDelimiterAt(posInPar))
        return true;
    const int32_t count = par->Count();
    // Hidden text of no width ends the word's start; hidden text ends it.
    const auto hiddenWithoutWidth = [par](int32_t i) {
        if (!par->CharHasStyle(i, kHiddenStyle)) return false;
        int32_t cx = 0, width = 0, height = 0;
        return !par->GetCharXPos(i, cx, width, height) || width == 0;
    };
    int32_t start = posInPar;
    while (start > 0 && !par->IsWordDelimiterAt(start - 1) && !hiddenWithoutWidth(start - 1))
        --start;
    int32_t end = start;
    while (end < count && !par->IsWordDelimiterAt(end) && !par->CharHasStyle(end, kHiddenStyle))
        ++end;
    int32_t len = end - start;
    if (len <= 0) return true;
    const uint32_t codePage = static_cast<uint32_t>(CodePage());
    const std::string original = platform::WideToMultiByte(codePage, par->GetSubText(start, len));
    std::string text = original;
    std::vector<uint32_t>& words = par->Words();
    const uint32_t originalAttr = words[static_cast<size_t>(start)];
    uint32_t attr = originalAttr;
    TLXORTFDataBlock* block = par->Block();
    const int32_t cpPos = block ? block->CharIndexOf(par, start) : start;
    bool abort = false;
    if (MouseDownWordHook)
        MouseDownWordHook(this, button, shift, x, y, par, start, cpPos, len, text, attr, abort);
    if (!abort && OnMouseDownWord)
        OnMouseDownWord(this, button, shift, x, y, par, start, cpPos, len, text, attr, abort);
    const bool textChanged = text != original;
    const bool indexChanged = (attr & 0xFFFFFFu) != (originalAttr & 0xFFFFFFu);
    const bool flagsChanged = (attr & 0xFF000000u) != (originalAttr & 0xFF000000u);
    TLXORTFDataCollection* doc = GetDataCollection();
    const bool undo = FPaintEngine->EditOptions.Contains(TLXOEditOption::lxoActivateUndo);
    bool edited = false;
    // A new text or attribute index is an edit: a refusal of Changing (a
    // read-only editor) keeps both.
    if ((textChanged || indexChanged) && Changing()) {
        bool recorded = false;
        if (textChanged) {
            const std::u16string wide = platform::MultiByteToWide(codePage, text);
            TLXORTFDataCursor* cursor = doc->Cursor();
            const bool forward = cursor->HasSelection(true) && !cursor->Reversed;
            if (forward && cursor->EndPar == par && cursor->EndPos == start + len)
                cursor->EndPos = start + static_cast<int32_t>(wide.size());
            if (undo) {
                doc->AddUndo(par, 2, kUndoCaptionWord, nullptr, false);
                recorded = true;
            }
            par->ReplaceAnsiText(start, len, text);
            len = static_cast<int32_t>(wide.size());
            if (cursor->CaretPar == par && cursor->CaretPos > par->Count())
                cursor->CaretPos = par->Count();
        }
        if (indexChanged) {
            if (undo && !recorded) doc->AddUndo(par, 2, kUndoCaptionWord, nullptr, false);
            for (int32_t i = start; i < start + len && i < par->Count(); ++i)
                words[static_cast<size_t>(i)] = attr;
        }
        edited = true;
    }
    if (flagsChanged && !(indexChanged && edited)) {
        // The flag byte alone is no edit: no Changing, undo or reformat.
        for (int32_t i = start; i < start + len && i < par->Count(); ++i)
            words[static_cast<size_t>(i)] =
                (words[static_cast<size_t>(i)] & 0xFFFFFFu) | (attr & 0xFF000000u);
    }
    FCancelled = false;
    if (edited) {
        par->State().Include(kParChanged);
        if (UpdateLock == 0 && FKeepScrollLock == 0) {
            doc->SetReformatNeeded(true);
            PostUpdate(UpdateCode::Reformat);
            PostUpdate(UpdateCode::AttrChanged);
            Invalidate();
        }
    }
    return !abort;
}

// ---- The context menu ----

void TLXOCustomRtfEdit::SetGraphicPopupMenu(platform::TPopupMenu* menu) {
    if (FGraphicPopupMenu == menu) return;
    if (FGraphicPopupMenu) FGraphicPopupMenu->RemoveFreeNotification(this);
    FGraphicPopupMenu = menu;
    if (menu) menu->FreeNotification(this);
}

void TLXOCustomRtfEdit::Notification(platform::TComponent* component,
                                     platform::TOperation operation) {
    TLXOCustomRTFControl::Notification(component, operation);
    if (operation == platform::TOperation::opRemove && component == FGraphicPopupMenu)
        FGraphicPopupMenu = nullptr;
}

void TLXOCustomRtfEdit::DoContextPopup(platform::TPoint mousePos, bool& handled) {
    handled = false;
    platform::TPoint at = mousePos;
    // From the keyboard: at the caret.
    if (at.X == -1 && at.Y == -1 && FCaret->Updated()) at = {FCaret->X, FCaret->Y};
    TLXORTFEnginePaint& e = *FPaintEngine;
    if (!e.EditOptionsEx.Contains(lxoDontTriggerPopupInContextEvent) && e.HasRTFData() &&
        at.X != -1) {
        FDownPoint = at;
        FShiftSelecting = false;
        MouseToPage(at.X, at.Y);
        TParagraph* par = nullptr;
        int32_t pos = 0;
        uint16_t flags = 0;
        TLXOTextObj* obj = nullptr;
        int32_t handle = 0;
        HitAtMouse(par, pos, flags, obj, handle);
        FHoveredObject = obj;
        if (FGraphicPopupMenu && obj && obj->IsPlainImage() && obj->GetObject()) {
            const platform::TPoint screen = ClientToScreen(at);
            FGraphicPopupMenu->SetPopupComponent(this);
            FGraphicPopupMenu->Popup(screen.X, screen.Y);
            handled = true;
        } else if (!obj && par && !par->HasObjectAt(pos)) {
            handled = !DoMouseDownWord(par, pos, at.X, at.Y, {}, platform::TMouseButton::mbRight);
        }
    }
    if (handled) return;
    TLXOCustomRTFControl::DoContextPopup(at, handled);
}

}  // namespace richtext
