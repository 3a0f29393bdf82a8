// The lookup edit, its button, and the date/time edit with its typing,
// commit and lookup.
#include "controls/luedit.h"

#include <algorithm>

#include "controls/datepicker.h"
#include "controls/flatborder.h"
#include "platform/system/codepage.h"
#include "platform/system/datetimefmt.h"
#include "platform/system/shortdates.h"

using namespace platform;

namespace controls {

namespace {

using TKind = TzuvDateTimeKind;

// A TColor keeps red in its lowest byte, then green, then blue: 0x97FFFF splits into red 0xFF,
// green 0xFF and blue 0x97.
uint8_t Red(TColor c) {
    return c & 0xFF;
}
uint8_t Green(TColor c) {
    return (c >> 8) & 0xFF;
}
uint8_t Blue(TColor c) {
    return (c >> 16) & 0xFF;
}

// Formatting and parsing work on narrow strings in the system's ANSI code page, so text passes
// through here and Wide on its way from and to the edit.
std::string Narrow(const std::u16string& text) {
    return WideToMultiByte(CP_ACP, text);
}

std::u16string Wide(const std::string& text) {
    return MultiByteToWide(CP_ACP, text);
}

bool HasCtrlOnly(TShiftState shift) {
    return shift.Contains(TShiftStateItem::ssCtrl) && !shift.Contains(TShiftStateItem::ssAlt) &&
           !shift.Contains(TShiftStateItem::ssShift);
}

int32_t Count(const std::u16string& text, char16_t c) {
    return static_cast<int32_t>(std::count(text.begin(), text.end(), c));
}

// Used on a typed key and also on the first character of the text, which is how KeyPress knows
// that a shortcut is being typed.
bool IsShortcutStart(char16_t c) {
    return c == u'+' || c == u'-' || c == u'I' || c == u'i';
}

}  // namespace

// ---- the button ----

TluButton::TluButton(TComponent* owner, TluBaseClass& Edit)
    : TCustomControl(owner), FEdit(Edit), FBitmap(GraphicsBackend().CreateBitmap()) {
    // The Tab key passes the button by; it takes the focus in MouseDown instead.
    SetTabStop(false);
}

void TluButton::SetColorBegin(TColor Value) {
    FColorBegin = Value;
    Invalidate();
}
void TluButton::SetColorEnd(TColor Value) {
    FColorEnd = Value;
    Invalidate();
}
void TluButton::SetHotColorBegin(TColor Value) {
    FHotColorBegin = Value;
    Invalidate();
}
void TluButton::SetHotColorEnd(TColor Value) {
    FHotColorEnd = Value;
    Invalidate();
}

void TluButton::WndProc(TMessage& message) {
    switch (message.Msg) {
        case WM_ERASEBKGND:
            // Claims the background as erased, so nothing is cleared before Paint copies its
            // finished bitmap over, which would flicker.
            message.Result = 1;
            return;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            TCustomControl::WndProc(message);
            Invalidate();
            return;
        default:
            TCustomControl::WndProc(message);
    }
}

void TluButton::Paint() {
    const int32_t w = Width(), h = Height();
    FBitmap->SetSize(w, h);
    TCanvas& canvas = FBitmap->Canvas();
    const TColor begin = FHot ? FHotColorBegin : FColorBegin;
    const TColor end = FHot ? FHotColorEnd : FColorEnd;
    // A pressed button is drawn one pixel further right and down.
    const int32_t shift = FUp ? 0 : 1;
    canvas.Brush().Style = TBrushStyle::bsSolid;
    for (int32_t i = 0; i < 256; ++i) {
        const auto mix = [i](uint8_t from, uint8_t to) {
            // Signed arithmetic, so a falling channel works as well: from 100 to 200, step 51
            // gives 100 + 51 * 100 / 255 = 120, and step 255 gives exactly the end colour.
            return static_cast<uint32_t>(from + i * (to - from) / 255);
        };
        canvas.Brush().Color =
            static_cast<TColor>(mix(Red(begin), Red(end)) | (mix(Green(begin), Green(end)) << 8) |
                                (mix(Blue(begin), Blue(end)) << 16));
        // Each band ends where the next begins, so no row is missed. In a button 16 high most
        // bands are empty: step 14 gives 0 to 0, step 15 gives 0 to 1, and one row is filled every
        // 16 steps.
        const int32_t top = i * h / 256, bottom = (i + 1) * h / 256;
        if (bottom > top) canvas.FillRect(TRect{shift, top + shift, w + shift, bottom + shift});
    }
    canvas.Brush().Color = FFrameColor;
    for (int32_t i = 0; i < FFrameWidth; ++i)
        canvas.FrameRect(TRect{shift + i, shift + i, w - i, h - i});
    // The left column takes the colour of the parent, which is the edit, and so separates the
    // button from the text area. It is drawn after the frame and covers its left edge there.
    canvas.Pen().Color = Parent() ? Parent()->Color() : clWindow;
    canvas.MoveTo(0, 0);
    canvas.LineTo(0, h);
    Canvas().Draw(0, 0, *FBitmap);
    // The caption handler draws on the control itself, over the copied bitmap, and its area is
    // shifted along with a pressed button.
    TRect area{shift, shift, w, h};
    if (OnDrawCaption) OnDrawCaption(Canvas(), area);
}

// Turns the resting gradient upside down; the hot pair is left alone. For a left press, Click or
// MouseUp swaps the colours back, and a swap left unpaired would keep them reversed.
void TluButton::ExchangeColors() {
    std::swap(FColorBegin, FColorEnd);
}

void TluButton::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
    if (FUp) {
        if (button == TMouseButton::mbLeft) FUp = false;
        if (CanFocus()) SetFocus();
        ExchangeColors();
        Invalidate();
    }
    TCustomControl::MouseDown(button, shift, x, y);
}

