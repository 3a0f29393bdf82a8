// The drop-down form: opening, the roll-down, the parent's active look, the
// sizing grips and the form's own message loop.
#include "controls/dropdown.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "platform/system/object.h"

using namespace platform;

namespace controls {

namespace {

bool IsMouseButtonMessage(uint32_t message) {
    return (message >= WM_NCLBUTTONDOWN && message <= WM_NCMBUTTONDBLCLK) ||
           (message >= WM_LBUTTONDOWN && message <= WM_MOUSEWHEEL);
}

bool IsNonClient(uint32_t message) {
    return message >= WM_NCLBUTTONDOWN && message <= WM_NCMBUTTONDBLCLK;
}

// The control of Form's tree that had the focus; nullptr when none.
TWinControl* FocusedIn(TWinControl& root) {
    if (root.Focused()) return &root;
    for (int32_t i = 0; i < root.ControlCount(); ++i)
        if (TWinControl* found = FocusedIn(*root.Controls(i))) return found;
    return nullptr;
}

bool InTree(const TWinControl& root, const TWinControl* control) {
    if (&root == control) return true;
    for (int32_t i = 0; i < root.ControlCount(); ++i)
        if (InTree(*root.Controls(i), control)) return true;
    return false;
}

// Hides and shows back the form's scroll bars around a change of its window.
class THiddenScrollBars {
  public:
    explicit THiddenScrollBars(TWinControl& form) : FForm(form), FBars(form.ScrollBars()) {
        FForm.SetScrollBars(TScrollStyle::ssNone);
    }
    ~THiddenScrollBars() { FForm.SetScrollBars(FBars); }

