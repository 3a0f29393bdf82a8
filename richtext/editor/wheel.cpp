// The mouse wheel of the editor (scrolling by a zoom-independent step, and
// zooming with Ctrl) and input-method composition (the committed text goes
// in at the caret in the keyboard's character set; the composition is shown
// at the caret).
#include <algorithm>
#include <cmath>

#include "platform/ui/application.h"
#include "platform/ui/imm.h"
#include "richtext/editor/rtfedit.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/document.h"

namespace richtext {

namespace {

using platform::TShiftStateItem;

// Wheel steps closer together than this are dropped (milliseconds).
constexpr uint32_t kWheelGapMs = 10;
// The scroll step of one wheel notch at zoom 100 % (pixels), doubled with
// Shift.
constexpr int32_t kWheelStep = 72;
// What a wheel step tells the document at the ends of the text.
constexpr int32_t kNotifyWheelAtEnd = 1035;
constexpr int32_t kNotifyWheelAtTop = 1036;

bool OnlyCtrl(platform::TShiftState shift) {
    return shift.Contains(TShiftStateItem::ssCtrl) && !shift.Contains(TShiftStateItem::ssShift) &&
           !shift.Contains(TShiftStateItem::ssAlt);
}

}  // namespace

// ---- The wheel ----

bool TLXOCustomRtfEdit::WheelStep(bool down, platform::TShiftState shift) {
    TLXORTFEnginePaint& e = *FPaintEngine;
    if (e.EditOptionsEx.Contains(lxoZoomWithMouseWheel) && OnlyCtrl(shift)) {
        const int32_t zoom = Zooming();
        const int32_t step = zoom > 99 ? zoom / 20 : 2;
        SetZooming(down ? zoom - step : zoom + step);
        ShowCursor();
        return true;
    }
    if (e.EditOptions.Contains(TLXOEditOption::lxoNoVertScrolling)) return false;
    if (e.HasRTFData() && e.GetRTFData()->PartialPass) ReformatAll(false, false);
    const int32_t zoom = std::max(1, GetZoomPercent());
    const int32_t base = shift.Contains(TShiftStateItem::ssShift) ? 2 * kWheelStep : kWheelStep;
    const int32_t pixels =
        static_cast<int32_t>(std::lround(static_cast<double>(base) / zoom * 100));
    const int32_t old = e.VertScrollPos();
    e.SetVertScrollPos(down ? old + pixels : old - pixels);
    if (e.VertScrollPos() != old) {
        Invalidate();
    } else {
        int32_t code = down ? kNotifyWheelAtEnd : kNotifyWheelAtTop;
        DataNotification(code, nullptr);
    }
    return true;
}

bool TLXOCustomRtfEdit::DoMouseWheelDown(platform::TShiftState shift, platform::TPoint mousePos) {
    const bool handled = TLXOCustomRTFControl::DoMouseWheelDown(shift, mousePos);
    if (FMouseSelecting) return handled;
    const uint32_t now = NowMs();
    if (now - FLastWheelTime < kWheelGapMs) return handled;
    FLastWheelTime = now;
    if (handled) return true;
    return WheelStep(true, shift) || handled;
}

bool TLXOCustomRtfEdit::DoMouseWheelUp(platform::TShiftState shift, platform::TPoint mousePos) {
    const bool handled = TLXOCustomRTFControl::DoMouseWheelUp(shift, mousePos);
    // A step while the mouse selects still counts as the last step.
    const uint32_t now = NowMs();
    if (now - FLastWheelTime < kWheelGapMs) return handled;
    FLastWheelTime = now;
    if (FMouseSelecting || handled) return handled;
    WheelStep(false, shift);
    return handled;
}

// ---- Input-method composition ----

void TLXOCustomRtfEdit::PlaceComposition(uint32_t style) {
    if (!platform::ImmHasContext(*this)) return;
    platform::TCompositionForm form;
    form.Style = style;
    form.CurrentPos = {FCaret->X, FCaret->Y};
    form.Area = ClientRect();
    platform::ImmSetCompositionWindow(*this, form);
}

void TLXOCustomRtfEdit::InsertComposition(const std::u16string& text) {
    if (text.empty() || !CheckHasBody()) return;
    TLXORTFEnginePaint& e = *FPaintEngine;
    e.UpdateKeyboardCodePage();
    // The writing attributes' character set, set here straight in the
    // document's writing attributes and put back as it was.
    TLXOOwnedCharAttrInterface* writing = GetDataCollection()->WritingAttributes();
    int32_t saved = 0;
    const bool had = writing && writing->GetAttr(AttrCode::CharCharset, saved);
    const auto restore = [&] {
        if (!writing) return;
        if (had)
            writing->SetAttr(AttrCode::CharCharset, saved);
        else
            writing->DeleteAttr(AttrCode::CharCharset);
    };
    if (writing) writing->SetAttr(AttrCode::CharCharset, e.KeyboardCharset());
    try {
        e.InsertText(text, true);
        ChangeApplied();
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

}  // namespace richtext
