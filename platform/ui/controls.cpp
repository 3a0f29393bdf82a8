// Controls: the window made on demand, bounds and alignment, and the
// default handling of messages.
#include "platform/ui/controls.h"

#include <algorithm>

#include "platform/ui/caret.h"
#include "platform/ui/hints.h"
#include "platform/ui/imm.h"
#include "platform/ui/menus.h"

namespace platform {

namespace {
// The control that holds the mouse capture, told when it loses it.
TWinControl* gCaptureHolder = nullptr;

// The message's key flags give Shift, Ctrl and the mouse buttons. They have no bit for Alt, so Alt
// is read from the keyboard state, where a negative value means the key is down.
TShiftState MouseShift(uintptr_t keys) {
    TShiftState shift;
    if (keys & MK_SHIFT) shift.Include(TShiftStateItem::ssShift);
    if (keys & MK_CONTROL) shift.Include(TShiftStateItem::ssCtrl);
    if (keys & MK_LBUTTON) shift.Include(TShiftStateItem::ssLeft);
    if (keys & MK_RBUTTON) shift.Include(TShiftStateItem::ssRight);
    if (keys & MK_MBUTTON) shift.Include(TShiftStateItem::ssMiddle);
    if (GetKeyState(VK_MENU) < 0) shift.Include(TShiftStateItem::ssAlt);
    return shift;
}

// ssBoth answers for either bar; any other style must match the kind asked for, so a style with no
// bars gives false both times.
bool ShowsBar(TScrollStyle style, TScrollBarKind kind) {
    if (style == TScrollStyle::ssBoth) return true;
    return kind == TScrollBarKind::sbHorizontal ? style == TScrollStyle::ssHorizontal
                                                : style == TScrollStyle::ssVertical;
}

}  // namespace

TWinControl::TWinControl(TComponent* owner) : TComponent(owner) {}

// Children are detached, not deleted. Clearing their FParent matters because their own destructors
// would otherwise reach back into this control's lists. The window goes first, while the child
// list is still there for DestroyWnd to walk.
TWinControl::~TWinControl() {
    if (gCaptureHolder == this) gCaptureHolder = nullptr;
    DestroyHandle();
    for (TWinControl* child : FControls) child->FParent = nullptr;
    FControls.clear();
    for (TGraphicControl* child : FGraphics) child->FParent = nullptr;
    FGraphics.clear();
    if (FParent) std::erase(FParent->FControls, this);
}

// The window belongs to the old parent's window, so it is destroyed before FParent changes. A new
// one is made here if the new parent already has a window and this control is visible; otherwise
// it waits for HandleNeeded, SetVisible or the parent's CreateWnd.
void TWinControl::SetParent(TWinControl* parent) {
    if (parent == FParent) return;
    DestroyHandle();
    if (FParent) std::erase(FParent->FControls, this);
    FParent = parent;
    if (parent) {
        parent->FControls.push_back(this);
        if (parent->HandleAllocated() && FVisible) CreateHandle();
        parent->AlignControls();
    }
}

// A negative width or height counts as 0: SetBounds(10, 10, -5, 20) gives a rectangle from 10 to
// 10 across and 10 to 30 down.
void TWinControl::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
    ChangeBounds(TRect{left, top, left + std::max(width, 0), top + std::max(height, 0)}, true);
}

// FBounds is stored before the window is told, so if the window reports the same bounds back
// through BoundsChangedByWindow, the comparison above ends the round trip. Resize runs for a
// change of size but not for a mere move.
void TWinControl::ChangeBounds(const TRect& bounds, bool toWindow) {
    if (bounds == FBounds) return;
    bool resized = bounds.Width() != FBounds.Width() || bounds.Height() != FBounds.Height();
    FBounds = bounds;
    if (toWindow && FHandle) FHandle->SetBounds(FBounds);
    if (resized) Resize();
}

// Passing false keeps a change that came from the window from being sent back to it.
void TWinControl::BoundsChangedByWindow(const TRect& bounds) {
    ChangeBounds(bounds, false);
}

TRect TWinControl::ClientRect() const {
    if (FHandle) {
        TSize size = FHandle->ClientSize();
        return TRect{0, 0, size.cx, size.cy};
    }
    // Without a window the client size is worked out from the bounds, taking 2 pixels off each
    // dimension for a single border: 100 x 50 gives 98 x 48. Scroll bars are not counted here.
    int32_t border = FBorderStyle == TBorderStyle::bsSingle ? 2 : 0;
    return TRect{0, 0, std::max(Width() - border, 0), std::max(Height() - border, 0)};
}

