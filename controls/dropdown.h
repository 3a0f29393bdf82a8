// The drop-down form: a border-less pop-up form that opens under (or above)
// a point, can roll down, is resized by grips on its free edges, and runs
// its own message loop until the user clicks outside it, presses Esc, or the
// form closes itself. Callers derive their drop-downs from it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/application.h"
#include "platform/ui/form.h"

namespace controls {

enum class TDropDownPosition : uint8_t { ddpBelow = 0, ddpAbove = 1 };

// Posted by the form to its own window when it closes; ends the loop.
constexpr uint32_t WM_DROPDOWN_CLOSE = platform::WM_APP + 39;

// The strips of a roll-down of a form Height pixels high cut into
// Resolution strips (at least 1): StepHeight rows are added per step,
// StepCount steps (rounded to the nearest, halves to even); a form lower
// than the resolution rolls one row per step.
void RollDownSteps(int32_t Height, int32_t Resolution, int32_t& StepHeight, int32_t& StepCount);

// Created hidden; ShowDropDown runs one open-close cycle and can be called
// again. Owned as a component. User-interface thread only; the loop is a
// nested message loop on that thread.
class TfmDropDown : public platform::TForm, private platform::TMessageFilter {
  public:
    explicit TfmDropDown(platform::TComponent* AOwner);
    ~TfmDropDown() override;
    std::string ClassName() const override { return "TfmDropDown"; }

    bool AnimateDropDown() const { return FAnimateDropDown; }
    void SetAnimateDropDown(bool Value) { FAnimateDropDown = Value; }
    int32_t AnimationResolution() const { return FAnimationResolution; }
    // Below 1 becomes 1.
    void SetAnimationResolution(int32_t Value) { FAnimationResolution = Value < 1 ? 1 : Value; }
    // ddpAbove once the form had to open above its point (never set back).
    TDropDownPosition DropDownPosition() const { return FDropDownPosition; }
    bool DropShadow() const { return FDropShadow; }
    void SetDropShadow(bool Value);
    int32_t RollDownSpeed() const { return FRollDownSpeed; }
    void SetRollDownSpeed(int32_t Value) { FRollDownSpeed = Value; }
    bool Sizable() const { return FSizable; }
    void SetSizable(bool Value) { FSizable = Value; }

    // Opens the form with its top-left corner at the screen point (X, Y)
    // (above the point when the work area is too short below it); a Width
    // or Height of -1 keeps the form's size. Returns when the drop-down has
    // closed: by a button press outside it (used up, reaching no window;
    // never the first one after opening, nor the release of a drag begun
    // inside), Esc (reaching no control), Close, the application losing
    // the activation, or a quit request (left for the outer loop). Raises
    // platform::Exception "DropDownForm must have a parent form." without
    // ParentForm. Whatever happens in the loop, the form is hidden after it
    // and the parent form (its focused control) gets the focus back.
    void ShowDropDown(platform::TForm* ParentForm, int32_t X, int32_t Y, int32_t Width,
                      int32_t Height);

    void WndProc(platform::TMessage& message) override;

  protected:
    // Posts WM_DROPDOWN_CLOSE to the form.
    void DoClose() override;

  private:
    bool FilterMessage(platform::TMsg& message) override;
    bool PressMayFocus(const platform::TWinControl& window) const override;
    bool Contains(const platform::TWinControl* window) const;
    void HookParent(platform::TForm* ParentForm);
    void UnhookParent();
    void ParentWndProc(platform::TMessage& message);
    void RollDown();
    void RunLoop();
    void EndLoop() { FLoopEnded = true; }
    void Finish(platform::TWinControl* parentFocus);
    intptr_t GripAt(int32_t X, int32_t Y) const;

    bool FAnimateDropDown = false;
    int32_t FAnimationResolution = 16;
    TDropDownPosition FDropDownPosition = TDropDownPosition::ddpBelow;
    bool FDropShadow = false;
    int32_t FRollDownSpeed = 10;
    bool FSizable = true;

    platform::TForm* FParentForm = nullptr;
    bool FHooked = false;
    platform::TWndMethod FPreviousProc;
    bool FOpening = false;
    bool FPressedInside = false;
    bool FDropping = false;
    bool FLoopEnded = false;
    bool FSwallowEscapeChar = false;
};

}  // namespace controls
