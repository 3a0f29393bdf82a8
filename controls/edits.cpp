// The flat edit.
#include "controls/edits.h"

#include "controls/flatborder.h"

using namespace platform;

namespace controls {

TzuvEdit::TzuvEdit(TComponent* owner) : TEdit(owner) {
    SetCtl3D(false);
    SetAutoSize(false);
    SetBounds(Left(), Top(), Width(), 19);
}

void TzuvEdit::SetBorderColor(TColor Value) {
    FBorderColor = Value;
    PaintFlatBorder();
}

// Draws nothing until the first Paint has set FPainted, so a colour set earlier is only stored and
// shows with that paint.
void TzuvEdit::PaintFlatBorder() {
    if (FPainted) controls::PaintFlatBorder(*this, FHot, FBorderColor, FBorderColorHot);
}

void TzuvEdit::WndProc(TMessage& message) {
    if (message.Msg == WM_RBUTTONDOWN) {
        if (OnRightClick) OnRightClick(this);
        return;
    }
    TEdit::WndProc(message);
}

void TzuvEdit::Paint() {
    TEdit::Paint();
    FPainted = true;
    PaintFlatBorder();
}

void TzuvEdit::DoEnter() {
    // Saved even for a read-only edit, because DoExit restores the colour without asking which
    // case it was.
    FSavedColor = Color();
    if (!ReadOnly()) SetColor(FColorEditing);
    TEdit::DoEnter();
}

void TzuvEdit::DoExit() {
    // Trimmed before the base class handles the exit, so whatever it runs finds the final text.
    if (FTrimOnExit) TrimTrailingSpaces();
    SetColor(FSavedColor);
    FHot = false;
    PaintFlatBorder();
    TEdit::DoExit();
}

void TzuvEdit::MouseEnter() {
    const bool hot = !Ctl3D() && Enabled();
    const bool changed = hot != FHot;
    FHot = hot;
    if (changed) PaintFlatBorder();
    TEdit::MouseEnter();
}

void TzuvEdit::MouseLeave() {
    if (FTrimOnExit) TrimTrailingSpaces();
    FHot = false;
    PaintFlatBorder();
    TEdit::MouseLeave();
}

void TzuvEdit::TrimTrailingSpaces() {
    const std::u16string& text = Text();
    if (text.empty() || text.back() != u' ') return;
    // Only a final space starts the trimming, but the loop then takes control characters too:
    // "ab", tab, space becomes "ab", while "ab", tab stays as it is.
    size_t end = text.size();
    while (end > 0 && (text[end - 1] == u' ' || text[end - 1] < 32)) --end;
    SetText(text.substr(0, end));
    SetSelStart(static_cast<int32_t>(Text().size()));
}

void TzuvEdit::KeyDown(uint16_t& key, TShiftState shift) {
    // A key taken here skips the base class altogether.
    if (FlatEditKey(*this, key, shift)) return;
    TEdit::KeyDown(key, shift);
}

}  // namespace controls