void TWinControl::SetAlign(TAlign align) {
    FAlign = align;
    if (FParent) FParent->AlignControls();
}

// The aligned children take their edges in the order top, bottom, left,
// right (each kind in child order), each from what the ones before left;
// alClient children fill the rest.
void TWinControl::AlignControls() {
    // In a 200 x 100 client area, an alTop child 20 high takes 0..20 down, an alLeft child 50 wide
    // then gets 20..100 down, and an alClient child ends up with 50,20 to 200,100. Hidden children
    // take no space.
    TRect rest = ClientRect();
    for (TAlign kind :
         {TAlign::alTop, TAlign::alBottom, TAlign::alLeft, TAlign::alRight, TAlign::alClient})
        for (TWinControl* child : FControls) {
            if (child->FAlign != kind || !child->FVisible) continue;
            // The edges of rest can cross when the children need more room than there is, so the
            // size handed out stops at 0.
            const int32_t w = std::max(rest.Width(), 0), h = std::max(rest.Height(), 0);
            switch (kind) {
                case TAlign::alTop:
                    child->SetBounds(rest.Left, rest.Top, w, child->Height());
                    // The height is read again after SetBounds, so rest shrinks by what the child
                    // really has now.
                    rest.Top += child->Height();
                    break;
                case TAlign::alBottom:
                    child->SetBounds(rest.Left, rest.Bottom - child->Height(), w, child->Height());
                    rest.Bottom -= child->Height();
                    break;
                case TAlign::alLeft:
                    child->SetBounds(rest.Left, rest.Top, child->Width(), h);
                    rest.Left += child->Width();
                    break;
                case TAlign::alRight:
                    child->SetBounds(rest.Right - child->Width(), rest.Top, child->Width(), h);
                    rest.Right -= child->Width();
                    break;
                default:
                    // An alClient child does not shrink rest, so several of them get the same
                    // rectangle and lie on top of each other.
                    child->SetBounds(rest.Left, rest.Top, w, h);
                    break;
            }
        }
}

void TWinControl::SetVisible(bool visible) {
    bool changed = visible != FVisible;
    FVisible = visible;
    // Showing makes the window once the parent has one (a form: at once).
    if (visible && (!FParent || FParent->HandleAllocated())) HandleNeeded();
    // Hiding keeps the window and just makes it invisible, so showing again needs no new one.
    if (FHandle) FHandle->SetVisible(visible);
    // AlignControls skips hidden children, so a change here frees or takes space among the
    // siblings.
    if (changed && FParent) FParent->AlignControls();
}

void TWinControl::SetEnabled(bool enabled) {
    const bool changed = enabled != FEnabled;
    FEnabled = enabled;
    if (FHandle) FHandle->SetEnabled(enabled);
    // Sent through Perform, so a window procedure hook sees it too, and only when the value really
    // changed.
    if (changed) Perform(CM_ENABLEDCHANGED, 0, 0);
}

void TWinControl::SetBorderStyle(TBorderStyle style) {
    FBorderStyle = style;
    if (FHandle) FHandle->SetBorder(style == TBorderStyle::bsSingle);
}

void TWinControl::SetColor(TColor color) {
    FColor = color;
    Invalidate();
}

void TWinControl::SetCursor(TCursor cursor) {
    FCursor = cursor;
    if (FHandle) FHandle->SetCursor(cursor);
}

void TWinControl::SetScrollBars(TScrollStyle bars) {
    FScrollBars = bars;
    ApplyScrollBar(TScrollBarKind::sbHorizontal);
    ApplyScrollBar(TScrollBarKind::sbVertical);
}

TScrollInfo& TWinControl::ScrollInfo(TScrollBarKind kind) {
    return FScroll[static_cast<int>(kind)];
}

const TScrollInfo& TWinControl::ScrollInfo(TScrollBarKind kind) const {
    return FScroll[static_cast<int>(kind)];
}

// Without a window nothing happens; the values stay in FScroll, and CreateWnd applies them later.
void TWinControl::ApplyScrollBar(TScrollBarKind kind) {
    if (!FHandle) return;
    const TScrollInfo& info = ScrollInfo(kind);
    int32_t page = std::max(info.Page, 1);
    // The bar shows when the range holds more positions than a page. With Min 0 and Max 99 there
    // are 100 positions: a page of 20 shows the bar, a page of 100 hides it. The count is taken in
    // 64 bits because Max - Min + 1 can exceed 32 bits.
    bool shown = ShowsBar(FScrollBars, kind) && info.Max > info.Min &&
                 static_cast<int64_t>(info.Max) - info.Min + 1 > page;
    FHandle->SetScrollBar(kind, info, shown);
    // A bar that appears or goes changes the client area, so aligned children must be placed
    // again.
    AlignControls();
}

