// The lookup edit and the date/time edit: a flat mask edit with a small
// gradient lookup button shown while it has the focus or the mouse, with
// lookup events; and a date and/or time edit on it that reads typed dates
// in many short forms and relative shortcuts (+3d) and opens the date and
// time picker as its lookup.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "controls/dateedit.h"
#include "platform/system/variant.h"
#include "platform/ui/mask.h"

namespace controls {

class TluBaseClass;
class TzuvDateTimeComboForm;

enum class TAfterLookupMode : uint8_t { alInternal = 0, alExternal = 1 };

using TAfterLookupEvent =
    std::function<void(platform::TObject* Sender, const platform::Variant& Key,
                       const platform::Variant& Data, TAfterLookupMode alMode)>;
using TDrawCaptionEvent = std::function<void(platform::TCanvas& DrawOn, platform::TRect& Area)>;

// The lookup button: a square with a vertical gradient of 256 bands (the
// hot colours under the mouse), shifted a pixel right and down while
// pressed (the colours exchanged), framed in the owning edit's frame
// colour. Its click runs the edit's DoLookup. Owned by its edit.
class TluButton : public platform::TCustomControl {
  public:
    TluButton(platform::TComponent* owner, TluBaseClass& Edit);
    std::string ClassName() const override { return "TluButton"; }

    platform::TColor ColorBegin() const { return FColorBegin; }
    void SetColorBegin(platform::TColor Value);
    platform::TColor ColorEnd() const { return FColorEnd; }
    void SetColorEnd(platform::TColor Value);
    platform::TColor HotColorBegin() const { return FHotColorBegin; }
    void SetHotColorBegin(platform::TColor Value);
    platform::TColor HotColorEnd() const { return FHotColorEnd; }
    void SetHotColorEnd(platform::TColor Value);
    // Set by the owning edit with its frame.
    void SetFrameColor(platform::TColor Value) { FFrameColor = Value; }
    bool Hot() const { return FHot; }
    bool Pressed() const { return !FUp; }
    TDrawCaptionEvent OnDrawCaption;

    void WndProc(platform::TMessage& message) override;

  protected:
    void Paint() override;
    void MouseDown(platform::TMouseButton button, platform::TShiftState shift, int32_t x,
                   int32_t y) override;
    void MouseUp(platform::TMouseButton button, platform::TShiftState shift, int32_t x,
                 int32_t y) override;
    void Click() override;
    void Resize() override;
    void MouseEnter() override;
    void MouseLeave() override;

  private:
    void ExchangeColors();
    TluBaseClass& FEdit;
    std::unique_ptr<platform::TBitmap> FBitmap;
    platform::TColor FColorBegin = 0x800000;
    platform::TColor FColorEnd = 0xFFFF00;
    platform::TColor FHotColorBegin = 0x0000FF;
    platform::TColor FHotColorEnd = 0xFFFFFF;
    bool FUp = true;
    bool FHot = false;
    bool FClicked = false;
    int32_t FFrameWidth = 1;
    platform::TColor FFrameColor = 0xC0C0C0;
};

// A flat mask edit with the lookup button and lookup events. Owned as a
// component; not thread-safe.
class TluBaseClass : public platform::TCustomMaskEdit {
  public:
    explicit TluBaseClass(platform::TComponent* owner);
    ~TluBaseClass() override;
    std::string ClassName() const override { return "TluBaseClass"; }

    platform::TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(platform::TAlignment Value) { FAlignment = Value; }
    bool LookupAllowed() const { return FLookupAllowed; }
    // Stores and shows or hides the button.
    void SetLookupAllowed(bool Value);
    platform::TColor BorderColor() const { return FBorderColor; }
    void SetBorderColor(platform::TColor Value);
    platform::TColor BorderColorHot() const { return FBorderColorHot; }
    void SetBorderColorHot(platform::TColor Value) { FBorderColorHot = Value; }
    platform::TColor ColorEditing() const { return FColorEditing; }
    void SetColorEditing(platform::TColor Value) { FColorEditing = Value; }
    platform::TColor ButtonColor() const { return FButtonColor; }
    void SetButtonColor(platform::TColor Value);
    platform::TColor ButtonColorHot() const { return FButtonColorHot; }
    void SetButtonColorHot(platform::TColor Value);
    platform::TColor ButtonGradientTo() const { return FButtonGradientTo; }
    void SetButtonGradientTo(platform::TColor Value);
    const std::u16string& Hint() const { return FHint; }
    void SetHint(const std::u16string& Value) { FHint = Value; }
    bool Hot() const { return FHot; }
    TluButton& LookupButton() { return *FButton; }
    const platform::Variant& LookupKey() const { return FKey; }
    const platform::Variant& LookupData() const { return FData; }