void TluButton::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
    // FClicked means that Click has already raised the button and put the colours back, so the
    // release only uses up the mark. A release without a click restores them here.
    if (FClicked) {
        FClicked = false;
    } else if (!FUp) {
        ExchangeColors();
        FUp = true;
        Invalidate();
    }
    TCustomControl::MouseUp(button, shift, x, y);
}

void TluButton::Click() {
    FClicked = true;
    if (!FUp) ExchangeColors();
    FUp = true;
    // Repaint draws at once, where Invalidate would only ask for it, so the button is seen raised
    // before the lookup begins.
    Repaint();
    TCustomControl::Click();
    FEdit.DoLookup();
}

void TluButton::Resize() {
    // The width follows the height. Setting the bounds may bring another Resize, which finds the
    // sides equal and goes no further.
    if (Width() != Height()) SetBounds(Left(), Top(), Height(), Height());
    TCustomControl::Resize();
}

void TluButton::MouseEnter() {
    FHot = true;
    Invalidate();
    // Moving onto the button takes the mouse off the edit, which clears its hot look, so the
    // button sets it again.
    FEdit.SetHot(!FEdit.Ctl3D() && FEdit.Enabled());
    TCustomControl::MouseEnter();
}

void TluButton::MouseLeave() {
    FHot = false;
    Invalidate();
    // Back over the edit (left of the button) it stays; elsewhere it hides.
    if (!FEdit.Focused() && !Focused()) Hide();
    FEdit.SetHot(false);
    TCustomControl::MouseLeave();
}

// ---- the lookup edit ----

TluBaseClass::TluBaseClass(TComponent* owner) : TCustomMaskEdit(owner) {
    // The edit owns the button as a component and is its parent window too; the plain pointer is
    // never deleted here.
    FButton = new TluButton(this, *this);
    SetCtl3D(false);
    // Gives DoExit a colour to restore even if no DoEnter came first.
    FRestoreColor = Color();
    FButton->SetParent(this);
    FButton->SetColorBegin(FButtonColor);
    FButton->SetHotColorBegin(FButtonColorHot);
    FButton->SetColorEnd(FButtonGradientTo);
    FButton->SetHotColorEnd(FButtonGradientTo);
    FButton->Hide();
    SetAutoSize(false);
    SetBounds(Left(), Top(), Width(), 19);
    FKey = Variant::Null();
    FData = Variant::Null();
    FHint = u"Click the button or double click the field for lookup";
}