void TWinControl::ApplyCaret() {
    if (FHandle) FHandle->SetCaret(FCaret.Rect, FCaret.Created && FCaret.Shown);
}

void TWinControl::HandleNeeded() {
    if (FHandle) return;
    // The parent comes first because its CreateWnd also makes the windows of its visible children,
    // this one perhaps among them; CreateHandle then finds FHandle set and does nothing. Left to
    // the Handle call in CreateWnd, the parent would make this window midway and the outer call
    // would make a second.
    if (FParent) FParent->HandleNeeded();
    CreateHandle();
}

TNativeWindow& TWinControl::Handle() {
    HandleNeeded();
    return *FHandle;
}

void TWinControl::CreateHandle() {
    if (!FHandle) CreateWnd();
}

void TWinControl::DestroyHandle() {
    if (FHandle) DestroyWnd();
}

// The settings kept in fields are replayed onto the new window, which is why the setters can work
// before a window exists and why RecreateWnd loses none of them.
void TWinControl::CreateWnd() {
    FHandle = UiBackend().CreateWindow(*this, FParent ? &FParent->Handle() : nullptr);
    FHandle->SetBorder(FBorderStyle == TBorderStyle::bsSingle);
    FHandle->SetBounds(FBounds);
    FHandle->SetEnabled(FEnabled);
    FHandle->SetCursor(FCursor);
    ApplyScrollBar(TScrollBarKind::sbHorizontal);
    ApplyScrollBar(TScrollBarKind::sbVertical);
    ApplyCaret();
    // Hidden children get their window later, from SetVisible or on demand.
    for (TWinControl* child : FControls)
        if (child->FVisible) child->CreateHandle();
    // Children are made and aligned before the window is shown, so it appears with its layout in
    // place.
    AlignControls();
    FHandle->SetVisible(FVisible);
    FHandle->Invalidate(nullptr);
}

// Child windows go before their parent's. The application and the input method code are told while
// FHandle still exists. The caret flags are cleared, so a recreated window starts without a caret
// until CreateCaret is called again.
void TWinControl::DestroyWnd() {
    for (TWinControl* child : FControls) child->DestroyHandle();
    Application().WindowDestroyed(*this);
    ImmWindowDestroyed(*this);
    FCaret.Created = false;
    FCaret.Shown = false;
    FHandle.reset();
}

// The child windows are destroyed along with this one; the visible children get new ones in
// CreateWnd.
void TWinControl::RecreateWnd() {
    if (!FHandle) return;
    DestroyHandle();
    CreateHandle();
}

// Needs the whole parent chain visible and a window of its own. CanFocus asks for enabled parents
// as well but not for a window, since SetFocus makes one through Handle.
bool TWinControl::Showing() const {
    for (const TWinControl* c = this; c; c = c->FParent)
        if (!c->FVisible) return false;
    return FHandle != nullptr;
}

bool TWinControl::CanFocus() const {
    for (const TWinControl* c = this; c; c = c->FParent)
        if (!c->FVisible || !c->FEnabled) return false;
    return true;
}

void TWinControl::SetFocus() {
    if (!CanFocus()) return;
    Handle().SetFocus();
}

bool TWinControl::Focused() const {
    return FHandle && FHandle->Focused();
}

bool TWinControl::MouseCapture() const {
    return FHandle && FMouseCaptured;
}

void TWinControl::SetMouseCapture(bool capture) {
    if (!FHandle) return;
    if (capture) {
        // The new holder is recorded before the previous one is told, so a WM_CAPTURECHANGED
        // handler that asks already sees the final state. LParam carries the new holder's control
        // pointer. Taking the capture again while holding it sends no message.
        TWinControl* previous = gCaptureHolder;
        gCaptureHolder = this;
        FMouseCaptured = true;
        FHandle->SetCapture(true);
        if (previous && previous != this) {
            previous->FMouseCaptured = false;
            previous->Perform(WM_CAPTURECHANGED, 0, reinterpret_cast<intptr_t>(this));
        }
        return;
    }
    // Remembered before the flag is cleared, so that releasing a capture this control did not hold
    // sends no WM_CAPTURECHANGED.
    const bool held = FMouseCaptured;
    FMouseCaptured = false;
    if (gCaptureHolder == this) gCaptureHolder = nullptr;
    FHandle->SetCapture(false);
    if (held) Perform(WM_CAPTURECHANGED, 0, 0);
}

