// Controls: components with a window of the backend, made when first
// needed. A control has a parent, bounds, alignment, visibility, enabling,
// a tab stop, a border, a font, a cursor and scroll bars; it hears of input,
// focus, painting, timers and scrolling through its message procedure
// (WndProc), whose default handling calls the handlers below. A custom
// control paints through the graphics canvas.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/graphics.h"
#include "platform/system/classes.h"
#include "platform/ui/application.h"
#include "platform/ui/cursors.h"
#include "platform/ui/messages.h"
#include "platform/ui/scrollbars.h"

namespace platform {

class TGraphicControl;
class TPopupMenu;

// Where a window sits in its parent: along an edge (taking the full length
// of what is left there) or over all that is left.
enum class TAlign : uint8_t {
    alNone = 0,
    alTop = 1,
    alBottom = 2,
    alLeft = 3,
    alRight = 4,
    alClient = 5
};
enum class TBorderStyle : uint8_t { bsNone = 0, bsSingle = 1 };

using TKeyEvent = std::function<void(TObject* sender, uint16_t& key, TShiftState shift)>;
using TKeyPressEvent = std::function<void(TObject* sender, char16_t& key)>;
using TMouseEvent = std::function<void(TObject* sender, TMouseButton button, TShiftState shift,
                                       int32_t x, int32_t y)>;
using TMouseMoveEvent =
    std::function<void(TObject* sender, TShiftState shift, int32_t x, int32_t y)>;
using TMouseWheelEvent = std::function<void(TObject* sender, TShiftState shift, int32_t wheelDelta,
                                            TPoint mousePos, bool& handled)>;
using TContextPopupEvent = std::function<void(TObject* sender, TPoint mousePos, bool& handled)>;
using TWndMethod = std::function<void(TMessage& message)>;

// A control with a window. Owned as a component (its owner frees it); its
// parent shows it and aligns it but does not own it. Its window is made on
// demand (Handle, HandleNeeded) once the parent's exists, and destroyed with
// the control, with the parent's window or by RecreateWnd. Not thread-safe.
class TWinControl : public TComponent {
  public:
    explicit TWinControl(TComponent* owner);
    ~TWinControl() override;
    std::string ClassName() const override { return "TWinControl"; }

    TWinControl* Parent() const { return FParent; }
    // Moves the control into Parent's client area (nullptr: no parent; a
    // window it had is destroyed).
    void SetParent(TWinControl* parent);
    int32_t ControlCount() const { return static_cast<int32_t>(FControls.size()); }
    TWinControl* Controls(int32_t index) const { return FControls.at(index); }

    int32_t Left() const { return FBounds.Left; }
    int32_t Top() const { return FBounds.Top; }
    int32_t Width() const { return FBounds.Width(); }
    int32_t Height() const { return FBounds.Height(); }
    TRect BoundsRect() const { return FBounds; }
    void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height);
    // The client area in client pixels: the bounds less the border and the
    // shown scroll bars.
    TRect ClientRect() const;
    int32_t ClientWidth() const { return ClientRect().Width(); }
    int32_t ClientHeight() const { return ClientRect().Height(); }
    TAlign Align() const { return FAlign; }
    void SetAlign(TAlign align);