TluBaseClass::~TluBaseClass() = default;

void TluBaseClass::SetLookupAllowed(bool Value) {
    FLookupAllowed = Value;
    // Shown at once only while the edit has the focus; otherwise DoEnter or MouseEnter brings the
    // button up later.
    FButton->SetVisible(Value && Focused());
}

void TluBaseClass::SetBorderColor(TColor Value) {
    FBorderColor = Value;
    PaintFrame();
}

void TluBaseClass::SetButtonColor(TColor Value) {
    FButtonColor = Value;
    FButton->SetColorBegin(Value);
}

void TluBaseClass::SetButtonColorHot(TColor Value) {
    FButtonColorHot = Value;
    FButton->SetHotColorBegin(Value);
}

void TluBaseClass::SetButtonGradientTo(TColor Value) {
    FButtonGradientTo = Value;
    FButton->SetColorEnd(Value);
    FButton->SetHotColorEnd(Value);
}

void TluBaseClass::Clear() {
    SetText(u"");
    FKey = Variant::Null();
    FData = Variant::Null();
}

void TluBaseClass::GetDropDownPosition(TWinControl& Picker, TForm*& ParentForm, int32_t& X,
                                       int32_t& Y) {
    ParentForm = GetParentForm(this);
    // The lower left corner of the edit in its parent's coordinates, hence the conversion to the
    // screen by the parent and not by the edit.
    TPoint at{Left(), Top() + Height()};
    if (Parent()) at = Parent()->ClientToScreen(at);
    X = at.X;
    Y = at.Y;
    const TRect work = Screen().WorkAreaRect();
    // Lines up the right edges instead: an edit at 900 and 100 wide with a picker 394 wide gives
    // 900 - 294 = 606, and both end at 1000.
    if (work.Width() < X + Picker.Width()) X -= Picker.Width() - Width();
    if (work.Height() < Y + Picker.Height()) Y -= Picker.Height();
    if (X < 0) X = 1;
    if (Y < 0) Y = 1;
}

void TluBaseClass::SetFormattingRect() {
    // Text never runs under the button.
    TRect rect = EditRect();
    rect.Right = ClientWidth() - FButton->Width() - 2;
    SetEditRect(rect);
}

void TluBaseClass::CreateWnd() {
    TCustomMaskEdit::CreateWnd();
    // The text rectangle goes with the window, so it is set again whenever one is created.
    SetFormattingRect();
    FButton->Hide();
}

void TluBaseClass::Resize() {
    TCustomMaskEdit::Resize();
    if (Height() < 17) {
        // The nested Resize caused by the new height lays out the button, so this call has nothing
        // left to do.
        SetBounds(Left(), Top(), Width(), 17);
        return;
    }
    if (!FButton) return;  // while being made
    // An edit 19 high gets a button of 16 by 16, starting one pixel from the top and touching the
    // right edge.
    const int32_t side = Height() - 3;
    FButton->SetBounds(Width() - side, 1, side, side);
    SetFormattingRect();
}

void TluBaseClass::PaintFrame() {
    if (!FPainted || Ctl3D()) return;
    PaintFlatBorder(*this, FHot, FBorderColor, FBorderColorHot);
    // The same choice as PaintFlatBorder makes, so the button's frame and the edit's border stay
    // one colour. Both must change together.
    FButton->SetFrameColor(FHot                     ? FBorderColorHot
                           : FBorderColor == clNone ? Color()
                                                    : FBorderColor);
    FButton->Invalidate();
}

void TluBaseClass::Paint() {
    TCustomMaskEdit::Paint();
    FPainted = true;
    PaintFrame();
}

void TluBaseClass::SetHot(bool Value) {
    // The edit and its button both report the mouse, so repeated values are common and cost no
    // redraw.
    if (Value == FHot) return;
    FHot = Value;
    PaintFrame();
}