void TWinControl::Invalidate() {
    if (FHandle) FHandle->Invalidate(nullptr);
}

void TWinControl::InvalidateRect(const TRect& rect) {
    if (FHandle) FHandle->Invalidate(&rect);
}

void TWinControl::Update() {
    if (FHandle) FHandle->Update();
}

void TWinControl::Repaint() {
    Invalidate();
    Update();
}

// Runs the message at once and returns its Result, which starts at 0. A hook in FWindowProc
// replaces WndProc altogether, so it has to call WndProc itself to keep the default handling.
intptr_t TWinControl::Perform(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    TMessage m{message, wParam, lParam, 0};
    if (FWindowProc) {
        // A copy: the hook may remove itself.
        TWndMethod proc = FWindowProc;
        proc(m);
    } else {
        WndProc(m);
    }
    return m.Result;
}

void TWinControl::WndProc(TMessage& message) {
    // Hints see mouse and key presses before the control acts on them.
    if ((message.Msg >= WM_MOUSEFIRST && message.Msg <= WM_MOUSELAST) ||
        message.Msg == WM_KEYDOWN || message.Msg == CM_MOUSELEAVE)
        Hints().ControlMessage(*this, message);
    switch (message.Msg) {
        case WM_KEYDOWN: {
            uint16_t key = static_cast<uint16_t>(message.WParam);
            KeyDown(key, KeyboardShiftState());
            break;
        }
        case WM_KEYUP: {
            uint16_t key = static_cast<uint16_t>(message.WParam);
            KeyUp(key, KeyboardShiftState());
            // The menu key asks for the context menu at the control's own
            // place for it.
            if (key == VK_APPS) Perform(WM_CONTEXTMENU, 0, MakeLParam(-1, -1));
            break;
        }
        case WM_CHAR: {
            char16_t key = static_cast<char16_t>(message.WParam);
            KeyPress(key);
            break;
        }
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDOWN:
        case WM_MBUTTONUP:
        case WM_MBUTTONDBLCLK:
        case WM_MOUSEWHEEL:
            DispatchMouse(message);
            break;
        case CM_MOUSEENTER:
            MouseEnter();
            break;
        case CM_MOUSELEAVE:
            // Leaving the window also means leaving the windowless control under the mouse, as no
            // further move will tell it. FGraphicHot is cleared before the handler runs.
            if (FGraphicHot) {
                TGraphicControl* hot = FGraphicHot;
                FGraphicHot = nullptr;
                hot->FMouseInControl = false;
                hot->MouseLeave();
            }
            MouseLeave();
            break;
        case WM_SETFOCUS:
            DoEnter();
            break;
        case WM_KILLFOCUS:
            DoExit();
            break;
        case WM_GETDLGCODE:
            message.Result = FWantTabs ? DLGC_WANTTAB : 0;
            break;
        case WM_NCLBUTTONDOWN:
            // A press on a sizing grip resizes the window.
            if (FHandle && IsSizingHit(static_cast<intptr_t>(message.WParam)))
                FHandle->BeginSizing(static_cast<intptr_t>(message.WParam));
            break;
        case WM_ERASEBKGND:
            EraseBackground(message);
            break;
        // The control paints itself first and its windowless children after, so they appear on
        // top.
        case WM_PAINT:
            PaintWindow();
            PaintGraphicControls();
            break;
        case WM_IME_COMPOSITION:
            ImmDefaultComposition(*this, message.LParam);
            break;
        case WM_IME_CHAR:
            // An input method character takes the same path as a typed one and ends in KeyPress;
            // the 1 is the repeat count.
            Perform(WM_CHAR, message.WParam, 1);
            break;
        case WM_CONTEXTMENU: {
            TPoint at{LoWord(message.LParam), HiWord(message.LParam)};
            // The message carries screen pixels, turned into client pixels here; the keyboard mark
            // -1,-1 passes unchanged.
            if (at.X != -1 || at.Y != -1) at = ScreenToClient(at);
            bool handled = false;
            DoContextPopup(at, handled);
            message.Result = handled ? 1 : 0;
            break;
        }
        default:
            break;
    }
}

