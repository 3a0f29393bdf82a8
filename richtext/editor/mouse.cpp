// Mouse input of the editor: the caret placed by a click, the selection
// made by dragging and by Shift+click, pictures selected, the selected text
// dragged to another place, scrolling while the mouse selects beyond the
// window edges and middle-button panning.
#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "platform/ui/application.h"
#include "richtext/editor/rtfedit.h"
#include "richtext/layout/enginepaint.h"
#include "richtext/model/cursor.h"
#include "richtext/model/document.h"
#include "richtext/model/objenv.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/specialtext.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"

namespace richtext {

namespace {

using platform::TMouseButton;
using platform::TShiftStateItem;

// A click this long after a selection in the margin still clears it.
constexpr uint32_t kMarginClearMs = 500;
// Clicks this soon after an object selection or a drag keep the selection.
constexpr uint32_t kNoClearMs = 300;
// The mouse moves this far before a drag starts.
constexpr int32_t kDragThreshold = 2;
// The hit-test flags of clicks in the margin beside the lines.
constexpr uint16_t kMarginFlags =
    TLXORTFEnginePaint::kHitLeftOfText | TLXORTFEnginePaint::kHitRightOfText;

}  // namespace

uint32_t TLXOCustomRtfEdit::NowMs() const {
    if (TickClock) return TickClock();
    using namespace std::chrono;
    return static_cast<uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// ---- Mapping ----

int32_t TLXOCustomRtfEdit::MouseToPage(int32_t x, int32_t y, bool nearest) {
    FLastPoint = {x, y};
    int32_t px = x, py = y;
    FPageIndex = FPaintEngine->WindowToPage(px, py, nearest, false);
    FPagePosX = px;
    FPagePosY = py;
    int32_t area = 0;
    if (FPaintEngine->WindowToPageArea(x, y, area, false) >= 0)
        FGapRegion = area;
    else
        FGapRegion = 0;
    return FPageIndex;
}

bool TLXOCustomRtfEdit::MoveCaretToPoint(int32_t x, int32_t y, bool stayInBlock) {
    if (!FPaintEngine->HasRTFData()) return false;
    int32_t px = x, py = y;
    const int32_t entry = FPaintEngine->WindowToPage(px, py, false, false);
    if (entry < 0) return false;
    TLXORTFDataCursor* cursor = Cursor();
    TParagraph* oldPar = cursor ? cursor->CaretPar : nullptr;
    const int32_t oldPos = cursor ? cursor->CaretPos : 0;
    if (!FPaintEngine->DragSelectStep(entry, px, py, stayInBlock)) return false;
    if (cursor && (cursor->CaretPar != oldPar || cursor->CaretPos != oldPos)) {
        ShowCursor();
        PushTypedChar(0);
    }
    return true;
}

// ---- Scrolling while selecting ----

bool TLXOCustomRtfEdit::AutoScrollAtEdges(int32_t x, int32_t y) {
    bool result = false;
    if (!FPaintEngine->EditOptions.Contains(lxoNoAutoScroll)) {
        const int32_t width = ClientWidth();
        const int32_t height = ClientHeight();
        if (x < 2 && FPaintEngine->HorzScrollPos() > 0) {
            FAutoScrollStep = std::abs(x / 3) + 1;
            PostUpdate(UpdateCode::ScrollLeft);
            result = true;
        } else if (x > width - 4) {
            // Scrolling right does not end the mouse step: the selection
            // still follows the mouse.
            FAutoScrollStep = (x - width) / 3 + 1;
            FRightScrollPosted = true;
            PostUpdate(UpdateCode::ScrollRight);
        } else if (y < 2) {
            FAutoScrollStep = std::abs(y / 3) + 1;
            PostUpdate(UpdateCode::ScrollUp);
            result = true;
        } else if (y > height - 4) {
            FAutoScrollStep = (y - height) / 3 + 1;
            PostUpdate(UpdateCode::ScrollDown);
            result = true;
        }
    }
    FAutoScrollActive = result;
    return result;
}

bool TLXOCustomRtfEdit::PanScroll(int32_t, int32_t y) {
    if (FPaintEngine->EditOptions.Contains(TLXOEditOption::lxoNoVertScrolling)) return false;
    bool result = false;
    const int32_t d = y - FPanAnchor.Y;
    if (d < 10) {
        FAutoScrollStep = std::abs(d / 10) + 1;
        PostUpdate(UpdateCode::ScrollUp);
        result = true;
    } else if (y > 10) {
        FAutoScrollStep = d / 10 + 1;
        PostUpdate(UpdateCode::ScrollDown);
        result = true;
    }
    FAutoScrollActive = result;
    return result;
}

void TLXOCustomRtfEdit::AutoScrollUpdate(int32_t code) {
    TLXORTFDataCursor* cursor = Cursor();
    const bool selecting = !FPanning && (FMouseSelecting || FShiftSelecting);
    if (FPanning && cursor) cursor->SetSelecting(false);
    auto selectionStep = [&](bool up) {
        if (!selecting) return;
        const int32_t y = up ? 4 : ClientHeight() - 5;
        if (!MoveCaretToPoint(FLastPoint.X, y, false))
            MoveCursor(up ? TLXORTFEnginePaint::kMoveLineUp : TLXORTFEnginePaint::kMoveLineDown,
                       true);
    };
    bool changed = false;
    if (code == UpdateCode::ScrollUp || code == UpdateCode::ScrollDown) {
        const bool up = code == UpdateCode::ScrollUp;
        if (up) selectionStep(true);
        const int32_t old = GetScrollY();
        if (FAutoScrollStep != 0) SetScrollY(up ? old - FAutoScrollStep : old + FAutoScrollStep);
        changed = GetScrollY() != old;
        if (!up && changed) selectionStep(false);
        if (!changed) FAutoScrollStep = 0;
    } else {
        const int32_t old = GetScrollX();
        SetScrollX(code == UpdateCode::ScrollLeft ? old - FAutoScrollStep : old + FAutoScrollStep);
        changed = GetScrollX() != old;
    }
    if (!changed) return;
    ProcessMessagesGuarded();
    if (Destroying()) return;
    if (FAutoScrollActive) PostUpdate(code);
}

void TLXOCustomRtfEdit::DoQueryDrag(bool& doit, int32_t x, int32_t y) {
    if (OnQueryDrag) OnQueryDrag(this, doit, x, y);
}

// ---- Hovering ----

void TLXOCustomRtfEdit::HitAtMouse(TParagraph*& par, int32_t& pos, uint16_t& flags,
                                   TLXOTextObj*& obj, int32_t& handle) {
    par = nullptr;
    pos = 0;
    flags = 0;
    obj = nullptr;
    handle = 0;
    if (FPageIndex < 0) return;
    TLXORTFDataBlock* block = nullptr;
    TLXOPageHoverRects* hover = nullptr;
    FPaintEngine->HitTest(FPageIndex, FPagePosX, FPagePosY, block, par, pos, flags, obj, handle,
                          hover, true, TLXORTFEnginePaint::kHitPlacedObjects);
}

namespace {

// The cursor of each resize handle, clockwise from the top-left corner.
platform::TCursor HandleCursor(int32_t handle) {
    switch (handle) {
        case 1:
        case 5:
            return platform::crSizeNWSE;
        case 2:
        case 6:
            return platform::crSizeNS;
        case 3:
        case 7:
            return platform::crSizeNESW;
        default:
            return platform::crSizeWE;
    }
}

}  // namespace

void TLXOCustomRtfEdit::SetHoverCursor(platform::TCursor cursor) {
    if (!FCursorChanged) FSavedCursor = TLXOCustomRTFControl::Cursor();
    FCursorChanged = true;
    if (TLXOCustomRTFControl::Cursor() != cursor) SetCursor(cursor);
}

void TLXOCustomRtfEdit::ResetHoverCursor() {
    if (!FCursorChanged) return;
    FCursorChanged = false;
    SetCursor(FSavedCursor);
}

void TLXOCustomRtfEdit::HoverAt(int32_t, int32_t) {
    TParagraph* par = nullptr;
    int32_t pos = 0;
    uint16_t flags = 0;
    TLXOTextObj* obj = nullptr;
    int32_t handle = 0;
    HitAtMouse(par, pos, flags, obj, handle);
    FHoveredObject = obj;
    if (obj && !FCancelled) {
        // The engine answers handles only for the selected object.
        FSizing = handle >= 1 && handle <= 8;
        FSizingHandle = FSizing ? handle : 0;
        SetHoverCursor(FSizing ? HandleCursor(handle) : TextObjectCursor);
        return;
    }
    FSizing = false;
    FSizingHandle = 0;
    TLXORTFDataCursor* cursor = Cursor();
    if (!cursor) return;
    const int32_t oldId = cursor->HotFirstPar ? cursor->HotState[3] : 0;
    bool hotCursor = false;
    TLXOTextObj* link = nullptr;
    bool webLink = false;
    if (par && !FCancelled && !(flags & TLXORTFEnginePaint::kHitSpecialLine)) {
        // A web address in the text shows the link cursor.
        if (OnTestForLinkEvent ||
            FPaintEngine->GetViewOptionsEx().Contains(TLXOViewOptionEx::lxoUnderlineWebLinks)) {
            std::string text;
            DoTestForLink(par, pos, text);
            webLink = !text.empty();
        }
        link = FindEnclosingTextObject(par, pos, TLXOTextObjType::lxoobjHyperlink);
    }
    TCharacterAttr* look = link ? HyperlinkTextAttr() : nullptr;
    const bool hot = look && !look->Hidden() && look->HotStyleIsActive;
    const bool hint = look && !look->Hidden() && look->OnHintEventIsActive && OnActivateHint;
    TParagraph* closePar = link ? link->Paragraph() : nullptr;
    int32_t closePos = link ? link->GetCharPos() : 0;
    if (hot && link->FindClosingPos(closePar, closePos) && closePar) {
        // The link from its opening to its closing object is the hot run.
        FPaintEngine->SetHotText(link->Paragraph(), closePar, link->GetCharPos(), closePos + 1, 0);
        hotCursor = true;
    } else if (cursor->HotFirstPar) {
        FPaintEngine->SetHotText(nullptr, nullptr, 0, 0, 0);
    }
    const int32_t newId = cursor->HotFirstPar ? cursor->HotState[3] : 0;
    if (newId != oldId) {
        FPaintEngine->SetDesktopBufferValid(false);
        Invalidate();
    }
    // The hint of a link fires once when the mouse comes over it.
    if (hint && FHintedObject != link)
        OnActivateHint(this, link, link->Paragraph(), link->GetCharPos());
    FHintedObject = link;
    if (hotCursor || webLink)
        SetHoverCursor(HyperLinkCursor);
    else
        ResetHoverCursor();
}

void TLXOCustomRtfEdit::FinishFrame() {
    TLXOTextObj* obj = FDrawFrame.WorkObject;
    const int32_t w = FDrawFrame.W;
    const int32_t h = FDrawFrame.H;
    FDrawFrame.SetActive(false);
    FDrawFrame.WorkObject = nullptr;
    if (!obj || !FSizing || !Changing()) return;
    // Screen pixels at the zoom back to twips.
    const int32_t ppi = ScreenPixelsPerInch();
    const int32_t zoom = std::max(1, GetZoomPercent());
    int32_t width = platform::MulDiv(w, 1440 * 100, ppi * zoom);
    int32_t height = platform::MulDiv(h, 1440 * 100, ppi * zoom);
    const int32_t kind = FSizingHandle;
    if ((kind == 1 || kind == 3 || kind == 5 || kind == 7) && obj->Width > 0)
        height = platform::MulDiv(width, obj->Height, obj->Width);
    GetObjectEnv()->ResizeObject(obj, std::max(1, width), std::max(1, height));
    ReformatAll(true, true);
    DoChange();
    Invalidate();
}

// ---- The gesture ----

void TLXOCustomRtfEdit::MouseDown(platform::TMouseButton button, platform::TShiftState shift,
                                  int32_t x, int32_t y) {
    if (button == TMouseButton::mbMiddle) {
        if (!FPaintEngine->EditOptions.Contains(TLXOEditOption::lxoNoVertScrolling)) {
            FPanAnchor = {x, y};
            FPanning = true;
            platform::Screen().SetCursor(platform::crSizeNS);
            FScreenCursorSet = true;
        }
        TLXOCustomRTFControl::MouseDown(button, shift, x, y);
        return;
    }
    if (FMouseBusy) return;
    FMouseBusy = true;
    struct TBusy {
        bool& Flag;
        ~TBusy() { Flag = false; }
    } busy{FMouseBusy};
    if (!FPaintEngine->HasRTFData()) {
        TLXOCustomRTFControl::MouseDown(button, shift, x, y);
        return;
    }
    FDownPoint = {x, y};
    FShiftSelecting = false;
    FDraggingText = false;
    FClickInSelection = false;
    FButton = button;
    MouseToPage(x, y);
    TParagraph* par = nullptr;
    int32_t pos = 0;
    uint16_t flags = 0;
    TLXOTextObj* obj = nullptr;
    int32_t handle = 0;
    HitAtMouse(par, pos, flags, obj, handle);
    const bool shiftDown = shift.Contains(TShiftStateItem::ssShift);
    // A picture behind the text leaves the click to the text unless Shift
    // is held.
    if (obj && flags == 0 && obj->HasMode(TLXOTextObjMode::lxomBehindText) &&
        (obj->HasMode(TLXOTextObjMode::lxomAnchorPar) ||
         obj->HasMode(TLXOTextObjMode::lxomAnchorPage)) &&
        obj->Wrap == 3 && obj->IsPlainImage() && !obj->HasMode(TLXOTextObjMode::lxomAnnounced) &&
        !shiftDown)
        obj = nullptr;
    TLXOTextObj* before = FHoveredObject;
    FHoveredObject = obj;
    FHitFlags = flags;
    // On a handle the object under it stays the one the handle belongs to.
    if (FSizing && before) FHoveredObject = before;
    FClickArmed = button == TMouseButton::mbLeft;
    if (FPaintEngine->EditOptionsEx.Contains(lxoDontTriggerPopupInContextEvent)) {
        // The context menu does not look at the mouse: the right press does.
        if (button == TMouseButton::mbRight && FGraphicPopupMenu && FHoveredObject &&
            FHoveredObject->IsPlainImage() && FHoveredObject->GetObject()) {
            const platform::TPoint screen = ClientToScreen(FDownPoint);
            FGraphicPopupMenu->SetPopupComponent(this);
            FGraphicPopupMenu->Popup(screen.X, screen.Y);
        } else {
            TLXOCustomRTFControl::MouseDown(button, shift, x, y);
        }
        if (!FHoveredObject && par && !par->HasObjectAt(pos) &&
            !DoMouseDownWord(par, pos, x, y, shift, button))
            return;
    } else {
        TLXOCustomRTFControl::MouseDown(button, shift, x, y);
    }
    GetDataCollection()->StartNewUndoStep();
    if (!Focused() && Enabled()) SetFocus();
    TLXORTFDataCursor* cursor = GetCursor();
    if (!FCancelled) {
        const TLXOLayoutMode layout = FPaintEngine->LayoutMode;
        if (FPageIndex < 0 &&
            (layout == TLXOLayoutMode::lxolayNormal || layout == TLXOLayoutMode::lxoWordWrapView ||
             layout == TLXOLayoutMode::lxolayShowManualPageBreaks) &&
            FPaintEngine->BelowAllLines) {
            MoveCursor(TLXORTFEnginePaint::kMoveTextEnd, false);
        }
        int32_t ox = 0, oy = 0, ow = 0, oh = 0, oentry = -1;
        if (FHoveredObject && FSizing && button == TMouseButton::mbLeft &&
            cursor->GetSelectedObject() == FHoveredObject &&
            FPaintEngine->GetObjectScreenRect(FHoveredObject, ox, oy, ow, oh, oentry)) {
            // A handle of the selected object: its frame follows the mouse.
            FDrawFrame.Start(&GetCanvas(), FHoveredObject, ox, oy, ow, oh);
            FDrawFrame.ObjectOffsetX = ox - x;
            FDrawFrame.ObjectOffsetY = oy - y;
            FImageClicked = true;
        } else if (FHoveredObject && FHoveredObject->IsPlainImage()) {
            bool ignore = !FPaintEngine->EditOptions.Contains(TLXOEditOption::lxoObjectSelecting);
            if (BeforeObjectSelection) BeforeObjectSelection(this, FHoveredObject, ignore);
            if (!ignore) {
                TParagraph* objPar = FHoveredObject->Paragraph();
                const int32_t objPos = FHoveredObject->GetCharPos();
                if (objPar && objPos >= 0) {
                    cursor->HideSelection();
                    cursor->MoveTo(objPar, objPos, false, true);
                }
                cursor->SelectObject(FHoveredObject);
                FNoClearUntil = NowMs() + kNoClearMs;
                if (AfterObjectSelection) AfterObjectSelection(this, FHoveredObject);
                // The handles of the selected picture are painted anew.
                FPaintEngine->SetDesktopBufferValid(false);
                Repaint();
            }
            FImageClicked = true;
        } else if (button == TMouseButton::mbLeft) {
            if (cursor->GetSelectedObject()) {
                cursor->SelectObject(nullptr);
                Repaint();
            }
            if (!FImageClicked) {
                if (shiftDown) {
                    cursor->SetSelecting(true);
                    FShiftSelecting = true;
                    FLastSelectionTime = 0;
                } else if (NowMs() >= FNoClearUntil &&
                           (!(flags & kMarginFlags) ||
                            (FLastSelectionTime != 0 &&
                             NowMs() - FLastSelectionTime > kMarginClearMs))) {
                    cursor->SetSelecting(false);
                    FClickInSelection =
                        par && cursor->HasSelection(true) && cursor->IsSelected(par, pos);
                    // A click beside the selection ends it; one inside may
                    // start dragging it.
                    if ((flags & kMarginFlags) || !FClickInSelection) HideSelection();
                    FLastSelectionTime = 0;
                }
                if (FPageIndex >= 0) {
                    TParagraph* oldPar = cursor->CaretPar;
                    const int32_t oldPos = cursor->CaretPos;
                    if (FClickInSelection) {
                        // The selection stays for a drag: the caret waits.
                    } else if (FPaintEngine->DragSelectStep(FPageIndex, FPagePosX, FPagePosY,
                                                            false) &&
                               (cursor->CaretPar != oldPar || cursor->CaretPos != oldPos)) {
                        ShowCursor();
                        PushTypedChar(0);
                    }
                }
            }
        }
    }
    FMouseSelecting = button == TMouseButton::mbLeft && !FImageClicked && !FCancelled;
    if (FMouseSelecting && !FPaintEngine->EditOptions.Contains(lxoNoAutoScroll))
        SetMouseCapture(true);
}

void TLXOCustomRtfEdit::MouseMove(platform::TShiftState shift, int32_t x, int32_t y) {
    if (FMouseBusy) return;
    if (FPanning) {
        if (shift.Contains(TShiftStateItem::ssMiddle)) {
            if (PanScroll(x, y)) return;
        } else {
            FPanning = false;
            FAutoScrollActive = false;
            platform::Screen().SetCursor(platform::crDefault);
            FScreenCursorSet = false;
            Invalidate();
        }
    }
    if (shift.Contains(TShiftStateItem::ssMiddle)) {
        TLXOCustomRTFControl::MouseMove(shift, x, y);
        return;
    }
    FLastPoint = {x, y};
    FRightScrollPosted = false;
    if ((FShiftSelecting || FMouseSelecting) && !FDraggingText && AutoScrollAtEdges(x, y)) return;
    FAutoScrollActive = false;
    // A step to the right just posted keeps its size (the selection goes
    // on following the mouse meanwhile).
    if (!FRightScrollPosted) FAutoScrollStep = 1;
    if (!FPaintEngine->HasRTFData()) {
        TLXOCustomRTFControl::MouseMove(shift, x, y);
        return;
    }
    if (MouseToPage(x, y) < 0) MouseToPage(x, y, true);
    TLXORTFDataCursor* cursor = GetCursor();
    const bool leftDown = shift.Contains(TShiftStateItem::ssLeft);
    if (!leftDown) {
        HoverAt(x, y);
        TLXOCustomRTFControl::MouseMove(shift, x, y);
        return;
    }
    if (FDrawFrame.Active && !FCancelled) {
        if (FSizing)
            FDrawFrame.ResizeBy(x - FDownPoint.X, y - FDownPoint.Y, FSizingHandle, FDownPoint.Y,
                                FDownPoint.X);
        else if (FPaintEngine->EditOptions.Contains(TLXOEditOption::lxoObjectMoving))
            FDrawFrame.MoveBy(x - FDownPoint.X, y - FDownPoint.Y, FDownPoint.Y, FDownPoint.X);
        TLXOCustomRTFControl::MouseMove(shift, x, y);
        return;
    }
    if (leftDown && !FCancelled && FMouseSelecting && !FShiftSelecting && !FDraggingText) {
        const bool moved = std::abs(x - FDownPoint.X) >= kDragThreshold ||
                           std::abs(y - FDownPoint.Y) >= kDragThreshold;
        if (moved) {
            bool doit = false;
            if (NowMs() >= FNoClearUntil) {
                doit = FClickInSelection &&
                       !FPaintEngine->EditOptionsEx.Contains(TLXOEditOptionEx::lxoDisableSelection);
                const int32_t contents = cursor->GetSelectionContents();
                if (doit && (contents & 0x10) && !(contents & 0x100)) doit = false;
                if (doit) DoQueryDrag(doit, x, y);
            }
            if (doit) {
                FDraggingText = true;
                FMouseSelecting = false;
                platform::TDragManager::Start(*this);
            } else {
                if (FClickInSelection) {
                    // No drag: the click inside the selection places the
                    // caret after all, and the selection starts there.
                    HideSelection();
                    FPaintEngine->DragSelectStep(FPageIndex >= 0 ? FPageIndex : 0, FPagePosX,
                                                 FPagePosY, false);
                    MouseToPage(FDownPoint.X, FDownPoint.Y, true);
                    if (FPageIndex >= 0)
                        FPaintEngine->DragSelectStep(FPageIndex, FPagePosX, FPagePosY, false);
                    FClickInSelection = false;
                    MouseToPage(x, y, true);
                }
                cursor->SetSelecting(true);
            }
            FShiftSelecting = true;
        }
    }
    TLXOCustomRTFControl::MouseMove(shift, x, y);
    if (FDraggingText) {
        platform::TDragManager::Move(x, y);
        return;
    }
    if (leftDown && FMouseSelecting && FShiftSelecting && !FCancelled && !FSkipMouseUp &&
        !FPaintEngine->EditOptionsEx.Contains(TLXOEditOptionEx::lxoDisableSelection)) {
        if (FPageIndex >= 0) {
            TParagraph* oldPar = cursor->CaretPar;
            const int32_t oldPos = cursor->CaretPos;
            if (FPaintEngine->DragSelectStep(FPageIndex, FPagePosX, FPagePosY, false)) {
                if (cursor->CaretPar != oldPar || cursor->CaretPos != oldPos) {
                    ShowCursor();
                    PushTypedChar(0);
                    Invalidate();
                }
            }
        }
        FNoClearUntil = NowMs() + kNoClearMs;
    }
}

void TLXOCustomRtfEdit::MouseUp(platform::TMouseButton button, platform::TShiftState shift,
                                int32_t x, int32_t y) {
    if (button == TMouseButton::mbMiddle && FPanning) {
        FAutoScrollActive = false;
        platform::Screen().SetCursor(platform::crDefault);
        FScreenCursorSet = false;
        FPanning = false;
    }
    FDownPoint = {x, y};
    const bool wasShiftSelecting = FShiftSelecting;
    FShiftSelecting = false;
    FButton = button;
    if (FMouseBusy) {
        TLXOCustomRTFControl::MouseUp(button, shift, x, y);
        return;
    }
    if (FMouseSelecting && !FPaintEngine->EditOptions.Contains(lxoNoAutoScroll))
        SetMouseCapture(false);
    const bool wasImage = FImageClicked;
    FImageClicked = false;
    FAutoScrollActive = false;
    if (FPaintEngine->HasRTFData() && !FSkipMouseUp) {
        MouseToPage(x, y);
        if (FScreenCursorSet) {
            platform::Screen().SetCursor(platform::crDefault);
            FScreenCursorSet = false;
        }
        if (FDrawFrame.Active) ResetHoverCursor();
        const bool cancelled = FCancelled;
        FCancelled = false;
        TLXOCustomRTFControl::MouseUp(button, shift, x, y);
        FMouseSelecting = false;
        TLXORTFDataCursor* cursor = GetCursor();
        if (FDrawFrame.Active) {
            if (!cancelled)
                FinishFrame();
            else
                FDrawFrame.SetActive(false);
        } else if (FDraggingText) {
            if (!cancelled && platform::TDragManager::Source() == this)
                platform::TDragManager::Drop(x, y);
            else
                platform::TDragManager::Cancel();
            DoEndDrag();
        } else if (button == TMouseButton::mbLeft && !wasImage && !cancelled &&
                   !FPaintEngine->EditOptionsEx.Contains(TLXOEditOptionEx::lxoDisableSelection)) {
            if (shift.Contains(TShiftStateItem::ssShift) && cursor->CaretPar)
                cursor->SelectTo(cursor->CaretPar, cursor->CaretPos, false);
            const platform::TRect client = ClientRect();
            const bool inside =
                x >= client.Left && x < client.Right && y >= client.Top && y < client.Bottom;
            if (FClickInSelection && !wasShiftSelecting && !inside) {
                // A click inside the selection that did not drag it; inside
                // the window the click (no double click) places the caret.
                HideSelection();
                if (FPageIndex >= 0)
                    FPaintEngine->DragSelectStep(FPageIndex, FPagePosX, FPagePosY, false);
                ShowCursor();
            }
        }
        // After a Shift+click the anchor stays for the next one.
        if (!shift.Contains(TShiftStateItem::ssShift)) cursor->SetSelecting(false);
        if (!FPaintEngine->EditOptionsEx.Contains(TLXOEditOptionEx::lxoDisableSelection) &&
            !wasImage)
            PostUpdate(UpdateCode::Selection);
    }
    FSkipMouseUp = false;
    FCancelled = false;
    // The click that follows decides about a click inside the selection.
    FClickInSelection = FClickInSelection && !wasShiftSelecting && button == TMouseButton::mbLeft;
    FGestureSelected = wasShiftSelecting || FDraggingText;
    TLXORTFDataCursor* cursor = Cursor();
    if (cursor && FHoveredObject != cursor->GetSelectedObject()) FHoveredObject = nullptr;
    FLastSelectionTime = cursor && cursor->HasSelection(true) ? NowMs() : 0;
}

// ---- Dragging the selected text ----

void TLXOCustomRtfEdit::DoEndDrag() {
    FDraggingText = false;
    FShiftSelecting = false;
    if (platform::TDragManager::Source() == this) platform::TDragManager::Cancel();
}

bool TLXOCustomRtfEdit::DropPlace(platform::TObject* source, int32_t x, int32_t y, TParagraph*& par,
                                  int32_t& pos) {
    auto* editor = dynamic_cast<TLXOCustomRtfEdit*>(source);
    if (!editor || GetReadonly() || !FPaintEngine->HasRTFData()) return false;
    if (ClipboardOptions.Contains(TLXOClipboardOption::lxocoNoInternalDragAndDrop)) return false;
    if (editor != this &&
        ClipboardOptions.Contains(TLXOClipboardOption::lxocoNoDragAndDropFromOutside))
        return false;
    TLXORTFDataCursor* sourceCursor = editor->Cursor();
    if (!sourceCursor || !sourceCursor->HasSelection(true)) return false;
    TLXORTFDataBlock* block = nullptr;
    if (!HitAtPoint(x, y, block, par, pos) || block != GetActiveBlock()) return false;
    // Not into the dragged selection itself, nor onto protected text.
    if (editor == this && sourceCursor->IsSelected(par, pos)) return false;
    const TLXOProtectedMode protection = FPaintEngine->CheckProtection(par, pos, false);
    return !protection.Contains(TLXOProtectedModeItem::lxoNoInsertChar);
}

void TLXOCustomRtfEdit::DragOver(platform::TObject* source, int32_t x, int32_t y,
                                 platform::TDragState state, bool& accept) {
    accept = false;
    if (state == platform::TDragState::dsDragLeave) return;
    if (source != this && AutoScrollAtEdges(x, y)) return;
    TParagraph* par = nullptr;
    int32_t pos = 0;
    accept = DropPlace(source, x, y, par, pos);
}

void TLXOCustomRtfEdit::DragDrop(platform::TObject* source, int32_t x, int32_t y) {
    // The editor that takes the drop takes the focus (and with it the
    // document's cursor and undo).
    if (!Focused() && CanFocus()) SetFocus();
    if (!Changing()) return;
    if (source == this)
        DropDraggedText(x, y);
    else if (auto* editor = dynamic_cast<TLXOCustomRtfEdit*>(source))
        DropForeignText(editor, x, y);
}

void TLXOCustomRtfEdit::DropDraggedText(int32_t x, int32_t y) {
    TParagraph* par = nullptr;
    int32_t pos = 0;
    if (!DropPlace(this, x, y, par, pos)) return;
    bool abort = false;
    if (BeforeDropText) BeforeDropText(this, x, y, par, pos, this, abort);
    if (abort) return;
    TLXORTFDataCursor* cursor = GetCursor();
    const int32_t selStart = GetSelStart();
    const int32_t selLength = GetSelLength();
    // The drop place as a text offset, before the selection leaves.
    TParagraph* savedPar = cursor->CaretPar;
    const int32_t savedPos = cursor->CaretPos;
    cursor->CaretPar = par;
    cursor->CaretPos = pos;
    int32_t dropAt = cursor->GetCPTextPos();
    cursor->CaretPar = savedPar;
    cursor->CaretPos = savedPos;
    if (dropAt >= selStart && dropAt <= selStart + selLength) return;
    std::string text;
    if (!SaveToString("LRX", true, text, false) || text.empty()) return;
    GetDataCollection()->StartNewUndoStep();
    BeginUndoGroup();
    try {
        ClearSelection(false);
        if (dropAt > selStart) dropAt -= selLength;
        SetSelPosLen(dropAt, 0, false);
        InsertText(text, "LRX", false);
        // Within one editor the moved text stays selected.
        SetSelPosLen(dropAt, GetCPPosition() - dropAt, false);
    } catch (...) {
        EndUndoGroup();
        throw;
    }
    EndUndoGroup();
    DoChange();
    ReformatAll(false, true);
}

void TLXOCustomRtfEdit::DropForeignText(TLXOCustomRtfEdit* source, int32_t x, int32_t y) {
    TParagraph* par = nullptr;
    int32_t pos = 0;
    if (!DropPlace(source, x, y, par, pos)) return;
    bool abort = false;
    if (BeforeDropText) BeforeDropText(this, x, y, par, pos, source, abort);
    if (abort) return;
    std::string text;
    if (!source->SaveToString("LRX", true, text, false) || text.empty()) return;
    TLXORTFDataCursor* cursor = GetCursor();
    cursor->HideSelection();
    cursor->MoveTo(par, pos, false, true);
    const int32_t dropAt = GetCPPosition();
    GetDataCollection()->StartNewUndoStep();
    BeginUndoGroup();
    try {
        InsertText(text, "LRX", false);
    } catch (...) {
        EndUndoGroup();
        throw;
    }
    EndUndoGroup();
    SetSelPosLen(dropAt, GetCPPosition() - dropAt, false);
    HideSelection();
    if (source->ClipboardOptions.Contains(TLXOClipboardOption::lxocoAlwaysDeleteInDragSource) &&
        source->Changing()) {
        source->ClearSelection(false);
        source->DoChange();
    } else {
        source->HideSelection();
    }
    DoChange();
    ReformatAll(false, true);
}

}  // namespace richtext