void TluBaseClass::DoEnter() {
    FRestoreColor = Color();
    if (!ReadOnly()) SetColor(FColorEditing);
    TCustomMaskEdit::DoEnter();
    // The high bit says that the left button is down. Focus gained by a click then keeps the caret
    // where the click puts it, rather than selecting everything.
    if (AutoSelect() && !(GetKeyState(VK_LBUTTON) & 0x8000)) SelectAll();
    if (FLookupAllowed) FButton->Show();
}

bool TluBaseClass::FocusInButton() const {
    return FButton && FButton->Focused();
}

void TluBaseClass::DoExit() {
    // The focus moving onto the edit's own button does not leave the edit.
    if (FocusInButton()) return TCustomMaskEdit::DoExit();
    SetColor(FRestoreColor);
    FButton->Hide();
    // Set directly rather than through SetHot, which would skip the redraw when the flag is
    // already false; the frame may depend on the colour just restored.
    FHot = false;
    PaintFrame();
    TCustomMaskEdit::DoExit();
}

void TluBaseClass::MouseEnter() {
    SetHot(!Ctl3D() && Enabled());
    if (FLookupAllowed) FButton->Show();
    TCustomMaskEdit::MouseEnter();
}

void TluBaseClass::MouseLeave() {
    SetHot(false);
    if (!Focused()) FButton->Hide();
    TCustomMaskEdit::MouseLeave();
}

void TluBaseClass::WndProc(TMessage& message) {
    if (message.Msg == WM_RBUTTONDOWN) {
        if (OnRightClick) OnRightClick(this);
        return;
    }
    TCustomMaskEdit::WndProc(message);
}

void TluBaseClass::KeyDown(uint16_t& key, TShiftState shift) {
    // Other modifiers held with Ctrl are not looked at. A handled key goes on to the base class as
    // 0, so it is not acted on twice.
    if (shift.Contains(TShiftStateItem::ssCtrl)) {
        switch (key) {
            case 'A':
                SelectAll();
                key = 0;
                break;
            case 'C':
                CopyToClipboard();
                key = 0;
                break;
            case 'D':
                Clear();
                if (OnClear) OnClear(this);
                key = 0;
                break;
            case 'V':
                MaskedPasteFromClipboard();
                key = 0;
                break;
            case 'X':
                MaskedCutToClipboard();
                key = 0;
                break;
            default:
                break;
        }
    }
    TCustomMaskEdit::KeyDown(key, shift);
}

void TluBaseClass::KeyPress(char16_t& key) {
    // Enter is dropped before the base class sees it. TluDateTime handles Enter in its own
    // KeyPress and does not get here with it.
    if (key == u'\r') key = 0;
    TCustomMaskEdit::KeyPress(key);
}

// ---- the date/time edit ----

TluDateTime::TluDateTime(TComponent* owner)
    : TluBaseClass(owner), FFormatting(std::make_unique<TFormatting>()) {
    FFormatting->OnChange = [this](TObject*) {
        // While the component is being loaded its format settings arrive one by one, so the text
        // is not rebuilt for each.
        if (!ComponentState().Contains(TComponentStateItem::csLoading)) Redisplay();
    };
    SetText(u"");
}

TluDateTime::~TluDateTime() = default;

void TluDateTime::Redisplay() {
    // A value of 0 stands for no value and shows as an empty text.
    SetText(FValue != 0 ? Wide(FormatDateTimeValue(*FFormatting, std::nullopt, FValue)) : u"");
}

void TluDateTime::SetluDateTime(TDateTime x) {
    FValue = x;
    // Both copies are set, so Esc in a later edit cannot bring back a value from before this call.
    FSavedValue = x;
    Redisplay();
}