namespace {
// In screen pixels, updated by mouse messages other than the wheel, whichever control gets them.
TPoint gLastMousePos;
}  // namespace

TPoint LastMousePos() {
    return gLastMousePos;
}

// The low word of WParam holds the key flags; for the wheel the high word holds the distance
// turned. Wheel messages carry screen pixels in LParam, unlike the others, so they skip both the
// conversion to screen pixels and the search for a windowless control.
void TWinControl::DispatchMouse(TMessage& message) {
    TShiftState shift = MouseShift(message.WParam & 0xFFFF);
    int32_t x = LoWord(message.LParam), y = HiWord(message.LParam);
    if (message.Msg != WM_MOUSEWHEEL && HandleAllocated())
        gLastMousePos = ClientToScreen(TPoint{x, y});
    // When a windowless control takes the message, this control's own mouse methods and events do
    // not run.
    if (message.Msg != WM_MOUSEWHEEL && MouseToGraphicControl(message.Msg, shift, x, y)) return;
    switch (message.Msg) {
        case WM_MOUSEMOVE:
            MouseMove(shift, x, y);
            return;
        case WM_MOUSEWHEEL:
            message.Result =
                DoMouseWheel(shift, HiWord(static_cast<intptr_t>(message.WParam)), TPoint{x, y})
                    ? 1
                    : 0;
            return;
        default:
            break;
    }
    TMouseButton button = TMouseButton::mbLeft;
    // The range test works because the down, up and double-click messages of a button have
    // consecutive numbers.
    if (message.Msg >= WM_RBUTTONDOWN && message.Msg <= WM_RBUTTONDBLCLK)
        button = TMouseButton::mbRight;
    else if (message.Msg >= WM_MBUTTONDOWN && message.Msg <= WM_MBUTTONDBLCLK)
        button = TMouseButton::mbMiddle;
    switch (message.Msg) {
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDBLCLK:
            // The second press of a double click arrives as this message instead of a plain press,
            // so MouseDown is called here too, with ssDouble set. The release that follows still
            // gives a MouseUp and, for the left button, a Click.
            shift.Include(TShiftStateItem::ssDouble);
            if (button == TMouseButton::mbLeft) DblClick();
            MouseDown(button, shift, x, y);
            break;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
            MouseDown(button, shift, x, y);
            break;
        default: {
            MouseUp(button, shift, x, y);
            TRect client = ClientRect();
            // With the mouse captured, the release can come from outside; it then gives MouseUp
            // but no Click and no context menu. The right and bottom edges are outside: at a width
            // of 100, x = 99 counts and x = 100 does not.
            bool inside =
                x >= client.Left && x < client.Right && y >= client.Top && y < client.Bottom;
            if (button == TMouseButton::mbLeft && inside) Click();
            // FHandle is checked again because a MouseUp handler may have destroyed the window,
            // and ClientToScreen would make a new one.
            if (button == TMouseButton::mbRight && inside && FHandle) {
                TPoint screen = ClientToScreen(TPoint{x, y});
                Perform(WM_CONTEXTMENU, 0, MakeLParam(screen.X, screen.Y));
            }
            break;
        }
    }
}

void TWinControl::KeyDown(uint16_t& key, TShiftState shift) {
    if (OnKeyDown) OnKeyDown(this, key, shift);
}

void TWinControl::KeyUp(uint16_t& key, TShiftState shift) {
    if (OnKeyUp) OnKeyUp(this, key, shift);
}

void TWinControl::KeyPress(char16_t& key) {
    if (OnKeyPress) OnKeyPress(this, key);
}

void TWinControl::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
    if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

void TWinControl::MouseMove(TShiftState shift, int32_t x, int32_t y) {
    if (OnMouseMove) OnMouseMove(this, shift, x, y);
}

void TWinControl::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
    if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}

void TWinControl::Click() {
    if (OnClick) OnClick(this);
}

void TWinControl::DblClick() {
    if (OnDblClick) OnDblClick(this);
}

// OnMouseWheel goes first, and setting handled ends the matter. Otherwise the sign picks the
// method: -120 goes to DoMouseWheelDown, 120 to DoMouseWheelUp. The answer becomes the message's
// Result.
bool TWinControl::DoMouseWheel(TShiftState shift, int32_t wheelDelta, TPoint mousePos) {
    bool handled = false;
    if (OnMouseWheel) OnMouseWheel(this, shift, wheelDelta, mousePos, handled);
    if (handled) return true;
    return wheelDelta < 0 ? DoMouseWheelDown(shift, mousePos) : DoMouseWheelUp(shift, mousePos);
}