  private:
    TWinControl& FForm;
    TScrollStyle FBars;
};

}  // namespace

void RollDownSteps(int32_t Height, int32_t Resolution, int32_t& StepHeight, int32_t& StepCount) {
    if (Resolution < 1) Resolution = 1;
    StepHeight = static_cast<int32_t>(std::nearbyint(static_cast<double>(Height) / Resolution));
    if (StepHeight >= 1) {
        StepCount = static_cast<int32_t>(std::nearbyint(static_cast<double>(Height) / StepHeight));
    } else {
        StepHeight = 1;
        StepCount = Height;
    }
}

TfmDropDown::TfmDropDown(TComponent* AOwner) : TForm(AOwner) {
    // The form's own resource.
    SetCaption(u"fmDropDown");
    SetColor(clBtnFace);
    Font().SetName("MS Sans Serif");
    Font().SetHeight(-11);
    SetBounds(Left(), Top(), 392 + 2, 184 + 2);
    // A pop-up with a one-pixel border that takes the activation and keys.
    TForm::SetBorderStyle(TFormBorderStyle::bsNone);
    TWinControl::SetBorderStyle(TBorderStyle::bsSingle);
    SetPopupStyle(true, FDropShadow);
}

TfmDropDown::~TfmDropDown() {
    UnhookParent();
}

void TfmDropDown::SetDropShadow(bool Value) {
    FDropShadow = Value;
    SetPopupStyle(true, Value);
}

void TfmDropDown::DoClose() {
    TForm::DoClose();
    PostMessage(this, WM_DROPDOWN_CLOSE, 0, 0);
}

void TfmDropDown::HookParent(TForm* ParentForm) {
    FParentForm = ParentForm;
    FPreviousProc = ParentForm->WindowProc();
    ParentForm->SetWindowProc([this](TMessage& message) { ParentWndProc(message); });
    FHooked = true;
}

void TfmDropDown::UnhookParent() {
    if (!FHooked) return;
    FHooked = false;
    FParentForm->SetWindowProc(FPreviousProc);
    FPreviousProc = nullptr;
}

void TfmDropDown::ParentWndProc(TMessage& message) {
    // The parent keeps its active look while the drop-down is being shown,
    // and does not take the activation for itself meanwhile.
    if (message.Msg == WM_NCACTIVATE && message.WParam == 0 && FDropping) message.WParam = 1;
    if (message.Msg == CM_ACTIVATE) {
        message.Result = 0;
        return;
    }
    if (FPreviousProc)
        FPreviousProc(message);
    else
        FParentForm->WndProc(message);
}

void TfmDropDown::ShowDropDown(TForm* ParentForm, int32_t X, int32_t Y, int32_t Width,
                               int32_t Height) {
    FOpening = true;
    if (!ParentForm) throw Exception("DropDownForm must have a parent form.");
    FDropping = true;
    FPressedInside = false;
    TWinControl* parentFocus = FocusedIn(*ParentForm);
    HookParent(ParentForm);
    try {
        const int32_t width = Width >= 0 ? Width : this->Width();
        const int32_t height = Height >= 0 ? Height : this->Height();
        int32_t top = Y;
        const TRect work = Screen().WorkAreaRect();
        if (Y + height > work.Bottom) {
            top = Y - height;
            if (top + height > work.Bottom) top = work.Bottom - height;
            FDropDownPosition = TDropDownPosition::ddpAbove;
        }
        SetBounds(X, top, width, height);
        {
            THiddenScrollBars bars(*this);
            if (FAnimateDropDown) RollDown();
            Show();
            if (ActiveControl() && ActiveControl()->CanFocus())
                ActiveControl()->SetFocus();
            else
                SetFocus();
            // The window system's answer to the showing (the activation
            // moving over) arrives while the parent still keeps its look.
            Application().GatherInput();
        }
        FDropping = false;
        RunLoop();
    } catch (...) {
        FDropping = false;
        Finish(parentFocus);
        throw;
    }
    Finish(parentFocus);
}

void TfmDropDown::RollDown() {
    // The window grows in the strips the animation is cut into.
    const TRect bounds = BoundsRect();
    const int32_t height = bounds.Height();
    int32_t step = 0, count = 0;
    RollDownSteps(height, FAnimationResolution, step, count);
    for (int32_t i = 1; i <= count; ++i) {
        const int32_t rows = std::min(i * step, height);
        SetBounds(bounds.Left, bounds.Top, bounds.Width(), rows);
        if (!Visible()) {
            HandleNeeded();
            SetVisible(true);
        }
        Update();
        Application().GatherInput();
        if (FRollDownSpeed > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(FRollDownSpeed));
    }
    Application().GatherInput();
    SetBounds(bounds.Left, bounds.Top, bounds.Width(), height);
}

void TfmDropDown::RunLoop() {
    FLoopEnded = false;
    FSwallowEscapeChar = false;
    // What was posted before this opening (a close or deactivation that
    // ended an earlier one by another way) ends nothing now.
    RemoveMessages(this, WM_DROPDOWN_CLOSE, WM_DROPDOWN_CLOSE);
    RemoveMessages(nullptr, CM_DEACTIVATE, CM_DEACTIVATE);
    TMessageFilter* previous = SetMessageFilter(this);
    try {
        // A quit request ends the loop and stays set for the outer loop.
        while (!FLoopEnded && Visible() && !Application().Terminated())
            Application().HandleMessage();
    } catch (...) {
        SetMessageFilter(previous);
        throw;
    }
    SetMessageFilter(previous);
}

void TfmDropDown::Finish(TWinControl* parentFocus) {
    {
        THiddenScrollBars bars(*this);
        if (Visible()) Hide();
    }
    UnhookParent();
    if (parentFocus && InTree(*FParentForm, parentFocus) && parentFocus->CanFocus())
        parentFocus->SetFocus();
    else if (FParentForm->CanFocus())
        FParentForm->SetFocus();
    FOpening = false;
    FDropping = false;
}

bool TfmDropDown::Contains(const TWinControl* window) const {
    return window && InTree(*this, window);
}

bool TfmDropDown::PressMayFocus(const TWinControl& window) const {
    return Contains(&window);
}

bool TfmDropDown::FilterMessage(TMsg& message) {
    if (FSwallowEscapeChar && message.Message == WM_CHAR) {
        FSwallowEscapeChar = false;
        if (message.WParam == 0x1B) return true;
    }
    if (FLoopEnded) return false;
    const uint32_t msg = message.Message;
    if (IsMouseButtonMessage(msg) && message.Window) {
        const TPoint at{LoWord(message.LParam), HiWord(message.LParam)};
        const TPoint screen = IsNonClient(msg) ? at : message.Window->ClientToScreen(at);
        // The child of the form under the point, and the window on top there.
        const TPoint client = ScreenToClient(screen);
        TWinControl* child = nullptr;
        for (int32_t i = 0; i < ControlCount() && !child; ++i) {
            TWinControl* c = Controls(i);
            const TRect r = c->BoundsRect();
            if (c->Visible() && client.X >= r.Left && client.X < r.Right && client.Y >= r.Top &&
                client.Y < r.Bottom)
                child = c;
        }
        TWinControl* top = WindowFromPoint(screen);
        const bool inside = child || (top && Contains(top));
        bool usedUp = false;
        if (inside) {
            if (!child && !IsNonClient(msg)) {
                message.Window = this;
                if (msg != WM_MOUSEWHEEL) message.LParam = MakeLParam(client.X, client.Y);
            }
            // A press inside (on the form or any of its controls) starts a
            // drag that may end outside; its release ends it.
            if (msg == WM_LBUTTONDOWN) FPressedInside = true;
            if (msg == WM_LBUTTONUP) FPressedInside = false;
        } else if (!FOpening && !FPressedInside) {
            EndLoop();
            usedUp = true;
            // The window the message was for gets no release of its own.
            if (message.Window->MouseCapture()) message.Window->SetMouseCapture(false);
        } else if (msg == WM_LBUTTONUP || msg == WM_NCLBUTTONUP) {
            FPressedInside = false;
        }
        FOpening = false;
        return usedUp;
    }
    if (msg == WM_KEYDOWN && message.WParam == VK_ESCAPE) {
        EndLoop();
        FSwallowEscapeChar = true;
        return true;
    }
    if (msg >= WM_KEYFIRST && msg <= WM_KEYLAST && Contains(message.Window))
        return message.Window->Perform(CN_BASE + msg, message.WParam, message.LParam) != 0;
    if (msg == WM_DROPDOWN_CLOSE || msg == CM_DEACTIVATE) {
        EndLoop();
        return true;
    }
    return false;
}

intptr_t TfmDropDown::GripAt(int32_t X, int32_t Y) const {
    const TRect r = BoundsRect();
    const bool right = X > r.Right - 5 && X < r.Right;
    if (FDropDownPosition == TDropDownPosition::ddpBelow) {
        if (X > r.Right - 10 && X < r.Right && Y > r.Bottom - 10 && Y < r.Bottom)
            return HTBOTTOMRIGHT;
        if (Y > r.Bottom - 5 && Y < r.Bottom && X > r.Left && X < r.Right) return HTBOTTOM;
    } else {
        if (right && Y > r.Top && Y < r.Top + 5) return HTTOPRIGHT;
        if (Y > r.Top && Y < r.Top + 5 && X > r.Left && X < r.Right) return HTTOP;
    }
    if (right && Y > r.Top && Y < r.Bottom) return HTRIGHT;
    return HTNOWHERE;
}

void TfmDropDown::WndProc(TMessage& message) {
    switch (message.Msg) {
        case WM_NCHITTEST: {
            TForm::WndProc(message);
            if (!FSizable) return;
            const intptr_t grip = GripAt(LoWord(message.LParam), HiWord(message.LParam));
            if (grip != HTNOWHERE) {
                message.Result = grip;
                FPressedInside = false;
            }
            return;
        }
        case WM_LBUTTONDOWN:
            TForm::WndProc(message);
            FPressedInside = true;
            return;
        case WM_LBUTTONUP:
        case WM_NCLBUTTONUP:
            TForm::WndProc(message);
            FPressedInside = false;
            return;
        case WM_CAPTURECHANGED:
            // Released, not handed to another control: the press is over.
            TForm::WndProc(message);
            if (message.LParam == 0) FPressedInside = false;
            return;
        default:
            TForm::WndProc(message);
            return;
    }
}

}  // namespace controls