void TluDateTime::CommitEdit() {
    // Text that was not typed is never parsed, so a displayed format that drops part of the value
    // cannot shorten it. The callers clear FEditing after the commit.
    if (!FEditing) return;
    const std::string text = Narrow(Text());
    if (text.empty()) {
        FValue = 0;
        SetText(u"");
        return;
    }
    // The parser works on a copy, so a text it refuses leaves FValue as it was.
    TDateTime value = FValue;
    std::string error;
    if (ParseDateTimeShortcut(FFormatting->Kind(), text, value, error)) {
        FValue = value;
        SetText(Wide(FormatDateTimeValue(*FFormatting, std::nullopt, FValue)));
    } else {
        // A text the reader does not take at all leaves an empty one.
        SetText(Wide(error));
    }
}

void TluDateTime::KeyDown(uint16_t& key, TShiftState shift) {
    if (key == 'D' && HasCtrlOnly(shift)) {
        SetText(u"");
        FValue = 0;
        // The base class clears the text, key and data next and fires OnClear; marking the edit as
        // begun lets Enter or leaving commit the empty text.
        FEditing = true;
    }
    TluBaseClass::KeyDown(key, shift);
}

// Setting key to 0 drops it. Control keys come first, then the key that starts an edit, then keys
// within a shortcut, and last those within a plain date or time.
void TluDateTime::KeyPress(char16_t& key) {
    const TKind kind = FFormatting->Kind();
    // The separators are plain chars; without the cast one above 127 could turn negative and widen
    // to a different character.
    const char16_t dateSep = static_cast<unsigned char>(DateSeparator());
    const char16_t timeSep = static_cast<unsigned char>(TimeSeparator());
    const bool digit = key >= u'0' && key <= u'9';
    if (key == u'\r') {
        CommitEdit();
        FEditing = false;
        key = 0;
    } else if (key == u'\b') {
        FEditing = true;
    } else if (key == 0x1B) {
        if (FEditing) {
            // Esc gives up the typed text and returns to the value kept in FSavedValue. Outside an
            // edit it does nothing, and in neither case does it reach the base class.
            FValue = FSavedValue;
            Redisplay();
            FEditing = false;
        }
        key = 0;
    } else if (key < u' ') {
        key = 0;
    } else if (!FEditing) {
        if (IsShortcutStart(key)) {
            FEditing = true;
            // The text is emptied so that the sign or letter becomes its first character, which
            // the shortcut branch tests on the following keys.
            SetText(u"");
        } else if (digit) {
            FSavedValue = FValue;
            FEditing = true;
            // True as well for an empty text, where both sides are 0. With everything selected the
            // digit starts a new text.
            if (SelLength() == static_cast<int32_t>(Text().size())) {
                SetText(u"");
            } else {
                // The value in the fixed pattern the digits are typed over.
                const char* pattern = kind == TKind::zuvkTime       ? "hh:mm"
                                      : kind == TKind::zuvkDateTime ? "dd/mm/yyyy hh:mm"
                                                                    : "dd/mm/yyyy";
                std::string fixed;
                // Read before SetText replaces the text, then limited to the new length: a caret
                // at 14 in a longer display lands at 10 in "dd/mm/yyyy".
                const int32_t caret = SelStart();
                if (FValue == 0 || !TryFormatDateTime(pattern, FValue, fixed)) fixed.clear();
                SetText(Wide(fixed));
                SetSelStart(std::min(caret, static_cast<int32_t>(fixed.size())));
            }
        } else {
            key = 0;
        }
    } else if (!Text().empty() && IsShortcutStart(Text()[0])) {
        // Lowered for the test only; the key is passed on as typed. After the first character just
        // digits and these unit letters are let in, as in "+2w".
        const char16_t lower = key >= u'A' && key <= u'Z' ? key + 32 : key;
        if (!digit && std::u16string(u"dhmnwy").find(lower) == std::u16string::npos) key = 0;
    } else {
        const std::u16string& text = Text();
        bool passes = digit || IsShortcutStart(key);
        // Counts the separators already there, so two fit and a third is refused: "12/03" may take
        // another, "12/03/2024" may not.
        if (key == dateSep && (kind == TKind::zuvkDate || kind == TKind::zuvkDateTime))
            passes = Count(text, dateSep) <= 1;
        if ((key == u'.' || key == timeSep) &&
            (kind == TKind::zuvkTime || kind == TKind::zuvkDateTime)) {
            passes = Count(text, timeSep) <= 1;
            // A point counts as the time separator and is replaced by it: where that is a colon,
            // typing 8.30 into a time edit gives 8:30.
            if (passes) key = timeSep;
        }
        if (key == u' ') passes = Count(text, u' ') <= 1;
        if (!passes) key = 0;
    }
    if (key == 0) return;
    TluBaseClass::KeyPress(key);
}

