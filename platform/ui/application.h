// The application of the user interface: one per process, over the backend
// that the program installs (InstallQtUi). It keeps our own message queue in
// front of the backend's event loop: messages posted to windows (WM_USER and
// up included, two parameters each) and the key and mouse input of our
// windows wait in one FIFO, so that a control can ask what is waiting and
// remove it. It also keeps the one-shot window timers, the key and button
// state, and the screen's facts (resolution, double-click time, the
// screen-wide cursor). Everything here runs on the thread that runs the user
// interface.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/system/graphtypes.h"
#include "platform/ui/cursors.h"
#include "platform/ui/messages.h"

namespace platform {

class TBitmap;
class TCanvas;
class TClipboard;
class TComponent;
class TForm;
class TWinControl;
enum class TScrollBarKind : uint8_t;
struct TScrollInfo;

// A window of the backend behind one control (made by TWinControl when its
// window is needed, freed when the window is destroyed). It reports to its
// control through the control's Perform (sent messages: focus, painting,
// scrolling) and through PostInput (queued key and mouse input).
class TNativeWindow {
  public:
    virtual ~TNativeWindow() = default;
    // Position in the parent's client area (or on the screen), and size.
    virtual void SetBounds(const TRect& bounds) = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual void SetEnabled(bool enabled) = 0;
    virtual void SetBorder(bool single) = 0;
    virtual void SetCaption(const std::u16string& caption) = 0;
    virtual void SetCursor(TCursor cursor) = 0;
    // The client area: the window less its border and shown scroll bars.
    virtual TSize ClientSize() const = 0;
    // The window's pixels (client area), to paint on at any time; during a
    // paint message clipped to what is being painted.
    virtual TCanvas& Canvas() = 0;
    // Marks a client rectangle (all of it for nullptr) for a paint message.
    virtual void Invalidate(const TRect* rect) = 0;
    // Paints what is marked now; shows what was drawn on the canvas since.
    virtual void Update() = 0;
    virtual void SetFocus() = 0;
    virtual bool Focused() const = 0;
    virtual void SetCapture(bool capture) = 0;
    // The caret block (client pixels) and whether it shows.
    virtual void SetCaret(const TRect& rect, bool shown) = 0;
    // A scroll bar's state and whether it shows.
    virtual void SetScrollBar(TScrollBarKind kind, const TScrollInfo& info, bool shown) = 0;
    // The window with its children as shown, into Bitmap (sized to it).
    virtual void Grab(TBitmap& bitmap) = 0;
    // A top-level window shown as a pop-up: no caption or frame of the
    // window system, above the others, never taking the activation (the
    // focus stays where it was). Set before the window is first shown.
    virtual void SetPopup(bool popup) = 0;
    // How a pop-up shows (set before SetPopup): Activates makes it take the
    // activation and the keys when shown (a drop-down form with its own
    // controls); DropShadow asks for the window system's shadow where it
    // offers one.
    virtual void SetPopupStyle(bool activates, bool dropShadow) = 0;
    // A client point as a screen point.
    virtual TPoint ClientToScreen(TPoint point) const = 0;
    // Starts resizing the top-level window by the mouse at the sizing grip
    // Hit (HTLEFT ... HTBOTTOMRIGHT) while the left button is held: the
    // window follows the mouse until the button is released.
    virtual void BeginSizing(intptr_t hit) = 0;
    // A top-level window raised above the others and made the active one.
    virtual void BringToFront() = 0;
};

// What a user-interface backend gives the application.
class TUiBackend {
  public:
    virtual ~TUiBackend() = default;
    // A window for Control inside Parent's client area (nullptr: a
    // top-level window).
    virtual std::unique_ptr<TNativeWindow> CreateWindow(TWinControl& control,
                                                        TNativeWindow* parent) = 0;
    // Delivers the backend's waiting events; with Wait, first waits for one.
    virtual void ProcessEvents(bool wait) = 0;
    // Asks the backend's event loop to deliver our queue soon
    // (TApplication::DispatchWaiting).
    virtual void WakeUp() = 0;
    // A one-shot timer that calls Fire after Milliseconds; Stop drops it.
    virtual void StartTimer(uint64_t key, uint32_t milliseconds, std::function<void()> fire) = 0;
    virtual void StopTimer(uint64_t key) = 0;
    virtual int32_t DoubleClickTime() const = 0;
    virtual int32_t ScreenPixelsPerInch() const = 0;
    virtual void SetScreenCursor(TCursor cursor) = 0;
    virtual TClipboard& Clipboard() = 0;
    // The primary screen, and its part that windows may use (the desktop
    // less the panels the window system keeps), in screen pixels.
    virtual TRect ScreenRect() const = 0;
    virtual TRect WorkArea() const = 0;
    // The control whose window shows at a screen point (the top-most one,
    // a child before its parent); nullptr where none of ours shows.
    virtual TWinControl* WindowAt(TPoint screenPoint) const = 0;
    // The window system's warning sound.
    virtual void Beep() = 0;
    // Where the screen's mouse pointer is, in screen pixels.
    virtual TPoint CursorPos() const = 0;
};

// The application's message hook: sees every message before it is
// dispatched (posted messages and input alike); Handled true uses it up.
using TMessageEvent = std::function<void(TMsg& message, bool& handled)>;
// The application's help event: a help request (Command, Data); CallHelp
// false tells that the handler dealt with it; the answer is the request's.
using THelpEvent = std::function<bool(uint16_t command, intptr_t data, bool& callHelp)>;
// The help request of a context number.
constexpr uint16_t HELP_CONTEXT = 0x0001;

// The application. Raises Exception "No user interface is installed" when
// used before a backend is installed.
class TApplication {
  public:
    TApplication() = default;
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // Delivers what waits (the backend's events, then the messages that
    // were in our queue) and returns without waiting.
    void ProcessMessages();
    // Delivers messages as they come until Terminate is called or the main
    // form is hidden.
    void Run(TForm& mainForm);
    void Terminate() { FTerminated = true; }
    // The program's title, the caption of its questions; "" by default.
    std::u16string Title;
    // Waits for one event of the backend when nothing waits in our queue,
    // then delivers what waits (a nested message loop's step).
    void HandleMessage();
    bool Terminated() const { return FTerminated; }
    // The longest time between the presses of a double click, milliseconds.
    int32_t DoubleClickTime() const;

