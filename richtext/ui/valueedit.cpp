// The value edit: parsing, clamping and formatting per unit, the spin, the
// unit menu, typing and pasting, focus and size.
#include "richtext/ui/valueedit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/system/codepage.h"
#include "platform/system/sysutils.h"
#include "platform/system/variant.h"
#include "platform/ui/application.h"
#include "platform/ui/comctrls.h"
#include "platform/ui/drawing.h"
#include "platform/ui/menus.h"
#include "richtext/model/helpers.h"
#include "richtext/model/pagesetup.h"

namespace richtext {

using platform::TComponentStateItem;
using platform::TMouseButton;

namespace {

// Keeps a measure as text in an edit with a spin and converts between that text and a whole
// number, twips for the length units. ShowValue is the way from number to text: it clamps,
// formats, and remembers both the text and the exact number behind it. ParsedValue is the way
// back, and it reads the characters only once they differ from the remembered text. Spin, wheel
// and paste all end in SetValue, while typed text stays as typed until the focus leaves. The
// counters FQuiet and FInKeyPress hold back Change while the code itself is working on the text.
constexpr int32_t kSpinWidth = 15;
constexpr double kTwipsPerInch = 1440.0;
constexpr double kTwipsPerCm = 566.929;
constexpr int32_t kTwipsPerPoint = 20;
// A multiple of 1.0 is stored as 240, so 1.5 is stored as 360.
constexpr int32_t kMultipleUnit = 240;
// The unit menu's item tags: the units' own values, and this for "<empty>".
constexpr int32_t kEmptyItemTag = 100;

// Rounded to the nearest integer (halves to even), saturated to the
// integer range.
int64_t RoundSaturated(double value) {
    // NaN fails both comparisons below and would reach the integer cast, whose result is then
    // undefined.
    if (std::isnan(value)) return 0;
    const double r = std::nearbyint(value);
    // The limits are tested on the double, before the cast, because casting a double that is out
    // of range is undefined.
    if (r >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (r <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int64_t>(r);
}

// Fixed notation with Digits decimals and the user's decimal separator.
std::string Fixed(double value, int32_t digits) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", std::clamp(digits, 0, 18), value);
    std::string text = buffer;
    // The rest of the code reads and writes the user's separator, so the point has to be swapped
    // here for ParseNumber to accept the text again.
    for (char& c : text)
        if (c == '.') c = platform::DecimalSeparator();
    return text;
}

std::u16string Wide(const std::string& text) {
    // Number texts and menu captions are built as byte strings; this reads them in the system's
    // ANSI code page.
    return platform::MultiByteToWide(platform::CP_ACP, text);
}

// These two units hold no length, so a value cannot be carried between them and the others by
// conversion; SetUnitType and the unit menu treat them apart.
bool IsSpecialUnit(TLXOEditUnit unit) {
    return unit == TLXOEditUnit::euPercent || unit == TLXOEditUnit::euMultiple;
}

}  // namespace

TLXOValueEdit::TLXOValueEdit(platform::TComponent* owner)
    : platform::TCustomEdit(owner),
      FAvailableUnits{TLXOEditUnit::euInch, TLXOEditUnit::euCm, TLXOEditUnit::euPt} {
    SetAutoSelect(true);
    SetAutoSize(true);
    FUpDown = new platform::TUpDown(this);
    // The range first: associating writes the position into the text.
    FUpDown->SetMin(-32768);
    FUpDown->SetMax(32767);
    FUpDown->SetParent(this);
    FUpDown->SetBounds(0, 0, kSpinWidth, Height());
    FUpDown->SetAssociate(this);
    // The spin never moves: each step it asks for becomes a click here.
    FUpDown->OnChangingEx = [this](platform::TObject*, bool& allowChange, int16_t,
                                   platform::TUpDownDirection direction) {
        allowChange = false;
        if (direction == platform::TUpDownDirection::updUp)
            UpClick();
        else if (direction == platform::TUpDownDirection::updDown)
            DownClick();
    };
    // The starting text is no edit by the user, so Change stays silent for it. It also replaces
    // whatever the association above wrote.
    ++FQuiet;
    SetText(u"0");
    --FQuiet;
    // Counts the starting text as shown: until it is edited, ParsedValue answers with FShownValue.
    FShownText = Text();
    if (Height() < MinimumHeight()) SetBounds(Left(), Top(), Width(), MinimumHeight());
    LayoutSpin();
}

TLXOValueEdit::~TLXOValueEdit() {
    // The spin (freed with the edit's components later) lets go of the edit
    // while it is whole.
    FUpDown->SetAssociate(nullptr);
}

// ---- parsing, clamping, formatting ----

bool TLXOValueEdit::ParseNumber(double& number) {
    // Takes the leading run of digits, separators and, if allowed, minus signs, and stops at the
    // first other character. That drops the unit: "12.5 in" is read as 12.5 where the separator is
    // a point. The run is checked as a number only at the end, so "1-2" with negatives allowed is
    // passed on whole.
    const std::u16string& text = Text();
    number = 0;
    // Empty text succeeds as 0, so callers that must tell empty from zero ask Undefined first.
    if (text.empty() || text == u"0") return true;
    const char separator = platform::DecimalSeparator();
    std::string collected;
    for (char16_t c : text) {
        // The separator is a plain char; without the cast, one above 127 would be negative where
        // char is signed and would match no character.
        if ((c >= u'0' && c <= u'9') || c == static_cast<uint8_t>(separator) ||
            (c == u'-' && FAllowNegative))
            collected += static_cast<char>(c);
        else
            break;
    }
    return platform::TryStrToFloat(collected, number, separator);
}

int32_t TLXOValueEdit::ParsedValue() {
    // Keeps values exact across rounding. With two decimals, 100 twips show as "0.07 in", which
    // would read back as 100.8 and become 101; unedited text returns 100 instead. An empty
    // FShownText means nothing is remembered and forces a fresh reading.
    if (!FShownText.empty() && Text() == FShownText) return FShownValue;
    double x = 0;
    if (!ParseNumber(x)) {
        // Reading can therefore change the text: what is no number is replaced by 0.
        SetText(u"0");
        return 0;
    }
    double value = x;
    switch (FUnitType) {
        case TLXOEditUnit::euInch:
            value = x * kTwipsPerInch;
            break;
        case TLXOEditUnit::euCm:
            value = x * kTwipsPerCm;
            break;
        case TLXOEditUnit::euPt:
            value = x * kTwipsPerPoint;
            break;
        case TLXOEditUnit::euMultiple:
            // Less than one line is raised already here: "0.5" gives 120, which becomes 240.
            value = std::max(x * kMultipleUnit, static_cast<double>(kMultipleUnit));
            break;
        // The number counts as it stands and is only rounded, so 12.5 percent becomes 12.
        case TLXOEditUnit::euTwips:
        case TLXOEditUnit::euPercent:
        case TLXOEditUnit::euStandard:
            break;
    }
    return static_cast<int32_t>(RoundSaturated(value));
}

// Takes 64 bits so that Step can pass a sum beyond the 32-bit range and have it saturated rather
// than wrapped. The unit's own limits come after the sign rule, so a percentage stays within 0 to
// 100 even where negatives are allowed.
int32_t TLXOValueEdit::Clamp(int64_t value) const {
    if (value < 0 && !FAllowNegative) value = 0;
    if (FUnitType == TLXOEditUnit::euMultiple && value < kMultipleUnit) value = kMultipleUnit;
    if (FUnitType == TLXOEditUnit::euPercent) value = std::clamp<int64_t>(value, 0, 100);
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

std::u16string TLXOValueEdit::Format(int32_t value) const {
    switch (FUnitType) {
        case TLXOEditUnit::euTwips:
            return Wide(platform::IntToStr(value) + (FHideTwipsUnit ? "" : " tw"));
        case TLXOEditUnit::euInch:
            return Wide(Fixed(value / kTwipsPerInch, FPrecision) + " in");
        case TLXOEditUnit::euCm:
            return Wide(Fixed(value / kTwipsPerCm, FPrecision) + " cm");
        case TLXOEditUnit::euPt:
            // Whole points only: 250 twips show as "12 pt". The remaining 10 twips survive in
            // FShownValue as long as the text is not edited.
            return Wide(platform::IntToStr(value / kTwipsPerPoint) + " pt");
        case TLXOEditUnit::euPercent:
            return Wide(platform::IntToStr(value) + " %");
        case TLXOEditUnit::euMultiple:
            // One decimal whatever FPrecision says: 260 shows as "1.1".
            return Wide(Fixed(static_cast<double>(value) / kMultipleUnit, 1));
        case TLXOEditUnit::euStandard:
            break;
    }
    return Wide(platform::IntToStr(value));
}

void TLXOValueEdit::ShowValue(int32_t value, bool notify) {
    const bool loading = ComponentState().Contains(TComponentStateItem::csLoading);
    // Showing a value ends the undefined state; a caller that wants both must set the state
    // afterwards, as SetUndefinedValue does.
    FUndefined = false;
    FChangeToUndefined = false;
    const int32_t clamped = Clamp(value);
    std::u16string text = Format(clamped);
    // Runs before the text is stored, so the edit and FShownText get the same string even if the
    // handler changes it.
    if (!loading && OnFormatValue) OnFormatValue(this, FUnitType, clamped, text);
    // The pair is stored before SetText, so code that reads the value while the text is being set
    // finds the two matching.
    FShownValue = clamped;
    FShownText = text;
    // A counter rather than a flag, so nested quiet sections work; the catch restores it, since a
    // count left raised would silence Change for good.
    ++FQuiet;
    try {
        SetText(text);
    } catch (...) {
        --FQuiet;
        throw;
    }
    --FQuiet;
    UpdateTextColor();
    // Comes after the count is lowered, because Change drops the call while FQuiet is above zero.
    if (notify && !loading) Change();
}

int32_t TLXOValueEdit::Value() {
    return Clamp(ParsedValue());
}

void TLXOValueEdit::SetValue(int32_t value) {
    // Notifies even when the value is the same as before.
    ShowValue(value, true);
}

int32_t TLXOValueEdit::IntValue() {
    // Returns the number as written, without unit conversion or clamping: "2.00 cm" gives 2, where
    // Value gives 1134.
    double x = 0;
    if (!ParseNumber(x)) {
        SetText(u"0");
        return 0;
    }
    return static_cast<int32_t>(RoundSaturated(x));
}

void TLXOValueEdit::SetIntValue(int32_t value) {
    ShowValue(value, false);
}

void TLXOValueEdit::SetUndefinedValue(int32_t value) {
    // ShowValue clears the undefined state, so it must run first. The value stays in the text,
    // drawn in the undefined colour.
    ShowValue(value, false);
    SetUndefined(true);
}

// ---- units ----

void TLXOValueEdit::SetUnitType(TLXOEditUnit value) {
    if (value == FUnitType) return;
    if (IsSpecialUnit(FUnitType) || IsSpecialUnit(value)) {
        // The text stays and is read in the new unit from now on.
        FUnitType = value;
        // Forgetting the shown text makes ParsedValue read the characters again in the new unit:
        // "2.00 in" switched to multiple becomes 480, no longer 2880.
        FShownText.clear();
        if (value == TLXOEditUnit::euPercent && !Undefined()) SetValue(100);
    } else if (Undefined()) {
        FUnitType = value;
    } else {
        // The value stays; only its text follows the unit.
        const int32_t twips = Value();
        FUnitType = value;
        ShowValue(twips, false);
    }
    // The step is in stored units, not displayed ones: 144 is a tenth of an inch, 56 about a tenth
    // of a centimetre, 20 one point and 120 half a line. A change of unit overwrites any step set
    // earlier.
    switch (value) {
        case TLXOEditUnit::euInch:
            FIncrement = 144;
            break;
        case TLXOEditUnit::euCm:
            FIncrement = 56;
            break;
        case TLXOEditUnit::euPt:
            FIncrement = 20;
            break;
        case TLXOEditUnit::euMultiple:
            FIncrement = 120;
            break;
        case TLXOEditUnit::euTwips:
        case TLXOEditUnit::euPercent:
        case TLXOEditUnit::euStandard:
            FIncrement = 1;
            break;
    }
    // Told last, so the handler finds the new unit, text and step in place.
    if (OnUnitChange) OnUnitChange(this);
}

void TLXOValueEdit::SetAvailableUnits(TLXOEditUnits value) {
    FAvailableUnits = value;
    // Only a set holding nothing but one special unit switches the unit; any other set leaves the
    // current unit alone, even if it is not in the set.
    if (value == TLXOEditUnits{TLXOEditUnit::euPercent})
        SetUnitType(TLXOEditUnit::euPercent);
    else if (value == TLXOEditUnits{TLXOEditUnit::euMultiple})
        SetUnitType(TLXOEditUnit::euMultiple);
}

void TLXOValueEdit::SetPrecision(int32_t value) {
    // The text on show keeps its old decimals until a value is shown again.
    FPrecision = std::clamp(value, 0, 18);
}

bool TLXOValueEdit::Undefined() const {
    // An empty edit is undefined whatever the flag says, so SetUndefined(false) does not define
    // it.
    return FUndefined || Text().empty();
}

void TLXOValueEdit::SetUndefined(bool value) {
    FUndefined = value;
    UpdateTextColor();
    Invalidate();
}

void TLXOValueEdit::UpdateTextColor() {
    Font().SetColor(Undefined() ? platform::clBtnShadow : platform::clWindowText);
}

// ---- spinning ----

bool TLXOValueEdit::IsValidChar(char16_t Key) {
    return Key == u'\b' || Key == 27 || (Key >= u'0' && Key <= u'9') ||
           Key == static_cast<uint8_t>(platform::DecimalSeparator());
}

void TLXOValueEdit::Step(int32_t direction) {
    if (ReadOnly()) {
        platform::MessageBeep();
        return;
    }
    // The sum is formed in 64 bits: stepping up from the largest 32-bit value stays there instead
    // of wrapping to a negative one.
    SetValue(Clamp(static_cast<int64_t>(Value()) + static_cast<int64_t>(direction) * FIncrement));
    // Picked by direction and called after SetValue, so the handler already sees the new value. It
    // runs even when clamping left the value where it was.
    const platform::TNotifyEvent& event = direction > 0 ? OnUpClick : OnDownClick;
    if (event) event(this);
}

void TLXOValueEdit::UpClick() {
    Step(1);
}

void TLXOValueEdit::DownClick() {
    Step(-1);
}

bool TLXOValueEdit::DoMouseWheelUp(platform::TShiftState, platform::TPoint) {
    UpClick();
    // Reported as handled even when the edit is read-only and Step only beeped.
    return true;
}

bool TLXOValueEdit::DoMouseWheelDown(platform::TShiftState, platform::TPoint) {
    DownClick();
    return true;
}

// ---- typing, cutting and pasting ----

void TLXOValueEdit::Change() {
    // Empty text is not reported either, so clearing the edit to type a new number does not
    // announce a value of 0.
    if (FQuiet > 0 || FInKeyPress > 0 || Text().empty()) return;
    platform::TCustomEdit::Change();
}

void TLXOValueEdit::KeyPress(char16_t& key) {
    if (!IsValidChar(key)) {
        // The control characters of Ctrl+A, Ctrl+C, Ctrl+V and Ctrl+X are
        // no typing: their work is done when the key goes down, so they are
        // dropped without a beep.
        if (key >= u' ') platform::MessageBeep();
        key = 0;
        return;
    }
    // The key's own handlers run without change notifications; the text the
    // key made is told once afterwards, as the window tells it after the
    // key message.
    const std::u16string before = Text();
    ++FInKeyPress;
    try {
        platform::TCustomEdit::KeyPress(key);
    } catch (...) {
        --FInKeyPress;
        throw;
    }
    --FInKeyPress;
    if (ReadOnly()) return;
    // A key the edit accepts ends the undefined state, even if it left the text as it was.
    FUndefined = false;
    UpdateTextColor();
    Invalidate();
    if (Text() != before) Change();
}

void TLXOValueEdit::CutToClipboard() {
    if (!FEditorEnabled || ReadOnly()) return;
    platform::TCustomEdit::CutToClipboard();
}

void TLXOValueEdit::PasteFromClipboard() {
    if (!FEditorEnabled || ReadOnly()) return;
    // Silences the raw paste, so listeners hear once, from SetValue below, and never see the
    // unformatted text. With centimetres and two decimals, "3 abc" pasted over the whole text
    // becomes 1701 and shows as "3.00 cm".
    ++FQuiet;
    try {
        platform::TCustomEdit::PasteFromClipboard();
    } catch (...) {
        --FQuiet;
        throw;
    }
    --FQuiet;
    // What came in is read as a value and shown in the unit's form.
    SetValue(Value());
}

void TLXOValueEdit::WndProc(platform::TMessage& message) {
    switch (message.Msg) {
        case platform::WM_GETDLGCODE:
            // Claims arrows and characters from the dialog's own key handling. Tab is not claimed,
            // so it still moves the focus.
            message.Result = platform::DLGC_WANTARROWS | platform::DLGC_WANTCHARS;
            return;
        case platform::CM_ENABLEDCHANGED:
            platform::TCustomEdit::WndProc(message);
            FUpDown->SetEnabled(Enabled());
            return;
        default:
            platform::TCustomEdit::WndProc(message);
    }
}

// ---- focus ----

void TLXOValueEdit::DoEnter() {
    // Dropping the menu here and in DoExit makes the next right click build it from the units and
    // settings of that time.
    FUnitMenu.reset();
    platform::TCustomEdit::DoEnter();
}

void TLXOValueEdit::DoExit() {
    FUnitMenu.reset();
    if (!Undefined()) {
        const int32_t parsed = ParsedValue();
        // Only a value outside the limits is rewritten: "150" in percent becomes "100 %", while
        // "50" stays as typed, without its unit.
        if (parsed != Clamp(parsed)) SetValue(parsed);
    }
    platform::TCustomEdit::DoExit();
}

// ---- the unit menu ----

void TLXOValueEdit::MouseDown(TMouseButton button, platform::TShiftState shift, int32_t x,
                              int32_t y) {
    platform::TCustomEdit::MouseDown(button, shift, x, y);
    // A popup menu assigned to the edit takes precedence, and units that hold no length have no
    // menu to switch them.
    if (button == TMouseButton::mbRight && !PopupMenu() && !FAvailableUnits.Empty() &&
        !IsSpecialUnit(FUnitType) && FUnitType != TLXOEditUnit::euStandard)
        OpenUnitMenu(x, y);
}

void TLXOValueEdit::OpenUnitMenu(int32_t x, int32_t y) {
    if (!FUnitMenu) {
        // Created without an owner because the unique_ptr frees it; the items are owned by the
        // menu in turn.
        FUnitMenu = std::make_unique<platform::TPopupMenu>(nullptr);
        auto add = [this](const std::string& caption, int32_t tag) {
            auto* item = new platform::TMenuItem(FUnitMenu.get());
            item->SetCaption(Wide(caption));
            item->SetTag(tag);
            // The tag is captured by value, since the click comes long after the helper has
            // returned.
            item->OnClick = [this, tag](platform::TObject*) { ChooseUnit(tag); };
            FUnitMenu->Items().Add(item);
        };
        if (FAvailableUnits.Contains(TLXOEditUnit::euInch))
            add(GetLXOString(TLXOVCLString::meUnitInch),
                static_cast<int32_t>(TLXOEditUnit::euInch));
        if (FAvailableUnits.Contains(TLXOEditUnit::euCm))
            add(GetLXOString(TLXOVCLString::meUnitCm), static_cast<int32_t>(TLXOEditUnit::euCm));
        if (FAvailableUnits.Contains(TLXOEditUnit::euPt))
            add("Pt", static_cast<int32_t>(TLXOEditUnit::euPt));
        if (FAvailableUnits.Contains(TLXOEditUnit::euTwips))
            add("Twips", static_cast<int32_t>(TLXOEditUnit::euTwips));
        if (FAllowUndefined) add("<empty>", kEmptyItemTag);
    }
    platform::TMenuItem& items = FUnitMenu->Items();
    // The menu is kept between openings, so the check marks are set anew each time.
    for (int32_t i = 0; i < items.Count(); ++i) {
        platform::TMenuItem* item = items.Items(i);
        item->SetChecked(item->Tag() == kEmptyItemTag
                             ? FChangeToUndefined
                             : item->Tag() == static_cast<int32_t>(FUnitType));
    }
    const platform::TPoint at = ClientToScreen(platform::TPoint{x, y});
    FUnitMenu->Popup(at.X, at.Y);
}

void TLXOValueEdit::ChooseUnit(int32_t item) {
    if (item != kEmptyItemTag) {
        SetUnitType(static_cast<TLXOEditUnit>(item));
        return;
    }
    if (FChangeToUndefined) {
        FChangeToUndefined = false;
    } else {
        // The text stays; only the state and its colour change. FChangeToUndefined carries the
        // menu's check mark, and ShowValue clears both flags.
        SetUndefined(true);
        FChangeToUndefined = true;
    }
}

// ---- size ----

int32_t TLXOValueEdit::MinimumHeight() {
    constexpr int32_t kBorderHeight = 1;  // the system's thin border
    platform::TCanvas& canvas = platform::MeasuringCanvas();
    canvas.Font().Assign(&Font());
    const int32_t fontHeight = canvas.TextHeight(u"Xg");
    platform::TFont systemFont;
    canvas.Font().Assign(&systemFont);
    const int32_t systemHeight = canvas.TextHeight(u"Xg");
    // With a font height of 16 and a system font height of 13 this gives 4 + 16 + 3 + 2 = 25.
    return 4 * kBorderHeight + fontHeight + std::min(fontHeight, systemHeight) / 4 + 2;
}

void TLXOValueEdit::Resize() {
    platform::TCustomEdit::Resize();
    const int32_t minimum = MinimumHeight();
    if (Height() < minimum) {
        // Returns without a layout, counting on the new bounds to bring Resize back at a
        // sufficient height.
        SetBounds(Left(), Top(), Width(), minimum);
        return;
    }
    LayoutSpin();
}

void TLXOValueEdit::LayoutSpin() {
    // Resizing may come while the constructor is still at work, before the spin exists.
    if (!FUpDown) return;
    // The spin stands inside the frame along the right edge; the text ends
    // 2 pixels left of it.
    const int32_t frame = BorderStyle() == platform::TBorderStyle::bsSingle ? (Ctl3D() ? 2 : 1) : 0;
    const platform::TRect client = ClientRect();
    const int32_t spinLeft = client.Right - frame - kSpinWidth;
    FUpDown->SetBounds(spinLeft, client.Top + frame, kSpinWidth,
                       std::max(0, client.Height() - 2 * frame));
    SetEditRect(platform::TRect{client.Left + frame + 1, client.Top + frame + 1, spinLeft - 2,
                                client.Bottom - frame - 1});
}

// ---- the display unit ----

TLXOEditUnit EditUnitOfDisplay() {
    // Display units without a counterpart here fall back to centimetres.
    switch (DefaultMeasureUnit()) {
        case TLXOUnit::UnitIn:
            return TLXOEditUnit::euInch;
        case TLXOUnit::UnitPt:
            return TLXOEditUnit::euPt;
        default:
            return TLXOEditUnit::euCm;
    }
}

void SetDisplayUnit(TLXOEditUnit unit) {
    // Writes through the reference to the shared default unit. Units that are no display unit
    // leave it unchanged.
    switch (unit) {
        case TLXOEditUnit::euInch:
            DefaultMeasureUnit() = TLXOUnit::UnitIn;
            break;
        case TLXOEditUnit::euCm:
            DefaultMeasureUnit() = TLXOUnit::UnitCm;
            break;
        case TLXOEditUnit::euPt:
            DefaultMeasureUnit() = TLXOUnit::UnitPt;
            break;
        default:
            break;
    }
}

}  // namespace richtext
