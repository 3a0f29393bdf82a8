// Hints: the hint window and the engine that shows it when the mouse rests.
#include "platform/ui/hints.h"

#include "platform/ui/drawing.h"
#include "platform/ui/form.h"

namespace platform {

namespace {

// Runs the mouse-rest hints: the engine turns control messages into timers, and a timer ends in a
// hint window being shown or hidden. Mouse moves reach ControlMessage, which starts the pause
// timer on the hint window's handle; the window's WM_TIMER comes back through TimerFired, and
// ActivateHint asks the control by CM_HINTSHOW. The window measures the text first, which also
// stores the wrap width, and is then placed and painted. FControl, FAsked, FShown and FQuick carry
// the state between messages, and CancelHint clears two of them, so what is still needed is read
// before it is called.
constexpr uint32_t kPauseTimer = 1;
constexpr uint32_t kHideTimer = 2;
// The text's distance from the frame, and the frame.
constexpr int32_t kMargin = 2;
constexpr int32_t kFrame = 1;
// How far below the mouse a hint shows: under the cursor's arrow.
constexpr int32_t kCursorHeight = 20;

}  // namespace

// ---- THintWindow ----

THintWindow::THintWindow(TComponent* owner) : TCustomControl(owner) {
    SetVisible(false);
    SetColor(clInfoBk);
    SetName("HintWindow");
}

// Splits at line feeds, dropping a carriage return before them, then wraps. Empty text gives one
// empty line, and a final line feed adds one; a maxWidth of 0 or less turns wrapping off.
std::vector<std::u16string> THintWindow::Lines(TCanvas& canvas, int32_t maxWidth) const {
    std::vector<std::u16string> lines;
    size_t start = 0;
    while (start <= FText.size()) {
        size_t end = FText.find(u'\n', start);
        if (end == std::u16string::npos) end = FText.size();
        std::u16string line = FText.substr(start, end - start);
        if (!line.empty() && line.back() == u'\r') line.pop_back();
        // Wrapped at the last blank that keeps the line within the width.
        while (maxWidth > 0 && canvas.TextWidth(line) > maxWidth) {
            size_t cut = line.size();
            size_t blank = std::u16string::npos;
            // Tries the blanks from right to left until the part before one fits. With room for
            // five equal characters, "aa bb cc" is cut at blank 5 into "aa bb" and "cc". A first
            // word that is too wide leaves no usable blank, so the rest stays on one overlong
            // line.
            while (cut > 0) {
                blank = line.rfind(u' ', cut - 1);
                if (blank == std::u16string::npos || blank == 0) break;
                if (canvas.TextWidth(line.substr(0, blank)) <= maxWidth) break;
                cut = blank;
            }
            if (blank == std::u16string::npos || blank == 0) break;
            lines.push_back(line.substr(0, blank));
            line = line.substr(blank + 1);
        }
        lines.push_back(line);
        if (end == FText.size()) break;
        start = end + 1;
    }
    return lines;
}

TRect THintWindow::CalcHintRect(int32_t maxWidth, const std::u16string& text) {
    TCanvas& canvas = MeasuringCanvas();
    canvas.Font().Assign(&Font());
    FText = text;
    // Kept for Paint, which must break the text at the same places as measured here.
    FMaxWidth = maxWidth;
    int32_t width = 0;
    const std::vector<std::u16string> lines = Lines(canvas, maxWidth);
    for (const std::u16string& line : lines) width = std::max(width, canvas.TextWidth(line));
    const int32_t height = static_cast<int32_t>(lines.size()) * canvas.TextHeight(u"Wg");
    const int32_t edge = 2 * (kMargin + kFrame);
    // Text 100 wide in two lines of 13 gives edge 6 and a rectangle of 108 by 32. The 2 extra
    // pixels of width allow for Paint starting the text one pixel beyond the margin.
    return TRect{0, 0, width + edge + 2, height + edge};
}

void THintWindow::ActivateHint(const TRect& rect, const std::u16string& text) {
    FText = text;
    TRect r = rect;
    // Kept on the screen's work area.
    const TRect area = Screen().WorkAreaRect();
    // Moves the hint without resizing it: with the area ending at 1920, a hint from 1900 to 2000
    // goes to 1820 to 1920.
    if (r.Right > area.Right) {
        r.Left -= r.Right - area.Right;
        r.Right = area.Right;
    }
    if (r.Bottom > area.Bottom) {
        r.Top -= r.Bottom - area.Bottom;
        r.Bottom = area.Bottom;
    }
    // Left and top are tested last, so a hint larger than the area keeps the start of its text in
    // view.
    if (r.Left < area.Left) {
        r.Right += area.Left - r.Left;
        r.Left = area.Left;
    }
    if (r.Top < area.Top) {
        r.Bottom += area.Top - r.Top;
        r.Top = area.Top;
    }
    SetBounds(r.Left, r.Top, r.Width(), r.Height());
    HandleNeeded();
    Show();
    // A window already visible can get new text at the same bounds, so the repaint is asked for
    // explicitly.
    Invalidate();
}

void THintWindow::ReleaseHint() {
    Hide();
}

void THintWindow::Paint() {
    TCanvas& canvas = Canvas();
    TRect r = ClientRect();
    canvas.Brush().Style = TBrushStyle::bsSolid;
    canvas.Brush().Color = Color();
    canvas.FillRect(r);
    Frame3D(canvas, r, clWindowFrame, clWindowFrame, kFrame);
    canvas.Font().Assign(&Font());
    canvas.SetTextColor(clInfoText);
    canvas.SetBkMode(TBkMode::bkTransparent);
    canvas.Brush().Style = TBrushStyle::bsClear;
    const int32_t h = canvas.TextHeight(u"Wg");
    int32_t y = r.Top + kMargin;
    for (const std::u16string& line : Lines(canvas, FMaxWidth)) {
        canvas.TextOut(r.Left + kMargin + 1, y, line);
        y += h;
    }
    canvas.Brush().Style = TBrushStyle::bsSolid;
}

void THintWindow::CreateWnd() {
    TCustomControl::CreateWnd();
    // Needs the handle, so the inherited call comes first.
    Handle().SetPopup(true);
}

void THintWindow::WndProc(TMessage& message) {
    if (message.Msg == WM_TIMER) {
        // Makes the timer fire once. It is killed before the engine is told, so a timer the engine
        // starts meanwhile under the same number keeps running.
        KillTimer(*this, static_cast<uint32_t>(message.WParam));
        Hints().TimerFired(static_cast<uint32_t>(message.WParam));
        return;
    }
    TCustomControl::WndProc(message);
}

// ---- THintEngine ----

THintEngine::THintEngine() : TComponent(nullptr) {}

THintEngine::~THintEngine() {
    Watch(nullptr);
}

THintEngine& Hints() {
    // Never freed: its window may outlive the user interface's teardown.
    static THintEngine* engine = new THintEngine();
    return *engine;
}

void THintEngine::SetShowHint(bool value) {
    FShowHint = value;
    if (!value) CancelHint();
}

THintWindow& THintEngine::HintWindow() {
    if (!FWindow) {
        FWindow = new THintWindow(nullptr);
        // Lets Notification clear FWindow when the window goes; the next call then makes a new
        // one.
        FWindow->FreeNotification(this);
    }
    return *FWindow;
}

THintWindow* THintEngine::ShownHint() const {
    return FShown && FWindow && FWindow->Visible() ? FWindow : nullptr;
}

// Holds one free notification at a time, for the control in FControl. Timers and a shown hint are
// left alone, so callers that drop a control cancel first.
void THintEngine::Watch(TWinControl* control) {
    if (control == FControl) return;
    if (FControl) FControl->RemoveFreeNotification(this);
    FControl = control;
    if (control) control->FreeNotification(this);
}

void THintEngine::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation != TOperation::opRemove) return;
    if (component == FWindow) {
        FWindow = nullptr;
        FShown = false;
    }
    if (component == FControl) {
        // Cleared before anything else, so that no pause still pending can ask a control that is
        // going away.
        FControl = nullptr;
        CancelHint();
    }
}