    // Empty text, key and data Null.
    void Clear();
    // The parent form and the screen point for a drop-down of Picker's size
    // under the edit (kept on the work area).
    void GetDropDownPosition(platform::TWinControl& Picker, platform::TForm*& ParentForm,
                             int32_t& X, int32_t& Y);
    // Repaints the flat frame (and the button's).
    void PaintFrame();

    platform::TNotifyEvent OnRightClick;
    platform::TNotifyEvent OnLookup;
    platform::TNotifyEvent BeforeLookup;
    platform::TNotifyEvent OnClear;
    TAfterLookupEvent AfterLookup;

    void WndProc(platform::TMessage& message) override;

  protected:
    friend class TluButton;
    // Run by the lookup button; nothing here.
    virtual void DoLookup() {}
    void CreateWnd() override;
    void Paint() override;
    void Resize() override;
    void DoEnter() override;
    void DoExit() override;
    void MouseEnter() override;
    void MouseLeave() override;
    void KeyDown(uint16_t& key, platform::TShiftState shift) override;
    void KeyPress(char16_t& key) override;
    void SetFormattingRect();
    void SetHot(bool Value);
    // Whether the focus is on the edit's own lookup button.
    bool FocusInButton() const;

    platform::Variant FKey;
    platform::Variant FData;

  private:
    platform::TAlignment FAlignment = platform::TAlignment::taLeftJustify;
    bool FLookupAllowed = true;
    platform::TColor FBorderColor = 0xC0C0C0;
    platform::TColor FBorderColorHot = 0x000000;
    platform::TColor FColorEditing = 0x97FFFF;
    platform::TColor FButtonColor = 0xC0C0C0;
    platform::TColor FButtonColorHot = 0x0000FF;
    platform::TColor FButtonGradientTo = 0xFFFFFF;
    platform::TColor FRestoreColor = platform::clWindow;
    std::u16string FHint;
    bool FHot = false;
    bool FPainted = false;
    TluButton* FButton = nullptr;
};

// A date and/or time edit: typed entries committed by Enter or on leaving,
// Esc restoring the value, Ctrl+D blanking it, and the picker as lookup.
class TluDateTime : public TluBaseClass {
  public:
    explicit TluDateTime(platform::TComponent* owner);
    ~TluDateTime() override;
    std::string ClassName() const override { return "TluDateTime"; }

    // 0 means blank.
    platform::TDateTime luDateTime() const { return FValue; }
    void SetluDateTime(platform::TDateTime x);
    TFormatting& Formatting() { return *FFormatting; }
    // Whether the user typed since the last commit.
    bool Editing() const { return FEditing; }
    // Reads the typed text into the value (while editing).
    void CommitEdit();
    // The picker of the lookup now open; nullptr when none.
    TzuvDateTimeComboForm* Picker() const { return FPicker; }

  protected:
    void DoLookup() override { DblClick(); }
    void DblClick() override;
    void DoEnter() override;
    void DoExit() override;
    void KeyDown(uint16_t& key, platform::TShiftState shift) override;
    void KeyPress(char16_t& key) override;

  private:
    void ApplyPickedValue(platform::TObject* Sender);
    void Redisplay();
    std::unique_ptr<TFormatting> FFormatting;
    platform::TDateTime FValue = 0;
    platform::TDateTime FSavedValue = 0;
    bool FEditing = false;
    TzuvDateTimeComboForm* FPicker = nullptr;
};

}  // namespace controls