    bool Visible() const { return FVisible; }
    void SetVisible(bool visible);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    bool Enabled() const { return FEnabled; }
    // A change performs CM_ENABLEDCHANGED on the control.
    void SetEnabled(bool enabled);
    bool TabStop() const { return FTabStop; }
    void SetTabStop(bool value) { FTabStop = value; }
    // Whether a press of the mouse focuses the control (default true;
    // toolbars and menu bars leave the focus where it is). Set before the
    // window is made.
    bool ClickFocus() const { return FClickFocus; }
    void SetClickFocus(bool value) { FClickFocus = value; }
    // WM_GETDLGCODE then answers DLGC_WANTTAB: Tab reaches the control
    // instead of moving the focus.
    bool WantTabs() const { return FWantTabs; }
    void SetWantTabs(bool value) { FWantTabs = value; }
    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle style);
    TFont& Font() { return FFont; }
    TColor Color() const { return FColor; }
    void SetColor(TColor color);
    TCursor Cursor() const { return FCursor; }
    void SetCursor(TCursor cursor);
    TScrollStyle ScrollBars() const { return FScrollBars; }
    void SetScrollBars(TScrollStyle bars);
    // The hint shown when the mouse rests over the control with ShowHint
    // (hints.h).
    const std::u16string& Hint() const { return FHint; }
    void SetHint(const std::u16string& hint) { FHint = hint; }
    bool ShowHint() const { return FShowHint; }
    void SetShowHint(bool value) { FShowHint = value; }

    // ---- the window ----
    bool HandleAllocated() const { return FHandle != nullptr; }
    // Makes the window (and those of its parents) when it does not exist.
    void HandleNeeded();
    TNativeWindow& Handle();
    // Destroys the window and makes it again (DestroyWnd, CreateWnd).
    void RecreateWnd();
    // Visible and every parent visible.
    bool Showing() const;

    // ---- focus, capture, painting ----
    bool CanFocus() const;
    virtual void SetFocus();
    bool Focused() const;
    bool MouseCapture() const;
    void SetMouseCapture(bool capture);
    virtual void Invalidate();
    void InvalidateRect(const TRect& rect);
    // Paints what is invalid now.
    void Update();
    virtual void Repaint();

    // Sends a message to the window procedure at once; answers its Result.
    intptr_t Perform(uint32_t message, uintptr_t wParam, intptr_t lParam);
    // The message procedure: the default handling of every message.
    virtual void WndProc(TMessage& message);
    // What Perform calls: WndProc unless a hook replaced it (a hook passes
    // on what it does not take to the procedure it replaced, or WndProc).
    const TWndMethod& WindowProc() const { return FWindowProc; }
    void SetWindowProc(TWndMethod proc) { FWindowProc = std::move(proc); }

    // Events, fired by the handlers below.
    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;
    TKeyPressEvent OnKeyPress;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TMouseWheelEvent OnMouseWheel;
    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;
    TNotifyEvent OnResize;

    // The caret and scroll bars kept for the window (caret.h, scrollbars.h).
    struct TCaretState {
        bool Created = false;
        bool Shown = false;
        TRect Rect;
    };
    TCaretState& CaretState() { return FCaret; }
    const TCaretState& CaretState() const { return FCaret; }
    TScrollInfo& ScrollInfo(TScrollBarKind kind);
    const TScrollInfo& ScrollInfo(TScrollBarKind kind) const;
    // Hands the caret and scroll bars to the window.
    void ApplyCaret();
    void ApplyScrollBar(TScrollBarKind kind);

    // The window's report that its size changed (a form resized by the user).
    void BoundsChangedByWindow(const TRect& bounds);

    // ---- windowless children (TGraphicControl) ----
    int32_t GraphicControlCount() const { return static_cast<int32_t>(FGraphics.size()); }
    TGraphicControl* GraphicControls(int32_t index) const { return FGraphics.at(index); }
    // The top-most shown windowless child at a client point; nullptr when
    // none.
    TGraphicControl* GraphicControlAt(int32_t x, int32_t y) const;

    // ---- the context menu ----
    // The menu a right click (WM_CONTEXTMENU) pops up when AutoPopup is on
    // and OnContextPopup did not handle it. Not owned; cleared when the
    // menu is freed.
    TPopupMenu* PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(TPopupMenu* menu);
    TContextPopupEvent OnContextPopup;
    // A client point as a screen point (the window made when needed).
    TPoint ClientToScreen(TPoint point);
    TPoint ScreenToClient(TPoint point);

  protected:
    // Makes the window and hands it the control's state, then makes the
    // windows of the visible children.
    virtual void CreateWnd();
    // Destroys the children's windows, then the control's.
    virtual void DestroyWnd();

    virtual void KeyDown(uint16_t& key, TShiftState shift);
    virtual void KeyUp(uint16_t& key, TShiftState shift);
    virtual void KeyPress(char16_t& key);
    virtual void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y);
    virtual void MouseMove(TShiftState shift, int32_t x, int32_t y);
    virtual void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y);
    // After a left button release inside the client area.
    virtual void Click();
    virtual void DblClick();
    // OnMouseWheel; when not handled, the wheel-down or wheel-up handler
    // (which answer false here). Answers whether it was handled.
    virtual bool DoMouseWheel(TShiftState shift, int32_t wheelDelta, TPoint mousePos);
    virtual bool DoMouseWheelDown(TShiftState shift, TPoint mousePos);
    virtual bool DoMouseWheelUp(TShiftState shift, TPoint mousePos);
    virtual void MouseEnter();
    virtual void MouseLeave();
    virtual void DoEnter();
    virtual void DoExit();
    // After the size changed; aligns the children.
    virtual void Resize();
    // WM_ERASEBKGND: fills the clip with Color.
    virtual void EraseBackground(TMessage& message);
    // WM_PAINT: nothing here.
    virtual void PaintWindow();
    // WM_CONTEXTMENU at a client point (-1, -1 from the keyboard): fires
    // OnContextPopup; when not handled, the PopupMenu with AutoPopup pops up
    // at the screen point with this control as its popup component.
    virtual void DoContextPopup(TPoint mousePos, bool& handled);
    void Notification(TComponent* component, TOperation operation) override;

  private:
    void CreateHandle();
    void DestroyHandle();
    void AlignControls();
    void ChangeBounds(const TRect& bounds, bool toWindow);
    void DispatchMouse(TMessage& message);
    // Paints the windowless children over what PaintWindow drew.
    void PaintGraphicControls();
    // Gives a mouse message to the windowless child under it (or the one the
    // button went down on); true when one took it.
    bool MouseToGraphicControl(uint32_t message, TShiftState shift, int32_t x, int32_t y);
    friend class TGraphicControl;

    TWinControl* FParent = nullptr;
    std::vector<TWinControl*> FControls;
    TRect FBounds{0, 0, 100, 100};
    TAlign FAlign = TAlign::alNone;
    bool FVisible = true;
    bool FEnabled = true;
    bool FTabStop = false;
    bool FClickFocus = true;
    bool FWantTabs = false;
    TBorderStyle FBorderStyle = TBorderStyle::bsNone;
    TFont FFont;
    TColor FColor = 0xFFFFFF;
    TCursor FCursor = crDefault;
    TScrollStyle FScrollBars = TScrollStyle::ssNone;
    std::u16string FHint;
    bool FShowHint = false;
    bool FMouseCaptured = false;
    TCaretState FCaret;
    TScrollInfo FScroll[2];
    std::unique_ptr<TNativeWindow> FHandle;
    std::vector<TGraphicControl*> FGraphics;
    TGraphicControl* FGraphicCapture = nullptr;
    TGraphicControl* FGraphicHot = nullptr;
    TPopupMenu* FPopupMenu = nullptr;
    TWndMethod FWindowProc;
};

