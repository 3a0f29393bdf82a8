// Mouse input of the editor: the caret placed by a click, the selection
// made by dragging and by Shift+click, pictures and text objects selected,
// moved and resized with a frame, table borders and cell selection zones,
// the mouse events of text objects, the hot text and hints under the mouse,
// the selected text dragged to another place, scrolling while the mouse
// selects beyond the window edges and middle-button panning.
#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "platform/ui/application.h"
#include "richtext/editor/rtfedit.h"
#include "richtext/layout/enginepaint.h"
#include "richtext/layout/pages.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/charattrs.h"
#include "richtext/model/cursor.h"
#include "richtext/model/docprops.h"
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
// The hit-test flags of table borders: the left and right border of a
// cell, with 0x800 a table's outer edge, a row's bottom border, a cell's
// selection zone.
constexpr uint16_t kHitLeftBorder = 1;
constexpr uint16_t kHitRightBorder = 2;
constexpr uint16_t kHitRowBorder = 8;
constexpr uint16_t kHitCellZone = 16;
constexpr uint16_t kHitOuterBorder = 0x800;
// Bits of the selection's contents: table cells, a whole table, merge
// fields, pictures.
constexpr int32_t kContentsCells = 0x04;
constexpr int32_t kContentsTable = 0x08;
constexpr int32_t kContentsFields = 0x100;
constexpr int32_t kContentsPictures = 0x400;
// The mode of the link area a page's section mark leaves on the page.
constexpr uint8_t kHoverSectionLink = 3;

}  // namespace

