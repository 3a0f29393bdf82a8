// The date and time picker drop-down: a whole year as a calendar grid (one
// row per month, days under their weekday letters), grids of hours and
// minutes with their names in words, and shortcut buttons (today,
// tomorrow, next week, next month, three months, +5 ... +60 minutes, now,
// revert). The date/time edit opens it for a lookup.
#pragma once

#include <cstdint>
#include <string>

#include "controls/buttons.h"
#include "controls/dropdown.h"
#include "controls/edits.h"
#include "platform/system/variant.h"
#include "platform/ui/advgrid.h"
#include "platform/ui/extctrls.h"

namespace controls {

// Owned as a component (the caller frees it after its drop-down closed).
class TzuvDateTimeComboForm : public TfmDropDown {
  public:
    explicit TzuvDateTimeComboForm(platform::TComponent* AOwner);
    std::string ClassName() const override { return "TzuvDateTimeComboForm"; }

    // Called by the owner before opening: which parts are picked, and the
    // starting value (0: now).
    void SetupPicker(bool PickDate, bool PickTime, platform::TDateTime Value);
    // The chosen value (0 when nothing is returned).
    platform::TDateTime GetPickedDateTime() const;
    bool ReturnsDate() const { return FReturnsDate; }
    bool ReturnsTime() const { return FReturnsTime; }
    // The "Set" button; its OnClick is the owner's.
    TzuvButton& SetDateAndTime() { return *FSetDateAndTime; }

    // The selected parts.
    uint16_t Year() const { return FYear; }
    uint16_t Month() const { return FMonth; }
    uint16_t Day() const { return FDay; }
    uint16_t Hour() const { return FHour; }
    uint16_t Minute() const { return FMinute; }

    // The handlers, as the form's controls run them.
    void fmDropDownCreate(platform::TObject* Sender);
    void DateGridCanClickCell(platform::TObject* Sender, int32_t ARow, int32_t ACol, bool& Allow);
    void DateGridClickCell(platform::TObject* Sender, int32_t ARow, int32_t ACol);
    void DateGridGetAlignment(platform::TObject* Sender, int32_t ARow, int32_t ACol,
                              platform::TAlignment& HAlign);
    void DateGridGetCellColor(platform::TObject* Sender, int32_t ARow, int32_t ACol,
                              platform::TGridDrawState AState, platform::TBrush& ABrush,
                              platform::TFont& AFont);
    void ShowDateKeyUp(platform::TObject* Sender, uint16_t& Key, platform::TShiftState Shift);
    void AdvGlowButton1Click(platform::TObject* Sender);
    void AdvGlowButton2Click(platform::TObject* Sender);
    void goNowClick(platform::TObject* Sender);
    void goRevertClick(platform::TObject* Sender);
    void goTimeClick(platform::TObject* Sender);
    void HourGridClickCell(platform::TObject* Sender, int32_t ARow, int32_t ACol);
    void MinuteGridClickCell(platform::TObject* Sender, int32_t ARow, int32_t ACol);
    void DoGoDay(platform::TObject* Sender);
    void DoGoMonth(platform::TObject* Sender);
    void DoGoTime(platform::TObject* Sender);
    void AlterYear(platform::TObject* Sender);
    void SetDateClick(platform::TObject* Sender);
    void SetTimeClick(platform::TObject* Sender);
    void FormKeyPress(platform::TObject* Sender, char16_t& Key);

    // The form's controls.
    platform::TPanel* FormPanel = nullptr;
    platform::TPanel* DatePanel = nullptr;
    platform::TAdvStringGrid* DateGrid = nullptr;
    TzuvEdit* ShowDate = nullptr;
    platform::TCheckBox* AvoidWeekends = nullptr;
    TzuvButton* goToday = nullptr;
    TzuvButton* goTomorrow = nullptr;
    TzuvButton* gpNextWeek = nullptr;
    TzuvButton* goNextMonth = nullptr;
    TzuvButton* go3Months = nullptr;
    TzuvButton* YearMinus = nullptr;
    TzuvButton* YearPlus = nullptr;
    platform::TPanel* TimePanel = nullptr;
    platform::TBevel* TimeBevel = nullptr;
    platform::TAdvStringGrid* HourGrid = nullptr;
    platform::TAdvStringGrid* MinuteGrid = nullptr;
    TzuvButton* P5 = nullptr;
    TzuvButton* P10 = nullptr;
    TzuvButton* P15 = nullptr;
    TzuvButton* P30 = nullptr;
    TzuvButton* P60 = nullptr;
    TzuvButton* goNow = nullptr;
    platform::TPanel* SelectPanel = nullptr;
    platform::TBevel* SelectBevel = nullptr;
    TzuvButton* SetDate = nullptr;
    TzuvButton* SetTime = nullptr;
    TzuvButton* goRevert = nullptr;
    TzuvButton* ForgetIt = nullptr;

  private:
    void FillTimeGrids();
    void FillCalendar(uint16_t Y);
    void ShowSelectedDate();
    void ShowSelectedTime();
    void DecodeValue(platform::TDateTime Value);
    // Puts the panels under each other and sizes the form to them.
    void LayoutPanels();
    bool SkipWeekends() const;

    TzuvButton* FSetDateAndTime = nullptr;
    uint16_t FYear = 1899, FMonth = 12, FDay = 30, FHour = 0, FMinute = 0;
    std::string FYearText;
    bool FPickDate = true, FPickTime = true;
    bool FReturnsDate = true, FReturnsTime = true;
    platform::TDateTime FStart = 0;
    platform::TDateTime FRevert = 0;
};

}  // namespace controls