    // Dispatches the messages waiting now (not those posted meanwhile);
    // the backend calls it when woken.
    void DispatchWaiting();
    // Puts a message of a window's input at the end of the queue (the
    // backend, for key and mouse input, after NoteKeyState): the modifiers
    // and buttons held now go with it, and GetKeyState follows them when it
    // is dispatched.
    void PostInput(TWinControl* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
    // Puts a posted message at the end of the queue (PostMessage).
    void PostMessageTo(TWinControl* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
    // Drops what waits for Window and its timers (its window is going).
    void WindowDestroyed(TWinControl& window);
    // Delivers the backend's waiting events without dispatching our queue
    // meanwhile, so that the input they carry is queued.
    void GatherInput();

    // The message hook, run for each message taken from the queue before
    // anything else sees it; installing one replaces the one before.
    TMessageEvent OnMessage;
    // The help event, asked by HelpCommand.
    THelpEvent OnHelp;
    // A help request of the program: answers what OnHelp answers; false
    // when no handler is installed.
    bool HelpCommand(uint16_t command, intptr_t data);

  private:
    bool FTerminated = false;
    bool FGathering = false;
};

TApplication& Application();
// Sounds the window system's warning (a refused key); nothing without a
// backend. Counts the beeps, so that a test can see one was given.
void MessageBeep();
int32_t MessageBeepCount();
// Installs the backend (the caller keeps it alive); nullptr removes it.
void SetUiBackend(TUiBackend* backend);
// The installed backend; raises Exception when none is installed.
TUiBackend& UiBackend();

// Posts a message to Window's queue; false when Window has no window (the
// message is dropped). Delivered once, in order with the other messages and
// the input, when the queue is dispatched; dropped when the window goes
// first.
bool PostMessage(TWinControl* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Looks for the first waiting message for Window (any window when nullptr)
// whose number lies from First to Last (any when both are 0), after taking
// in the input the backend holds; with Remove, takes it out of the queue.
bool PeekMessage(TMsg& message, TWinControl* window, uint32_t first, uint32_t last, bool remove);
// Removes every waiting message for Window (any when nullptr) from First to
// Last; answers how many.
int32_t RemoveMessages(TWinControl* window, uint32_t first, uint32_t last);

// Starts (or restarts) Window's one-shot timer Id: after Milliseconds one
// WM_TIMER with Id as its first parameter is posted to Window. Answers Id,
// or 0 when Window has no window.
uint32_t SetTimer(TWinControl& window, uint32_t id, uint32_t milliseconds);
// Stops the timer; a WM_TIMER of it still waiting is removed. False when no
// such timer runs or waits.
bool KillTimer(TWinControl& window, uint32_t id);

// The state of a virtual key or mouse button (VK_LBUTTON ...) as the input
// dispatched last left it (so a handler sees the keys as they were when its
// message arrived): bit 15 set while down, bit 0 toggled by each press.
int16_t GetKeyState(uint16_t virtualKey);
// The state as the input that arrived last left it, queued or not: bit 15
// set while down; bit 0 set when the key was pressed since the last call
// for it (which clears it).
int16_t GetAsyncKeyState(uint16_t virtualKey);
// The shift state GetKeyState gives (Shift, Alt, Ctrl and the buttons).
TShiftState KeyboardShiftState();
// The backend's record of arriving input: a key or button went down or up.
void NoteKeyState(uint16_t virtualKey, bool down);

// The screen: its resolution and the cursor shown over every window while
// it is not crDefault.
class TScreen {
  public:
    int32_t PixelsPerInch() const;
    TCursor Cursor() const { return FCursor; }
    void SetCursor(TCursor cursor);

    // The desktop and its work area (TUiBackend), screen pixels.
    int32_t Width() const;
    int32_t Height() const;
    TRect WorkAreaRect() const;
    int32_t WorkAreaLeft() const { return WorkAreaRect().Left; }
    int32_t WorkAreaTop() const { return WorkAreaRect().Top; }
    int32_t WorkAreaWidth() const { return WorkAreaRect().Width(); }
    int32_t WorkAreaHeight() const { return WorkAreaRect().Height(); }
    // The forms that exist, oldest first.
    int32_t FormCount() const;
    TForm* Forms(int32_t index) const;

    // The form whose window is the active one (the last activation it was
    // told of); nullptr when none of ours is.
    TForm* ActiveForm() const;
    // The control that has the focus; nullptr when none of ours has it.
    TWinControl* ActiveControl() const;

  private:
    TCursor FCursor = crDefault;
};
TScreen& Screen();

// A pop-up that holds the input while it is shown (a dropped-down list, a
// pop-up menu): the key input goes to it instead of the focused control, and
// a button press on any window outside it cancels it (the press is used up).
// One at a time; setting another cancels nothing by itself.
class TInputGrab {
  public:
    virtual ~TInputGrab() = default;
    // A key message (WM_KEYDOWN, WM_CHAR, WM_KEYUP) while the grab is set.
    virtual void GrabKey(const TMsg& message) = 0;
    // Whether Window is part of the pop-up.
    virtual bool Contains(const TWinControl* window) const = 0;
    // Closes the pop-up without a choice (it clears the grab).
    virtual void CancelGrab() = 0;
};
void SetInputGrab(TInputGrab* grab);
TInputGrab* InputGrab();

// A filter in front of the dispatch of every waiting message: a nested
// message loop of a pop-up's own (a drop-down form) sees each message
// before it is dispatched, may change it, and may use it up.
class TMessageFilter {
  public:
    virtual ~TMessageFilter() = default;
    // True: the message is used up and not dispatched.
    virtual bool FilterMessage(TMsg& message) = 0;
    // Whether a button press on Window may give it the focus at once, as the
    // window system does before the press is dispatched (false for windows
    // whose presses the filter may use up).
    virtual bool PressMayFocus(const TWinControl& window) const = 0;
};
// Installs the filter (nullptr: none) and answers the one it replaces, which
// the caller puts back when its loop ends.
TMessageFilter* SetMessageFilter(TMessageFilter* filter);
TMessageFilter* MessageFilter();
// Whether a button press on Window gives it the focus at once (the
// backend asks before it queues the press).
bool PressMayFocus(const TWinControl& window);

// The control whose window shows at a screen point; nullptr where none of
// ours shows.
TWinControl* WindowFromPoint(TPoint screenPoint);
// The screen's mouse pointer position, screen pixels.
TPoint GetCursorPos();
// The child control of Parent at a client point of Parent (windowless ones
// included, the top-most first): hidden controls never, disabled ones only
// with AllowDisabled, windowed ones only with AllowWinControls; with
// AllLevels the search goes on inside a windowed child found, answering the
// innermost. nullptr when none lies there.
TComponent* ControlAtPos(const TWinControl& parent, TPoint point, bool allowDisabled,
                         bool allowWinControls, bool allLevels);

}  // namespace platform
