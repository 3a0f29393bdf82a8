// A control for the user-interface tests: it logs the messages it handles
// as short lines into a log shared by the controls of a form, and paints
// what a test gives it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/caret.h"
#include "platform/ui/form.h"
#include "platform/ui/qt/uidriver.h"

namespace platform::uitest {

using TLog = std::vector<std::string>;

// Shift state as its bits: Shift 1, Alt 2, Ctrl 4, Left 8, Right 16,
// Middle 32, Double 64.
inline int ShiftBits(TShiftState shift) {
    // Item i of the enumeration becomes bit 1 << i, so the numbers depend on the order of
    // TShiftStateItem. Shift with the left button held gives 1 + 8 = 9.
    int bits = 0;
    for (int i = 0; i <= 6; ++i)
        if (shift.Contains(static_cast<TShiftStateItem>(i))) bits |= 1 << i;
    return bits;
}

inline const char* ButtonName(TMouseButton button) {
    return button == TMouseButton::mbLeft ? "L" : button == TMouseButton::mbRight ? "R" : "M";
}

// WndProc logs focus, timer, scroll and user messages; the overrides below log input and clicks.
// Each line is the probe's name, a colon and the event, such as \"A:down 88 0\", so the order of
// events across several probes can be compared in one list.
class TProbe : public TCustomControl {
  public:
    TProbe(TComponent* owner, std::string name, TLog& log)
        : TCustomControl(owner), FName(std::move(name)), FLog(log) {}

    // May stay empty; Paint then only counts.
    std::function<void(TCanvas&)> Painter;
    // WM_ERASEBKGND answers 1 without erasing.
    bool KeepBackground = false;
    // WM_USER + 5 posts itself again when handled.
    bool Repost = false;
    int32_t Paints = 0;

    void WndProc(TMessage& m) override {
        if (m.Msg == WM_ERASEBKGND && KeepBackground) {
            m.Result = 1;
            return;
        }
        switch (m.Msg) {
            case WM_SETFOCUS:
                Note("setfocus");
                break;
            case WM_KILLFOCUS:
                Note("killfocus");
                break;
            case WM_TIMER:
                Note("timer " + std::to_string(m.WParam));
                break;
            case WM_HSCROLL:
            case WM_VSCROLL:
                // The low 16 bits of WParam are logged first and the rest after them: 327684,
                // which is 5 * 65536 + 4, gives \"vscroll 4 5\".
                Note(std::string(m.Msg == WM_HSCROLL ? "hscroll " : "vscroll ") +
                     std::to_string(m.WParam & 0xFFFF) + " " + std::to_string(m.WParam >> 16));
                break;
            default:
                // Only the first hundred user messages are logged, by their distance from WM_USER:
                // WM_USER + 1 with 2 and 3 sent to B reads \"B:user 1 2 3\".
                if (m.Msg >= WM_USER && m.Msg < WM_USER + 100)
                    Note("user " + std::to_string(m.Msg - WM_USER) + " " +
                         std::to_string(m.WParam) + " " + std::to_string(m.LParam));
                break;
        }
        // Posted and not handled on the spot, so it does not recurse. While Repost is set, one
        // such message is left waiting after each one handled.
        if (m.Msg == WM_USER + 5 && Repost) PostMessage(this, WM_USER + 5, 0, 0);
        // The line is logged before the base class acts, so it stands ahead of anything logged by
        // that handling.
        TCustomControl::WndProc(m);
    }

  protected:
    void Paint() override {
        ++Paints;
        if (Painter) Painter(Canvas());
    }
    // This and the input overrides that follow do not call the inherited method; they log and
    // leave the key as it was.
    void KeyDown(uint16_t& key, TShiftState shift) override {
        Note("down " + std::to_string(key) + " " + std::to_string(ShiftBits(shift)));
    }
    void KeyUp(uint16_t& key, TShiftState) override { Note("up " + std::to_string(key)); }
    void KeyPress(char16_t& key) override { Note("char " + std::to_string(key)); }
    void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override {
        Note(std::string("mdown ") + ButtonName(button) + " " + Point(x, y) + " " +
             std::to_string(ShiftBits(shift)));
    }
    void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override {
        // A left release at (7, 7) with no shift state left reads \"A:mup L 7,7 0\".
        Note(std::string("mup ") + ButtonName(button) + " " + Point(x, y) + " " +
             std::to_string(ShiftBits(shift)));
    }
    void MouseMove(TShiftState shift, int32_t x, int32_t y) override {
        Note("move " + Point(x, y) + " " + std::to_string(ShiftBits(shift)));
    }
    void Click() override { Note("click"); }
    void DblClick() override { Note("dblclick"); }
    bool DoMouseWheelDown(TShiftState, TPoint p) override {
        Note("wheeldown " + Point(p.X, p.Y));
        // True reports the wheel step as handled.
        return true;
    }
    bool DoMouseWheelUp(TShiftState, TPoint p) override {
        Note("wheelup " + Point(p.X, p.Y));
        return true;
    }
    void MouseEnter() override { Note("enter"); }
    void MouseLeave() override { Note("leave"); }

  private:
    static std::string Point(int32_t x, int32_t y) {
        return std::to_string(x) + "," + std::to_string(y);
    }
    void Note(const std::string& line) { FLog.push_back(FName + ":" + line); }

    std::string FName;
    // A reference, so the log must outlive the probe.
    TLog& FLog;
};

// A form of 300 × 200 with two probes, A at (10, 10) and B at (150, 10),
// each 100 × 80 and a tab stop, shown and active, the focus in A.
class TFormFixture {
  public:
    // The driver is started before any window is made. Showing the form and focusing A produce log
    // lines of their own; Settle lets them arrive and the clear drops them, so a test begins with
    // an empty log.
    TFormFixture() {
        TUiDriver::Start();
        Form = std::make_unique<TForm>(nullptr);
        Form->SetBounds(40, 40, 300, 200);
        A = new TProbe(Form.get(), "A", Log);
        B = new TProbe(Form.get(), "B", Log);
        for (TProbe* p : {A, B}) {
            p->SetParent(Form.get());
            p->SetTabStop(true);
        }
        A->SetBounds(10, 10, 100, 80);
        B->SetBounds(150, 10, 100, 80);
        TUiDriver::ShowActive(*Form);
        A->SetFocus();
        Settle();
        Log.clear();
    }
    ~TFormFixture() {
        // Destroys the form with its probes while Log still exists, then lets the application work
        // off what the destruction left in the queue.
        Form.reset();
        Application().ProcessMessages();
    }
    // Delivers everything waiting.
    void Settle() {
        // A message posted by a handler during one ProcessMessages waits for the next, so a single
        // pass is not enough. The fixed count also ends when a probe keeps posting to itself.
        for (int i = 0; i < 3; ++i) Application().ProcessMessages();
    }

    // Declared before Form: members are destroyed in reverse order, so the probes never refer to a
    // dead log.
    TLog Log;
    std::unique_ptr<TForm> Form;
    TProbe* A = nullptr;
    TProbe* B = nullptr;
};

}  // namespace platform::uitest
