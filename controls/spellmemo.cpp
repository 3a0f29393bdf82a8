// The flat spell-checking memo.
#include "controls/spellmemo.h"

#include "controls/flatborder.h"

using namespace platform;

namespace controls {

// Gives the spell-checking memo a flat border that changes under the mouse and a separate
// background colour while it has the focus. The handlers update FHot and call DrawBorder, which
// draws nothing until the first Paint has set FPainted. Keys go to FlatEditKey first and reach the
// base class only if it declines them.
TzuvSpellMemo::TzuvSpellMemo(TComponent* owner) : TAddictSpellMemo(owner) {
    SetCtl3D(false);
}

void TzuvSpellMemo::SetBorderColor(TColor Value) {
    FBorderColor = Value;
    DrawBorder();
}

void TzuvSpellMemo::DrawBorder() {
    if (FPainted) PaintFlatBorder(*this, FHot, FBorderColor, FBorderColorHot);
}

void TzuvSpellMemo::Paint() {
    TAddictSpellMemo::Paint();
    FPainted = true;
    DrawBorder();
}

void TzuvSpellMemo::DoEnter() {
    // Saved even when read-only, because DoExit restores this colour without checking.
    FSavedColor = Color();
    if (!ReadOnly()) SetColor(FColorEditing);
    TAddictSpellMemo::DoEnter();
}

void TzuvSpellMemo::DoExit() {
    SetColor(FSavedColor);
    FHot = false;
    DrawBorder();
    TAddictSpellMemo::DoExit();
}

void TzuvSpellMemo::MouseEnter() {
    TAddictSpellMemo::MouseEnter();
    const bool flatAndEnabled = !Ctl3D() && Enabled();
    if (!FHot && flatAndEnabled) {
        FHot = true;
        DrawBorder();
    } else if (FHot && !flatAndEnabled) {
        // Drops a highlight left over from before the memo was disabled or lost its flat look.
        FHot = false;
        DrawBorder();
    }
}

void TzuvSpellMemo::MouseLeave() {
    TAddictSpellMemo::MouseLeave();
    FHot = false;
    DrawBorder();
}

void TzuvSpellMemo::KeyDown(uint16_t& key, TShiftState shift) {
    if (FlatEditKey(*this, key, shift)) return;
    TAddictSpellMemo::KeyDown(key, shift);
}

}  // namespace controls