void THintEngine::StartTimer(uint32_t id, int32_t milliseconds) {
    THintWindow& window = HintWindow();
    // The timers belong to the window's handle, which must therefore exist even while no hint has
    // been shown.
    window.HandleNeeded();
    SetTimer(window, id, static_cast<uint32_t>(milliseconds));
}

void THintEngine::StopTimers() {
    if (!FWindow || !FWindow->HandleAllocated()) return;
    KillTimer(*FWindow, kPauseTimer);
    KillTimer(*FWindow, kHideTimer);
}

// Leaves FControl and FQuick as they are: after a key press the same control is still watched, and
// its next mouse move starts a full pause.
void THintEngine::CancelHint() {
    StopTimers();
    if (FShown && FWindow) FWindow->ReleaseHint();
    FShown = false;
    FAsked = false;
}

void THintEngine::ControlMessage(TWinControl& control, const TMessage& message) {
    // The hint's own messages must not count as the mouse entering another control.
    if (&control == FWindow) return;
    if (message.Msg == CM_MOUSELEAVE) {
        if (FControl != &control) return;
        // Taken before CancelHint clears FShown; the next control then waits the short pause, by
        // default 50 instead of 500 milliseconds.
        FQuick = FShown;
        CancelHint();
        Watch(nullptr);
        return;
    }
    if (IsButtonDownMessage(message.Msg) || message.Msg == WM_MOUSEWHEEL ||
        message.Msg == WM_KEYDOWN) {
        // Input ends a hint; the next waits for the mouse to rest again.
        CancelHint();
        FQuick = false;
        return;
    }
    if (message.Msg != WM_MOUSEMOVE) return;
    const TPoint at{LoWord(message.LParam), HiWord(message.LParam)};
    if (!FShowHint || !control.ShowHint()) {
        // A control without hints ends only its own hint, not one that belongs to another control.
        if (FControl == &control) {
            CancelHint();
            Watch(nullptr);
        }
        return;
    }
    if (FControl != &control) {
        // Covers a move straight from one control to the next as well as one after CM_MOUSELEAVE.
        const bool quick = FShown || FQuick;
        CancelHint();
        Watch(&control);
        FCursorPos = at;
        StartTimer(kPauseTimer, quick ? FHintShortPause : FHintPause);
        return;
    }
    FCursorPos = at;
    // FAsked outlives a refusal and the hide timeout, so resting inside the rectangle doesn't
    // bring the same question again.
    if (FAsked) {
        if (PointInRect(FCursorRect, at.X, at.Y)) return;
        // Out of the hint's rectangle: another hint is asked for.
        const bool quick = FShown;
        CancelHint();
        StartTimer(kPauseTimer, quick ? FHintShortPause : FHintPause);
        return;
    }
    // The pause starts again while the mouse moves.
    StartTimer(kPauseTimer, FQuick ? FHintShortPause : FHintPause);
}