bool TWinControl::DoMouseWheelDown(TShiftState, TPoint) {
    return false;
}

bool TWinControl::DoMouseWheelUp(TShiftState, TPoint) {
    return false;
}

void TWinControl::MouseEnter() {
    if (OnMouseEnter) OnMouseEnter(this);
}

void TWinControl::MouseLeave() {
    if (OnMouseLeave) OnMouseLeave(this);
}

void TWinControl::DoEnter() {
    if (OnEnter) OnEnter(this);
}

void TWinControl::DoExit() {
    if (OnExit) OnExit(this);
}

// Children are aligned before OnResize fires, so the handler sees the new layout. An override that
// does not call this loses both.
void TWinControl::Resize() {
    AlignControls();
    if (OnResize) OnResize(this);
}

void TWinControl::EraseBackground(TMessage& message) {
    if (!FHandle) return;
    TCanvas& canvas = FHandle->Canvas();
    canvas.Brush().Color = FColor;
    canvas.Brush().Style = TBrushStyle::bsSolid;
    // The fill covers just the part being repainted. Result 1 reports the background as erased.
    canvas.FillRect(canvas.ClipRect());
    message.Result = 1;
}

void TWinControl::PaintWindow() {}

// The menu is not owned. The free notification lets Notification clear FPopupMenu when the menu is
// destroyed, so the old menu's registration is dropped before the new one is made.
void TWinControl::SetPopupMenu(TPopupMenu* menu) {
    if (FPopupMenu == menu) return;
    if (FPopupMenu) FPopupMenu->RemoveFreeNotification(this);
    FPopupMenu = menu;
    if (menu) menu->FreeNotification(this);
}

void TWinControl::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == TOperation::opRemove && component == FPopupMenu) FPopupMenu = nullptr;
}

// The event may handle the request itself; otherwise the popup menu opens if it has AutoPopup. A
// keyboard request (-1,-1) opens it at the client area's top left corner.
void TWinControl::DoContextPopup(TPoint mousePos, bool& handled) {
    if (OnContextPopup) OnContextPopup(this, mousePos, handled);
    if (handled || !FPopupMenu || !FPopupMenu->AutoPopup()) return;
    TPoint at = mousePos;
    if (at.X == -1 && at.Y == -1) at = TPoint{0, 0};
    TPoint screen = ClientToScreen(at);
    FPopupMenu->SetPopupComponent(this);
    FPopupMenu->Popup(screen.X, screen.Y);
    handled = true;
}

TPoint TWinControl::ClientToScreen(TPoint point) {
    return Handle().ClientToScreen(point);
}

// Subtracts the client area's place on the screen: with the origin at 300,200 the point 310,225
// becomes 10,25. Like ClientToScreen, it makes the window if there is none.
TPoint TWinControl::ScreenToClient(TPoint point) {
    TPoint origin = Handle().ClientToScreen(TPoint{0, 0});
    return TPoint{point.X - origin.X, point.Y - origin.Y};
}

TGraphicControl* TWinControl::GraphicControlAt(int32_t x, int32_t y) const {
    // Searched from the back because later controls are painted over earlier ones, so the topmost
    // is found first. Disabled controls are found too.
    for (auto it = FGraphics.rbegin(); it != FGraphics.rend(); ++it) {
        TGraphicControl* c = *it;
        const TRect& r = c->FBounds;
        if (c->FVisible && x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom) return c;
    }
    return nullptr;
}

void TWinControl::PaintGraphicControls() {
    if (FGraphics.empty() || !FHandle) return;
    TCanvas& canvas = FHandle->Canvas();
    TRect clip = canvas.ClipRect();
    for (TGraphicControl* c : FGraphics) {
        const TRect& r = c->FBounds;
        if (!c->FVisible || r.IsEmpty()) continue;
        if (r.Right <= clip.Left || r.Left >= clip.Right || r.Bottom <= clip.Top ||
            r.Top >= clip.Bottom)
            continue;
        int32_t level = canvas.SaveState();
        try {
            // The clip is set before the origin moves, as r is in the parent's client pixels.
            // After the move, Paint draws with 0,0 at the control's own top left corner.
            canvas.IntersectClipRect(r);
            TPoint origin = canvas.Origin();
            canvas.SetOrigin(TPoint{origin.X + r.Left, origin.Y + r.Top});
            canvas.Font().Assign(&c->FFont);
            c->Paint();
        } catch (...) {
            // The canvas is shared with the window and the other windowless controls, so clip and
            // origin must be put back even when Paint throws.
            canvas.RestoreState(level);
            throw;
        }
        canvas.RestoreState(level);
    }
}