// The screen point of the last mouse message (not the wheel) a control was
// given: where the mouse was then.
TPoint LastMousePos();

// A windowless control: it has bounds in its parent's client area and no
// window of its own; the parent paints it (Paint, with the parent's canvas
// moved to the control's top-left corner and clipped to its bounds) after
// painting itself, and gives it the mouse messages at its place. Owned as a
// component; its parent only shows it.
class TGraphicControl : public TComponent {
  public:
    explicit TGraphicControl(TComponent* owner);
    ~TGraphicControl() override;
    std::string ClassName() const override { return "TGraphicControl"; }

    TWinControl* Parent() const { return FParent; }
    void SetParent(TWinControl* parent);
    int32_t Left() const { return FBounds.Left; }
    int32_t Top() const { return FBounds.Top; }
    int32_t Width() const { return FBounds.Width(); }
    int32_t Height() const { return FBounds.Height(); }
    TRect BoundsRect() const { return FBounds; }
    void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height);
    TRect ClientRect() const { return TRect{0, 0, Width(), Height()}; }
    int32_t ClientWidth() const { return Width(); }
    int32_t ClientHeight() const { return Height(); }
    bool Visible() const { return FVisible; }
    void SetVisible(bool visible);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool enabled);
    TFont& Font() { return FFont; }
    TColor Color() const { return FColor; }
    void SetColor(TColor color);
    const std::u16string& Hint() const { return FHint; }
    void SetHint(const std::u16string& hint) { FHint = hint; }
    // Whether the mouse is over the control (between its enter and leave).
    bool MouseInControl() const { return FMouseInControl; }

    // Marks the control's place in the parent for painting.
    void Invalidate();
    // Paints it now.
    void Repaint();
    // The parent's canvas placed on this control; meant for Paint (outside
    // a paint the origin is the parent's).
    TCanvas& Canvas();

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;

  protected:
    virtual void Paint() {}
    virtual void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y);
    virtual void MouseMove(TShiftState shift, int32_t x, int32_t y);
    virtual void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y);
    // After a left button release over the control.
    virtual void Click();
    virtual void DblClick();
    virtual void MouseEnter();
    virtual void MouseLeave();

  private:
    friend class TWinControl;
    TWinControl* FParent = nullptr;
    TRect FBounds{0, 0, 100, 100};
    bool FVisible = true;
    bool FEnabled = true;
    bool FMouseInControl = false;
    TFont FFont;
    TColor FColor = clBtnFace;
    std::u16string FHint;
};

// A control that paints itself: Paint runs on each paint message with the
// control's font on the canvas and the canvas clipped to what is being painted (the background is
// erased first unless WM_ERASEBKGND answers 1 without erasing). The canvas can be drawn on outside
// painting too; such drawing shows at once and stays until painted over.
class TCustomControl : public TWinControl {
  public:
    explicit TCustomControl(TComponent* owner) : TWinControl(owner) {}
    std::string ClassName() const override { return "TCustomControl"; }
    // The window's canvas (its window made when needed).
    TCanvas& Canvas();
    TNotifyEvent OnPaint;

  protected:
    // Fires OnPaint.
    virtual void Paint();
    void PaintWindow() override;
};

}  // namespace platform