// All time limits of the mouse code are measured with this one millisecond count. TickClock, when
// set, replaces the steady clock. The steady clock does not jump when the system time is changed,
// so a window such as "now + 300 ms" keeps its length.
uint32_t TLXOCustomRtfEdit::NowMs() const {
    if (TickClock) return TickClock();
    using namespace std::chrono;
    return static_cast<uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// ---- Mapping ----

int32_t TLXOCustomRtfEdit::MouseToPage(int32_t x, int32_t y, bool nearest) {
    // Keeps the window point and its page position as shared state: HitAtMouse reads FPageIndex,
    // FPagePosX and FPagePosY, so this has to run before it whenever the mouse has moved.
    // WindowToPage changes its arguments into page coordinates, hence the copies px and py; x and
    // y stay window coordinates for the area lookup below.
    FLastPoint = {x, y};
    int32_t px = x, py = y;
    FPageIndex = FPaintEngine->WindowToPage(px, py, nearest, false);
    FPagePosX = px;
    FPagePosY = py;
    TLXODesktopPage entry;
    TLXOVirtPage* page = nullptr;
    // Off the pages the index is negative, and FPageWidthTwips then keeps the width of the last
    // page that was found.
    if (FPageIndex >= 0 && FPaintEngine->GetPageInfo(FPageIndex, entry, page))
        FPageWidthTwips = entry.WidthTw;
    int32_t area = 0;
    if (FPaintEngine->WindowToPageArea(x, y, area, false) >= 0)
        FGapRegion = area;
    else
        FGapRegion = 0;
    return FPageIndex;
}

// Returns whether the point could be used, not whether the caret moved: a step that ends at the
// old caret still answers true. It maps the point itself and leaves the position stored by
// MouseToPage untouched, so AutoScrollUpdate can call it with a made-up y.
bool TLXOCustomRtfEdit::MoveCaretToPoint(int32_t x, int32_t y, bool stayInBlock) {
    if (!FPaintEngine->HasRTFData()) return false;
    int32_t px = x, py = y;
    const int32_t entry = FPaintEngine->WindowToPage(px, py, false, false);
    if (entry < 0) return false;
    TLXORTFDataCursor* cursor = Cursor();
    TParagraph* oldPar = cursor ? cursor->CaretPar : nullptr;
    const int32_t oldPos = cursor ? cursor->CaretPos : 0;
    if (!FPaintEngine->DragSelectStep(entry, px, py, stayInBlock)) return false;
    // The old paragraph and position were kept before the step, so the cursor is shown again and
    // PushTypedChar(0) called just when the caret has really changed place.
    if (cursor && (cursor->CaretPar != oldPar || cursor->CaretPos != oldPos)) {
        ShowCursor();
        PushTypedChar(0);
    }
    return true;
}

// ---- Scrolling while selecting ----

bool TLXOCustomRtfEdit::AutoScrollAtEdges(int32_t x, int32_t y) {
    // The result tells MouseMove and DragOver that a scroll was posted and they should stop there.
    // One edge is served per call, in the order left, right, top, bottom, so in a corner the
    // horizontal edge wins. The step grows by one for every three pixels beyond the window.
    bool result = false;
    if (!FPaintEngine->EditOptions.Contains(lxoNoAutoScroll)) {
        const int32_t width = ClientWidth();
        const int32_t height = ClientHeight();
        if (x < 2 && FPaintEngine->HorzScrollPos() > 0) {
            // With x = -9 the step is |-9 / 3| + 1 = 4. The scrolling itself is done later by
            // AutoScrollUpdate, when the posted update arrives, and it reads the step from
            // FAutoScrollStep.
            FAutoScrollStep = std::abs(x / 3) + 1;
            PostUpdate(UpdateCode::ScrollLeft);
            result = true;
        } else if (x > width - 4) {
            // Scrolling right does not end the mouse step: the selection
            // still follows the mouse.
            FAutoScrollStep = (x - width) / 3 + 1;
            // Tells MouseMove to leave FAutoScrollStep alone, because the posted update has not
            // used it yet.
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
    // While this is true AutoScrollUpdate posts itself again after a successful scroll, so
    // scrolling goes on with a resting mouse. To the right the result stays false: there one mouse
    // move gives one scroll step.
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

// Runs one posted scroll step: it moves the selection, scrolls by FAutoScrollStep, and posts the
// same code again while FAutoScrollActive holds. The chain ends when the scroll position no longer
// changes, when a mouse event clears the flag or when the editor is being destroyed.
void TLXOCustomRtfEdit::AutoScrollUpdate(int32_t code) {
    TLXORTFDataCursor* cursor = Cursor();
    const bool selecting = !FPanning && (FMouseSelecting || FShiftSelecting);
    if (FPanning && cursor) cursor->SetSelecting(false);
    // Takes the caret to a point just inside the upper or lower window edge, at the last known x
    // of the mouse. Where that point gives no caret place, for example between two pages, the
    // caret goes one line up or down instead, so the selection does not stop at the gap.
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
        // Upwards the caret moves before the scroll; downwards it moves after it, and then just if
        // the view really moved, so that the point at the lower edge is looked up in the newly
        // shown lines.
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
    // At the end of the document nothing changed, so nothing is posted again and the chain stops
    // here.
    if (!changed) return;
    ProcessMessagesGuarded();
    // The messages handled just before can run any event code, which may close the editor or end
    // the gesture. Members are therefore looked at again after this test, and FAutoScrollActive is
    // read afresh below.
    if (Destroying()) return;
    if (FAutoScrollActive) PostUpdate(code);
}

void TLXOCustomRtfEdit::DoQueryDrag(bool& doit, int32_t x, int32_t y) {
    if (OnQueryDrag) OnQueryDrag(this, doit, x, y);
}

// ---- Hovering ----

void TLXOCustomRtfEdit::HitAtMouse(TParagraph*& par, int32_t& pos, uint16_t& flags,
                                   TLXOTextObj*& obj, int32_t& handle) {
    // Unpacks the result of the other overload into separate variables, for callers that do not
    // use the TMouseHit type.
    const TMouseHit hit = HitAtMouse();
    par = hit.Par;
    pos = hit.Pos;
    flags = hit.Flags;
    obj = hit.Obj;
    handle = hit.Handle;
}

// Tests the position stored by the last MouseToPage, not the current mouse position. Off the pages
// it returns the hit as constructed, without asking the engine.
TLXOCustomRtfEdit::TMouseHit TLXOCustomRtfEdit::HitAtMouse() {
    TMouseHit hit;
    if (FPageIndex < 0) return hit;
    TLXORTFDataBlock* block = nullptr;
    FPaintEngine->HitTest(FPageIndex, FPagePosX, FPagePosY, block, hit.Par, hit.Pos, hit.Flags,
                          hit.Obj, hit.Handle, hit.Hover, true,
                          TLXORTFEnginePaint::kHitPlacedObjects);
    return hit;
}

// Both are needed: the link area under the mouse must have the section mode, and the option that
// opens the section's dialog must be on. HoverAt uses the answer for the hand cursor and MouseUp
// for the click, so the two agree.
bool TLXOCustomRtfEdit::IsSectionLink(const TMouseHit& hit) const {
    return hit.Hover && hit.Hover->Mode == kHoverSectionLink &&
           FPaintEngine->EditOptionsEx.Contains(lxoTriggerOpenDialogForSectionProps);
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

// The control's own cursor is saved at the first change only; later shapes replace each other
// without touching the saved one, or ResetHoverCursor would bring back a hover shape. The base
// class is named because plain Cursor() in this class gives the document's caret object, not the
// mouse shape.
void TLXOCustomRtfEdit::SetHoverCursor(platform::TCursor cursor) {
    if (!FCursorChanged) FSavedCursor = TLXOCustomRTFControl::Cursor();
    FCursorChanged = true;
    if (TLXOCustomRTFControl::Cursor() != cursor) SetCursor(cursor);
}

// Does nothing unless SetHoverCursor ran before, so it can be called on any path and a second call
// is harmless.
void TLXOCustomRtfEdit::ResetHoverCursor() {
    if (!FCursorChanged) return;
    FCursorChanged = false;
    SetCursor(FSavedCursor);
}

// Calls the handler with the mouse position relative to the object's top-left corner: a mouse at x
// = 120 over an object that starts at 100 arrives as 20. When the engine has no screen rectangle
// for the object, the window coordinates are passed on unchanged. Without a handler or an object
// nothing happens.
void TLXOCustomRtfEdit::FireObjectMouse(const TLXOTextObjMouseEvent& event, TLXOTextObj* obj,
                                        platform::TMouseButton button, platform::TShiftState shift,
                                        int32_t x, int32_t y) {
    if (!event || !obj) return;
    int32_t ox = 0, oy = 0, ow = 0, oh = 0, entry = -1;
    if (FPaintEngine->GetObjectScreenRect(obj, ox, oy, ow, oh, entry)) {
        x -= ox;
        y -= oy;
    }
    event(this, obj, obj->GetObject(), button, shift, x, y);
}

// A null paragraph takes the preview away, and FCaretPreview makes sure that happens just once per
// preview shown. With a paragraph the timer is started anew on each call, so the preview lasts
// while the calls keep coming.
void TLXOCustomRtfEdit::ShowCaretPreview(TParagraph* par, int32_t pos) {
    if (par) {
        FPaintEngine->PaintCaretPreview(1, par, pos, &GetCanvas());
        FCaretPreview = true;
        // The preview shows only while the mouse moves.
        StartDelayTimer(kReasonCaretPreview);
    } else if (FCaretPreview) {
        FPaintEngine->PaintCaretPreview(0, nullptr, 0, nullptr);
        FCaretPreview = false;
    }
}

// Called for mouse moves without the left button, after MouseToPage. What it finds is kept for a
// later press: FHoveredObject, FSizing with its handle, and FResizeMode with its cell paragraph
// decide in MouseDown which gesture begins. The variable cursorSet tells HoverHotText not to take
// back a cursor that was chosen here.
void TLXOCustomRtfEdit::HoverAt(int32_t x, int32_t y, platform::TShiftState shift) {
    const TMouseHit hit = HitAtMouse();
    TParagraph* par = hit.Par;
    const int32_t pos = hit.Pos;
    const uint16_t flags = hit.Flags;
    TLXOTextObj* obj = hit.Obj;
    const int32_t handle = hit.Handle;
    FHoveredObject = obj;
    // A dotted caret shows where a click would put the caret.
    ShowCaretPreview(
        FPaintEngine->GetViewOptionsEx().Contains(lxoCursorPreview) && par ? par : nullptr, pos);
    bool cursorSet = false;
    // The section mark of a page opens the section's page set-up.
    if (IsSectionLink(hit)) {
        SetHoverCursor(platform::crHandPoint);
        cursorSet = true;
    }
    if (obj && !FCancelled) {
        FireObjectMouse(OnTextObjectMouseMove, obj, TMouseButton::mbLeft, shift, x, y);
        // The handler just called may have set FCancelled, so it is tested a second time before
        // the cursor and the sizing state change.
        if (!FCancelled) {
            // The engine answers handles only for the selected object.
            FSizing = handle >= 1 && handle <= 8;
            FSizingHandle = FSizing ? handle : 0;
            SetHoverCursor(FSizing ? HandleCursor(handle) : TextObjectCursor);
            cursorSet = true;
        }
    } else {
        // Off the objects an old handle must not remain, or the next press would be taken for the
        // start of a resize. Table borders are tried here only, so an object lying over a border
        // wins.
        FSizing = false;
        FSizingHandle = 0;
        if (!FCancelled && par && !cursorSet) cursorSet = HoverTableBorder(par, flags, shift);
    }
    // A frame shown on a text object stays only while the mouse is on it.
    if (!HoverHotText(par, pos, flags, cursorSet) && FHoverFrame) EndHoverFrame();
}

// Clears the work object as well as the frame: HoverTextObjectFrame and MouseDown compare it with
// the object under the mouse, and a pointer left behind would count as a frame still in use.
void TLXOCustomRtfEdit::EndHoverFrame() {
    FHoverFrame = false;
    if (FDrawFrame.Active) FDrawFrame.SetActive(false);
    FDrawFrame.WorkObject = nullptr;
}

// Answers whether the text object under the mouse has a frame. The frame is left active, which is
// what lets MouseMove drag it at once when the left button goes down on the object. A hidden look,
// a switched-off moving option or an object without a screen rectangle gives no frame.
bool TLXOCustomRtfEdit::HoverTextObjectFrame(TLXOTextObj* here) {
    TCharacterAttr* look = FieldObjectTextAttr();
    TLXOTextObj* obj = FHoveredObject;
    if (!here || here->Type != TLXOTextObjType::lxoobjTextObject || !obj ||
        !FPaintEngine->EditOptionsEx.Contains(lxoTextObjectMoving) || (look && look->Hidden()))
        return false;
    int32_t ox = 0, oy = 0, ow = 0, oh = 0, entry = -1;
    if (!FPaintEngine->GetObjectScreenRect(obj, ox, oy, ow, oh, entry)) return false;
    // Drawn once while the mouse stays on the object.
    if (!(FHoverFrame && FDrawFrame.Active && FDrawFrame.WorkObject == obj && FDrawFrame.X == ox &&
          FDrawFrame.Y == oy && FDrawFrame.W == ow && FDrawFrame.H == oh))
        FDrawFrame.Start(&GetCanvas(), obj, ox, oy, ow, oh);
    // The offset is the frame corner seen from the mouse: an object at x = 100 with the mouse at
    // 130 gives -30. It is set anew on every call, also when the frame itself is not started
    // again.
    FDrawFrame.ObjectOffsetX = ox - FLastPoint.X;
    FDrawFrame.ObjectOffsetY = oy - FLastPoint.Y;
    FHoverFrame = true;
    return true;
}

namespace {

// The table cell a border hit answers (its paragraph, or the paragraph of
// its content).
TParagraph* CellOfHit(TParagraph* par) {
    if (!par) return nullptr;
    return par->HasState(kParCell) ? par : par->Cell();
}

}  // namespace

// Turns the hit flags into the cursor and the resize state that MouseDown reads. True means that a
// cell zone or border is in charge and the caller should keep its cursor. For example 0x802 is a
// right border at the table's edge and asks for lxoTableResizing, while plain 2 lies between
// columns and asks for lxoTableColumnResizing.
bool TLXOCustomRtfEdit::HoverTableBorder(TParagraph* par, uint16_t flags,
                                         platform::TShiftState shift) {
    const TLXOEditOptions& options = FPaintEngine->EditOptions;
    const TLXOEditOptionsEx& optionsEx = FPaintEngine->EditOptionsEx;
    TParagraph* cell = CellOfHit(par);
    // The zone counts when it is the sole flag; together with a border flag the border is handled
    // below. FResizePar is emptied because a zone is clicked and not dragged, and MouseUp later
    // selects the cell kept in FSelectCellPar.
    if (flags == kHitCellZone &&
        !optionsEx.Contains(TLXOEditOptionEx::lxoIgnoreSingleCellSelection) &&
        !optionsEx.Contains(TLXOEditOptionEx::lxoDisableSelection) && cell) {
        SetHoverCursor(platform::crUpArrow);
        FResizeMode = kHitCellZone;
        FResizePar = nullptr;
        FSelectCellPar = cell;
        return true;
    }
    // The remembered cell belongs to the zone the mouse was in; over another cell it must go, or a
    // click could select the cell left before.
    if (FSelectCellPar && cell != FSelectCellPar) FSelectCellPar = nullptr;
    platform::TCursor shape = platform::crDefault;
    bool border = false;
    if (flags & (kHitLeftBorder | kHitRightBorder)) {
        border = true;
        if (flags & kHitOuterBorder) {
            if (options.Contains(TLXOEditOption::lxoTableResizing)) shape = platform::crSizeWE;
        } else if (options.Contains(TLXOEditOption::lxoTableColumnResizing)) {
            shape = platform::crHSplit;
        }
    } else if (flags & kHitRowBorder) {
        border = true;
        const bool ctrl = shift.Contains(TShiftStateItem::ssCtrl);
        // With the Ctrl option on, the Ctrl key alone decides and lxoTableRowResizing is not
        // asked; without it that option alone decides.
        if (optionsEx.Contains(lxoTableRowResizingWithCTRL)
                ? ctrl
                : options.Contains(TLXOEditOption::lxoTableRowResizing))
            shape = platform::crVSplit;
    }
    if (shape != platform::crDefault && cell) {
        SetHoverCursor(shape);
        FResizeMode = flags;
        FResizePar = cell;
        return true;
    }
    // A border its option does not allow leaves everything as it was.
    if (border) return FResizeMode != 0;
    FResizeMode = 0;
    FResizePar = nullptr;
    return false;
}

// Sets the highlighted run in the engine, or removes it when first is null. The run ends before
// lastPos. The call is repeated on every hover step, so the repaint has to depend on a real
// change.
void TLXOCustomRtfEdit::MarkHotRun(TParagraph* first, int32_t firstPos, TParagraph* last,
                                   int32_t lastPos) {
    TLXORTFDataCursor* cursor = Cursor();
    if (!cursor) return;
    // HotState[3] is compared before and after the call as the identity of the marked run, with 0
    // for no run. The buffer is thrown away and the window repainted when the two differ, which
    // spares a repaint for each mouse move inside one run.
    const int32_t oldId = cursor->HotFirstPar ? cursor->HotState[3] : 0;
    if (first)
        FPaintEngine->SetHotText(first, last, firstPos, lastPos, 0);
    else if (cursor->HotFirstPar)
        FPaintEngine->SetHotText(nullptr, nullptr, 0, 0, 0);
    const int32_t newId = cursor->HotFirstPar ? cursor->HotState[3] : 0;
    if (newId != oldId) {
        FPaintEngine->SetDesktopBufferValid(false);
        Invalidate();
    }
}

namespace {

// The style bits the character at Pos has on (0 outside the text).
uint16_t CharStylesAt(TParagraph* par, int32_t pos) {
    // Positions outside the text are answered with 0 here, which lets callers ask for a neighbour
    // without checking the end of the paragraph first.
    if (pos < 0 || pos >= par->Count() || !par->HasCharAttrs() || !par->Props()) return 0;
    TLXOCharAttrEntry entry;
    // The character's word masked with kMaxAttrIndex is an index into the attribute cache; the
    // other bits of the word must not reach the lookup.
    par->Props()->AttrCache().GetEntry(
        par->Words()[static_cast<size_t>(pos)] & static_cast<uint32_t>(kMaxAttrIndex), entry);
    // A style counts when its bit is set in both slots: ON 0b0110 with mask 0b0010 gives 0b0010.
    // Without a mask slot all the ON bits count.
    if (!entry.Has(AttrCode::CharStyleON)) return 0;
    uint16_t on = entry.Slot(AttrCode::CharStyleON);
    if (entry.Has(AttrCode::CharStyleMask)) on &= entry.Slot(AttrCode::CharStyleMask);
    return on;
}

bool StyleBitOn(uint16_t styles, TOneWrtStyle bit) {
    return (styles & (1u << static_cast<int>(bit))) != 0;
}

// The run of characters around Pos that have Bit on: its first position
// and the position after its last.
void StyleRun(TParagraph* par, int32_t pos, TOneWrtStyle bit, int32_t& from, int32_t& to) {
    // The character at pos is taken as part of the run without a test, so callers check its bit
    // first. If characters 3 to 6 have the bit and pos is 5, from goes down to 3 and to goes up to
    // 7, one past the last.
    from = pos;
    to = pos + 1;
    while (from > 0 && StyleBitOn(CharStylesAt(par, from - 1), bit)) --from;
    while (to < par->Count() && StyleBitOn(CharStylesAt(par, to), bit)) ++to;
}

}  // namespace

// Finds the one run of text under the mouse that is to be highlighted, hinted or shown with the
// link cursor. The candidates are tried from the most specific: an object right at the position,
// then protected or hidden text, then an enclosing hyperlink, then a merge field or bookmark. It
// returns whether a text object has its moving frame, which HoverAt needs to decide about removing
// it.
bool TLXOCustomRtfEdit::HoverHotText(TParagraph* par, int32_t pos, uint16_t flags, bool cursorSet) {
    // Forgetting the hinted run here makes the hint fire again when the mouse comes back to the
    // same run.
    if (FCancelled || !par) {
        MarkHotRun(nullptr, 0, nullptr, 0);
        FHintedObject = nullptr;
        FHintedPar = nullptr;
        if (!cursorSet) ResetHoverCursor();
        return false;
    }
    // A look takes part when it is shown and is hot or asks for hints.
    const auto hot = [](TCharacterAttr* look) {
        return look && !look->Hidden() && look->HotStyleIsActive;
    };
    const auto hints = [this](TCharacterAttr* look) {
        return look && !look->Hidden() && look->OnHintEventIsActive && OnActivateHint;
    };
    // These collect the outcome of the search. The document and the cursor are touched after the
    // search, in one place, so a branch that finds nothing leaves first null and so clears the old
    // run.
    TParagraph* first = nullptr;
    TParagraph* last = nullptr;
    int32_t firstPos = 0, lastPos = 0;
    TLXOTextObj* hintObject = nullptr;
    TParagraph* hintPar = nullptr;
    int32_t hintPos = 0;
    bool hint = false;
    bool linkCursor = false;
    // Records a candidate for both purposes independently: a look may be hot without hints or the
    // reverse. With runAllowed false the text is not highlighted but its hint still works, as for
    // the field named __TOC__, which would otherwise light up with all it encloses.
    const auto use = [&](TCharacterAttr* look, TParagraph* p0, int32_t a, TParagraph* p1, int32_t b,
                         TLXOTextObj* object, bool runAllowed) {
        if (hot(look) && runAllowed) {
            first = p0;
            firstPos = a;
            last = p1;
            lastPos = b;
        }
        if (hints(look)) {
            hint = true;
            hintObject = object;
            hintPar = p0;
            hintPos = a;
        }
    };
    // A web address in the text shows the link cursor; an object there is
    // then not looked at.
    bool webLink = false;
    if (!(flags & TLXORTFEnginePaint::kHitSpecialLine) &&
        (OnTestForLinkEvent ||
         FPaintEngine->GetViewOptionsEx().Contains(TLXOViewOptionEx::lxoUnderlineWebLinks))) {
        std::string text;
        DoTestForLink(par, pos, text);
        webLink = !text.empty();
    }
    // With a web link the object is null, so HoverTextObjectFrame answers false and a frame shown
    // before is removed by HoverAt.
    TLXOTextObj* here = webLink ? nullptr : par->ObjectAt(pos);
    const bool framed = HoverTextObjectFrame(here);
    bool decided = false;
    if (here && here->Type == TLXOTextObjType::lxoobjTextObject) {
        TCharacterAttr* look = FieldObjectTextAttr();
        if (hot(look) || hints(look)) {
            use(look, par, pos, par, pos + 1, here, true);
            decided = true;
        }
    } else if (here && here->Type == TLXOTextObjType::lxoobjMergeField) {
        TCharacterAttr* look = InsertPointAttr();
        if (hot(look) || hints(look)) {
            use(look, par, pos, par, pos + 1, here, here->Name != "__TOC__");
            decided = true;
        }
    }
    // An object that is neither hot nor has hints does not end the search: the text around it,
    // such as a hyperlink that contains it, may still apply.
    if (!decided) {
        const uint16_t styles = CharStylesAt(par, pos);
        TCharacterAttr* prot = ProtectedTextAttr();
        TCharacterAttr* hidden = HiddenTextAttr();
        int32_t a = 0, b = 0;
        // Protected text is asked for its hot look only and wins over hidden text; its run is set
        // directly, so no hint comes from this branch.
        if (StyleBitOn(styles, TOneWrtStyle::afsProtected) && hot(prot)) {
            StyleRun(par, pos, TOneWrtStyle::afsProtected, a, b);
            first = last = par;
            firstPos = a;
            lastPos = b;
        } else if (StyleBitOn(styles, TOneWrtStyle::afsHidden) && (hot(hidden) || hints(hidden))) {
            StyleRun(par, pos, TOneWrtStyle::afsHidden, a, b);
            use(hidden, par, a, par, b, nullptr, true);
        } else if (!(flags & TLXORTFEnginePaint::kHitSpecialLine)) {
            const TLXOTextObjTypes pairs = TLXOTextObjTypes{TLXOTextObjType::lxoobjMergeField,
                                                            TLXOTextObjType::lxoobjBookmark};
            if (TLXOTextObj* link =
                    FindEnclosingTextObject(par, pos, TLXOTextObjType::lxoobjHyperlink)) {
                TCharacterAttr* look = HyperlinkTextAttr();
                TParagraph* closePar = link->Paragraph();
                // The place of the opening object is the starting point of the search;
                // FindClosingPos replaces it with the place of the closing one, which may be in
                // another paragraph.
                int32_t closePos = link->GetCharPos();
                if ((hot(look) || hints(look)) && link->FindClosingPos(closePar, closePos) &&
                    closePar) {
                    // A hyperlink is marked together with its two objects, a field or bookmark
                    // without them. With the opening at 4 and the closing at 10, the hyperlink's
                    // run is 4 to 11 and the other one 5 to 10, the end not included.
                    use(look, link->Paragraph(), link->GetCharPos(), closePar, closePos + 1, link,
                        true);
                    linkCursor = hot(look);
                }
            } else if (TLXOTextObj* pair = FindEnclosingTextObjects(par, pos, 1, pairs, nullptr)) {
                const bool field = pair->Type == TLXOTextObjType::lxoobjMergeField;
                TCharacterAttr* look = field ? AutomaticTextAttr() : BookmarkTextAttr();
                TParagraph* closePar = pair->Paragraph();
                int32_t closePos = pair->GetCharPos();
                if ((hot(look) || hints(look)) && pair->FindClosingPos(closePar, closePos) &&
                    closePar) {
                    // The text between the two objects.
                    use(look, pair->Paragraph(), pair->GetCharPos() + 1, closePar, closePos, pair,
                        !(field && pair->Name == "__TOC__"));
                }
            }
        }
    }
    MarkHotRun(first, firstPos, last, lastPos);
    // The hint fires once when the mouse comes over a run.
    if (hint && (FHintedObject != hintObject || FHintedPar != hintPar || FHintedPos != hintPos))
        OnActivateHint(this, hintObject, hintPar, hintPos);
    // The stored place is compared at the next mouse move. Without a hint it is emptied, so
    // leaving a run and entering it again counts as a new arrival.
    FHintedObject = hint ? hintObject : nullptr;
    FHintedPar = hint ? hintPar : nullptr;
    FHintedPos = hint ? hintPos : 0;
    if (linkCursor || webLink)
        SetHoverCursor(HyperLinkCursor);
    else if (!cursorSet && !framed)
        ResetHoverCursor();
    return framed;
}

// Ends a drag of the frame and puts its result into the document. A resize changes the size; a
// positioned object gets the frame's corner as its new place; an in-line object is moved to the
// text position under the mouse. The steps form one undo group, and they start after the checks
// that can still refuse the move.
void TLXOCustomRtfEdit::FinishFrame(int32_t mouseX, int32_t mouseY) {
    TLXOTextObj* obj = FDrawFrame.WorkObject;
    FHoverFrame = false;
    // The numbers are copied before the frame is switched off, and the frame is off before any
    // check can return, so a refused move leaves no frame on the screen.
    const int32_t fx = FDrawFrame.X;
    const int32_t fy = FDrawFrame.Y;
    const int32_t w = FDrawFrame.W;
    const int32_t h = FDrawFrame.H;
    FDrawFrame.SetActive(false);
    FDrawFrame.WorkObject = nullptr;
    if (!obj) return;
    const bool sizing = FSizing;
    const bool positioned = obj->GetPositionMode() != 0;
    // An in-line object moved by the mouse goes to the text under it.
    TParagraph* target = nullptr;
    int32_t targetPos = 0;
    if (!sizing && !positioned) {
        // A press and release without a drag also arrives here when a text object had its hover
        // frame; FObjectMoved is set by a real drag, so a plain click moves nothing.
        if (!FObjectMoved) return;
        TLXORTFDataBlock* block = nullptr;
        if (!HitAtPoint(mouseX, mouseY, block, target, targetPos) || !target ||
            target->ParType() != 0 ||
            FPaintEngine->CheckProtection(target, targetPos, false)
                .Contains(TLXOProtectedModeItem::lxoNoInsertChar))
            return;
        // Dropped on itself: nothing moves.
        const int32_t from = obj->GetCharPos();
        // The object occupies one position in its paragraph, so a place right before it (from) and
        // one right behind it (from + 1) both mean where it already is.
        if (target == obj->Paragraph() && (targetPos == from || targetPos == from + 1)) return;
    }
    // A resize goes on without FObjectMoved; a positioned object needs it, like an in-line one.
    if (!sizing && positioned && !FObjectMoved) return;
    if (!Changing()) return;
    TLXORTFDataCollection* doc = GetDataCollection();
    doc->StartNewUndoStep();
    doc->BeginUndoGroup();
    try {
        if (sizing) {
            // Screen pixels at the zoom back to twips.
            int32_t width = PixelsToTwips(w);
            int32_t height = PixelsToTwips(h);
            const int32_t kind = FSizingHandle;
            // The odd handles are the corners: they keep the proportions by deriving the height
            // from the width. An object of 2000 by 1000 twips pulled to a width of 3000 gets 3000
            // * 1000 / 2000 = 1500. The side handles use the frame's height as it is, and an
            // object without a width skips the division.
            if ((kind == 1 || kind == 3 || kind == 5 || kind == 7) && obj->Width > 0)
                height = platform::MulDiv(width, obj->Height, obj->Width);
            GetObjectEnv()->ResizeObject(obj, std::max(1, width), std::max(1, height));
            if (OnTextObjectMove) OnTextObjectMove(this, obj, obj->GetObject());
        }
        int32_t ox = 0, oy = 0, ow = 0, oh = 0, oentry = -1;
        // A frame whose corner equals the object's corner asks for no new place. A resized object
        // can go through this too, when its frame has a different corner.
        const bool stayed =
            FPaintEngine->GetObjectScreenRect(obj, ox, oy, ow, oh, oentry) && ox == fx && oy == fy;
        if (positioned && !stayed && !obj->HasMode(TLXOTextObjMode::lxomFixedPos)) {
            // The frame's top-left corner is the object's new place on its
            // page.
            int32_t px = fx, py = fy, pageNo = 0, entry = -1;
            TLXOVirtPage* page = FPaintEngine->WindowToVirtPage(px, py, true, pageNo, entry);
            if (page && page->ResX > 0 && page->ResY > 0) {
                TLXORTFProps* props = doc->DocumentProps();
                // The place on the page is in the page's resolution and is converted to the
                // document's, with 96 when none is set: 300 at 120 per inch becomes 300 * 96 / 120
                // = 240.
                const int32_t rx = props && props->ResolutionX() > 0 ? props->ResolutionX() : 96;
                const int32_t ry = props && props->ResolutionY() > 0 ? props->ResolutionY() : 96;
                // The right and center alignment are taken off before the object gets a place of
                // its own. The page number counts from 1 here and from 0 in PlaceObject, hence
                // pageNo - 1 below.
                obj->Mode.Exclude(TLXOTextObjMode::lxomAlignRight);
                obj->Mode.Exclude(TLXOTextObjMode::lxomAlignCenter);
                if (GetObjectEnv()->PlaceObject(
                        obj, nullptr, obj->Wrap, platform::MulDiv(py, ry, page->ResY),
                        platform::MulDiv(px, rx, page->ResX), std::max(0, pageNo - 1)) &&
                    OnTextObjectMovePosition)
                    OnTextObjectMovePosition(this, obj, obj->GetObject());
            }
        } else if (target) {
            if (GetObjectEnv()->MoveObject(obj, target, targetPos) && OnTextObjectMovePosition)
                OnTextObjectMovePosition(this, obj, obj->GetObject());
            if (TLXORTFDataCursor* cursor = Cursor()) cursor->SelectObject(obj);
        }
    } catch (...) {
        // The undo group is closed on the way out of an exception too, because an open group would
        // take in the user's next changes.
        doc->EndUndoGroup();
        throw;
    }
    doc->EndUndoGroup();
    ReformatAll(true, true);
    DoChange();
    Invalidate();
}

// Puts the caret at the object and then selects it, if the options or the BeforeObjectSelection
// handler allow that. The caret moves even when the selection is refused.
void TLXOCustomRtfEdit::SelectObjectByMouse(TLXOTextObj* obj) {
    TLXORTFDataCursor* cursor = GetCursor();
    bool move = true;
    if (FPaintEngine->FieldSelectionMode) {
        TLXOTextObj* selected = cursor->GetSelectedObject();
        if (selected && selected->Type == TLXOTextObjType::lxoobjMergeField)
            cursor->SetSelecting(false);
        // Right behind the partner of the object the caret stays.
        TParagraph* partnerPar = obj->Paragraph();
        int32_t partnerPos = obj->GetCharPos();
        if (partnerPar && GetObjectEnv()->FindPartner(partnerPar, partnerPos) &&
            partnerPar == cursor->CaretPar && cursor->CaretPos == partnerPos + 1)
            move = false;
    }
    if (move && obj->Paragraph() && obj->GetCharPos() >= 0) {
        cursor->HideSelection();
        cursor->MoveTo(obj->Paragraph(), obj->GetCharPos(), false, true);
        cursor->ReadCPAttr();
    }
    // The option gives the handler its starting value, and the handler's answer is what counts
    // afterwards.
    bool ignore = !FPaintEngine->EditOptionsEx.Contains(lxoTextObjectSelecting);
    if (BeforeObjectSelection) BeforeObjectSelection(this, obj, ignore);
    if (!ignore) {
        cursor->SelectObject(obj);
        if (AfterObjectSelection) AfterObjectSelection(this, obj);
        DoChangeSelection();
        // Until this time MouseDown does not clear the selection and MouseMove does not start a
        // drag: a selection at 10000 ms is left alone until 10300.
        FNoClearUntil = NowMs() + kNoClearMs;
        Repaint();
    }
}

// ---- The gesture ----

void TLXOCustomRtfEdit::MouseDown(platform::TMouseButton button, platform::TShiftState shift,
                                  int32_t x, int32_t y) {
    // The middle button pans and nothing else: the press returns before any of the selection state
    // is touched. MouseMove does the panning from FPanAnchor, and the screen cursor is set back by
    // MouseMove or MouseUp.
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
    // Handlers, menus and focus changes called from here can bring in further mouse events. While
    // the flag is set, another press or move returns at once. The guard object clears it on all
    // ways out, the early returns included.
    FMouseBusy = true;
    struct TBusy {
        bool& Flag;
        ~TBusy() { Flag = false; }
    } busy{FMouseBusy};
    if (!FPaintEngine->HasRTFData()) {
        TLXOCustomRTFControl::MouseDown(button, shift, x, y);
        return;
    }
    // A new gesture starts with the flags of the previous one cleared. FResizeMode and FSizing are
    // left as they are, since they were set by hovering and say what this press will do.
    FDownPoint = {x, y};
    FShiftSelecting = false;
    FDraggingText = false;
    FClickInSelection = false;
    FButton = button;
    MouseToPage(x, y);
    const TMouseHit hit = HitAtMouse();
    TParagraph* par = hit.Par;
    const int32_t pos = hit.Pos;
    const uint16_t flags = hit.Flags;
    TLXOTextObj* obj = hit.Obj;
    const bool shiftDown = shift.Contains(TShiftStateItem::ssShift);
    // A picture behind the text leaves the click to the text unless Shift
    // is held.
    // (The margin and line flags of the nearest text do not count: only a
    // handle or a table border would.)
    const uint16_t placeFlags =
        flags & static_cast<uint16_t>(~(kMarginFlags | TLXORTFEnginePaint::kHitInText |
                                        TLXORTFEnginePaint::kHitSpecialLine));
    if (obj && placeFlags == 0 && obj->HasMode(TLXOTextObjMode::lxomBehindText) &&
        (obj->HasMode(TLXOTextObjMode::lxomAnchorPar) ||
         obj->HasMode(TLXOTextObjMode::lxomAnchorPage)) &&
        obj->Wrap == 3 && obj->IsPlainImage() && !obj->HasMode(TLXOTextObjMode::lxomAnnounced) &&
        !shiftDown)
        obj = nullptr;
    TLXOTextObj* before = FHoveredObject;
    FHoveredObject = obj;
    FObjectMoved = nullptr;
    // A frame shown while hovering survives the press just on its own object, where it becomes the
    // frame that is dragged.
    if (FHoverFrame && (!obj || FDrawFrame.WorkObject != obj)) EndHoverFrame();
    TLXORTFDataCursor* cursor = GetCursor();
    // In the field-selection mode a press on a merge field ends a field
    // selection (Shift keeps it).
    if (FPaintEngine->FieldSelectionMode && obj && obj->Type == TLXOTextObjType::lxoobjMergeField &&
        cursor->FieldSelected && !shiftDown)
        HideSelection();
    if (obj && OnTextObjectMouseDown) {
        FireObjectMouse(OnTextObjectMouseDown, obj, button, shift, x, y);
        // FCancelled stays set, which makes the following moves do nothing of their own; MouseUp
        // clears it for the next gesture.
        if (FCancelled) {
            // The handler ended the gesture.
            ResetHoverCursor();
            FClickArmed = false;
            return;
        }
    }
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
        // Beside an object the word handler is asked, and a false answer ends the press here: no
        // focus change, no caret and no selection.
        if (!FHoveredObject && par && !par->HasObjectAt(pos) &&
            !DoMouseDownWord(par, pos, x, y, shift, button))
            return;
    } else {
        TLXOCustomRTFControl::MouseDown(button, shift, x, y);
    }
    // What is changed from this press on is undone apart from what was typed before it.
    GetDataCollection()->StartNewUndoStep();
    if (!Focused() && Enabled()) SetFocus();
    if (!FCancelled) {
        // A table border under the mouse: its drag starts.
        if (FResizeMode != 0 && !GetReadonly()) StartBorderDrag();
        const TLXOLayoutMode layout = FPaintEngine->LayoutMode;
        // A click under the last line hits no page in these layouts, so the caret goes to the end
        // of the text.
        if (FPageIndex < 0 &&
            (layout == TLXOLayoutMode::lxolayNormal || layout == TLXOLayoutMode::lxoWordWrapView ||
             layout == TLXOLayoutMode::lxolayShowManualPageBreaks) &&
            FPaintEngine->BelowAllLines) {
            MoveCursor(TLXORTFEnginePaint::kMoveTextEnd, false);
        }
        int32_t ox = 0, oy = 0, ow = 0, oh = 0, oentry = -1;
        // A resize needs all three: a handle found while hovering, the left button, and the object
        // being the selected one. Otherwise the press falls through to the ordinary selection
        // below.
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
            // Set also when the selection was refused: the press belongs to the picture, so
            // FMouseSelecting stays false and no text is selected by moving on.
            FImageClicked = true;
        } else if (FHoveredObject && button == TMouseButton::mbLeft) {
            SelectObjectByMouse(FHoveredObject);
        } else if (button == TMouseButton::mbLeft) {
            if (cursor->GetSelectedObject()) {
                cursor->SelectObject(nullptr);
                Repaint();
            }
            if (!FImageClicked) {
                // Shift keeps the anchor and extends the selection. Otherwise the old selection is
                // given up unless one of three things protects it: the short time after a
                // selection, Ctrl with bit 0x80 of the field options, or a click in the margin.
                // For the margin, a selection made at 10000 ms survives a click at 10400 and is
                // cleared by one at 10501.
                if (shiftDown) {
                    cursor->SetSelecting(true);
                    FShiftSelecting = true;
                    FLastSelectionTime = 0;
                } else if (NowMs() >= FNoClearUntil &&
                           !((FieldOptions & 0x80) && shift.Contains(TShiftStateItem::ssCtrl)) &&
                           (!(flags & kMarginFlags) ||
                            (FLastSelectionTime != 0 &&
                             NowMs() - FLastSelectionTime > kMarginClearMs))) {
                    cursor->SetSelecting(false);
                    // Remembered because nothing is decided yet: MouseMove turns such a press into
                    // a drag of the text, or into a new selection if no drag is allowed.
                    FClickInSelection =
                        par && cursor->HasSelection(true) && cursor->IsSelected(par, pos);
                    // A click beside the selection ends it; one inside may
                    // start dragging it.
                    if ((flags & kMarginFlags) || !FClickInSelection) HideSelection();
                    FLastSelectionTime = 0;
                }
                // On a row border, a cell zone or the table's outer edge the press is meant for
                // the table and leaves the caret alone. On a border between two columns the caret
                // is still placed.
                if (FPageIndex >= 0 &&
                    !(FResizeMode & (kHitRowBorder | kHitCellZone | kHitOuterBorder))) {
                    TParagraph* oldPar = cursor->CaretPar;
                    const int32_t oldPos = cursor->CaretPos;
                    if (FClickInSelection) {
                        // The selection stays for a drag: the caret waits.
                    } else if (FPaintEngine->DragSelectStep(FPageIndex, FPagePosX, FPagePosY,
                                                            IsBodyOnlyEditing()) &&
                               (cursor->CaretPar != oldPar || cursor->CaretPos != oldPos)) {
                        ShowCursor();
                        PushTypedChar(0);
                    }
                }
            }
        }
    }
    // Allows MouseMove to select text. With the mouse captured, moves outside the window still
    // arrive, and these are what AutoScrollAtEdges works from.
    FMouseSelecting = button == TMouseButton::mbLeft && !FImageClicked && !FCancelled;
    if (FMouseSelecting && !FPaintEngine->EditOptions.Contains(lxoNoAutoScroll))
        SetMouseCapture(true);
}

void TLXOCustomRtfEdit::MouseMove(platform::TShiftState shift, int32_t x, int32_t y) {
    if (FMouseBusy) return;
    // Panning lasts while the middle button is reported as held. If its release went elsewhere,
    // the next move without the button ends the panning and restores the screen cursor.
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
    // A point between or beside the pages is mapped to the nearest page, so that a selection goes
    // on while the mouse crosses a gap.
    if (MouseToPage(x, y) < 0) MouseToPage(x, y, true);
    TLXORTFDataCursor* cursor = GetCursor();
    const bool leftDown = shift.Contains(TShiftStateItem::ssLeft);
    if (!leftDown) {
        HoverAt(x, y, shift);
        TLXOCustomRTFControl::MouseMove(shift, x, y);
        return;
    }
    // An active frame takes the move before borders and text. The frame gets the whole way from
    // the press point, not the step since the last move. FObjectMoved is what FinishFrame later
    // asks to tell a drag from a click.
    if (FDrawFrame.Active && !FCancelled) {
        if (FSizing)
            FDrawFrame.ResizeBy(x - FDownPoint.X, y - FDownPoint.Y, FSizingHandle, FDownPoint.Y,
                                FDownPoint.X);
        else if (FPaintEngine->EditOptions.Contains(TLXOEditOption::lxoObjectMoving))
            FDrawFrame.MoveBy(x - FDownPoint.X, y - FDownPoint.Y, FDownPoint.Y, FDownPoint.X);
        FObjectMoved = FHoveredObject;
        TLXOCustomRTFControl::MouseMove(shift, x, y);
        return;
    }
    if (FBorderDragging && !FCancelled) {
        BorderDragMove(x, y);
        TLXOCustomRTFControl::MouseMove(shift, x, y);
        return;
    }
    // Two pixels in one direction are enough: from (100, 100) the point (102, 100) is a drag,
    // while (101, 101) is still a click with an unsteady hand.
    const bool dragged = std::abs(x - FDownPoint.X) >= kDragThreshold ||
                         std::abs(y - FDownPoint.Y) >= kDragThreshold;
    if (!FCancelled && FImageClicked && dragged && FHoveredObject &&
        FPaintEngine->EditOptions.Contains(TLXOEditOption::lxoObjectMoving) &&
        !FHoveredObject->HasMode(TLXOTextObjMode::lxomFixedPos)) {
        // A selected picture dragged by its body: its frame follows the mouse.
        TLXOTextObj* obj = HitAtMouse().Obj;
        int32_t ox = 0, oy = 0, ow = 0, oh = 0, entry = -1;
        if (obj == FHoveredObject &&
            FPaintEngine->GetObjectScreenRect(obj, ox, oy, ow, oh, entry)) {
            FDrawFrame.Start(&GetCanvas(), obj, ox, oy, ow, oh);
            FDrawFrame.ObjectOffsetX = ox - x;
            FDrawFrame.ObjectOffsetY = oy - y;
            SetHoverCursor(FSizing ? HandleCursor(FSizingHandle) : platform::crMultiDrag);
            // The frame jumps to where the mouse is now.
            FDrawFrame.MoveBy(x - FDownPoint.X, y - FDownPoint.Y, FDownPoint.Y, FDownPoint.X);
            FObjectMoved = obj;
        }
        TLXOCustomRTFControl::MouseMove(shift, x, y);
        return;
    }
    // Decides once per gesture between dragging text and selecting it. Both outcomes set
    // FShiftSelecting, which closes this block for the later moves and opens the selection step at
    // the end of the method.
    if (leftDown && !FCancelled && FMouseSelecting && !FShiftSelecting && !FDraggingText) {
        const bool moved = dragged;
        if (!moved) {
            FResizeMode = 0;
            FResizePar = nullptr;
        }
        TLXOTextObj* field = nullptr;
        if (moved && FPaintEngine->FieldSelectionMode && !(FieldOptions & 8)) {
            field = HitAtMouse().Obj;
            if (field && field->Type != TLXOTextObjType::lxoobjMergeField) field = nullptr;
        }
        if (field) {
            // A merge field is dragged as a whole.
            TLXOTextObj* opening =
                field->HasMode(TLXOTextObjMode::lxomClosing) ? field->FindOpening() : field;
            TParagraph* startPar = opening ? opening->Paragraph() : nullptr;
            int32_t startPos = opening ? opening->GetCharPos() : 0;
            TParagraph* endPar = startPar;
            int32_t endPos = startPos;
            if (startPar && opening->FindClosingPos(endPar, endPos) && endPar) {
                cursor->HideSelection();
                cursor->BeginSelectionAt(startPar, startPos);
                cursor->SelectTo(endPar, endPos + 1, false);
                cursor->FieldSelected = true;
            }
            // A field is dragged unless the handler refuses; ordinary text starts from false and
            // needs a press inside the selection first.
            bool doit = true;
            DoQueryDrag(doit, x, y);
            if (doit) {
                FDraggingText = true;
                FMouseSelecting = false;
                platform::TDragManager::Start(*this);
            }
            FShiftSelecting = true;
        } else if (moved) {
            bool doit = false;
            if (NowMs() >= FNoClearUntil) {
                doit = FClickInSelection &&
                       !FPaintEngine->EditOptionsEx.Contains(TLXOEditOptionEx::lxoDisableSelection);
                // Not a selection of some cells of a table (a whole table
                // may go).
                const int32_t contents = cursor->GetSelectionContents();
                // Some cells without the whole table cannot be dragged as text: contents 0x04
                // refuses, 0x04 with 0x08 passes.
                if (doit && (contents & kContentsCells) && !(contents & kContentsTable))
                    doit = false;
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
                    // The selection has to start where the button went down, not where the mouse
                    // is after the threshold. The page position is therefore moved to the press
                    // point for one step and then back to the current point, which the selection
                    // step at the end of the method uses.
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
    // A text drag belongs to the drag manager from here on; the selection must stay as it is until
    // the drop.
    if (FDraggingText) {
        platform::TDragManager::Move(x, y);
        return;
    }
    if (leftDown && FMouseSelecting && FShiftSelecting && !FCancelled && !FSkipMouseUp &&
        !FPaintEngine->EditOptionsEx.Contains(TLXOEditOptionEx::lxoDisableSelection)) {
        if (FPageIndex >= 0) {
            TParagraph* oldPar = cursor->CaretPar;
            const int32_t oldPos = cursor->CaretPos;
            if (FPaintEngine->DragSelectStep(FPageIndex, FPagePosX, FPagePosY,
                                             IsBodyOnlyEditing())) {
                if (cursor->CaretPar != oldPar || cursor->CaretPos != oldPos) {
                    ShowCursor();
                    PushTypedChar(0);
                    Invalidate();
                }
            }
        }
        // Renewed by each selecting move, so a click or drag within 300 ms after the last one does
        // not clear or move the fresh selection.
        FNoClearUntil = NowMs() + kNoClearMs;
    }
}

// Finishes whichever gesture the press and the moves have set up. Exactly one ending is chosen, in
// the order border, frame, text drag, plain click, and after it the gesture's flags are reset. The
// flags needed for that choice are copied before they are cleared.
void TLXOCustomRtfEdit::MouseUp(platform::TMouseButton button, platform::TShiftState shift,
                                int32_t x, int32_t y) {
    if (button == TMouseButton::mbMiddle && FPanning) {
        FAutoScrollActive = false;
        platform::Screen().SetCursor(platform::crDefault);
        FScreenCursorSet = false;
        FPanning = false;
    }
    FDownPoint = {x, y};
    // FShiftSelecting is cleared at once, but the ending still needs to know whether this gesture
    // selected or dragged something.
    const bool wasShiftSelecting = FShiftSelecting;
    bool cellSelected = false;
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
    // With FSkipMouseUp set, the endings below are left out; the clean-up at the end of the method
    // still runs and clears that flag.
    if (FPaintEngine->HasRTFData() && !FSkipMouseUp) {
        MouseToPage(x, y);
        if (FScreenCursorSet) {
            platform::Screen().SetCursor(platform::crDefault);
            FScreenCursorSet = false;
        }
        const TMouseHit hit = HitAtMouse();
        // A click on the section mark of a page opens the section's page
        // set-up; the rest of the mouse-up is then left out.
        bool sectionOpened = false;
        if (IsSectionLink(hit) && !FCancelled) {
            ResetHoverCursor();
            sectionOpened = DoSectionLinkClick(hit.Hover);
        }
        if (sectionOpened) {
            FMouseSelecting = false;
            if (TLXORTFDataCursor* cursor = Cursor()) cursor->SetSelecting(false);
        } else {
            TParagraph* hitPar = hit.Par;
            const int32_t hitPos = hit.Pos;
            TLXOTextObj* hitObj = hit.Obj;
            // The innermost clickable pair around the text under the mouse.
            if (OnClickHotText && hitPar && !FCancelled) {
                if (TLXOTextObj* hot =
                        FindEnclosingTextObjects(hitPar, hitPos, 1, ClickableCodes, nullptr))
                    OnClickHotText(this, hitPar, hitPos, x, y, button, shift, hot);
            }
            if (hitObj && !FCancelled)
                FireObjectMouse(OnTextObjectMouseUp, hitObj, button, shift, x, y);
            if (FDrawFrame.Active || FResizeMode != 0) ResetHoverCursor();
            // Read after the handlers above, since they may cancel as well, and cleared before the
            // endings, which go by the copy.
            const bool cancelled = FCancelled;
            FCancelled = false;
            TLXORTFDataCursor* cursor = GetCursor();
            if (FResizeMode == kHitCellZone && FSelectCellPar && !cancelled) {
                // A click in a cell's selection zone selects the cell (Ctrl adds
                // it to the cells selected before).
                TParagraph* place = FSelectCellPar;
                while (place->HasChildren()) place = place->FirstChild();
                // Ctrl adds to cells that are already selected; with no cell selected it acts like
                // a plain click, and the old selection is hidden first.
                const bool add =
                    shift.Contains(TShiftStateItem::ssCtrl) && cursor->CellSelCount > 0;
                if (!add) cursor->HideSelection();
                cursor->CaretPar = place;
                cursor->CaretPos = 0;
                cellSelected = cursor->SelectCell(add);
                Invalidate();
            }
            TLXOCustomRTFControl::MouseUp(button, shift, x, y);
            FMouseSelecting = false;
            // A drag that was cancelled still takes its branch: the border is not dropped, the
            // frame is just switched off, and the text drag is cancelled instead of dropped. So it
            // does not fall through and count as a click.
            if (FBorderDragging) {
                if (!cancelled && FResizeMode != kHitCellZone) DropBorder(x, y, shift);
            } else if (FDrawFrame.Active) {
                if (!cancelled)
                    FinishFrame(x, y);
                else
                    FDrawFrame.SetActive(false);
            } else if (FDraggingText) {
                // The drop is carried out only if this editor is still the source; DragDrop of the
                // receiving control then does the work. DoEndDrag follows in both cases.
                if (!cancelled && platform::TDragManager::Source() == this)
                    platform::TDragManager::Drop(x, y);
                else
                    platform::TDragManager::Cancel();
                DoEndDrag();
            } else if (button == TMouseButton::mbLeft && !wasImage && !cancelled &&
                       !FPaintEngine->EditOptionsEx.Contains(
                           TLXOEditOptionEx::lxoDisableSelection)) {
                // With Shift still held the selection is extended to the caret that the press has
                // placed.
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
    }
    FSkipMouseUp = false;
    FCancelled = false;
    FSelectCellPar = nullptr;
    // A drag line still shown by the engine is enough for the clean-up, even if no border drag is
    // recorded. The resize state goes with it, or the next press would start a border drag again.
    if (FBorderDragging || FPaintEngine->DragLineKind() != 0) {
        FPaintEngine->SetDragLine(0, 0);
        FBorderDragging = false;
        FResizePar = nullptr;
        FResizeMode = 0;
    }
    // The click that follows decides about a click inside the selection.
    FClickInSelection = FClickInSelection && !wasShiftSelecting && button == TMouseButton::mbLeft;
    // DoEndDrag has already cleared FDraggingText by now; a text drag still counts, because
    // MouseMove set FShiftSelecting when it began and wasShiftSelecting has kept that.
    FGestureSelected = wasShiftSelecting || FDraggingText || cellSelected || FObjectMoved;
    TLXORTFDataCursor* cursor = Cursor();
    // After the gesture the hovered object is kept just when it is also the selected one.
    if (cursor && FHoveredObject != cursor->GetSelectedObject()) FHoveredObject = nullptr;
    // The next MouseDown in the margin measures its 500 ms from here; 0 stands for no selection.
    FLastSelectionTime = cursor && cursor->HasSelection(true) ? NowMs() : 0;
}

// No further move arrives to take the hover signs away, so the frame, the cursor and the caret
// preview are removed here.
void TLXOCustomRtfEdit::MouseLeave() {
    if (FHoverFrame) EndHoverFrame();
    ResetHoverCursor();
    ShowCaretPreview(nullptr, 0);
    TLXOCustomRTFControl::MouseLeave();
}

// ---- Dragging the selected text ----

void TLXOCustomRtfEdit::DoEndDrag() {
    // The flags are reset first. The drag manager is told to cancel only while it still names this
    // editor as its source, so a drag begun elsewhere goes on.
    FDraggingText = false;
    FShiftSelecting = false;
    if (platform::TDragManager::Source() == this) platform::TDragManager::Cancel();
}

// Decides whether the source's selection may go to this point and gives back the paragraph and
// position there. DragOver uses it for the feedback, and both drop methods ask again, so the drop
// obeys the same rules. The outputs are meant for use after a true answer.
bool TLXOCustomRtfEdit::DropPlace(platform::TObject* source, int32_t x, int32_t y, TParagraph*& par,
                                  int32_t& pos) {
    // The cast gives null for a source that is no editor of this kind, and for a null source,
    // which refuses the drop.
    auto* editor = dynamic_cast<TLXOCustomRtfEdit*>(source);
    if (!editor || GetReadonly() || !FPaintEngine->HasRTFData()) return false;
    if (ClipboardOptions.Contains(TLXOClipboardOption::lxocoNoInternalDragAndDrop)) return false;
    if (editor != this &&
        ClipboardOptions.Contains(TLXOClipboardOption::lxocoNoDragAndDropFromOutside))
        return false;
    TLXORTFDataCursor* sourceCursor = editor->Cursor();
    if (!sourceCursor || !sourceCursor->HasSelection(true)) return false;
    TLXORTFDataBlock* block = nullptr;
    // The point must lie in the block that is being edited; another block of the page is refused.
    if (!HitAtPoint(x, y, block, par, pos) || block != GetActiveBlock()) return false;
    // Not into the dragged selection itself, nor onto protected text.
    if (editor == this && sourceCursor->IsSelected(par, pos)) return false;
    // Into a merge field by the field options: never (bit 0), no pictures
    // (bit 1), merge fields only with bit 2.
    if (FindEnclosingTextObject(par, pos, TLXOTextObjType::lxoobjMergeField)) {
        const int32_t contents = sourceCursor->GetSelectionContents();
        // With field options 0, plain text may go into a merge field, but a selection that
        // contains merge fields may not; 4 lets both in, and 1 refuses everything.
        if ((FieldOptions & 1) || ((FieldOptions & 2) && (contents & kContentsPictures)) ||
            (!(FieldOptions & 4) && (contents & kContentsFields)))
            return false;
    }
    const TLXOProtectedMode protection = FPaintEngine->CheckProtection(par, pos, false);
    return !protection.Contains(TLXOProtectedModeItem::lxoNoInsertChar);
}

void TLXOCustomRtfEdit::DragOver(platform::TObject* source, int32_t x, int32_t y,
                                 platform::TDragState state, bool& accept) {
    accept = false;
    if (state == platform::TDragState::dsDragLeave) return;
    // Text from another editor scrolls this one at its edges, and a step that scrolls leaves
    // accept false. While the editor's own text is dragged, no scrolling is started here.
    if (source != this && AutoScrollAtEdges(x, y)) return;
    TParagraph* par = nullptr;
    int32_t pos = 0;
    accept = DropPlace(source, x, y, par, pos);
}

void TLXOCustomRtfEdit::DragDrop(platform::TObject* source, int32_t x, int32_t y) {
    // The editor that takes the drop takes the focus (and with it the
    // document's cursor and undo).
    if (!Focused() && CanFocus()) SetFocus();
    // Asked once for both kinds of drop; a refusal leaves this document and the source as they
    // were.
    if (!Changing()) return;
    if (source == this)
        DropDraggedText(x, y);
    else if (auto* editor = dynamic_cast<TLXOCustomRtfEdit*>(source))
        DropForeignText(editor, x, y);
}

// Moves the selection within one document: the text is saved, deleted and inserted at the new
// place, all in one undo group. Paragraph pointers may not outlive the deletion, so the drop place
// is turned into a text offset first.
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
    // The caret is borrowed to get the offset: it is put at the drop place, asked for its text
    // position and put back before anything else looks at it.
    cursor->CaretPar = par;
    cursor->CaretPos = pos;
    int32_t dropAt = cursor->GetCPTextPos();
    cursor->CaretPar = savedPar;
    cursor->CaretPos = savedPos;
    // A drop inside the selection or right at one of its ends would change nothing, so it ends
    // here, before an undo step is made.
    if (dropAt >= selStart && dropAt <= selStart + selLength) return;
    std::string text;
    // The text is saved while it is still in the document. If that fails or gives nothing, the
    // method returns before the deletion, so no text is lost.
    if (!SaveToString("LRX", true, text, false) || text.empty()) return;
    GetDataCollection()->StartNewUndoStep();
    BeginUndoGroup();
    try {
        ClearSelection(false);
        // Behind the selection the offset shrinks by the deleted length: with a selection from 10
        // of length 5, a drop at 20 becomes 15, while a drop at 4 stays 4.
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

// Copies the selection of another editor to this one and, if the source asks for it, deletes it
// there. The two documents are changed separately: the undo group covers the insertion here and is
// closed before the source is touched.
void TLXOCustomRtfEdit::DropForeignText(TLXOCustomRtfEdit* source, int32_t x, int32_t y) {
    TParagraph* par = nullptr;
    int32_t pos = 0;
    if (!DropPlace(source, x, y, par, pos)) return;
    bool abort = false;
    if (BeforeDropText) BeforeDropText(this, x, y, par, pos, source, abort);
    if (abort) return;
    std::string text;
    // Read from the source before this document changes, so a failed or empty save leaves both
    // editors alone.
    if (!source->SaveToString("LRX", true, text, false) || text.empty()) return;
    TLXORTFDataCursor* cursor = GetCursor();
    cursor->HideSelection();
    cursor->MoveTo(par, pos, false, true);
    // Taken after the caret has moved and before the insertion; the distance from here to the
    // caret afterwards is the length of the inserted text.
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
    // The source loses its text only with its own option set and when its Changing agrees;
    // otherwise the drop is a copy and just the selection there is hidden. The deletion comes
    // after the insertion has succeeded, since an exception above leaves before this line.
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