bool TWinControl::MouseToGraphicControl(uint32_t message, TShiftState shift, int32_t x, int32_t y) {
    TGraphicControl* under = GraphicControlAt(x, y);
    // Enter and leave follow the control really under the mouse, even while another holds the
    // capture, and also for disabled controls.
    if (message == WM_MOUSEMOVE && under != FGraphicHot) {
        if (FGraphicHot) {
            FGraphicHot->FMouseInControl = false;
            FGraphicHot->MouseLeave();
        }
        FGraphicHot = under;
        if (under) {
            under->FMouseInControl = true;
            under->MouseEnter();
        }
    }
    // After a press, the pressed control keeps getting the mouse, even outside its bounds, until
    // the buttons are up.
    TGraphicControl* target = FGraphicCapture ? FGraphicCapture : under;
    // A disabled control swallows the message, so it does not fall through to the window behind.
    // False is returned when there is no control at all.
    if (!target || !target->FEnabled) return target != nullptr;
    // Positions become relative to the control: x = 45 on a control at Left 40 gives 5. During a
    // capture they can be negative or beyond its size.
    int32_t cx = x - target->Left(), cy = y - target->Top();
    TMouseButton button = TMouseButton::mbLeft;
    if (message >= WM_RBUTTONDOWN && message <= WM_RBUTTONDBLCLK) button = TMouseButton::mbRight;
    if (message >= WM_MBUTTONDOWN && message <= WM_MBUTTONDBLCLK) button = TMouseButton::mbMiddle;
    switch (message) {
        case WM_MOUSEMOVE:
            target->MouseMove(shift, cx, cy);
            break;
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDBLCLK:
            shift.Include(TShiftStateItem::ssDouble);
            if (button == TMouseButton::mbLeft) target->DblClick();
            FGraphicCapture = target;
            target->MouseDown(button, shift, cx, cy);
            break;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
            FGraphicCapture = target;
            target->MouseDown(button, shift, cx, cy);
            break;
        default: {
            bool stillHeld = shift.Contains(TShiftStateItem::ssLeft) ||
                             shift.Contains(TShiftStateItem::ssRight) ||
                             shift.Contains(TShiftStateItem::ssMiddle);
            // The flags of a release describe the buttons still down, so the capture lasts until
            // the last one is up. It ends before MouseUp runs.
            if (!stillHeld) FGraphicCapture = nullptr;
            target->MouseUp(button, shift, cx, cy);
            if (button == TMouseButton::mbLeft && cx >= 0 && cy >= 0 && cx < target->Width() &&
                cy < target->Height())
                target->Click();
            break;
        }
    }
    return true;
}

// ---- windowless controls ----

TGraphicControl::TGraphicControl(TComponent* owner) : TComponent(owner) {}

// Leaving the parent also clears its capture and hot pointers, which would otherwise point at a
// destroyed control.
TGraphicControl::~TGraphicControl() {
    SetParent(nullptr);
}

void TGraphicControl::SetParent(TWinControl* parent) {
    if (parent == FParent) return;
    if (FParent) {
        // Must run while FParent is still the old parent, so that the place the control leaves is
        // repainted.
        Invalidate();
        std::erase(FParent->FGraphics, this);
        if (FParent->FGraphicCapture == this) FParent->FGraphicCapture = nullptr;
        if (FParent->FGraphicHot == this) FParent->FGraphicHot = nullptr;
    }
    FParent = parent;
    if (parent) {
        // Added at the end, so it is painted last and found first by GraphicControlAt.
        parent->FGraphics.push_back(this);
        Invalidate();
    }
}

void TGraphicControl::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
    TRect bounds{left, top, left + std::max(width, 0), top + std::max(height, 0)};
    if (bounds == FBounds) return;
    // Called before and after the change, so that both the old and the new place are repainted.
    Invalidate();
    FBounds = bounds;
    Invalidate();
}

void TGraphicControl::SetVisible(bool visible) {
    if (visible == FVisible) return;
    FVisible = visible;
    // Goes straight to the parent because Invalidate does nothing for a hidden control, and hiding
    // must repaint the place too.
    if (FParent) FParent->InvalidateRect(FBounds);
}