void TluDateTime::DoEnter() {
    TluBaseClass::DoEnter();
    // Selected whatever AutoSelect says, so the first digit typed replaces the whole text as long
    // as the selection stands.
    SelectAll();
    FEditing = false;
}

void TluDateTime::DoExit() {
    // An edit under way stays open while the focus is on the button. Otherwise it is committed
    // before the base class handles the exit, so that step finds the final value and text.
    if (!FocusInButton()) {
        CommitEdit();
        FEditing = false;
    }
    TluBaseClass::DoExit();
}

void TluDateTime::DblClick() {
    if (!LookupAllowed()) return;
    if (BeforeLookup) BeforeLookup(this);
    if (OnLookup) {
        OnLookup(this);
    } else {
        // The picker lives for this lookup only.
        auto picker = std::make_unique<TzuvDateTimeComboForm>(nullptr);
        // Set only while the drop-down is open and cleared on both ways out, because
        // ApplyPickedValue uses it and the picker is destroyed at the end of this block.
        FPicker = picker.get();
        picker->SetDateAndTime().OnClick = [this](TObject* sender) { ApplyPickedValue(sender); };
        const TKind kind = FFormatting->Kind();
        // Offers the date unless the edit holds only a time, and the time unless it holds only a
        // date.
        picker->SetupPicker(kind != TKind::zuvkTime, kind != TKind::zuvkDate, FValue);
        TForm* parentForm = nullptr;
        int32_t x = 0, y = 0;
        GetDropDownPosition(*picker, parentForm, x, y);
        try {
            // Returns once the drop-down has closed; a pick is handled by ApplyPickedValue during
            // this call. The -1 values keep the picker's own size.
            picker->ShowDropDown(parentForm, x, y, -1, -1);
        } catch (...) {
            FPicker = nullptr;
            throw;
        }
        FPicker = nullptr;
    }
    // The lookup ends any typing, so the text it leaves is not parsed when the edit is left.
    FEditing = false;
}

void TluDateTime::ApplyPickedValue(TObject*) {
    if (!FPicker) return;
    TzuvDateTimeComboForm& picker = *FPicker;
    SetluDateTime(picker.GetPickedDateTime());
    const TKind kind = FFormatting->Kind();
    // A combined edit shows just the parts the picker returned, while a pure date or time edit
    // shows its own part regardless.
    const bool showTime =
        (picker.ReturnsTime() && kind == TKind::zuvkDateTime) || kind == TKind::zuvkTime;
    const bool showDate =
        (picker.ReturnsDate() && kind == TKind::zuvkDateTime) || kind == TKind::zuvkDate;
    // Closing ends the drop-down's message loop but does not destroy the picker, which DblClick
    // still holds.
    picker.Close();
    // The handler gets the text in the edit's full format, as SetluDateTime left it. FValue is
    // read again afterwards, so a value changed by the handler is the one shown.
    if (AfterLookup)
        AfterLookup(this, Variant::FromDateTime(FValue), Variant(Text()),
                    TAfterLookupMode::alExternal);
    std::string text;
    if (FValue != 0) {
        // With both parts the combined format is used. With one, only that part's format is: a
        // combined edit whose picker returned just a date shows the date without a time.
        if (showDate && showTime)
            text = FormatDateTimeValue(*FFormatting, TKind::zuvkDateTime, FValue);
        else if (showDate || showTime)
            (void)TryFormatDateTime(showDate ? FFormatting->DateFmt() : FFormatting->TimeFmt(),
                                    FValue, text);
    }
    SetText(Wide(text));
}

}  // namespace controls
