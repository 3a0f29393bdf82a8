// The flat single-line edit of the help windows: a one-pixel border that
// turns darker under the mouse, a colour of its own while it has the focus,
// optional trimming of trailing spaces, Ctrl+A and Ctrl+D, and a right-click
// event in place of the mouse handling of the context menu.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/ui/stdctrls.h"

namespace controls {

using TRightClickEvent = std::function<void(platform::TObject* Sender)>;

// Owned as a component; not thread-safe.
class TzuvEdit : public platform::TEdit {
  public:
    explicit TzuvEdit(platform::TComponent* owner);
    std::string ClassName() const override { return "TzuvEdit"; }

    platform::TColor BorderColor() const { return FBorderColor; }
    // Stores and redraws the border at once.
    void SetBorderColor(platform::TColor Value);
    platform::TColor BorderColorHot() const { return FBorderColorHot; }
    void SetBorderColorHot(platform::TColor Value) { FBorderColorHot = Value; }
    platform::TColor ColorEditing() const { return FColorEditing; }
    void SetColorEditing(platform::TColor Value) { FColorEditing = Value; }
    // Trailing spaces go when the focus or the mouse leaves.
    bool TrimOnExit() const { return FTrimOnExit; }
    void SetTrimOnExit(bool Value) { FTrimOnExit = Value; }
    bool Hot() const { return FHot; }

    // A right button press fires only this.
    TRightClickEvent OnRightClick;

    void WndProc(platform::TMessage& message) override;

  protected:
    void Paint() override;
    void DoEnter() override;
    void DoExit() override;
    void MouseEnter() override;
    void MouseLeave() override;
    void KeyDown(uint16_t& key, platform::TShiftState shift) override;
    void PaintFlatBorder();
    // Right-trims a text that ends in a space and puts the caret at its end.
    void TrimTrailingSpaces();

  private:
    platform::TColor FBorderColor = 0xC0C0C0;
    platform::TColor FBorderColorHot = 0x000000;
    platform::TColor FColorEditing = 0x97FFFF;
    bool FTrimOnExit = false;
    bool FHot = false;
    bool FPainted = false;
    platform::TColor FSavedColor = platform::clWindow;
};

}  // namespace controls
