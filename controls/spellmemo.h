// The flat memo of the help dialogs: the spell-check pack's memo with a
// one-pixel border, a hot border colour and an editing colour.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/spellmemo.h"

namespace controls {

// Owned as a component; not thread-safe.
class TzuvSpellMemo : public platform::TAddictSpellMemo {
  public:
    explicit TzuvSpellMemo(platform::TComponent* owner);
    std::string ClassName() const override { return "TzuvSpellMemo"; }

    // clNone draws the border in the memo's own colour; setting it redraws
    // the border.
    platform::TColor BorderColor() const { return FBorderColor; }
    void SetBorderColor(platform::TColor Value);
    platform::TColor BorderColorHot() const { return FBorderColorHot; }
    void SetBorderColorHot(platform::TColor Value) { FBorderColorHot = Value; }
    // The background while the memo has the focus (not when read only).
    platform::TColor ColorEditing() const { return FColorEditing; }
    void SetColorEditing(platform::TColor Value) { FColorEditing = Value; }
    bool Hot() const { return FHot; }

  protected:
    void Paint() override;
    void DoEnter() override;
    void DoExit() override;
    void MouseEnter() override;
    void MouseLeave() override;
    void KeyDown(uint16_t& key, platform::TShiftState shift) override;
    void DrawBorder();

  private:
    platform::TColor FBorderColor = 0xC0C0C0;
    platform::TColor FBorderColorHot = 0x000000;
    platform::TColor FColorEditing = 0x97FFFF;
    bool FHot = false;
    bool FPainted = false;
    platform::TColor FSavedColor = platform::clWindow;
};

}  // namespace controls