void THintEngine::TimerFired(uint32_t id) {
    if (id == kHideTimer) {
        if (FShown && FWindow) FWindow->ReleaseHint();
        // FAsked stays set, which keeps the timed-out hint from returning until the mouse leaves
        // the rectangle.
        FShown = false;
        return;
    }
    if (id == kPauseTimer && FControl) ActivateHint(*FControl, FCursorPos);
}

// Fills in the defaults, lets the control change them, then shows the result. It can be called
// directly, so it stops the timers and sets the watched control itself.
bool THintEngine::ActivateHint(TWinControl& control, TPoint cursorPos) {
    StopTimers();
    FQuick = false;
    THintInfo info;
    info.HintControl = &control;
    info.CursorPos = cursorPos;
    info.CursorRect = control.ClientRect();
    info.HintPos = control.ClientToScreen(TPoint{cursorPos.X, cursorPos.Y + kCursorHeight});
    // At least 100 pixels, however narrow the screen.
    info.HintMaxWidth = std::max(Screen().Width(), 100);
    info.HintStr = control.Hint();
    // The control gets the address of a local, valid only until Perform returns.
    const bool refused = control.Perform(CM_HINTSHOW, 0, reinterpret_cast<intptr_t>(&info)) != 0;
    Watch(&control);
    FCursorPos = cursorPos;
    FCursorRect = info.CursorRect;
    // Set before the refusal test, so that a refusal is remembered for this rectangle too.
    FAsked = true;
    // FShowHint is tested here because a direct call doesn't pass the test in ControlMessage.
    if (refused || info.HintStr.empty() || !FShowHint) {
        if (FShown && FWindow) FWindow->ReleaseHint();
        FShown = false;
        return false;
    }
    THintWindow& window = HintWindow();
    window.SetColor(info.HintColor);
    TRect rect = window.CalcHintRect(info.HintMaxWidth, info.HintStr);
    // CalcHintRect gives only a size: 108 by 32 at HintPos 300, 220 becomes 300, 220, 408, 252.
    rect = TRect{info.HintPos.X, info.HintPos.Y, info.HintPos.X + rect.Width(),
                 info.HintPos.Y + rect.Height()};
    window.ActivateHint(rect, info.HintStr);
    FShown = true;
    StartTimer(kHideTimer, info.HideTimeout > 0 ? info.HideTimeout : FHintHidePause);
    return true;
}

}  // namespace platform
