// The date and time picker: its controls, the calendar of a year, the time
// grids and the shortcut buttons.
#include "controls/datepicker.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

#include "controls/routines.h"
#include "platform/graphics/graphics.h"
#include "platform/system/codepage.h"
#include "platform/system/datetimefmt.h"
#include "platform/system/sysutils.h"
#include "platform/ui/imglist.h"

using namespace platform;

namespace controls {

namespace {

// Builds a drop-down form of three stacked panels, a year calendar, hour and minute grids and a
// row of choices, and turns clicks and typed dates into one selection. SetupPicker must run first:
// it chooses the panels and decodes the start value into FYear, FMonth, FDay, FHour and FMinute.
// The handlers change those fields, and most then call ShowSelectedDate or ShowSelectedTime, which
// bring the grids in line with them. GetPickedDateTime builds the result from the same fields and
// the pick flags, and the year arrows and calendar cells follow FYear.
constexpr int32_t kDateGridWidth = 769;
// Thirteen rows, the weekday letters and twelve months, at 19 pixels, one more than the row height
// set in Grid.
constexpr int32_t kDateGridHeight = 13 * 19;
// Room for the four minute rows, which start at 6 and take 4 * 19 pixels, to 82; the buttons
// beside them end at 74.
constexpr int32_t kTimePanelHeight = 90;
constexpr int32_t kSelectPanelHeight = 35;
// The 40 pixels below the grid hold the check box and the buttons, which start 10 pixels down and
// are 24 high.
constexpr int32_t kDatePanelHeight = kDateGridHeight + 40;
constexpr int32_t kFormWidth = 777;

std::u16string TwoDigits(int32_t n) {
    // The longest int32_t has 11 characters, so 16 bytes hold it with its terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%.2d", n);  // two digits at least
    return MultiByteToWide(CP_ACP, text);
}

bool IsLeap(int32_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// m must be 1 to 12, as it indexes the table directly.
int32_t MonthDays(int32_t y, int32_t m) {
    static const int32_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Monday 1 ... Sunday 7 of a date.
int32_t WeekDay(int32_t y, int32_t m, int32_t d) {
    TDateTime v = 0;
    // A date that cannot be encoded counts as a Monday, which keeps the result within 1 to 7.
    if (!TryEncodeDateTime(y, m, d, 0, 0, 0, 0, v)) return 1;
    const int64_t day = static_cast<int64_t>(std::floor(v));
    // Day 2 is 1 January 1900, a Monday, and gives 1. Adding 7 keeps the remainder positive for
    // earlier days: day 0 gives -2, then 5, then 6 for Saturday.
    return static_cast<int32_t>(((day - 2) % 7 + 7) % 7) + 1;
}

// Reads a calendar cell: "07" gives 7, while an empty cell, a month name or a weekday letter gives
// 0, which callers take as no day.
int32_t NumberIn(const std::u16string& text) {
    if (text.empty()) return 0;
    int32_t n = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') return 0;
        n = n * 10 + (c - u'0');
    }
    return n;
}

// The year buttons' arrows, drawn for this program; '.' is the
// transparent background at the bottom-left pixel.
constexpr const char* kArrowPalette = ". FF00FF K 404040";
// The row literals join into one string, so a picture needs 11 rows of exactly 10 characters to
// match its size.
const TNamedImage kYearGlyphs[] = {
    {"ZUVYEARBACK", 10, 11, kArrowPalette,
     ".........."
     "......KK.."
     ".....KKK.."
     "....KKKK.."
     "...KKKKK.."
     "..KKKKKK.."
     "...KKKKK.."
     "....KKKK.."
     ".....KKK.."
     "......KK.."
     ".........."},
    {"ZUVYEARNEXT", 10, 11, kArrowPalette,
     ".........."
     "..KK......"
     "..KKK....."
     "..KKKK...."
     "..KKKKK..."
     "..KKKKKK.."
     "..KKKKK..."
     "..KKKK...."
     "..KKK....."
     "..KK......"
     ".........."},
};

// Gives a year button its arrow on its outer side.
void SetYearGlyph(TzuvButton& button, const char* name, TGlyphPosition side) {
    // Both arrows are registered together, so finding the first means the second is there too, and
    // a second form does not register them again.
    if (!NamedImageExists(kYearGlyphs[0].Name)) RegisterNamedImages(kYearGlyphs);
    std::unique_ptr<TBitmap> bitmap = GraphicsBackend().CreateBitmap();
    LoadNamedImage(name, *bitmap);
    // Ownership of the bitmap passes to the button's glyph.
    button.Glyph().TakeGraphic(std::move(bitmap));
    button.SetLayout(side);
}

// Creates a control, names it, places it and runs setup between BeginLoad and EndLoad. The owner
// passed to the constructor is responsible for deleting it, so callers keep plain pointers.
template <class C>
C* Make(TComponent* owner, TWinControl* parent, const char* name, const TRect& r,
        const std::function<void(C&)>& setup = nullptr) {
    auto* c = new C(owner);
    c->BeginLoad();
    c->SetName(name);
    c->SetParent(parent);
    // The rectangle is used as left, top, width and height here, not as left, top, right and
    // bottom. TRect{220, by, 80, 24} is a button 80 wide and 24 high.
    c->SetBounds(r.Left, r.Top, r.Right, r.Bottom);
    if (setup) setup(*c);
    c->EndLoad();
    return c;
}

// The tag is the step that the shared click handlers add: days, months, years or minutes,
// depending on the handler. A null onClick leaves the button without one.
TzuvButton* Button(TComponent* owner, TWinControl* parent, const char* name,
                   const char16_t* caption, int32_t tag, const TRect& r, TNotifyEvent onClick) {
    // Capturing by reference is fine because Make runs the setup before it returns.
    return Make<TzuvButton>(owner, parent, name, r, [&](TzuvButton& b) {
        b.SetCaption(caption);
        b.SetTag(tag);
        b.OnClick = std::move(onClick);
    });
}

TAdvStringGrid* Grid(TComponent* owner, TWinControl* parent, const char* name, int32_t cols,
                     int32_t rows, int32_t fixed, const TRect& r) {
    return Make<TAdvStringGrid>(owner, parent, name, r, [&](TAdvStringGrid& g) {
        g.SetColCount(cols);
        g.SetRowCount(rows);
        // The same count is used for columns and rows: 1 gives the calendar its month and weekday
        // headings, 0 leaves the time grids without fixed cells.
        g.SetFixedCols(fixed);
        g.SetFixedRows(fixed);
        g.SetDefaultColWidth(19);
        // Column 0 is wider because it holds words: the month names, Midnight and Noon, or the
        // names of the quarters.
        g.SetColWidths(0, 68);
        g.SetDefaultRowHeight(18);
        g.SetScrollBars(TScrollStyle::ssNone);
        g.SetBorderStyle(TBorderStyle::bsNone);
        g.SetGridLineColor(15062992);
        g.SetActiveCellColors(10079487, 6921471);
    });
}

}  // namespace

TzuvDateTimeComboForm::TzuvDateTimeComboForm(TComponent* AOwner) : TfmDropDown(AOwner) {
    SetName("zuvDateTimeComboForm");
    SetBounds(Left(), Top(), kFormWidth + 2, 385 + 2);
    FormPanel = Make<TPanel>(this, this, "FormPanel", TRect{0, 0, kFormWidth, 385},
                             [](TPanel& p) { p.SetBevelOuter(TPanelBevel::bvNone); });
    // The year.
    DatePanel =
        Make<TPanel>(this, FormPanel, "DatePanel", TRect{0, 0, kFormWidth, kDatePanelHeight},
                     [](TPanel& p) { p.SetBevelOuter(TPanelBevel::bvNone); });
    // One column for the month names and 37 for days: a month of 31 days that starts on a Sunday
    // has 6 empty cells before it, and 6 + 31 = 37.
    DateGrid =
        Grid(this, DatePanel, "DateGrid", 38, 13, 1, TRect{4, 4, kDateGridWidth, kDateGridHeight});
    // This is a local copy of the options; the additions take effect with SetOptions.
    TGridOptions options = DateGrid->Options();
    options.Include(TGridOption::goRangeSelect);
    options.Include(TGridOption::goDrawFocusSelected);
    DateGrid->SetOptions(options);
    DateGrid->SetActiveRowShow(true);
    DateGrid->SetActiveRowColor(clYellow);
    DateGrid->SetSelectionColor(9816053);
    DateGrid->SetSelectionRectangle(true);
    DateGrid->OnGetCellColor = [this](TObject* s, int32_t r, int32_t c, TGridDrawState st,
                                      TBrush& b,
                                      TFont& f) { DateGridGetCellColor(s, r, c, st, b, f); };
    DateGrid->OnGetAlignment = [this](TObject* s, int32_t r, int32_t c, TAlignment& a) {
        DateGridGetAlignment(s, r, c, a);
    };
    DateGrid->OnClickCell = [this](TObject* s, int32_t r, int32_t c) {
        DateGridClickCell(s, r, c);
    };
    DateGrid->OnCanClickCell = [this](TObject* s, int32_t r, int32_t c, bool& allow) {
        DateGridCanClickCell(s, r, c, allow);
    };
    ShowDate =
        Make<TzuvEdit>(this, DatePanel, "ShowDate", TRect{5, 5, 68, 20}, [this](TzuvEdit& e) {
            e.SetTrimOnExit(false);
            e.OnKeyUp = [this](TObject* s, uint16_t& k, TShiftState sh) {
                ShowDateKeyUp(s, k, sh);
            };
        });
    const int32_t by = kDateGridHeight + 10;
    AvoidWeekends = Make<TCheckBox>(this, DatePanel, "AvoidWeekends", TRect{90, by + 3, 120, 18},
                                    [](TCheckBox& c) {
                                        c.SetCaption(u"Avoid weekends");
                                        c.SetChecked(true);
                                    });
    const TNotifyEvent day = [this](TObject* s) { DoGoDay(s); };
    const TNotifyEvent month = [this](TObject* s) { DoGoMonth(s); };
    const TNotifyEvent year = [this](TObject* s) { AlterYear(s); };
    goToday = Button(this, DatePanel, "goToday", u"Today", 0, TRect{220, by, 80, 24}, day);
    goTomorrow = Button(this, DatePanel, "goTomorrow", u"Tomorrow", 1, TRect{305, by, 80, 24}, day);
    gpNextWeek =
        Button(this, DatePanel, "gpNextWeek", u"Next week", 7, TRect{390, by, 80, 24}, day);
    goNextMonth =
        Button(this, DatePanel, "goNextMonth", u"Next month", 1, TRect{475, by, 80, 24}, month);
    go3Months = Button(this, DatePanel, "go3Months", u"3 months", 3, TRect{560, by, 80, 24}, month);
    // The captions stay empty here, as FillCalendar writes the neighbouring years into them.
    YearMinus = Button(this, DatePanel, "YearMinus", u"", -1, TRect{4, by, 60, 24}, year);
    YearPlus =
        Button(this, DatePanel, "YearPlus", u"", 1, TRect{kFormWidth - 64, by, 60, 24}, year);
    SetYearGlyph(*YearMinus, "ZUVYEARBACK", TGlyphPosition::gpLeft);
    SetYearGlyph(*YearPlus, "ZUVYEARNEXT", TGlyphPosition::gpRight);
    // The time.
    TimePanel =
        Make<TPanel>(this, FormPanel, "TimePanel", TRect{0, 0, kFormWidth, kTimePanelHeight},
                     [](TPanel& p) { p.SetBevelOuter(TPanelBevel::bvNone); });
    TimeBevel = new TBevel(this);
    TimeBevel->SetParent(TimePanel);
    TimeBevel->SetShape(TBevelShape::bsTopLine);
    TimeBevel->SetBounds(0, 0, kFormWidth, 2);
    HourGrid = Grid(this, TimePanel, "HourGrid", 12, 2, 0, TRect{4, 6, 68 + 11 * 20, 2 * 19});
    MinuteGrid = Grid(this, TimePanel, "MinuteGrid", 15, 4, 0, TRect{300, 6, 68 + 14 * 20, 4 * 19});
    HourGrid->OnClickCell = [this](TObject* s, int32_t r, int32_t c) {
        HourGridClickCell(s, r, c);
    };
    MinuteGrid->OnClickCell = [this](TObject* s, int32_t r, int32_t c) {
        MinuteGridClickCell(s, r, c);
    };
    const TNotifyEvent time = [this](TObject* s) { DoGoTime(s); };
    P5 = Button(this, TimePanel, "P5", u"+5", 5, TRect{4, 50, 44, 24}, time);
    P10 = Button(this, TimePanel, "P10", u"+10", 10, TRect{52, 50, 44, 24}, time);
    P15 = Button(this, TimePanel, "P15", u"+15", 15, TRect{100, 50, 44, 24}, time);
    P30 = Button(this, TimePanel, "P30", u"+30", 30, TRect{148, 50, 44, 24}, time);
    P60 = Button(this, TimePanel, "P60", u"+60", 60, TRect{196, 50, 44, 24}, time);
    // This button takes over the current time and leaves the selected date alone.
    goNow = Button(this, TimePanel, "goNow", u"Now", 0, TRect{244, 50, 50, 24},
                   [this](TObject* s) { AdvGlowButton1Click(s); });
    // The choices.
    SelectPanel =
        Make<TPanel>(this, FormPanel, "SelectPanel", TRect{0, 0, kFormWidth, kSelectPanelHeight},
                     [](TPanel& p) { p.SetBevelOuter(TPanelBevel::bvNone); });
    SelectBevel = new TBevel(this);
    SelectBevel->SetParent(SelectPanel);
    SelectBevel->SetShape(TBevelShape::bsTopLine);
    SelectBevel->SetBounds(0, 0, kFormWidth, 2);
    // It has no handler of its own and closes through its modal result. A handler attached to it
    // later is also called by SetDateClick and SetTimeClick.
    FSetDateAndTime =
        Button(this, SelectPanel, "SetDateAndTime", u"Set", 0, TRect{4, 6, 90, 24}, nullptr);
    FSetDateAndTime->SetModalResult(mrOk);
    SetDate = Button(this, SelectPanel, "SetDate", u"Date Only", 0, TRect{98, 6, 90, 24},
                     [this](TObject* s) { SetDateClick(s); });
    SetTime = Button(this, SelectPanel, "SetTime", u"Time Only", 0, TRect{192, 6, 90, 24},
                     [this](TObject* s) { SetTimeClick(s); });
    goRevert = Button(this, SelectPanel, "goRevert", u"Revert", 0, TRect{286, 6, 90, 24},
                      [this](TObject* s) { goRevertClick(s); });
    ForgetIt =
        Button(this, SelectPanel, "ForgetIt", u"Forget it", 0, TRect{kFormWidth - 94, 6, 90, 24},
               [this](TObject* s) { AdvGlowButton2Click(s); });
    ForgetIt->SetModalResult(mrCancel);
    // Fills the fixed texts of the grids, so it has to come after the grids are created.
    fmDropDownCreate(this);
    LayoutPanels();
}

// Stacks the visible panels without gaps and fits the form around them, so it must be called again
// after a panel is shown or hidden. With the date alone the heights are 287 + 35 = 322 and the
// form is 324 high; with the time alone, 90 + 35 = 125 and 127.
void TzuvDateTimeComboForm::LayoutPanels() {
    int32_t y = 0;
    for (TPanel* p : {DatePanel, TimePanel, SelectPanel}) {
        if (!p->Visible()) continue;
        p->SetBounds(0, y, kFormWidth, p->Height());
        y += p->Height();
    }
    FormPanel->SetBounds(0, 0, kFormWidth, y);
    // The form's size follows its panels.
    SetBounds(Left(), Top(), kFormWidth + 2, y + 2);
}

void TzuvDateTimeComboForm::fmDropDownCreate(TObject*) {
    static const char16_t* const kMonths[] = {u"January",   u"February", u"March",    u"April",
                                              u"May",       u"June",     u"July",     u"August",
                                              u"September", u"October",  u"November", u"December"};
    for (int32_t m = 1; m <= 12; ++m) DateGrid->SetCells(0, m, kMonths[m - 1]);
    // The columns stand for fixed weekdays, column 1 being Monday, so this row does not depend on
    // the year. The handlers recognise a weekend by the letter S, so a change of these letters
    // must keep S for those two days and no other.
    const std::u16string letters = u"MTWTFSS";
    for (int32_t c = 1; c <= 37; ++c)
        DateGrid->SetCells(c, 0, std::u16string(1, letters[(c - 1) % 7]));
    DateGrid->StretchColumns();
    FillTimeGrids();
}

// A cell's position is its value: row * 12 + column for hours and row * 15 + column for minutes.
// The click handlers use the same formulas, so the layout and the handlers have to change
// together.
void TzuvDateTimeComboForm::FillTimeGrids() {
    for (int32_t c = 0; c < 12; ++c) {
        HourGrid->SetCells(c, 0, c == 0 ? u"Midnight" : TwoDigits(c));
        HourGrid->SetCells(c, 1, c == 0 ? u"Noon" : TwoDigits(12 + c));
    }
    static const char16_t* const kQuarters[] = {u"on the hour", u"quarter past", u"half past",
                                                u"quarter to"};
    for (int32_t r = 0; r < 4; ++r)
        for (int32_t c = 0; c < 15; ++c)
            MinuteGrid->SetCells(c, r, c == 0 ? kQuarters[r] : TwoDigits(r * 15 + c));
}

void TzuvDateTimeComboForm::FillCalendar(uint16_t Y) {
    TDateTime selected = 0;
    std::string text;
    // If the selected date cannot be encoded or formatted, the edit keeps its previous text.
    if (TryEncodeDateTime(FYear, FMonth, FDay, 0, 0, 0, 0, selected) &&
        TryFormatDateTime("dd/mm/yyyy", selected, text))
        ShowDate->SetText(MultiByteToWide(CP_ACP, text));
    ShowDate->Repaint();
    // The 12 * 37 cells are written as one update of the grid.
    DateGrid->BeginUpdate();
    for (int32_t m = 1; m <= 12; ++m) {
        const int32_t w = WeekDay(Y, m, 1);
        const int32_t n = MonthDays(Y, m);
        // Column c holds day c - (w - 1), and cells outside the month are emptied to clear the
        // previous year. January 2025 starts on a Wednesday, so w = 3: columns 1 and 2 are empty,
        // column 3 shows 01 and column 33 shows 31.
        for (int32_t c = 1; c <= 37; ++c)
            DateGrid->SetCells(c, m, c <= w - 1 || c > n + w - 1 ? u"" : TwoDigits(c - (w - 1)));
    }
    DateGrid->EndUpdate();
    YearPlus->SetCaption(MultiByteToWide(CP_ACP, std::to_string(Y + 1)));
    YearMinus->SetCaption(MultiByteToWide(CP_ACP, std::to_string(Y - 1)));
}

// Refills the calendar before it moves the cursor, because the column is found by searching the
// new cells of the month's row.
void TzuvDateTimeComboForm::ShowSelectedDate() {
    FYearText = std::to_string(FYear);
    FillCalendar(FYear);
    DateGrid->SetRow(FMonth);
    // Empty cells read as 0 and so do not match a day. The search ends at the last column even
    // without a match, which keeps the column valid.
    int32_t c = 1;
    while (c < DateGrid->ColCount() - 1 && NumberIn(DateGrid->Cells(c, FMonth)) != FDay) ++c;
    DateGrid->SetCol(c);
}

// The reverse of the click handlers. 15:40 selects column 3 of row 1 in the hour grid, and row 2,
// column 10 in the minute grid, as 2 * 15 + 10 = 40.
void TzuvDateTimeComboForm::ShowSelectedTime() {
    HourGrid->SetCol(FHour % 12);
    HourGrid->SetRow(FHour >= 12 ? 1 : 0);
    MinuteGrid->SetRow(FMinute / 15);
    MinuteGrid->SetCol(FMinute % 15);
}

// Replaces both the date and the time of the selection; seconds are dropped.
void TzuvDateTimeComboForm::DecodeValue(TDateTime Value) {
    int32_t y = 0, m = 0, d = 0, h = 0, n = 0, s = 0, ms = 0;
    DecodeDateTime(Value, y, m, d, h, n, s, ms);
    FYear = static_cast<uint16_t>(y);
    FMonth = static_cast<uint16_t>(m);
    FDay = static_cast<uint16_t>(d);
    FHour = static_cast<uint16_t>(h);
    FMinute = static_cast<uint16_t>(n);
}

void TzuvDateTimeComboForm::SetupPicker(bool PickDate, bool PickTime, TDateTime Value) {
    FPickDate = PickDate;
    FPickTime = PickTime;
    // SetDateClick and SetTimeClick clear one of these flags, so they are set again for the next
    // use of the form.
    FReturnsDate = FReturnsTime = true;
    if (PickDate && PickTime) {
        FSetDateAndTime->Show();
        SetDate->Show();
        // With both parts on offer the choices are Set and Date Only; Time Only appears when just
        // a time is picked.
        SetTime->Hide();
        SetCaption(u"Date and Time Picker");
    } else {
        FSetDateAndTime->Hide();
        SetTime->SetVisible(PickTime);
        SetDate->SetVisible(PickDate);
        SetCaption(PickDate ? u"Date Picker" : u"Time Picker");
    }
    // A Value of 0 stands for no value and starts at the current moment, which is then also what
    // Revert goes back to.
    FStart = Value != 0 ? Value : Now();
    FRevert = FStart;
    DecodeValue(FStart);
    DatePanel->SetVisible(PickDate);
    if (PickDate) ShowSelectedDate();
    TimePanel->SetVisible(PickTime);
    if (PickTime) {
        ShowSelectedTime();
        // The line separates the time from the calendar above it and is not needed when the
        // calendar is hidden.
        TimeBevel->SetVisible(PickDate);
    }
    // This comes last because the layout depends on which panels have just been shown or hidden.
    LayoutPanels();
}

// Date and time are encoded apart, the time on day 0 so that it is a pure fraction, and a part
// that cannot be encoded counts as 0. Date Only and Time Only clear a pick flag, which leads to
// the single-part returns at the end.
TDateTime TzuvDateTimeComboForm::GetPickedDateTime() const {
    TDateTime date = 0, time = 0;
    if (!TryEncodeDateTime(FYear, FMonth, FDay, 0, 0, 0, 0, date)) date = 0;
    if (!TryEncodeDateTime(1899, 12, 30, FHour, FMinute, 0, 0, time)) time = 0;
    if (FPickDate && FPickTime) {
        if (FReturnsDate && FReturnsTime) return date + time;
        if (FReturnsDate) return date;
        if (FReturnsTime) return time;
        return 0;
    }
    if (FPickDate) return date;
    if (FPickTime) return time;
    return 0;
}

bool TzuvDateTimeComboForm::SkipWeekends() const {
    return AvoidWeekends->Checked();
}

void TzuvDateTimeComboForm::DateGridCanClickCell(TObject*, int32_t ARow, int32_t ACol,
                                                 bool& Allow) {
    // Month names in column 0 may be clicked as well as days; blank cells may not, nor weekend
    // columns while weekends are avoided.
    Allow = ((ARow >= 1 && ARow <= 12) || ACol == 0) && !DateGrid->Cells(ACol, ARow).empty() &&
            !(SkipWeekends() && DateGrid->Cells(ACol, 0) == u"S");
}

void TzuvDateTimeComboForm::DateGridClickCell(TObject*, int32_t, int32_t) {
    const int32_t row = DateGrid->Row(), col = DateGrid->Col();
    const int32_t day = NumberIn(DateGrid->Cells(col, row));
    // A click on a month name arrives here too and is ignored, because its column is 0.
    if (row > 0 && col > 0 && day > 0) {
        FMonth = static_cast<uint16_t>(row);
        FDay = static_cast<uint16_t>(day);
        ShowSelectedDate();
    }
}

void TzuvDateTimeComboForm::DateGridGetAlignment(TObject*, int32_t ARow, int32_t ACol,
                                                 TAlignment& HAlign) {
    // Month names keep the alignment the grid passed in.
    if (ARow == 0 && ACol == 0)
        HAlign = TAlignment::taCenter;
    else if (ACol > 0)
        HAlign = TAlignment::taRightJustify;
}

void TzuvDateTimeComboForm::DateGridGetCellColor(TObject*, int32_t ARow, int32_t ACol,
                                                 TGridDrawState, TBrush& ABrush, TFont&) {
    // The whole weekend column is shaded below the heading, including cells without a day.
    if (ARow > 0 && DateGrid->Cells(ACol, 0) == u"S") ABrush.Color = 0xC0C0C0;
}

void TzuvDateTimeComboForm::ShowDateKeyUp(TObject*, uint16_t& Key, TShiftState) {
    if (Key != VK_RETURN) return;
    // A relative entry counts from the selected date.
    TDateTime value = 0;
    if (!TryEncodeDateTime(FYear, FMonth, FDay, 0, 0, 0, 0, value)) value = Now();
    std::string message;
    if (ParseDateEntry(WideToMultiByte(CP_ACP, ShowDate->Text()), value, message)) {
        // The date parts are copied by hand because DecodeValue would also overwrite the selected
        // hour and minute.
        int32_t y = 0, m = 0, d = 0, h = 0, n = 0, s = 0, ms = 0;
        DecodeDateTime(value, y, m, d, h, n, s, ms);
        FYear = static_cast<uint16_t>(y);
        FMonth = static_cast<uint16_t>(m);
        FDay = static_cast<uint16_t>(d);
        ShowSelectedDate();
    } else {
        // A rejected entry leaves the selection and the typed text as they are; the message
        // appears in the form's caption.
        SetCaption(MultiByteToWide(CP_ACP, message));
    }
}

void TzuvDateTimeComboForm::AdvGlowButton1Click(TObject*) {
    int32_t y = 0, m = 0, d = 0, h = 0, n = 0, s = 0, ms = 0;
    DecodeDateTime(Now(), y, m, d, h, n, s, ms);
    FHour = static_cast<uint16_t>(h);
    FMinute = static_cast<uint16_t>(n);
    ShowSelectedTime();
}

void TzuvDateTimeComboForm::goTimeClick(TObject* Sender) {
    AdvGlowButton1Click(Sender);
}

// Takes both the date and the time of the current moment, unlike AdvGlowButton1Click, and
// refreshes the parts being picked.
void TzuvDateTimeComboForm::goNowClick(TObject*) {
    DecodeValue(Now());
    if (FPickDate) ShowSelectedDate();
    if (FPickTime) ShowSelectedTime();
}

void TzuvDateTimeComboForm::goRevertClick(TObject*) {
    DecodeValue(FRevert);
    if (FPickDate) ShowSelectedDate();
    if (FPickTime) ShowSelectedTime();
}

void TzuvDateTimeComboForm::AdvGlowButton2Click(TObject*) {
    Close();
}

void TzuvDateTimeComboForm::HourGridClickCell(TObject*, int32_t ARow, int32_t ACol) {
    // Row 1, column 3 is 12 + 3 = 15 hours.
    FHour = static_cast<uint16_t>(ARow * 12 + ACol);
}

void TzuvDateTimeComboForm::MinuteGridClickCell(TObject*, int32_t ARow, int32_t ACol) {
    FMinute = static_cast<uint16_t>(ARow * 15 + ACol);
}

// Counts from today and not from the selected date. Sender must be a component whose Tag is the
// number of days.
void TzuvDateTimeComboForm::DoGoDay(TObject* Sender) {
    int32_t y = 0, m = 0, d = 0, h = 0, n = 0, s = 0, ms = 0;
    DecodeDateTime(Now(), y, m, d, h, n, s, ms);
    uint16_t year = static_cast<uint16_t>(y), month = static_cast<uint16_t>(m);
    // The sum may pass the end of the month, as 28 January plus 7 gives day 35, and is left to
    // AddDays to carry over.
    uint16_t day = static_cast<uint16_t>(d + dynamic_cast<TComponent*>(Sender)->Tag());
    AddDays(year, month, day, SkipWeekends());
    FYear = year;
    FMonth = month;
    FDay = day;
    ShowSelectedDate();
}

// Counts from the selected date, so repeated clicks go on month by month. The month can reach 15
// (December plus 3) before AddDays adjusts it.
void TzuvDateTimeComboForm::DoGoMonth(TObject* Sender) {
    uint16_t year = FYear, day = FDay;
    uint16_t month = static_cast<uint16_t>(FMonth + dynamic_cast<TComponent*>(Sender)->Tag());
    AddDays(year, month, day, SkipWeekends());
    FYear = year;
    FMonth = month;
    FDay = day;
    ShowSelectedDate();
}

void TzuvDateTimeComboForm::AlterYear(TObject* Sender) {
    // Tag is -1 or 1. Changing the year does not move the date off a weekend.
    FYear = static_cast<uint16_t>(FYear + dynamic_cast<TComponent*>(Sender)->Tag());
    // 29 February of a common year is the 28th.
    if (FMonth == 2 && FDay == 29 && !IsLeap(FYear)) FDay = 28;
    ShowSelectedDate();
}

void TzuvDateTimeComboForm::DoGoTime(TObject* Sender) {
    FMinute = static_cast<uint16_t>(FMinute + dynamic_cast<TComponent*>(Sender)->Tag());
    // The largest step is 60, so the minutes reach at most 119 and one hour of carry is enough.
    // 23:45 with +30 gives 75 minutes, then hour 24 and minute 15, and finally 00:15 on the
    // following day, or later if weekends are avoided.
    if (FMinute >= 60) {
        ++FHour;
        FMinute -= 60;
    }
    if (FHour > 23) {
        FHour -= 24;
        uint16_t year = FYear, month = FMonth, day = static_cast<uint16_t>(FDay + 1);
        AddDays(year, month, day, SkipWeekends());
        FYear = year;
        FMonth = month;
        FDay = day;
        ShowSelectedDate();
    }
    ShowSelectedTime();
}

void TzuvDateTimeComboForm::SetDateClick(TObject*) {
    // The flags are set before the handler below is called, so a GetPickedDateTime inside it
    // already returns the date alone.
    FPickTime = false;
    FReturnsDate = true;
    FReturnsTime = false;
    SetModalResult(mrOk);
    // Runs the handler attached to the Set button, with the form as the sender, so a caller has
    // one place to receive the result.
    if (FSetDateAndTime->OnClick) FSetDateAndTime->OnClick(this);
}

void TzuvDateTimeComboForm::SetTimeClick(TObject*) {
    FPickDate = false;
    FReturnsDate = false;
    FReturnsTime = true;
    SetModalResult(mrOk);
    if (FSetDateAndTime->OnClick) FSetDateAndTime->OnClick(this);
}

void TzuvDateTimeComboForm::FormKeyPress(TObject*, char16_t& Key) {
    // 0x1B is the Escape character.
    if (Key == 0x1B) SetModalResult(mrCancel);
}

}  // namespace controls
