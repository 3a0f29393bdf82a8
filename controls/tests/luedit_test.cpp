// The date/time edit and its picker as a user meets them (real key and
// mouse events under Qt's offscreen platform, a fixed clock on Friday 11
// December 2026, 10:30, days typed before months): typing and committing,
// Esc and Ctrl+D, the lookup button, the picker's calendar and buttons, and
// a lookup that writes the picked value back; the picker's calendar used
// by the mouse (its selection and the year buttons' arrows); and the new
// controls written as PNG files to look at (/tmp/controls-dateedit.png,
// /tmp/controls-datepicker.png, /tmp/controls-datepicker-selection.png).
#include "controls/luedit.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "controls/datepicker.h"
#include "platform/graphics/blit.h"
#include "platform/system/datetimefmt.h"
#include "platform/system/shortdates.h"
#include "platform/ui/qt/uidriver.h"

using namespace controls;
using namespace platform;

namespace luedit_test {
namespace {

using TDriver = TUiDriver;
using TAction = TUiDriver::TMouseAction;
using TKind = TzuvDateTimeKind;

// The values of Qt's own ControlModifier and key codes, because the driver takes keys and
// modifiers as plain integers.
constexpr int kCtrl = 0x04000000;
constexpr int kKeyEscape = 0x01000000;
constexpr int kKeyReturn = 0x01000004;
constexpr int kKeyEnd = 0x01000011;

// Handling one message can post further ones, such as a repaint or a focus change, so a single
// pass could leave the controls half updated. Expectations on visible state follow a call to this.
void Settle() {
    for (int i = 0; i < 3; ++i) Application().ProcessMessages();
}

// An impossible date fails the running test but still returns, so the caller carries on with
// whatever v then holds. A plain time of day is written on 30 December 1899, day zero of
// TDateTime: At(1899, 12, 30, 10, 0) is 10/24 of a day.
TDateTime At(int32_t y, int32_t m, int32_t d, int32_t h = 0, int32_t n = 0) {
    TDateTime v = 0;
    EXPECT_TRUE(TryEncodeDateTime(y, m, d, h, n, 0, 0, v));
    return v;
}

// A form with a date/time edit (and a plain edit to move the focus to).
struct TFixture {
    // The date format and the clock are global to the process, and both are set before the edit
    // exists. The fixed clock gives short entries one meaning: "24" is 24 December 2026 on
    // whatever day the tests run.
    explicit TFixture(TKind kind = TKind::zuvkDate) {
        SetShortDateFormat('/', TDateOrder::doDMY);
        SetFixedClock(At(2026, 12, 11, 10, 30));
        TDriver::Start();
        Form = std::make_unique<TForm>(nullptr);
        Form->SetBounds(60, 60, 360, 200);
        Form->SetColor(clBtnFace);
        // The form is handed over as the owner and the fixture deletes neither control itself, so
        // Edit and Other must not be used once Form is reset.
        Edit = new TluDateTime(Form.get());
        Edit->BeginLoad();
        Edit->SetParent(Form.get());
        Edit->SetBounds(20, 20, 160, 19);
        Edit->Formatting().SetKind(kind);
        Edit->EndLoad();
        Other = new TEdit(Form.get());
        Other->SetParent(Form.get());
        Other->SetBounds(20, 120, 100, 21);
        TDriver::ShowActive(*Form);
        Settle();
    }
    // The form goes first, while the clock and format it was built under still hold, and one
    // message pass follows. Only then are the global clock and date format put back, so that later
    // tests in the same process do not inherit them.
    ~TFixture() {
        Form.reset();
        Application().ProcessMessages();
        SetFixedClock(std::nullopt);
        SetShortDateFormat('/', TDateOrder::doMDY);
    }
    // Focus arrives through the event loop and not within SetFocus, hence the wait. Keys typed
    // before the edit reports focus could go elsewhere.
    void Focus() {
        Edit->SetFocus();
        TDriver::WaitFor([this] { return Edit->Focused(); });
        Settle();
    }
    void Type(const std::string& text) {
        TDriver::Type(text);
        Settle();
    }
    // The text is the character the key would produce, passed separately from its code: Return
    // comes with "\r" and Esc with "\x1b", while End and Ctrl+D are sent without one.
    void Key(int key, int modifiers = 0, const std::u16string& text = u"") {
        TDriver::KeyClick(key, modifiers, text);
        Settle();
    }
    std::unique_ptr<TForm> Form;
    TluDateTime* Edit = nullptr;
    TEdit* Other = nullptr;
};

// One row of the typing table. The start value is set before the edit gets the focus, then the
// keys run; value and text are what must be there afterwards. They are separate because a refused
// entry leaves the value alone while the text shows the error message.
struct TTyped {
    const char* what;
    TKind kind;
    TDateTime start;
    std::function<void(TFixture&)> keys;
    TDateTime value;
    std::u16string text;
};

TEST(DateTimeEdit, TypingCommitsRestoresAndBlanks) {
    const TDateTime fri = At(2026, 12, 11);
    // Builds the step for a plain entry. The inner lambda copies the pointer, not the characters,
    // which is sound only for text that outlives the table, such as the string literals used here.
    const auto typed = [](const char* text, bool enter = true) {
        return [=](TFixture& f) {
            f.Type(text);
            if (enter) f.Key(kKeyReturn, 0, u"\r");
        };
    };
    // The fixed Friday makes the weekend rule visible: "+2d" would be Sunday the 13th and moves to
    // Monday the 14th, whereas "i2d" stays on the 13th. In "+3xq" the letters x and q never reach
    // the text, leaving "+3", which is Monday the 14th. The two error rows keep the starting
    // Friday as the value.
    const TTyped cases[] = {
        {"+2d from Friday lands on Monday", TKind::zuvkDate, fri, typed("+2d"), At(2026, 12, 14),
         u"14/12/2026"},
        {"i2d stays on Sunday", TKind::zuvkDate, fri, typed("i2d"), At(2026, 12, 13),
         u"13/12/2026"},
        {"eight digits", TKind::zuvkDate, fri, typed("03022027"), At(2027, 2, 3), u"03/02/2027"},
        {"two digits: a day of this month", TKind::zuvkDate, 0, typed("24"), At(2026, 12, 24),
         u"24/12/2026"},
        {"+90 minutes", TKind::zuvkTime, At(1899, 12, 30, 10, 0), typed("+90"),
         At(1899, 12, 30, 11, 30), u"11:30"},
        {"14. is 14:00", TKind::zuvkTime, 0, typed("14."), At(1899, 12, 30, 14, 0), u"14:00"},
        {"a shortcut letter that is not a unit is filtered", TKind::zuvkDate, fri, typed("+3xq"),
         At(2026, 12, 14), u"14/12/2026"},
        {"+ without a digit", TKind::zuvkDate, fri, typed("+d"), fri, u"+ or - ERROR"},
        {"an amount the calendar cannot take", TKind::zuvkDate, fri, typed("+70000d"), fri,
         u"+ or - ERROR (i)"},
        {"Esc restores the value", TKind::zuvkDate, fri,
         [](TFixture& f) {
             // No Return is sent, so "+5" is still pending when Esc throws it away.
             f.Type("+5");
             f.Key(kKeyEscape, 0, u"\x1b");
         },
         fri, u"11/12/2026"},
        {"Ctrl+D blanks", TKind::zuvkDate, fri,
         [](TFixture& f) {
             // Blanking is an edit like any other and is committed by Return. An empty date is the
             // value 0 and shows as no text, not as 30 December 1899.
             f.Key('D', kCtrl);
             f.Key(kKeyReturn, 0, u"\r");
         },
         0, u""},
        {"leaving commits", TKind::zuvkDate, fri,
         [](TFixture& f) {
             // There is no Return here: the commit comes from losing the focus, so the step must
             // wait until the other edit really has it. A week from Friday the 11th is Friday the
             // 18th, so no weekend move is involved.
             f.Type("+1w");
             f.Other->SetFocus();
             TDriver::WaitFor([&f] { return f.Other->Focused(); });
             Settle();
         },
         At(2026, 12, 18), u"18/12/2026"},
        {"a digit after the caret moved rewrites the fixed pattern", TKind::zuvkDate, fri,
         [](TFixture& f) {
             // The long display format is set while the edit has the focus. The 9 typed at the end
             // then gives "11/12/20269", which shows that editing works on the numeric pattern and
             // not on the month name. The format is put back at the end because the common check
             // after the step expects 11/12/2026.
             f.Edit->Formatting().SetDateFmt("d mmmm yyyy");
             f.Key(kKeyEnd);
             f.Type("9");
             EXPECT_EQ(f.Edit->Text(), u"11/12/20269");
             f.Key(kKeyEscape, 0, u"\x1b");
             f.Edit->Formatting().SetDateFmt("dd/mm/yyyy");
         },
         fri, u"11/12/2026"},
    };
    for (const TTyped& c : cases) {
        SCOPED_TRACE(c.what);
        // A new form for each row, so no text, focus or format carries over from the row before.
        TFixture f(c.kind);
        f.Edit->SetluDateTime(c.start);
        f.Focus();
        c.keys(f);
        // The tolerance is in days: 1e-7 is under a hundredth of a second, enough for rounding in
        // the fractions but far below the minutes being tested.
        EXPECT_NEAR(f.Edit->luDateTime(), c.value, 1e-7);
        EXPECT_EQ(f.Edit->Text(), c.text);
        // Holds for the error rows too: a refused entry also ends the editing state.
        EXPECT_FALSE(f.Edit->Editing());
    }
}

TEST(DateTimeEdit, LookupButtonShowsOnFocusAndHoverWithItsGradient) {
    TFixture f;
    f.Edit->SetluDateTime(At(2026, 12, 11));
    TluButton& button = f.Edit->LookupButton();
    EXPECT_FALSE(button.Visible());
    // The pointer is first parked on an empty part of the form, so that the next move really
    // enters the edit, wherever an earlier test left it.
    TDriver::Mouse(*f.Form, TAction::maMove, TMouseButton::mbLeft, 300, 150);
    Settle();
    TDriver::Mouse(*f.Edit, TAction::maMove, TMouseButton::mbLeft, 20, 8);
    Settle();
    EXPECT_TRUE(button.Visible());
    EXPECT_TRUE(f.Edit->Hot());
    TDriver::Mouse(*f.Form, TAction::maMove, TMouseButton::mbLeft, 300, 150);
    Settle();
    EXPECT_FALSE(button.Visible());
    f.Focus();
    EXPECT_TRUE(button.Visible());
    // The button is a square set flush against the edit's right edge.
    EXPECT_EQ(button.Width(), button.Height());
    EXPECT_EQ(button.Left(), f.Edit->Width() - button.Width());
    // The bands run from ButtonColor at the top to ButtonGradientTo at the
    // bottom (grey to white).
    auto grab = GraphicsBackend().CreateBitmap();
    f.Form->GrabWindow(*grab);
    const int32_t x = f.Edit->Left() + button.Left() + button.Width() / 2;
    // One pixel in from the top and from the bottom keeps the samples off the button's outermost
    // rows, where its frame is drawn. The mask drops the high byte, leaving the three colour
    // channels.
    const TColor top = grab->Pixel(x, f.Edit->Top() + button.Top() + 1) & 0xFFFFFF;
    const TColor bottom =
        grab->Pixel(x, f.Edit->Top() + button.Top() + button.Height() - 2) & 0xFFFFFF;
    // Comparing the low byte, the red channel of a TColor, is enough because both ends of the
    // gradient are shades of grey.
    EXPECT_LT(top & 0xFF, bottom & 0xFF);
    EXPECT_GE(top & 0xFF, 0xC0);
    // Hot and focused, for a person to look at.
    TDriver::Mouse(*f.Edit, TAction::maMove, TMouseButton::mbLeft, 20, 8);
    Settle();
    EXPECT_TRUE(f.Edit->Hot());
    EXPECT_TRUE(TDriver::SaveGrab(*f.Form, "/tmp/controls-dateedit.png"));
}

// Works on a picker that is never shown, calling its handlers directly. Each step starts from the
// date the one before left, so the order matters; SetupPicker begins afresh with a new starting
// value.
TEST(DateTimePicker, CalendarCaptionsAndButtons) {
    // A quarter to midnight, so that adding 30 minutes further down has to carry into the next
    // day.
    SetFixedClock(At(2026, 12, 11, 23, 45));  // a Friday
    TDriver::Start();
    TzuvDateTimeComboForm p(nullptr);
    // The arguments are whether to offer the date, whether to offer the time, and the starting
    // value.
    p.SetupPicker(true, true, 0);
    EXPECT_EQ(p.Caption(), u"Date and Time Picker");
    EXPECT_TRUE(p.SetDateAndTime().Visible());
    EXPECT_TRUE(p.SetDate->Visible());
    EXPECT_FALSE(p.SetTime->Visible());
    // A zero starting value opens on now.
    EXPECT_NEAR(p.GetPickedDateTime(), At(2026, 12, 11, 23, 45), 1e-7);
    // The calendar of 2026: 1 January a Thursday, 37 columns of weekday
    // letters, weekends not clickable while avoided.
    EXPECT_EQ(p.DateGrid->ColCount(), 38);
    EXPECT_EQ(p.DateGrid->Cells(1, 0), u"M");
    // Column 37 is five full weeks and two days, 35 + 2, hence a Tuesday.
    EXPECT_EQ(p.DateGrid->Cells(37, 0), u"T");
    EXPECT_EQ(p.DateGrid->Cells(0, 2), u"February");
    EXPECT_EQ(p.DateGrid->Cells(3, 1), u"");
    EXPECT_EQ(p.DateGrid->Cells(4, 1), u"01");
    EXPECT_EQ(p.DateGrid->Cells(5, 12), u"04");  // 1 December is a Tuesday
    EXPECT_EQ(p.DateGrid->Row(), 12);
    EXPECT_EQ(p.DateGrid->Cells(p.DateGrid->Col(), 12), u"11");
    EXPECT_EQ(p.YearPlus->Caption(), u"2027");
    EXPECT_EQ(p.YearMinus->Caption(), u"2025");
    EXPECT_EQ(p.ShowDate->Text(), u"11/12/2026");
    // The handler must write this flag both ways: it goes in as true and is cleared for the
    // Saturday, then goes in as false and has to be set for the Friday.
    bool allow = true;
    p.DateGridCanClickCell(nullptr, 1, 6, allow);  // 3 January, a Saturday
    EXPECT_FALSE(allow);
    p.DateGridCanClickCell(nullptr, 1, 5, allow);
    EXPECT_TRUE(allow);
    p.DateGridCanClickCell(nullptr, 1, 1, allow);  // empty
    EXPECT_FALSE(allow);
    // Tomorrow on a Friday is Monday.
    p.DoGoDay(p.goTomorrow);
    EXPECT_EQ(p.Day(), 14);
    // +30 at 23:45 is 00:15 of the next day (a Tuesday).
    p.DoGoTime(p.P30);
    EXPECT_EQ(p.Hour(), 0);
    EXPECT_EQ(p.Minute(), 15);
    EXPECT_EQ(p.Day(), 15);
    // Three months from 15 November land in February.
    p.DateGridClickCell(nullptr, 0, 0);
    // A direct call to the handler does not move the grid's current cell as a real click would, so
    // row and column are set by hand first.
    p.DateGrid->SetRow(11);
    int32_t col = 1;
    while (p.DateGrid->Cells(col, 11) != u"16") ++col;  // 16 November, a Monday
    p.DateGrid->SetCol(col);
    p.DateGridClickCell(nullptr, 11, col);
    EXPECT_EQ(p.Month(), 11);
    EXPECT_EQ(p.Day(), 16);
    // November plus three is month 14, that is February of the next year. 16 February 2027 is a
    // Tuesday, so the weekend rule leaves the day alone.
    p.DoGoMonth(p.go3Months);
    EXPECT_EQ(p.Year(), 2027);
    EXPECT_EQ(p.Month(), 2);
    EXPECT_EQ(p.Day(), 16);
    // Revert returns to the opening moment.
    p.goRevertClick(nullptr);
    EXPECT_NEAR(p.GetPickedDateTime(), At(2026, 12, 11, 23, 45), 1e-7);
    // 29 February into a common year is the 28th.
    p.SetupPicker(true, false, At(2028, 2, 29));
    p.AlterYear(p.YearPlus);
    EXPECT_EQ(p.Year(), 2029);
    EXPECT_EQ(p.Day(), 28);
    EXPECT_EQ(p.Caption(), u"Date Picker");
    EXPECT_FALSE(p.TimePanel->Visible());
    EXPECT_NEAR(p.GetPickedDateTime(), At(2029, 2, 28), 1e-7);
    // Time only: no date panel, no bevel.
    p.SetupPicker(false, true, At(1899, 12, 30, 13, 20));
    EXPECT_EQ(p.Caption(), u"Time Picker");
    EXPECT_FALSE(p.DatePanel->Visible());
    EXPECT_FALSE(p.TimeBevel->Visible());
    // Each hour row holds twelve hours, the second starting at noon: 13 = 12 + 1 is row 1, column
    // 1. Each minute row holds a quarter: 20 = 15 + 5 is row 1, column 5.
    EXPECT_EQ(p.HourGrid->Row(), 1);
    EXPECT_EQ(p.HourGrid->Col(), 1);
    EXPECT_EQ(p.MinuteGrid->Row(), 1);
    EXPECT_EQ(p.MinuteGrid->Col(), 5);
    EXPECT_EQ(p.HourGrid->Cells(0, 1), u"Noon");
    EXPECT_EQ(p.MinuteGrid->Cells(0, 3), u"quarter to");
    // Date Only from a full picker returns the date alone.
    p.SetupPicker(true, true, At(2026, 12, 11, 9, 5));
    // A value no step can give, so the check below also proves that the handler ran.
    TDateTime picked = -1;
    // The handler sits on the date-and-time button, yet it is the date-only and time-only clicks
    // that must reach it. By then GetPickedDateTime already returns just the wanted part.
    p.SetDateAndTime().OnClick = [&](TObject*) { picked = p.GetPickedDateTime(); };
    p.SetDateClick(nullptr);
    EXPECT_NEAR(picked, At(2026, 12, 11), 1e-7);
    EXPECT_EQ(p.ModalResult(), mrOk);
    // The click before reduced the picked value to the date, so the picker is set up again to have
    // both parts.
    p.SetupPicker(true, true, At(2026, 12, 11, 9, 5));
    p.SetTimeClick(nullptr);
    EXPECT_NEAR(picked, At(1899, 12, 30, 9, 5), 1e-7);
    // There is no fixture here to release the fixed clock.
    SetFixedClock(std::nullopt);
}

TEST(DateTimeEdit, ALookupOpensThePickerUnderTheEditAndSetWritesTheValue) {
    TFixture f(TKind::zuvkDateTime);
    f.Edit->SetluDateTime(At(2026, 12, 11, 9, 0));
    // Starts as the mode that is not expected, so alExternal below can only come from the
    // callback.
    TAfterLookupMode mode = TAfterLookupMode::alInternal;
    TDateTime key = 0;
    int32_t afterLookups = 0;
    f.Edit->AfterLookup = [&](TObject*, const Variant& Key, const Variant&, TAfterLookupMode m) {
        ++afterLookups;
        mode = m;
        key = Key.AsDateTime();
    };
    // Copied while the picker is open, because it is gone by the time the expectations run.
    TRect shown;
    std::u16string caption;
    // Scheduled before the double-click that opens the picker, since the picker can only be worked
    // while that lookup is in progress.
    TDriver::Later(
        [&] {
            TzuvDateTimeComboForm* picker = f.Edit->Picker();
            // A failed ASSERT leaves only this lambda. The test itself goes on, and the wait
            // further down then ends by its time limit.
            ASSERT_NE(picker, nullptr);
            shown = TDriver::ScreenGeometry(*picker);
            caption = picker->Caption();
            TDriver::SaveGrab(*picker, "/tmp/controls-datepicker.png");
            TDriver::ClickCenter(*picker->goTomorrow);
            Settle();
            TDriver::ClickCenter(picker->SetDateAndTime());
        },
        100);
    f.Focus();
    TDriver::DoubleClick(*f.Edit, 20, 8);
    // Both conditions are needed: the callback has run and the picker has gone, so the edit's
    // value is final.
    TDriver::WaitFor([&] { return afterLookups > 0 && !f.Edit->Picker(); }, 3000);
    const TPoint below =
        f.Form->ClientToScreen(TPoint{f.Edit->Left(), f.Edit->Top() + f.Edit->Height()});
    // Under the edit, moved left to stay on the work area (right edges
    // aligned, at least 1).
    int32_t x = below.X;
    // With a work area 800 wide, a 160 wide edit at x = 80 and a picker 760 wide, 80 + 760 passes
    // 800, so x becomes 80 - (760 - 160) = -520. That is off the left side, and the picker is
    // expected at 1.
    if (Screen().WorkAreaRect().Width() < x + shown.Width()) x -= shown.Width() - f.Edit->Width();
    EXPECT_EQ(shown.Left, x < 0 ? 1 : x);
    EXPECT_EQ(shown.Top, below.Y);
    EXPECT_EQ(caption, u"Date and Time Picker");
    EXPECT_EQ(afterLookups, 1);
    EXPECT_EQ(mode, TAfterLookupMode::alExternal);
    // Tomorrow from Friday is Monday the 14th, and the 09:00 of the starting value is kept. The
    // callback's key and the edit's value must agree.
    EXPECT_NEAR(key, At(2026, 12, 14, 9, 0), 1e-7);
    EXPECT_NEAR(f.Edit->luDateTime(), At(2026, 12, 14, 9, 0), 1e-7);
    EXPECT_EQ(f.Edit->Text(), u"14/12/2026 09:00");
}

TEST(DateTimeEdit, TheButtonShiftsWhilePressedAndForgetItLeavesTheValue) {
    TFixture f(TKind::zuvkDate);
    f.Edit->SetluDateTime(At(2026, 12, 11));
    // The same colour at both ends makes the face flat, so each row below the frame has one known
    // colour and a shift of a single pixel can be seen.
    f.Edit->SetButtonColor(0x000080);
    f.Edit->SetButtonGradientTo(0x000080);
    f.Focus();
    TluButton& button = f.Edit->LookupButton();
    ASSERT_TRUE(button.Visible());
    // Takes a new picture of the form at each call, so it shows the button as it is at that
    // moment.
    const auto pixel = [&](int32_t x, int32_t y) {
        auto grab = GraphicsBackend().CreateBitmap();
        f.Form->GrabWindow(*grab);
        return grab->Pixel(f.Edit->Left() + button.Left() + x, f.Edit->Top() + button.Top() + y) &
               0xFFFFFF;
    };
    // Up: the frame on the first row; pressed: everything a pixel lower.
    const TColor frameUp = pixel(5, 0);
    EXPECT_EQ(pixel(5, 1), 0x000080u);
    int32_t afterLookups = 0;
    f.Edit->AfterLookup = [&](TObject*, const Variant&, const Variant&, TAfterLookupMode) {
        ++afterLookups;
    };
    std::u16string caption;
    TColor pressedRow1 = 0, pressedRow2 = 0;
    // Press and release are sent apart, so the pressed look can be sampled in between; the release
    // is what opens the picker.
    TDriver::Mouse(button, TAction::maPress, TMouseButton::mbLeft, 5, 5);
    Settle();
    EXPECT_TRUE(button.Pressed());
    pressedRow1 = pixel(5, 1);
    pressedRow2 = pixel(5, 2);
    TDriver::Later(
        [&] {
            TzuvDateTimeComboForm* picker = f.Edit->Picker();
            ASSERT_NE(picker, nullptr);
            caption = picker->Caption();
            // The date is moved to the 14th before the picker is abandoned. Without that, an
            // unchanged edit would prove nothing.
            TDriver::ClickCenter(*picker->goTomorrow);
            Settle();
            TDriver::ClickCenter(*picker->ForgetIt);
        },
        100);
    TDriver::Mouse(button, TAction::maRelease, TMouseButton::mbLeft, 5, 5);
    // No callback is expected here, so the caption filled in by the scheduled step serves as the
    // sign that the picker was open.
    TDriver::WaitFor([&] { return !caption.empty() && !f.Edit->Picker(); }, 3000);
    EXPECT_EQ(pressedRow1, frameUp);
    EXPECT_EQ(pressedRow2, 0x000080u);
    EXPECT_FALSE(button.Pressed());
    EXPECT_EQ(caption, u"Date Picker");
    EXPECT_EQ(afterLookups, 0);
    EXPECT_NEAR(f.Edit->luDateTime(), At(2026, 12, 11), 1e-7);
}

TEST(DateTimePicker, TheCalendarByTheMouseShowsItsSelectionAndTheYearArrows) {
    TFixture f(TKind::zuvkDate);
    f.Edit->SetluDateTime(At(2026, 12, 11));
    // What the steps observe is kept here because the picker is gone when the expectations run.
    // The year is written by the last step only, so a year other than 0 tells the wait that the
    // chain is complete.
    struct TSeen {
        uint16_t day = 0, month = 0, year = 0;
        uint16_t dayAfterWeekend = 0, dayOnSaturday = 0;
        bool avoiding = true;
        TGridRect selection;
        TColor selected = 0, frame = 0, current = 0, outside = 0, line = 0;
        bool backArrowLeft = false, nextArrowRight = false;
        std::u16string plusCaption;
    } seen;
    // Input reaches the picker when the step that sent it has returned, so
    // each step looks at what the one before did.
    TzuvDateTimeComboForm* p = nullptr;
    // Finds the column of a day in the December row. 1 December 2026 is in column 2, so "14" is
    // found in column 15; a text that is not there ends at column 37.
    const auto column = [&](const char16_t* day) {
        int32_t c = 1;
        while (c < 37 && p->DateGrid->Cells(c, 12) != day) ++c;
        return c;
    };
    const auto centre = [&](int32_t c) {
        const TRect r = p->DateGrid->CellRect(c, 12);
        return TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
    };
    // The steps are defined last one first, because each captures the one it schedules. They run
    // in the order look, weekend, saturday, year, last, and they refer to locals of the test, so
    // the test has to wait for the chain to finish.
    std::function<void()> last = [&] {
        seen.year = p->Year();
        seen.plusCaption = p->YearPlus->Caption();
        TDriver::ClickCenter(*p->ForgetIt);
    };
    // Reads the day before touching the year button, so that it reports the Saturday click alone.
    std::function<void()> year = [&] {
        seen.dayOnSaturday = p->Day();
        TDriver::ClickCenter(*p->YearPlus);
        TDriver::Later(last, 50);
    };
    std::function<void()> saturday = [&] {
        seen.avoiding = p->AvoidWeekends->Checked();
        const TPoint at = centre(column(u"19"));
        TDriver::Click(*p->DateGrid, at.X, at.Y);
        TDriver::Later(year, 50);
    };
    // Unticking "Avoid weekends" lets the Saturday be picked.
    std::function<void()> weekend = [&] {
        seen.dayAfterWeekend = p->Day();
        TDriver::ClickCenter(*p->AvoidWeekends);
        TDriver::Later(saturday, 50);
    };
    std::function<void()> look = [&] {
        TAdvStringGrid& grid = *p->DateGrid;
        seen.day = p->Day();
        seen.month = p->Month();
        seen.selection = grid.Selection();
        auto grab = GraphicsBackend().CreateBitmap();
        p->GrabWindow(*grab);
        const auto pixel = [&](TWinControl& c, int32_t x, int32_t y) {
            // The controls sit inside panels, so their coordinates go through the screen to reach
            // those of the picker's picture.
            const TPoint at = p->ScreenToClient(c.ClientToScreen(TPoint{x, y}));
            return grab->Pixel(at.X, at.Y) & 0xFFFFFF;
        };
        // Three kinds of cell in the dragged range: the 14th is the current one, the 16th is
        // selected but not current, and the 18th is just outside.
        const TRect first = grid.CellRect(column(u"14"), 12);
        const TRect middle = grid.CellRect(column(u"16"), 12);
        const TRect after = grid.CellRect(column(u"18"), 12);
        // Right of the right-aligned numbers, under the frame's top.
        seen.selected = pixel(grid, middle.Right - 1, middle.Top + 2);
        // A cell's right edge is exclusive: Right - 1 is its last pixel and Right is already the
        // grid line.
        seen.line = pixel(grid, middle.Right, middle.Top + 8);
        seen.frame = pixel(grid, first.Left, first.Top + 8);
        seen.current = pixel(grid, first.Right - 2, first.Top + 2);  // inside its focus rectangle
        seen.outside = pixel(grid, after.Right - 1, after.Top + 2);
        // The arrows (dark grey) on the outer sides of the year buttons.
        const auto arrowIn = [&](TzuvButton& b, int32_t x0, int32_t x1) {
            for (int32_t y = 0; y < b.Height(); ++y)
                for (int32_t x = x0; x < x1; ++x)
                    if (pixel(b, x, y) == 0x404040u) return true;
            return false;
        };
        const int32_t w = p->YearMinus->Width();
        seen.backArrowLeft =
            arrowIn(*p->YearMinus, 0, w / 4) && !arrowIn(*p->YearMinus, w * 3 / 4, w);
        seen.nextArrowRight =
            arrowIn(*p->YearPlus, w * 3 / 4, w) && !arrowIn(*p->YearPlus, 0, w / 4);
        TDriver::SaveGrab(*p, "/tmp/controls-datepicker-selection.png");
        // A Saturday refuses the click.
        const TPoint saturday = centre(column(u"19"));
        // Nothing is checked here; the next step reads the day, which must still be the 14th.
        TDriver::Click(grid, saturday.X, saturday.Y);
        TDriver::Later(weekend, 50);
    };
    TDriver::Later(
        [&] {
            p = f.Edit->Picker();
            ASSERT_NE(p, nullptr);
            // A press on 14 December dragged to the 17th: the 14th is
            // picked, the four days selected.
            const TPoint from = centre(column(u"14")), to = centre(column(u"17"));
            TDriver::Mouse(*p->DateGrid, TAction::maPress, TMouseButton::mbLeft, from.X, from.Y);
            TDriver::Mouse(*p->DateGrid, TAction::maMove, TMouseButton::mbLeft, to.X, to.Y);
            TDriver::Mouse(*p->DateGrid, TAction::maRelease, TMouseButton::mbLeft, to.X, to.Y);
            TDriver::Later(look, 50);
        },
        100);
    f.Focus();
    TDriver::DoubleClick(*f.Edit, 20, 8);
    TDriver::WaitFor([&] { return seen.year != 0 && !f.Edit->Picker(); }, 3000);
    EXPECT_EQ(seen.day, 14);
    EXPECT_EQ(seen.month, 12);
    EXPECT_EQ(seen.selection.Bottom, 12);
    // Both ends of a selection are inclusive: the 14th to the 17th are columns 15 to 18, a
    // difference of 3 for four cells.
    EXPECT_EQ(seen.selection.Right - seen.selection.Left, 3);
    EXPECT_EQ(seen.selected, 9816053u);
    EXPECT_EQ(seen.line, 15062992u);
    EXPECT_EQ(seen.frame, 0x000000u);
    EXPECT_EQ(seen.current & 0xFF, 0xFFu);  // the active cell's orange
    EXPECT_NE(seen.current, 9816053u);
    EXPECT_NE(seen.outside, 9816053u);
    EXPECT_TRUE(seen.backArrowLeft);
    EXPECT_TRUE(seen.nextArrowRight);
    EXPECT_EQ(seen.dayAfterWeekend, 14);
    EXPECT_FALSE(seen.avoiding);
    EXPECT_EQ(seen.dayOnSaturday, 19);
    EXPECT_EQ(seen.year, 2027);
    EXPECT_EQ(seen.plusCaption, u"2028");
    // Forget it left the edit's value.
    EXPECT_NEAR(f.Edit->luDateTime(), At(2026, 12, 11), 1e-7);
}

}  // namespace
}  // namespace luedit_test
