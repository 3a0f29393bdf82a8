// Hints: the small window of text that shows when the mouse rests over a
// control, and the application's hint engine that decides when. A control
// with ShowHint is asked by CM_HINTSHOW what to show (its Hint unless it
// changes the THintInfo) after the mouse rested HintPause milliseconds; the
// hint hides after HintHidePause, when the mouse leaves the control or the
// hint's cursor rectangle (a new hint is asked for there after
// HintShortPause), and at any button or key.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/controls.h"

namespace platform {

// Asks a control for its hint: LParam points at a THintInfo the control may
// change; a Result other than 0 shows no hint.
constexpr uint32_t CM_HINTSHOW = 0xB030;

// What a hint shows and where: filled by the engine, changed by the
// control's CM_HINTSHOW handling.
struct THintInfo {
    TWinControl* HintControl = nullptr;
    // The mouse, in the control's client pixels.
    TPoint CursorPos;
    // While the mouse stays inside (client pixels) the hint stays; outside
    // it, the hint hides and another is asked for. The control's client
    // area unless changed.
    TRect CursorRect;
    // The hint's top-left corner, screen pixels (below the mouse unless
    // changed).
    TPoint HintPos;
    // The widest the hint's text runs before it wraps, pixels.
    int32_t HintMaxWidth = 0;
    TColor HintColor = clInfoBk;
    // How long the hint stays, milliseconds (0: HintHidePause).
    int32_t HideTimeout = 0;
    std::u16string HintStr;
};

// The window of a hint: a border-less pop-up above the others that never
// takes the focus, with the text on the hint colour inside a one-pixel
// frame, wrapped at blanks to a maximum width. Made hidden.
class THintWindow : public TCustomControl {
  public:
    explicit THintWindow(TComponent* owner);
    std::string ClassName() const override { return "THintWindow"; }
    // The screen rectangle (at 0, 0) that Text needs, wrapped to MaxWidth.
    TRect CalcHintRect(int32_t maxWidth, const std::u16string& text);
    // Shows Text in Rect (screen pixels; moved inside the work area).
    void ActivateHint(const TRect& rect, const std::u16string& text);
    void ReleaseHint();
    const std::u16string& Text() const { return FText; }
    // WM_TIMER goes to the hint engine.
    void WndProc(TMessage& message) override;

  protected:
    void Paint() override;
    void CreateWnd() override;

  private:
    // Text broken into the lines it shows as.
    std::vector<std::u16string> Lines(TCanvas& canvas, int32_t maxWidth) const;
    std::u16string FText;
    int32_t FMaxWidth = 0;
};

// The application's hint engine (one per process, Hints()). Controls hand
// it their mouse and key messages (TWinControl's message procedure does).
class THintEngine : public TComponent {
  public:
    THintEngine();
    ~THintEngine() override;
    std::string ClassName() const override { return "THintEngine"; }

    // Off: no hint shows anywhere.
    bool ShowHint() const { return FShowHint; }
    void SetShowHint(bool value);
    int32_t HintPause() const { return FHintPause; }
    void SetHintPause(int32_t value) { FHintPause = std::max(value, 0); }
    int32_t HintShortPause() const { return FHintShortPause; }
    void SetHintShortPause(int32_t value) { FHintShortPause = std::max(value, 0); }
    int32_t HintHidePause() const { return FHintHidePause; }
    void SetHintHidePause(int32_t value) { FHintHidePause = std::max(value, 0); }

    // A message of Control: mouse moves start or follow a hint, leaving
    // the control, buttons, wheel and keys end it.
    void ControlMessage(TWinControl& control, const TMessage& message);
    // Asks Control for its hint at a client point now (what the pause
    // ends in); true when one shows.
    bool ActivateHint(TWinControl& control, TPoint cursorPos);
    // Hides a shown hint and stops waiting for one.
    void CancelHint();
    // The hint window while a hint shows, else nullptr.
    THintWindow* ShownHint() const;
    // The window hints show in (made on first use).
    THintWindow& HintWindow();
    // The control a hint shows (or is waited for) over.
    TWinControl* HintControl() const { return FControl; }
    // The cursor rectangle of the hint shown last (client pixels).
    const TRect& CursorRect() const { return FCursorRect; }
    // The pause timer fired: ask for the hint (the hint window's WM_TIMER).
    void TimerFired(uint32_t id);

  protected:
    void Notification(TComponent* component, TOperation operation) override;

  private:
    void Watch(TWinControl* control);
    void StartTimer(uint32_t id, int32_t milliseconds);
    void StopTimers();

    bool FShowHint = true;
    int32_t FHintPause = 500;
    int32_t FHintShortPause = 50;
    int32_t FHintHidePause = 2500;
    THintWindow* FWindow = nullptr;
    TWinControl* FControl = nullptr;
    TPoint FCursorPos;
    TRect FCursorRect;
    // A hint was asked for at the cursor rectangle (shown or refused).
    bool FAsked = false;
    bool FShown = false;
    // A hint showed just before: the next waits only HintShortPause.
    bool FQuick = false;
};

THintEngine& Hints();

}  // namespace platform