void TGraphicControl::SetEnabled(bool enabled) {
    if (enabled == FEnabled) return;
    FEnabled = enabled;
    Invalidate();
}

void TGraphicControl::SetColor(TColor color) {
    FColor = color;
    Invalidate();
}

void TGraphicControl::Invalidate() {
    if (FParent && FVisible) FParent->InvalidateRect(FBounds);
}

void TGraphicControl::Repaint() {
    Invalidate();
    if (FParent) FParent->Update();
}

// The canvas is the parent's, whose window is made if needed. The shift to the control's own
// corner is done by PaintGraphicControls, around Paint.
TCanvas& TGraphicControl::Canvas() {
    if (!FParent) throw Exception("Control '" + Name() + "' has no parent window");
    return FParent->Handle().Canvas();
}

void TGraphicControl::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
    if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

void TGraphicControl::MouseMove(TShiftState shift, int32_t x, int32_t y) {
    if (OnMouseMove) OnMouseMove(this, shift, x, y);
}

void TGraphicControl::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
    if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}

void TGraphicControl::Click() {
    if (OnClick) OnClick(this);
}

void TGraphicControl::DblClick() {
    if (OnDblClick) OnDblClick(this);
}

void TGraphicControl::MouseEnter() {
    if (OnMouseEnter) OnMouseEnter(this);
}

void TGraphicControl::MouseLeave() {
    if (OnMouseLeave) OnMouseLeave(this);
}

TCanvas& TCustomControl::Canvas() {
    return Handle().Canvas();
}

void TCustomControl::Paint() {
    if (OnPaint) OnPaint(this);
}

void TCustomControl::PaintWindow() {
    // Each paint starts with the control's font on the canvas.
    Canvas().Font().Assign(&Font());
    Paint();
}

// ---- caret ----

void CreateCaret(TWinControl& window, int32_t width, int32_t height) {
    // The new caret starts hidden until ShowCaret, keeps the last position and is at least 1 pixel
    // in each direction.
    auto& caret = window.CaretState();
    caret.Created = true;
    caret.Shown = false;
    caret.Rect.Right = caret.Rect.Left + std::max(width, 1);
    caret.Rect.Bottom = caret.Rect.Top + std::max(height, 1);
    window.ApplyCaret();
}

void DestroyCaret(TWinControl& window) {
    auto& caret = window.CaretState();
    if (!caret.Created) return;
    caret.Created = false;
    caret.Shown = false;
    window.ApplyCaret();
}

// Moves the caret and keeps its size; whether it is shown does not change.
void SetCaretPos(TWinControl& window, int32_t x, int32_t y) {
    auto& caret = window.CaretState();
    caret.Rect = TRect{x, y, x + caret.Rect.Width(), y + caret.Rect.Height()};
    window.ApplyCaret();
}

// Shown is a plain flag, so calls do not add up: one HideCaret undoes several ShowCaret calls.
// Without a created caret the flag has no visible effect.
void ShowCaret(TWinControl& window) {
    window.CaretState().Shown = true;
    window.ApplyCaret();
}

void HideCaret(TWinControl& window) {
    window.CaretState().Shown = false;
    window.ApplyCaret();
}

// Gives an empty rectangle unless the caret is created, shown and has a window to be in.
TRect CaretRect(const TWinControl& window) {
    const auto& caret = window.CaretState();
    if (!caret.Created || !caret.Shown || !window.HandleAllocated()) return TRect{};
    return caret.Rect;
}

// ---- scroll bars ----

void SetScrollInfo(TWinControl& window, TScrollBarKind kind, const TScrollInfo& info, bool) {
    TScrollInfo& kept = window.ScrollInfo(kind);
    kept = info;
    // The last position leaves a full page in view: Min 0, Max 99 and Page 20 give 80, so a Pos of
    // 95 becomes 80. A page larger than the range gives Min, which keeps the bounds of the clamp
    // in order.
    int32_t last = std::max(info.Min, info.Max - std::max(info.Page, 1) + 1);
    kept.Pos = std::clamp(info.Pos, info.Min, last);
    kept.TrackPos = kept.Pos;
    // The values are stored first, so a window made here already picks them up in CreateWnd.
    window.HandleNeeded();
    window.ApplyScrollBar(kind);
}

TScrollInfo GetScrollInfo(const TWinControl& window, TScrollBarKind kind) {
    return window.ScrollInfo(kind);
}

}  // namespace platform
