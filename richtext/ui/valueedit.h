// The value edit of the property dialogs: a numeric edit with spin buttons
// that shows a measurement in a chosen unit (inches, centimetres, points,
// twips, percent, line multiples) while its value stays in the unit's
// storage form.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/system/set.h"
#include "platform/ui/stdctrls.h"

namespace platform {
class TPopupMenu;
class TUpDown;
}  // namespace platform

namespace richtext {

enum class TLXOEditUnit : uint8_t {
    euTwips = 0,
    euInch = 1,
    euCm = 2,
    euPt = 3,
    euPercent = 4,
    euMultiple = 5,
    euStandard = 6,
};
using TLXOEditUnits = platform::TSet<TLXOEditUnit, 8>;

// (Sender, UnitType, Value, var NewText): may replace the text shown for a
// value.
using TLXOValueEditFormatValue = std::function<void(
    platform::TObject* Sender, TLXOEditUnit UnitType, int32_t Value, std::u16string& NewText)>;

// Value is kept in twips for the length units, in percent, in 1/240 line
// for multiples, and as typed for euStandard. Reading Value parses the text
// (the characters up to the first one that is no digit, decimal separator
// or, with AllowNegative, "-"), converts and clamps it; text that does not
// convert becomes "0". The text last formatted from a value answers that
// value unchanged, so switching units loses nothing to rounding. Typing
// takes digits, the decimal separator, Backspace and Escape only; Up and
// Down, the spin buttons and the wheel step by Increment; a right click
// offers the available units (and "<empty>" with AllowUndefined).
//
// Ownership: owns its spin control and its unit menu (made when the menu
// opens, freed when the focus comes or goes). Not thread-safe.
// Failures: raises nothing; values beyond the integer range saturate
// before they are clamped.
class TLXOValueEdit : public platform::TCustomEdit {
  public:
    explicit TLXOValueEdit(platform::TComponent* owner);
    ~TLXOValueEdit() override;
    std::string ClassName() const override { return "TLXOValueEdit"; }

    // Virtual operations after the platform's, in slot order.
    virtual bool IsValidChar(char16_t Key);
    virtual void UpClick();
    virtual void DownClick();

    // The text parsed, converted to storage form and clamped. Setting it
    // clears Undefined and ChangeToUndefined, shows the clamped value and
    // fires OnChange (not while loading).
    int32_t Value();
    void SetValue(int32_t value);
    // The text as a plain rounded number, without unit conversion. Setting
    // shows the value as SetValue does, without OnChange.
    int32_t IntValue();
    void SetIntValue(int32_t value);
    // Shows a value without OnChange, then marks the edit undefined (grey):
    // a dialog's value that differs across the selection.
    void SetUndefinedValue(int32_t value);

    TLXOEditUnit UnitType() const { return FUnitType; }
    void SetUnitType(TLXOEditUnit value);
    TLXOEditUnits AvailableUnits() const { return FAvailableUnits; }
    void SetAvailableUnits(TLXOEditUnits value);
    int32_t Precision() const { return FPrecision; }
    void SetPrecision(int32_t value);
    bool AllowNegative() const { return FAllowNegative; }
    void SetAllowNegative(bool value) { FAllowNegative = value; }
    bool AllowUndefined() const { return FAllowUndefined; }
    void SetAllowUndefined(bool value) { FAllowUndefined = value; }
    // No value: the text is empty or the flag is set (shown grey).
    bool Undefined() const;
    void SetUndefined(bool value);
    // The user chose "<empty>" in the unit menu.
    bool ChangeToUndefined() const { return FChangeToUndefined; }
    bool EditorEnabled() const { return FEditorEnabled; }
    void SetEditorEnabled(bool value) { FEditorEnabled = value; }
    bool HideTwipsUnit() const { return FHideTwipsUnit; }
    void SetHideTwipsUnit(bool value) { FHideTwipsUnit = value; }
    // The step of one spin in storage units (set with the unit).
    int32_t Increment() const { return FIncrement; }
    void SetIncrement(int32_t value) { FIncrement = value; }

    // The spin control, and the unit menu while it exists (for tests).
    platform::TUpDown& SpinButton() const { return *FUpDown; }
    platform::TPopupMenu* UnitMenu() const { return FUnitMenu.get(); }
    // The smallest height the font allows.
    int32_t MinimumHeight();

    void CutToClipboard() override;
    void PasteFromClipboard() override;

    platform::TNotifyEvent OnUnitChange;
    platform::TNotifyEvent OnUpClick;
    platform::TNotifyEvent OnDownClick;
    TLXOValueEditFormatValue OnFormatValue;

    void WndProc(platform::TMessage& message) override;

  protected:
    // No OnChange while a key is being handled or the text is empty.
    void Change() override;
    void KeyPress(char16_t& key) override;
    void MouseDown(platform::TMouseButton button, platform::TShiftState shift, int32_t x,
                   int32_t y) override;
    bool DoMouseWheelDown(platform::TShiftState shift, platform::TPoint mousePos) override;
    bool DoMouseWheelUp(platform::TShiftState shift, platform::TPoint mousePos) override;
    void DoEnter() override;
    void DoExit() override;
    void Resize() override;

  private:
    // The text's number before unit conversion; false when it does not
    // convert.
    bool ParseNumber(double& number);
    // The text's value in storage form, before clamping.
    int32_t ParsedValue();
    int32_t Clamp(int64_t value) const;
    std::u16string Format(int32_t value) const;
    // Shows the clamped value; with Notify, fires OnChange after.
    void ShowValue(int32_t value, bool notify);
    void Step(int32_t direction);
    void OpenUnitMenu(int32_t x, int32_t y);
    void ChooseUnit(int32_t item);
    void LayoutSpin();
    void UpdateTextColor();

    TLXOEditUnit FUnitType = TLXOEditUnit::euTwips;
    TLXOEditUnits FAvailableUnits;
    int32_t FPrecision = 2;
    bool FAllowNegative = false;
    bool FAllowUndefined = false;
    bool FUndefined = false;
    bool FChangeToUndefined = false;
    bool FEditorEnabled = true;
    bool FHideTwipsUnit = false;
    int32_t FIncrement = 1;
    int32_t FInKeyPress = 0;
    int32_t FQuiet = 0;
    // The value last shown and the text it was shown as.
    int32_t FShownValue = 0;
    std::u16string FShownText;
    platform::TUpDown* FUpDown = nullptr;
    std::unique_ptr<platform::TPopupMenu> FUnitMenu;
};

// The engine's display unit (DefaultMeasureUnit) as a value edit's unit
// (centimetres for any other), and a length unit chosen in a value edit as
// the engine's display unit (other units leave it).
TLXOEditUnit EditUnitOfDisplay();
void SetDisplayUnit(TLXOEditUnit unit);

}  // namespace richtext
